#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Drives the real executable on a virtual X display with the real X11 platform, by keyboard only: no control is
# found by its place on the screen, and every wait is for a condition, however long a loaded machine takes to
# meet it (CTest's own timeout ends a run that hangs).
#   app_e2e_test.sh APP SEND_CLOSE OUTPUT_DIR alive|close-during-clean
# alive:               the window appears, is saved as a picture, answers typing, and closes with status 0.
# close-during-clean:  closing the window while a clean deletes a large Downloads folder ends the process at
#                      once, with status 0, leaving the rest of the folder as it was: it ends while the folder
#                      still holds files, so the worker was abandoned, not awaited.
# named-downloads:     on a Spanish desktop, whose user-dirs.dirs names ~/Descargas, the clean empties that folder
#                      of its old files and leaves a ~/Downloads beside it as it was.
set -euo pipefail
app=$1 send_close=$2 output=$3 scenario=$4
if [[ -z "${TARVELO_E2E_DISPLAY:-}" ]]; then
    export TARVELO_E2E_DISPLAY=1
    exec xvfb-run -a -s '-screen 0 1280x800x24' bash "$0" "$@"
fi

home=$(mktemp -d)
pid=
cleanup() {
    [[ -n "$pid" ]] && kill -9 "$pid" 2>/dev/null
    rm -rf "$home"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

downloads=$home/Downloads
trash=$home/.local/share/Trash
mkdir -p "$downloads" "$trash/files" "$trash/info"
for item in report.pdf photos; do
    touch "$trash/files/$item"
    printf '[Trash Info]\nPath=/tmp/%s\nDeletionDate=2026-01-01T10:00:00\n' "$item" >"$trash/info/$item.trashinfo"
done

# Fails unless the app still runs.
alive() { kill -0 "$pid" 2>/dev/null || fail "the app ended on its own $*"; }

# Sets `found` to the first shown window titled exactly $1, waiting for it as long as the app runs.
wait_for_window() {
    found=
    while [[ -z "$found" ]]; do
        alive "before a window titled '$1' appeared"
        found=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1) || true
        [[ -n "$found" ]] || sleep 0.1
    done
}

# Gives the X input focus to a window: the keys typed next go to its focused control.
focus_window() { xdotool windowfocus --sync "$1"; }

start_app() {
    HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CONFIG_HOME=$home/.config QT_QPA_PLATFORM=xcb "$app" &
    pid=$!
    wait_for_window Tarvelo
    window=$found
    focus_window "$window"
}

# Types into the search box, which holds the keyboard focus once the window has it.
search_for() {
    xdotool key --clearmodifiers ctrl+a BackSpace
    xdotool type --delay 30 "$1"
}

# Saves the part of the window below the search box (whose caret blinks) as $1.
save_cards() { import -window "$window" -gravity south -crop 100x70%+0+0 +repage "$1"; }

# Asks the window to close; sets `status` to how the process ended and `elapsed` to how long that took (ms).
close_and_wait() {
    local started
    started=$(date +%s%3N)
    "$send_close" "$window"
    status=0
    wait "$pid" || status=$?
    elapsed=$(($(date +%s%3N) - started))
    pid=
}

case "$scenario" in
alive)
    for name in old-1.iso old-2.zip; do head -c 200000 /dev/zero >"$downloads/$name"; done
    touch -d '40 days ago' "$downloads"/old-*
    touch "$downloads/new.pdf"
    start_app
    # Drawn once the picture holds more than the few colours of an empty frame.
    until import -window "$window" "$output/e2e-window.png" 2>/dev/null &&
        (($(convert "$output/e2e-window.png" -format %k info:) > 16)); do
        alive "before its window was drawn"
        sleep 0.1
    done

    save_cards "$home/cards-before.png"
    search_for "zzzz"  # no card matches: the cards vanish
    until save_cards "$home/cards-after.png" && ! cmp -s "$home/cards-before.png" "$home/cards-after.png"; do
        alive "while the search box was typed in"
        sleep 0.1
    done

    close_and_wait
    [[ "$status" == 0 ]] || fail "exit status $status"
    echo "alive: window shown, answered typing, closed with status 0 in ${elapsed} ms"
    ;;
close-during-clean)
    # Enough old files that deleting them takes a few seconds.
    mkdir -p "$downloads"
    (cd "$downloads" && seq -f 'old-%06g' 1 60000 | xargs touch && seq -f 'old-%06g' 1 60000 | xargs touch -d '40 days ago')
    start_app
    # Only the Downloads card stays; Tab goes from the search box to its check box, then to its button.
    search_for "descargas"
    xdotool key Tab Tab space
    wait_for_window 'Confirmación'
    focus_window "$found"
    # The focus starts on "Cancelar"; Tab moves it to "Eliminar" and Space presses it.
    xdotool key Tab space
    while (($(ls -f "$downloads" | wc -l) >= 60002)); do
        alive "before the clean started"
        sleep 0.05
    done

    close_and_wait
    left=$(($(ls -f "$downloads" | wc -l) - 2))
    [[ "$status" == 0 ]] || fail "exit status $status"
    ((left > 0)) || fail "the folder was emptied before the process ended: nothing shows that the worker was abandoned"
    echo "close-during-clean: ended with status 0 in ${elapsed} ms, ${left} files left undeleted"
    ;;
named-downloads)
    descargas=$home/Descargas
    mkdir -p "$descargas" "$home/.config"
    # shellcheck disable=SC2016  # $HOME is for xdg-user-dirs' readers to expand
    printf '# This file is written by xdg-user-dirs-update\nXDG_DOWNLOAD_DIR="$HOME/Descargas"\n' \
        >"$home/.config/user-dirs.dirs"
    for folder in "$descargas" "$downloads"; do
        head -c 200000 /dev/zero >"$folder/old.iso"
        touch -d '40 days ago' "$folder/old.iso"
        touch "$folder/new.pdf"
    done
    start_app
    search_for "descargas"
    xdotool key Tab Tab space
    wait_for_window 'Confirmación'
    focus_window "$found"
    xdotool key Tab space
    while [[ -e "$descargas/old.iso" && -e "$downloads/old.iso" ]]; do
        alive "before the clean ended"
        sleep 0.05
    done
    close_and_wait
    [[ "$status" == 0 ]] || fail "exit status $status"
    [[ -e "$downloads/old.iso" && -e "$downloads/new.pdf" ]] || fail "the clean reached ~/Downloads"
    [[ ! -e "$descargas/old.iso" && -e "$descargas/new.pdf" ]] || fail "the clean of ~/Descargas went wrong"
    echo "named-downloads: the old file of ~/Descargas went, ~/Downloads stayed as it was"
    ;;
*)
    fail "unknown scenario $scenario"
    ;;
esac
