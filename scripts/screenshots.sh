#!/usr/bin/env bash
# Takes the README's pictures of the three windows on a virtual X display and
# puts them into docs/.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target velmora_screenshots
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" build/tests/ui/velmora_screenshots "$PWD/docs"
cmake --build build -j "$(nproc)" --target velmora_completer_screenshots
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" build/tests/ui/velmora_completer_screenshots "$PWD/docs"
cmake --build build -j "$(nproc)" --target velmora_safety_screenshots
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" build/tests/ui/velmora_safety_screenshots "$PWD/docs"
