#!/bin/sh
# Builds and runs the cycle-analysis benchmark on generated graphs of 10k,
# 100k and 1M module edges (one big cluster and many small ones):
#   core/cycles/bench/run.sh [benchmark options...]
set -eu
repo=$(cd "$(dirname "$0")/../../.." && pwd)
build="${VELKOR_BENCH_BUILD:-$repo/build/bench}"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELKOR_BUILD_BENCHMARKS=ON -DVELKOR_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target velkor_cycles_bench
exec "$build/core/cycles/velkor_cycles_bench" "$@"
