# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# The moment that every time stamp of a package carries (its files' times, the changelog's date, the archive
# members): the last commit's time; in a tree without git history (a source archive), the newest modification
# time of its files outside the build folders and dist/. A SOURCE_DATE_EPOCH already set wins. Sourced by
# scripts/tarvelo.sh (the Debian package) and scripts/windows.sh (the zip and the installer).
source_date_epoch() {
    local tree=$1
    if [[ -n "${SOURCE_DATE_EPOCH:-}" ]]; then
        printf '%s\n' "$SOURCE_DATE_EPOCH"
    elif git -C "$tree" rev-parse --verify -q HEAD >/dev/null 2>&1; then
        git -C "$tree" log -1 --format=%ct
    else
        find "$tree" \( -path "$tree/build*" -o -path "$tree/dist" -o -path "$tree/.git" \) -prune -o -type f \
            -printf '%T@\n' | sort -n | tail -n 1 | cut -d. -f1
    fi
}
