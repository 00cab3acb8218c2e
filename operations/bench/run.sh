#!/bin/sh
# Builds and runs the workspace-load benchmark:
#   operations/bench/run.sh [benchmark options...]
# e.g. run.sh --benchmark_filter=Monorepo, or VELKOR_SCAN_THREADS=4 run.sh.
# Workspaces of 1k, 10k and 50k TypeScript files, and monorepos (one of them
# mostly Vue components), go.work
# workspaces, Dart workspaces, Python packages, C# solutions, Cargo workspaces,
# Gradle and Maven builds (Java and Kotlin) and Composer packages (PHP) of 10k
# and 50k files, Cargo workspaces of 10k, 20k and 40k one-file member crates,
# and a git
# repository of 20k files with 20 commits (for `validate` with `since`) are
# generated once under
# $VELKOR_BENCH_WORKSPACES (default /tmp/velkor-bench). The one-file C#, Go,
# Dart and TypeScript workspaces of 10k to 40k comment lines (--benchmark_filter=CommentLines)
# are written there by the benchmark itself.
set -eu
# BM_GoList sets the load against the Go tool's own `go list -e`.
command -v go >/dev/null 2>&1 || { apt-get install -y golang-go >/dev/null || echo "no go: BM_GoList is skipped" >&2; }
repo=$(cd "$(dirname "$0")/../.." && pwd)
build="${VELKOR_BENCH_BUILD:-$repo/build/bench}"
work="${VELKOR_BENCH_WORKSPACES:-/tmp/velkor-bench}"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELKOR_BUILD_BENCHMARKS=ON -DVELKOR_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"${VELKOR_BENCH_JOBS:-$(nproc)}" --target velkor_load_benchmark
for n in 1000 10000 50000; do
  [ -d "$work/ws-$n" ] || python3 "$repo/operations/bench/make_workspace.py" "$n" "$work/ws-$n"
done
for n in 10000 50000; do
  [ -d "$work/mono-$n" ] || python3 "$repo/operations/bench/make_workspace.py" --monorepo "$n" "$work/mono-$n"
  [ -d "$work/vue-$n" ] || python3 "$repo/operations/bench/make_workspace.py" --vue "$n" "$work/vue-$n"
  [ -d "$work/cargo-$n" ] || python3 "$repo/operations/bench/make_workspace.py" --cargo "$n" "$work/cargo-$n"
  [ -d "$work/py-$n" ] || python3 "$repo/operations/bench/make_workspace.py" --python "$n" "$work/py-$n"
  [ -d "$work/cs-$n" ] || python3 "$repo/operations/bench/make_workspace.py" --csharp "$n" "$work/cs-$n"
  [ -d "$work/go-$n" ] || python3 "$repo/operations/bench/make_workspace.py" --go "$n" "$work/go-$n"
  [ -d "$work/dart-$n" ] || python3 "$repo/operations/bench/make_workspace.py" --dart "$n" "$work/dart-$n"
  [ -d "$work/php-$n" ] || python3 "$repo/operations/bench/make_workspace.py" --php "$n" "$work/php-$n"
  for kind in gradle maven; do
    [ -d "$work/$kind-$n" ] || python3 "$repo/operations/bench/make_workspace.py" --$kind "$n" "$work/$kind-$n"
  done
done
for n in 10000 20000 40000; do
  [ -d "$work/members-$n" ] || python3 "$repo/operations/bench/make_workspace.py" --cargo-members "$n" "$work/members-$n"
done
[ -d "$work/repo-20000" ] || python3 "$repo/operations/bench/make_history.py" 20000 "$work/repo-20000"
VELKOR_BENCH_WORKSPACES="$work" exec "$build/operations/bench/velkor_load_benchmark" "$@"
