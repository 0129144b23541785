#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Reads the real executable as a screen reader does, through the AT-SPI accessibility tree on a virtual X display
# with buses of its own (with_accessibility_bus.sh), and acts through it: the names and descriptions of the cards
# and their controls, the search box filtering on a text that a screen reader sets, and the Trash card's button
# pressed, confirmed and described afterwards by its fresh status line; a folder picked through the dialogs and
# converted, the message's details naming its damaged picture; then another converted with the sources to go,
# where a source with a comment or a text chunk stays byte for byte and the others go, their WebP files holding
# their colour profile and whole XMP as exiftool reads them. Every wait is for a condition (CTest's own timeout
# ends a run that hangs).
#   accessibility_e2e_test.sh APP
set -euo pipefail
app=$1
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

trash=$home/.local/share/Trash
mkdir -p "$home/Downloads" "$trash/files" "$trash/info"
for item in informe.pdf fotos; do
    touch "$trash/files/$item"
    printf '[Trash Info]\nPath=/tmp/%s\nDeletionDate=2026-01-01T10:00:00\n' "$item" >"$trash/info/$item.trashinfo"
done
head -c 1048576 /dev/zero >"$home/Downloads/old.iso"
mkdir "$home/fotos"
convert -size 64x48 gradient:red-blue "$home/fotos/playa.png"
convert -size 64x48 gradient:green-yellow "$home/fotos/entera.png"
head -c "$(($(stat -c %s "$home/fotos/entera.png") / 2))" "$home/fotos/entera.png" >"$home/fotos/rota.png"
rm "$home/fotos/entera.png"
touch -d '40 days ago' "$home/Downloads/old.iso"
whole=$home/enteras
mkdir "$whole"
python3 "$here/whole_sources.py" "$whole"
cp "$whole/extendida.jpg" "$home/extendida-copia.jpg"
(cd "$whole" && sha256sum nota.jpg texto.png bomba.gif) >"$home/kept.sha256"
# The plain JPEG as a private photo: its mode, its times and the file manager's tags go with it.
chmod 600 "$whole/plana.jpg"
touch -d '2024-07-14 18:30:05' "$whole/plana.jpg"
python3 -c 'import os, sys; os.setxattr(sys.argv[1], "user.xdg.tags", b"playa,verano")' "$whole/plana.jpg"

HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CONFIG_HOME=$home/.config "$app" &
pid=$!
# pyatspi is Debian's, for the system's Python.
/usr/bin/python3 "$here/read_accessibility_tree.py" "$pid" "$home/fotos" "$whole"
status=0
kill "$pid" 2>/dev/null || status=$?
pid=
[[ "$status" == 0 ]] || { echo "FAIL: the app had ended before the journey's end" >&2; exit 1; }
if compgen -G "$trash/files/*" >/dev/null; then
    echo "FAIL: the Trash still holds items after its emptying was confirmed" >&2
    exit 1
fi
[[ -f "$home/fotos/playa.webp" && -f "$home/fotos/rota.png" ]] ||
    { echo "FAIL: the converted folder does not hold playa.webp and rota.png" >&2; exit 1; }
fail() { echo "FAIL: $*" >&2; exit 1; }
(cd "$whole" && sha256sum --quiet -c "$home/kept.sha256") || fail "a source with a note was not kept as it was"
for gone in plana.jpg lineal.png extendida.jpg; do
    [[ ! -e "$whole/$gone" ]] || fail "$gone, whose every part travels, was kept"
done
for name in plana nota lineal texto extendida; do
    [[ -s "$whole/$name.webp" ]] || fail "no $name.webp"
done
[[ ! -e "$whole/bomba.webp" ]] || fail "the GIF of frames beyond any animation was converted"
[[ "$(stat -c '%a %y' "$whole/plana.webp")" == "600 2024-07-14 18:30:05.000000000 "* ]] ||
    fail "plana.webp is $(stat -c '%a %y' "$whole/plana.webp"), not its source's 600 and time"
tags=$(python3 -c 'import os, sys; print(os.getxattr(sys.argv[1], "user.xdg.tags").decode())' "$whole/plana.webp")
[[ "$tags" == "playa,verano" ]] || fail "plana.webp holds the tags '$tags'"
webpinfo "$whole/lineal.webp" | grep -q 'Chunk ICCP' || fail "lineal.webp holds no colour profile"
theirs=$(exiftool -s -s -s -XMP-photoshop:History "$home/extendida-copia.jpg")
ours=$(exiftool -s -s -s -XMP-photoshop:History "$whole/extendida.webp")
((${#theirs} > 65536)) || fail "exiftool read no Extended XMP from the source"
[[ "$ours" == "$theirs" ]] || fail "extendida.webp lacks the source's Extended XMP as exiftool reads it"
echo "accessibility: names, descriptions, a screen reader's search and the converter's details read and used through AT-SPI"
