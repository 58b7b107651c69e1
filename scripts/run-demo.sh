#!/usr/bin/env bash
# Installs what is missing, builds Velmora, lays out the demo folder
# build/demo (a copy of velmora, the stand-in tool as avrdude.exe and the demo
# avrdude.conf) and starts Velmora in it. Without a display it starts on a
# virtual one (Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target velmora avrdude_sim

demo=build/demo
mkdir -p "$demo"
# A copy, not a link: Velmora's program folder is its executable's own folder.
cp -f build/ui/velmora "$demo/velmora"
cp -f build/sim/avrdude-sim "$demo/avrdude.exe"
cp -f demo/avrdude.conf "$demo/avrdude.conf"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: starting Velmora on a virtual X display (xvfb-run)."
  exec xvfb-run -a "$demo/velmora"
fi
exec "$demo/velmora"
