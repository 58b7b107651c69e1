#!/usr/bin/env bash
# check-includes.sh against a scratch house that holds every form of an
# include that points up, and the includes that do not: it must name each
# wrong one, and only those.
set -euo pipefail
script=$(cd "$(dirname "$0")" && pwd)/check-includes.sh
house=$(mktemp -d)
trap 'rm -rf "$house"' EXIT
mkdir -p "$house"/{seams,base,buffers,tool,app,sim}
printf '#include "ui/Unit1.h"\n' >"$house/app/Plain.cpp"
printf '#  include "ui/Unit1.h"\n' >"$house/tool/Blanks.cpp"
printf '  #\tinclude <app/Settings.h>\n' >"$house/buffers/Angle.h"
printf '#include "seams/Clock.h"\n' >"$house/base/Beside.h"
printf '#include "buffers/GridModel.h"\n' >"$house/sim/NotForSim.cpp"
# None of these points up.
printf '#include "seams/Clock.h"\n#include "base/LineReader.h"\n#include <sys/stat.h>\n// #include "ui/Unit1.h"\n' \
  >"$house/buffers/Fine.cpp"
printf '#include <vector>\n#include "catalog/ConfScanner.h"\n' >"$house/sim/Fine.cpp"

if out=$("$script" "$house"); then
  echo "passed a house with upward includes:"; echo "$out"; exit 1
fi
expected="up: $house/base/Beside.h includes seams/
up: $house/buffers/Angle.h includes app/
up: $house/tool/Blanks.cpp includes ui/
up: $house/app/Plain.cpp includes ui/
up: $house/sim/NotForSim.cpp includes buffers/"
if [ "$out" != "$expected" ]; then
  echo "expected:"; echo "$expected"; echo "got:"; echo "$out"; exit 1
fi
echo "each upward include named"
