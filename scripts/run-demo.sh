#!/usr/bin/env bash
# Installs what is missing, builds Velmora, lays out the demo folder
# build/demo (a copy of velmora, the stand-in tool as avrdude.exe and the demo
# avrdude.conf) and starts Velmora in it. Without a display, where nobody
# could see or click a window, it runs the demo as a short tour on a virtual
# display (Xvfb) instead, saves a picture of each step under build/demo/tour/
# and ends.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target velmora velmora_tour avrdude_sim

demo=build/demo
mkdir -p "$demo"
# A copy, not a link: Velmora's program folder is its executable's own folder.
cp -f build/ui/velmora "$demo/velmora"
cp -f build/ui/velmora-tour "$demo/velmora-tour"
cp -f build/sim/avrdude-sim "$demo/avrdude.exe"
cp -f demo/avrdude.conf "$demo/avrdude.conf"

case "${QT_QPA_PLATFORM:-}" in
  offscreen*|minimal*) no_display=yes ;;
  "") if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then no_display=yes; else no_display=no; fi ;;
  *) no_display=no ;;
esac

if [ "$no_display" = yes ]; then
  echo "No display found: the demo runs as a short tour on a virtual X display (xvfb-run)."
  tour="$demo/tour"
  rm -rf "$tour"
  # The tour bounds itself; the outer limit also covers a virtual display that never comes up.
  status=0
  QT_QPA_PLATFORM=xcb timeout --kill-after=10 180 \
    xvfb-run -a -s "-screen 0 1280x1024x24" "$demo/velmora-tour" "$PWD/$tour" || status=$?
  shopt -s nullglob
  pictures=("$tour"/*.png)
  echo "${#pictures[@]} pictures of the tour are in $tour/."
  if [ "$status" -ne 0 ]; then
    echo "The tour did not end well (exit status $status)." >&2
  fi
  exit "$status"
fi
exec "$demo/velmora"
