#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Drives the real executable on a virtual X display with the real X11 platform.
#   app_e2e_test.sh APP SEND_CLOSE OUTPUT_DIR alive|close-during-clean
# alive:               the window appears, is saved as a picture, answers typing, and closes with status 0.
# close-during-clean:  closing the window while a clean deletes a large Downloads folder ends the process at
#                      once, with status 0, leaving the rest of the folder as it was.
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

start_app() {
    HOME=$home XDG_DATA_HOME=$home/.local/share QT_QPA_PLATFORM=xcb "$app" &
    pid=$!
    window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Tarvelo$' | head -n 1)
    [[ -n "$window" ]] || fail "no window appeared"
}

# Types into the search box, which holds the keyboard focus at start.
search_for() {
    xdotool mousemove --window "$window" 450 100 click 1
    xdotool key --clearmodifiers ctrl+a BackSpace
    xdotool type --delay 30 "$1"
}

# Asks the window to close; sets `status` to how the process ended and `elapsed` to how long that took (ms).
close_and_wait() {
    local started
    started=$(date +%s%3N)
    "$send_close" "$window"
    timeout 10 tail --pid="$pid" -f /dev/null || fail "the process did not end after its window was closed"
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
    sleep 1
    import -window "$window" "$output/e2e-window.png"
    kill -0 "$pid" || fail "the app ended on its own"

    import -window "$window" -crop 900x380+0+150 "$home/cards-before.png"
    search_for "zzzz"
    changed=
    for _ in $(seq 1 50); do
        import -window "$window" -crop 900x380+0+150 "$home/cards-after.png"
        if ! cmp -s "$home/cards-before.png" "$home/cards-after.png"; then changed=1; break; fi
        sleep 0.1
    done
    [[ -n "$changed" ]] || fail "the window did not answer typing in the search box"

    close_and_wait
    [[ "$status" == 0 ]] || fail "exit status $status"
    echo "alive: window shown, answered typing, closed with status 0 in ${elapsed} ms"
    ;;
close-during-clean)
    # Enough old files that deleting them takes a few seconds.
    mkdir -p "$downloads"
    (cd "$downloads" && seq -f 'old-%06g' 1 60000 | xargs touch && seq -f 'old-%06g' 1 60000 | xargs touch -d '40 days ago')
    start_app
    search_for "descargas"  # only the Downloads card stays, at the top of the list
    sleep 0.5
    xdotool mousemove --window "$window" 182 329 click 1
    dialog=$(timeout 20 xdotool search --sync --onlyvisible --name '^Confirmación$' | head -n 1)
    [[ -n "$dialog" ]] || fail "no confirmation dialog"
    # The focus starts on "Cancelar"; Tab moves it to "Eliminar" and Space presses it.
    xdotool mousemove --window "$dialog" 20 20 key Tab space
    started=
    for _ in $(seq 1 100); do
        if (($(ls -f "$downloads" | wc -l) < 60002)); then started=1; break; fi
        sleep 0.05
    done
    [[ -n "$started" ]] || fail "the clean did not start"

    close_and_wait
    left=$(($(ls -f "$downloads" | wc -l) - 2))
    [[ "$status" == 0 ]] || fail "exit status $status"
    ((elapsed < 2000)) || fail "closing took ${elapsed} ms"
    ((left > 0)) || fail "the clean had already ended: nothing shows that the worker was abandoned"
    echo "close-during-clean: ended with status 0 in ${elapsed} ms, ${left} files left undeleted"
    ;;
*)
    fail "unknown scenario $scenario"
    ;;
esac
