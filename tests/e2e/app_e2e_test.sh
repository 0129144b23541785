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
# convert-whole-sources: a folder picked through the real dialogs and converted with "Mantener archivos
#                      originales" unticked: a source with a part that no WebP file holds (a comment, a text
#                      chunk) stays byte for byte; the others go, and their WebP files hold what they had, as
#                      exiftool reads it (the Extended XMP, the gamma as a profile).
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
    HOME=$home XDG_DATA_HOME=$home/.local/share QT_QPA_PLATFORM=xcb "$app" &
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
convert-whole-sources)
    pictures=$home/fotos
    mkdir -p "$pictures"
    convert -size 64x48 xc:'#c86428' "$pictures/plana.jpg"
    convert -size 64x48 xc:'#c86428' -set comment 'Un comentario' "$pictures/nota.jpg"
    python3 - "$pictures" <<'PY'
import hashlib, struct, sys, zlib
folder = sys.argv[1]
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
rows = b''.join(b'\0' + bytes([200, 120, 40]) * 4 for _ in range(4))
def png(extra):
    header = struct.pack('>IIBBBBB', 4, 4, 8, 2, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + extra + chunk(b'IDAT', zlib.compress(rows))
            + chunk(b'IEND', b''))
open(folder + '/lineal.png', 'wb').write(png(chunk(b'gAMA', struct.pack('>I', 100000))))
open(folder + '/texto.png', 'wb').write(png(chunk(b'tEXt', b'Comment\0Un comentario')))
# A JPEG whose XMP does not fit one segment: the main packet names its extension by the extension's MD5.
rdf = ('<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
       '<rdf:Description rdf:about="" {}>{}</rdf:Description></rdf:RDF></x:xmpmeta>')
extension = rdf.format('xmlns:photoshop="http://ns.adobe.com/photoshop/1.0/"',
                       '<photoshop:History>' + 'edit;' * 14000 + '</photoshop:History>').encode()
guid = hashlib.md5(extension).hexdigest().upper()
main = rdf.format('xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:xmpNote="http://ns.adobe.com/xmp/note/" '
                  'xmpNote:HasExtendedXMP="' + guid + '"', '<dc:format>image/jpeg</dc:format>').encode()
def segment(data):
    return b'\xff\xe1' + struct.pack('>H', len(data) + 2) + data
segments = segment(b'http://ns.adobe.com/xap/1.0/\0' + main)
for at in range(0, len(extension), 65000):
    segments += segment(b'http://ns.adobe.com/xmp/extension/\0' + guid.encode() + struct.pack('>II', len(extension), at)
                        + extension[at:at + 65000])
jpeg = open(folder + '/plana.jpg', 'rb').read()
open(folder + '/extendida.jpg', 'wb').write(jpeg[:2] + segments + jpeg[2:])
PY
    cp "$pictures/extendida.jpg" "$home/extendida-copia.jpg"
    (cd "$pictures" && sha256sum nota.jpg texto.png) >"$home/kept.sha256"

    start_app
    # Only the converter's card stays; Tab goes from the search box to "Seleccionar archivo o carpeta".
    search_for "webp"
    xdotool key Tab space
    # The file dialog first; cancelled, the folder dialog, which takes the folder's path as typed.
    wait_for_window 'Abrir'
    focus_window "$found"
    xdotool key Escape
    wait_for_window 'Buscar carpeta'
    focus_window "$found"
    xdotool type --delay 20 "$pictures"
    xdotool key Return
    while xdotool search --onlyvisible --name '^Buscar carpeta$' >/dev/null 2>&1; do
        alive "while the folder dialog closed"
        sleep 0.1
    done
    focus_window "$window"
    # From "Seleccionar archivo o carpeta": the output folder's button, the quality, the check box (unticked
    # with Space), then "Convertir a WebP".
    xdotool key Tab Tab Tab space Tab space
    wait_for_window 'Conversión completada'
    focus_window "$found"
    xdotool key Return

    (cd "$pictures" && sha256sum --quiet -c "$home/kept.sha256") || fail "a source with a note was not kept as it was"
    for gone in plana.jpg lineal.png extendida.jpg; do
        [[ ! -e "$pictures/$gone" ]] || fail "$gone, whose every part travels, was kept"
    done
    for name in plana nota lineal texto extendida; do
        [[ -s "$pictures/$name.webp" ]] || fail "no $name.webp"
    done
    webpinfo "$pictures/lineal.webp" | grep -q 'Chunk ICCP' || fail "lineal.webp holds no colour profile"
    theirs=$(exiftool -s -s -s -XMP-photoshop:History "$home/extendida-copia.jpg")
    ours=$(exiftool -s -s -s -XMP-photoshop:History "$pictures/extendida.webp")
    ((${#theirs} > 65536)) || fail "exiftool read no Extended XMP from the source"
    [[ "$ours" == "$theirs" ]] || fail "extendida.webp lacks the source's Extended XMP as exiftool reads it"
    close_and_wait
    [[ "$status" == 0 ]] || fail "exit status $status"
    echo "convert-whole-sources: nota.jpg and texto.png kept byte for byte; plana.jpg, lineal.png and" \
        "extendida.jpg converted with their profile and whole XMP, and deleted"
    ;;
*)
    fail "unknown scenario $scenario"
    ;;
esac
