#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) in build-fuzz/ and runs them all at once,
# each for SECONDS (default 60). Exits non-zero when any target finds a
# crash, a broken check, a leak or a hang; the input that did it is kept in
# build-fuzz/crashes/TARGET/ and the target's log in build-fuzz/logs/.
# New inputs that reach more code collect in build-fuzz/corpus/TARGET/.
#
# With a SEED (scripts/fuzz.sh SECONDS SEED, as scripts/test.sh runs it) every
# target starts from its seeds alone, in a corpus folder of that run, with
# libFuzzer's random seed fixed: the inputs come in the same order from run to
# run, so a slower machine runs fewer of them rather than other ones, and a
# failure there is one that the code under test brought, not the luck of the
# draw.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
seed=${2:-}
jobs=$(nproc)

./scripts/install-deps.sh

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DVELMORA_FUZZ=ON -DVELMORA_BUILD_UI=OFF -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$jobs"

# target, then the folders of its seeds
targets=(
  "conf_scanner fuzz/seeds/conf demo tests/catalog/fixtures"
  "modern_conf fuzz/seeds/conf demo tests/catalog/fixtures"
  "hex_image fuzz/seeds/hex"
  "settings fuzz/seeds/settings"
  "command_line fuzz/seeds/command_line"
  "config_script tests/fuses/fixtures"
)

mkdir -p build-fuzz/logs
pids=()
names=()
for entry in "${targets[@]}"; do
  read -r name seeds <<<"$entry"
  corpus="build-fuzz/corpus/$name"
  seed_option=()
  if [ -n "$seed" ]; then
    corpus="build-fuzz/corpus-seed$seed/$name"
    rm -rf "$corpus"
    seed_option=(-seed="$seed")
  fi
  mkdir -p "$corpus" "build-fuzz/crashes/$name"
  # shellcheck disable=SC2086
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "build-fuzz/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="build-fuzz/crashes/$name/" "${seed_option[@]}" \
    "$corpus" $seeds >"build-fuzz/logs/$name.log" 2>&1 &
  pids+=($!)
  names+=("$name")
done

failed=0
for i in "${!pids[@]}"; do
  name=${names[$i]}
  if wait "${pids[$i]}"; then
    status=passed
  else
    status=FAILED
    failed=1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "build-fuzz/logs/$name.log" | tail -1)
  printf '%-14s %-7s %s runs\n' "$name" "$status" "${runs:-?}"
  if [ "$status" = FAILED ]; then
    grep -a -E "ERROR|fuzz check failed|SUMMARY|Test unit written|terminate called|what\(\)" "build-fuzz/logs/$name.log" | head -20 || true
  fi
done
exit "$failed"
