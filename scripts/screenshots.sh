#!/usr/bin/env bash
# Takes the pictures of docs/ (the three windows, a run waiting, the
# completion popups, the safety nets and the fuse dialog of UPDI and TPI
# parts) on a virtual X display with the programs of screenshots/.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target velmora_screenshots
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" build/screenshots/velmora_screenshots "$PWD/docs"
cmake --build build -j "$(nproc)" --target velmora_completer_screenshots
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" build/screenshots/velmora_completer_screenshots "$PWD/docs"
cmake --build build -j "$(nproc)" --target velmora_safety_screenshots
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" build/screenshots/velmora_safety_screenshots "$PWD/docs"
cmake --build build -j "$(nproc)" --target velmora_modern_fuse_screenshots
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" build/screenshots/velmora_modern_fuse_screenshots "$PWD/docs"
cmake --build build -j "$(nproc)" --target velmora_bricked_screenshots
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" build/screenshots/velmora_bricked_screenshots "$PWD/docs"
