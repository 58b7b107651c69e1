#!/usr/bin/env bash
# The floors of the house, bottom first. A folder may include its own
# headers and those of the floors below it, never a folder beside it or
# above it:
#
#   ui/                    the Qt windows
#   app/                   the composition layer
#   fuses/                 the fuse and lock bit workflow
#   tool/                  avrdude's command, its run and its log
#   catalog/  buffers/     avrdude.conf; the memory buffers and image files
#   seams/    base/        the interfaces to the window system; shared jobs
#
# seams/ and base/ sit side by side: neither needs the other. sim/ (the
# stand-in tool) is a program of its own on catalog/, seams/ and base/.
# The build holds the same order (each library sees only its own folder and
# the floors below it); this script is its statement in one place, and also
# reads the forms a compiler accepts beside #include "folder/File.h":
# blanks around the # and <folder/File.h>. Prints each include that points
# the wrong way and fails on any.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}

declare -A may_use=(
  [seams]="seams"
  [base]="base"
  [catalog]="catalog seams base"
  [buffers]="buffers seams base"
  [tool]="tool catalog buffers seams base"
  [fuses]="fuses tool catalog buffers seams base"
  [app]="app fuses tool catalog buffers seams base"
  [ui]="ui app fuses tool catalog buffers seams base"
  [sim]="sim catalog seams base"
)

bad=0
for layer in seams base catalog buffers tool fuses app ui sim; do
  [ -d "$root/$layer" ] || continue
  while IFS= read -r hit; do
    file=${hit%%:*}
    target=$(sed -E 's/^[^:]*:[[:space:]]*#[[:space:]]*include[[:space:]]*["<]([a-z_]+)\/.*/\1/' <<<"$hit")
    # Only the project's own folders; <sys/stat.h> and the like are not.
    [ -n "${may_use[$target]+set}" ] || continue
    case " ${may_use[$layer]} " in
      *" $target "*) ;;
      *) echo "up: $file includes $target/"; bad=1 ;;
    esac
  done < <(grep -rHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<][a-z_]+/' "$root/$layer" \
             --include='*.h' --include='*.cpp' || true)
done
[ "$bad" -eq 0 ] && echo "every include points down"
exit "$bad"
