#!/usr/bin/env bash
# Every project include must point down the house: the seams at the bottom,
# then catalog/ and buffers/, tool/ above them, fuses/ above tool/, app/ as the
# composition layer, ui/ at the top. sim/ is a program of its own that reads
# the catalog only. Prints each include that points up and fails on any.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}

rank() {
  case "$1" in
    seams) echo 0 ;;
    catalog|buffers) echo 1 ;;
    tool) echo 2 ;;
    fuses) echo 3 ;;
    app) echo 4 ;;
    ui) echo 5 ;;
    *) echo -1 ;;
  esac
}

allowed_for_sim="seams catalog sim"
bad=0
for layer in seams catalog buffers tool fuses app ui sim; do
  [ -d "$root/$layer" ] || continue
  while IFS= read -r hit; do
    file=${hit%%:*}
    target=$(sed -E 's/.*#include "([a-z_]+)\/.*/\1/' <<<"$hit")
    if [ "$layer" = sim ]; then
      case " $allowed_for_sim " in *" $target "*) continue ;; esac
      echo "up: $file includes $target/"; bad=1; continue
    fi
    mine=$(rank "$layer"); theirs=$(rank "$target")
    [ "$theirs" -ge 0 ] || continue
    if [ "$target" != "$layer" ] && [ "$theirs" -ge "$mine" ]; then
      echo "up: $file includes $target/"; bad=1
    fi
  done < <(grep -rHE '^[[:space:]]*#include "[a-z_]+/' "$root/$layer" --include='*.h' --include='*.cpp' || true)
done
[ "$bad" -eq 0 ] && echo "every include points down"
exit "$bad"
