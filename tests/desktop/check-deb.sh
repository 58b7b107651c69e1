#!/usr/bin/env bash
# Builds the Debian package from the build tree into a scratch folder and
# checks what it holds and what it depends on.
set -euo pipefail
cpack=$1
build=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

(cd "$scratch" && "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch" >/dev/null)
deb=$(ls "$scratch"/velmora_*.deb)

status=0
expect() {
    local what=$1 text=$2 pattern=$3
    if ! grep -Eq -- "$pattern" <<<"$text"; then
        echo "missing in the package's $what: $pattern" >&2
        status=1
    fi
}

contents=$(dpkg-deb -c "$deb")
for file in ./usr/bin/velmora ./usr/libexec/velmora/velmora ./usr/libexec/velmora/velmora-notice \
    ./usr/share/applications/example.velmora.Velmora.desktop \
    ./usr/share/metainfo/example.velmora.Velmora.metainfo.xml \
    ./usr/share/icons/hicolor/scalable/apps/example.velmora.Velmora.svg; do
    expect contents "$contents" " ${file//./\\.}\$"
done
expect contents "$contents" '^-rwxr-xr-x .* \./usr/bin/velmora$'

depends=$(dpkg-deb -f "$deb" Depends)
for package in avrdude libqt6widgets6 libqt6gui6 libqt6core6 libserialport0 'libstdc\+\+6' libc6; do
    expect Depends "$depends" "(^|, )$package( |,|$)"
done
expect info "$(dpkg-deb -I "$deb")" '^ Package: velmora$'

if [ "$status" -eq 0 ]; then
    echo "$deb"
    echo "Depends: $depends"
fi
exit "$status"
