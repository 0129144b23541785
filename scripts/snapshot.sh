#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Saves a picture of the main window, rendered offscreen with a temporary home that holds a few old and
# new downloads and a Trash with two items, so the layout can be looked at without a display.
#   bash scripts/snapshot.sh [OUTPUT.png [bottom]]      (after a build in build/; "bottom" scrolls to the end)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
output=$(realpath -m "${1:-$root/build/window.png}")
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/Downloads/old-folder"
head -c 3000000 /dev/zero >"$home/Downloads/setup.iso"
touch "$home/Downloads/notes.txt" "$home/Downloads/old-folder/a.txt"
touch -d '40 days ago' "$home/Downloads/setup.iso" "$home/Downloads/old-folder/a.txt"
touch "$home/Downloads/today.pdf"
mkdir -p "$home/.local/share/Trash/files" "$home/.local/share/Trash/info"
for item in informe.pdf fotos; do
    head -c 500000 /dev/zero >"$home/.local/share/Trash/files/$item"
    printf '[Trash Info]\nPath=/home/user/%s\nDeletionDate=2026-11-01T10:00:00\n' "$item" \
        >"$home/.local/share/Trash/info/$item.trashinfo"
done
HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CONFIG_HOME=$home/.config QT_QPA_PLATFORM=offscreen "$root/build/tools/window_snapshot" "$output" ${2:+"$2"}
echo "saved $output"
