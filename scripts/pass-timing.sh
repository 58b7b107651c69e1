#!/usr/bin/env bash
# Measures how long a run's passes last and what Velmora costs beyond them
# per operation, on a virtual X display with the real windows and event
# loop, beside the same tool runs started directly (bench/PassTiming.cpp).
# Arguments: the number of passes to time (default 100) and how often each
# operation runs (default 5).
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target pass_timing
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/pass_timing "${1:-100}" "${2:-5}"
