#!/usr/bin/env python3
"""Writes a synthetic TypeScript monorepo of N source files for the load benchmark.

    make_workspace.py N OUT_DIR

About 100 files per package under packages/pkg-<i>/src, two directory levels
deep. Each file imports 2 to 4 siblings of its package (always an earlier
file, so the package graph has no accidental cycles within a package), now
and then a module of another package, and a few external libraries, then
carries 30 to 90 lines of ordinary code. The output is the same for the same
N on every run.
"""

import json
import os
import random
import sys

FILES_PER_PACKAGE = 100
FILES_PER_DIR = 10
EXTERNALS = ["react", "lodash", "zod", "date-fns", "rxjs", "@tanstack/query-core"]


def file_path(package, index):
    return f"mod_{index // FILES_PER_DIR}/file_{index}"


def body(rng, name, lines):
    out = [f"export interface {name}Options {{", "  id: string;", "  count: number;", "}", ""]
    out.append(f"export function {name}(options: {name}Options): number {{")
    out.append("  let total = 0;")
    while len(out) < lines - 3:
        k = rng.randint(1, 9)
        out.append(f"  for (let i = 0; i < options.count; i += {k}) {{")
        out.append(f"    total += i * {k} + options.id.length; // step {k}")
        out.append("  }")
    out.append("  return total;")
    out.append("}")
    return out


def main():
    count = int(sys.argv[1])
    out_dir = sys.argv[2]
    rng = random.Random(count)
    packages = max(1, (count + FILES_PER_PACKAGE - 1) // FILES_PER_PACKAGE)
    os.makedirs(out_dir, exist_ok=True)
    with open(os.path.join(out_dir, "package.json"), "w") as f:
        json.dump({"name": "bench-root", "private": True, "workspaces": ["packages/*"]}, f, indent=2)
    written = 0
    for p in range(packages):
        name = f"pkg-{p}"
        pkg_dir = os.path.join(out_dir, "packages", name)
        in_package = min(FILES_PER_PACKAGE, count - written)
        deps = sorted({f"pkg-{rng.randrange(p)}" for _ in range(3)}) if p > 0 else []
        os.makedirs(pkg_dir, exist_ok=True)
        with open(os.path.join(pkg_dir, "package.json"), "w") as f:
            json.dump({"name": name, "version": "1.0.0", "main": "src/index.ts",
                       "dependencies": {d: "workspace:*" for d in deps}}, f, indent=2)
        for i in range(in_package):
            rel = file_path(p, i)
            lines = []
            for j in sorted(rng.sample(range(i), min(i, rng.randint(2, 4)))):
                target = os.path.relpath(file_path(p, j), os.path.dirname(rel))
                if not target.startswith("."):
                    target = "./" + target
                lines.append(f"import {{ f{j} }} from '{target}';")
            if deps and rng.random() < 0.3:
                d = rng.choice(deps)
                lines.append(f"import {{ f{rng.randrange(FILES_PER_PACKAGE // 2)} as other }} from '{d}';")
            for ext in rng.sample(EXTERNALS, rng.randint(1, 2)):
                lines.append(f"import * as ext{EXTERNALS.index(ext)} from '{ext}';")
            lines.append("")
            lines.extend(body(rng, f"f{i}", rng.randint(30, 90)))
            path = os.path.join(pkg_dir, "src", rel + ".ts")
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write("\n".join(lines) + "\n")
            written += 1
    print(f"{written} files in {packages} packages under {out_dir}")


if __name__ == "__main__":
    main()
