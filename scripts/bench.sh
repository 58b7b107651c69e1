#!/usr/bin/env bash
# Builds the benchmarks and prints their figures: both catalog scans of a
# large classic avrdude.conf and of Debian's /etc/avrdude.conf (today's
# layout) against a bare line loop; loads of HEX files as avr-objcopy and
# srec_cat write them, the HEX save and the raw load against bare file reads
# and writes; the memory the Flash grid window costs with a full image; and a
# run over a 5 MB log against reading its bytes; the failure hints of failed
# logs from 16 KiB to 8 MiB against one search through each. Each benchmark runs 9 times;
# the ratios are of the medians, printed again together at the end.
# REPETITIONS=n changes the count.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_BUILD_BENCH=ON
cmake --build build -j "$(nproc)" --target catalog_bench buffers_bench grid_view_memory runner_bench hints_bench
repetitions="${REPETITIONS:-9}"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
for bench in catalog_bench buffers_bench; do
  build/bench/$bench --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true --benchmark_enable_random_interleaving=true | tee -a "$log"
done
build/bench/grid_view_memory
build/bench/runner_bench --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true --benchmark_enable_random_interleaving=true | tee -a "$log"
build/bench/hints_bench --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true --benchmark_enable_random_interleaving=true | tee -a "$log"
echo
echo "Ratios (medians of $repetitions runs; load average $(cut -d' ' -f1-3 /proc/loadavg)):"
sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E ' = [0-9.]+ \(target' | sed 's/^/  /'
