#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real executable converting many pictures, watched through AT-SPI on a virtual X display with buses of its own
# (with_accessibility_bus.sh, watch_conversion.py): throughout the run the window answers within a second, its
# count advances, keys typed meanwhile reach nothing, and the message box comes once, after the last file. Then a
# run closed mid-way with the sources to go: the process ends with status 0, every source is still there, every
# WebP file written is whole and no temporary file of ours is left; started again, the folder converts to its end.
#   conversion_e2e_test.sh APP SEND_CLOSE
set -euo pipefail
app=$1 send_close=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if [[ -z "${TARVELO_ACCESSIBILITY_BUS:-}" ]]; then
    exec bash "$here/with_accessibility_bus.sh" bash "$0" "$@"
fi

home=$(mktemp -d)
pid=
cleanup() {
    [[ -n "$pid" ]] && kill -9 "$pid" 2>/dev/null
    rm -rf "$home"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Pictures of noise, which WebP encodes slowly: about half a second each.
pictures=30
fotos=$home/fotos
mkdir -p "$fotos" "$home/Downloads"
convert -size 1200x900 xc: +noise Random "$fotos/foto-01.png"
for ((i = 2; i <= pictures; ++i)); do cp "$fotos/foto-01.png" "$(printf '%s/foto-%02d.png' "$fotos" "$i")"; done
(cd "$fotos" && sha256sum ./*.png) >"$home/sources.sha256"

start_app() {
    HOME=$home XDG_DATA_HOME=$home/.local/share "$app" &
    pid=$!
}
# pyatspi is Debian's, for the system's Python.
watch() { /usr/bin/python3 "$here/watch_conversion.py" "$pid" "$fotos" "$pictures" "$@"; }
ours_left() { find "$fotos" -name '.tarvelo-*.tmp' | wc -l; }
whole_webp_files() {
    local file
    for file in "$fotos"/*.webp; do
        [[ -e "$file" ]] || continue
        dwebp -quiet "$file" -o /dev/null || fail "$(basename "$file") is not a whole WebP file"
    done
}

# A whole run.
start_app
watch whole
kill "$pid"
wait "$pid" || true
pid=
whole_webp_files
rm "$fotos"/*.webp

# Closed mid-run, the sources to go.
start_app
watch until 3
window=$(xdotool search --onlyvisible --name '^Tarvelo$' | head -n 1)
[[ -n "$window" ]] || fail "no window titled Tarvelo"
started=$(date +%s%3N)
"$send_close" "$window"
status=0
wait "$pid" || status=$?
elapsed=$(($(date +%s%3N) - started))
pid=
[[ "$status" == 0 ]] || fail "closed mid-run, the process ended with status $status"
(cd "$fotos" && sha256sum --quiet -c "$home/sources.sha256") || fail "a source was lost or changed"
written=$(find "$fotos" -name '*.webp' | wc -l)
((written < pictures)) || fail "the run had ended before the window closed"
[[ "$(ours_left)" == 0 ]] || fail "temporary files of ours are left: $(find "$fotos" -name '.tarvelo-*')"
whole_webp_files
echo "closed mid-run: ended with status 0 in ${elapsed} ms, ${written} of ${pictures} WebP files written, every source kept"

# Started again: the folder converts to its end, the sources kept this time.
start_app
watch whole
kill "$pid"
wait "$pid" || true
pid=
(cd "$fotos" && sha256sum --quiet -c "$home/sources.sha256") || fail "a source was lost or changed"
[[ "$(find "$fotos" -name '*.webp' | wc -l)" == "$pictures" ]] || fail "not every source has its WebP file"
[[ "$(ours_left)" == 0 ]] || fail "temporary files of ours are left"
whole_webp_files
echo "started again: all ${pictures} converted, nothing of ours left"
