#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Drives the real Tarvelo.exe under Wine with Qt's Windows platform. Runs on a virtual display, in a
# disposable Wine home made inside it (scripts/windows.sh: xvfb-run, then in_fresh_wine_home).
#   windows_app_e2e_test.sh TARVELO_EXE OUTPUT_DIR
# The window appears with its title and is saved as OUTPUT_DIR/windows-window.png; the Recycle Bin card reads
# a bin of two items through Wine's shell32 (the picture differs from one taken with an empty bin); typing
# in the search box filters the cards; closing the window ends the process with status 0.
set -euo pipefail
app=$1 output=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
[[ -n "${DISPLAY:-}" && -n "${TARVELO_WINE_HOME:-}" && "$WINEPREFIX" == "$TARVELO_WINE_HOME/prefix" ]] ||
    fail "needs a virtual display and a disposable Wine home (see scripts/windows.sh)"
pid=
trap '[[ -n "$pid" ]] && kill -9 "$pid" 2>/dev/null' EXIT

# Wine's Recycle Bin is the freedesktop.org trash of its home.
trash=$XDG_DATA_HOME/Trash
fill_bin() {
    mkdir -p "$trash/files" "$trash/info"
    local item
    for item in informe.pdf fotos.zip; do
        head -c 1500000 /dev/zero >"$trash/files/$item"
        printf '[Trash Info]\nPath=/tmp/%s\nDeletionDate=2026-01-01T10:00:00\n' "$item" >"$trash/info/$item.trashinfo"
    done
}

start_app() {
    wine "$app" </dev/null >/dev/null 2>&1 &
    pid=$!
    window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Tarvelo$' | head -n 1)
    [[ -n "$window" ]] || fail "no window titled Tarvelo appeared"
    sleep 2  # the first paint and the cards' status lines
}

cards_picture() { import -window "$window" -crop 900x380+0+150 "$1"; }
scratch=$TARVELO_WINE_HOME

# With no window manager, Alt+F4 reaches the window once a click has given it the focus.
close_and_wait() {
    xdotool mousemove --window "$window" 600 20 click 1 key --clearmodifiers alt+F4
    timeout 20 tail --pid="$pid" -f /dev/null || fail "the process did not end after its window was closed"
    status=0
    wait "$pid" || status=$?
    pid=
}

start_app
cards_picture "$scratch/empty-bin.png"
close_and_wait
[[ "$status" == 0 ]] || fail "exit status $status with an empty bin"

fill_bin
start_app
import -window "$window" "$output/windows-window.png"
cards_picture "$scratch/full-bin.png"
cmp -s "$scratch/empty-bin.png" "$scratch/full-bin.png" && fail "the Recycle Bin card shows no difference for two items"

# The search box holds the keyboard focus at start.
xdotool mousemove --window "$window" 450 100 click 1
xdotool type --delay 50 "webp"
changed=
for _ in $(seq 1 50); do
    cards_picture "$scratch/filtered.png"
    if ! cmp -s "$scratch/full-bin.png" "$scratch/filtered.png"; then changed=1; break; fi
    sleep 0.1
done
[[ -n "$changed" ]] || fail "the window did not answer typing in the search box"
import -window "$window" "$output/windows-window-filtered.png"

close_and_wait
[[ "$status" == 0 ]] || fail "exit status $status"
[[ "$(find "$trash/files" -mindepth 1 -maxdepth 1 | wc -l)" == 2 ]] || fail "the bin changed although nobody asked to empty it"
echo "Tarvelo.exe under Wine: window shown, Recycle Bin read, answered typing, closed with status 0"
