#!/usr/bin/env python3
"""A git repository of a generated TypeScript workspace with 20 commits:
the first holds every file, each later one changes one file in a hundred.

    make_history.py FILES DIR
"""
import os
import random
import subprocess
import sys


def git(directory, *args):
    env = dict(os.environ, GIT_AUTHOR_NAME="bench", GIT_AUTHOR_EMAIL="bench@example.invalid",
               GIT_COMMITTER_NAME="bench", GIT_COMMITTER_EMAIL="bench@example.invalid",
               GIT_AUTHOR_DATE="2026-01-01T00:00:00Z", GIT_COMMITTER_DATE="2026-01-01T00:00:00Z")
    subprocess.run(["git", "-C", directory, "-c", "gc.auto=0", *args], check=True, env=env, stdout=subprocess.DEVNULL)


def main():
    files, directory = int(sys.argv[1]), sys.argv[2]
    here = os.path.dirname(os.path.abspath(__file__))
    subprocess.run([sys.executable, os.path.join(here, "make_workspace.py"), str(files), directory], check=True,
                   stdout=subprocess.DEVNULL)
    git(directory, "init", "-q", "-b", "main")
    git(directory, "add", "-A")
    git(directory, "commit", "-q", "-m", "commit 1")
    sources = sorted(os.path.join(root, name) for root, _, names in os.walk(directory) if ".git" not in root
                     for name in names if name.endswith(".ts"))
    rng = random.Random(20)
    for commit in range(2, 21):
        for path in rng.sample(sources, max(1, len(sources) // 100)):
            with open(path, "a", encoding="utf-8") as out:
                out.write(f"export const changed{commit} = {commit};\n")
        git(directory, "commit", "-q", "-a", "-m", f"commit {commit}")
    print(f"{files} files, 20 commits under {directory}")


if __name__ == "__main__":
    main()
