#!/usr/bin/env bash
# Builds the benchmarks and prints their figures: the two catalog scans
# against a bare line loop, and the image files and the full grid against
# bare file reads and writes, and the memory the Flash grid window costs
# with a full image, and a run over a 5 MB log against reading its bytes.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_BUILD_BENCH=ON
cmake --build build -j "$(nproc)" --target catalog_bench buffers_bench grid_view_memory runner_bench
build/bench/catalog_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
build/bench/buffers_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
build/bench/grid_view_memory
build/bench/runner_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
