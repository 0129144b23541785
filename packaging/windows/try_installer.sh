#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Tries Tarvelo's Windows installer under Wine as a user would, silently, for everyone and then for the current
# user alone: run on a virtual display in a disposable Wine home made inside it (scripts/windows.sh:
# xvfb-run, then in_fresh_wine_home).
#   try_installer.sh SETUP_EXE
# Each time the installer puts Tarvelo.exe, a Start menu shortcut and an "Apps & features" entry in place; the
# installed app shows its window; the uninstaller removes every one of them again. Last, a file of the user's
# own in the program's folder survives the uninstaller, with its folder.
set -euo pipefail
installer=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
[[ -n "${DISPLAY:-}" && -n "${TARVELO_WINE_HOME:-}" && "$WINEPREFIX" == "$TARVELO_WINE_HOME/prefix" ]] ||
    fail "needs a virtual display and a disposable Wine home (see scripts/windows.sh)"

# A value of the uninstall entry, or nothing.
entry_value() {
    wine reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' | sed -n "s/.*$1 *REG_SZ *//p"
}

# Waits for the uninstaller's copy of itself, which works on after the uninstaller ended, to finish.
wait_for_uninstaller() {
    local program_folder=$1 shortcut=$2
    for _ in $(seq 1 60); do
        if [[ ! -e "$program_folder/Tarvelo.exe" && ! -e "$shortcut" ]] && ! wine reg query "$key" >/dev/null 2>&1; then
            break
        fi
        sleep 1
    done
}

# try_mode AllUsers|CurrentUser HIVE SHORTCUT_FOLDER
try_mode() {
    local mode=$1 shortcut="$3/Tarvelo.lnk"
    key="$2\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tarvelo"
    wine "$installer" "/$mode" /S </dev/null >/dev/null 2>&1

    local location uninstall program_folder
    location=$(entry_value InstallLocation)
    uninstall=$(entry_value QuietUninstallString)
    [[ -n "$location" && -n "$uninstall" ]] || fail "$mode: no entry in Apps & features"
    program_folder=$(winepath -u "$location" 2>/dev/null)
    for file in Tarvelo.exe LICENSE.txt THIRD-PARTY.txt Desinstalar.exe; do
        [[ -f "$program_folder/$file" ]] || fail "$mode: not installed: $file"
    done
    [[ -f "$shortcut" ]] || fail "$mode: no Start menu shortcut"
    echo "$mode: installed in $location, with its shortcut and its entry ($uninstall)"

    wine "$program_folder/Tarvelo.exe" </dev/null >/dev/null 2>&1 &
    local pid=$! window
    window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Tarvelo$' | head -n 1) || true
    kill "$pid" 2>/dev/null || true
    wineserver -k || true
    [[ -n "$window" ]] || fail "$mode: the installed Tarvelo showed no window"
    echo "$mode: the installed Tarvelo showed its window"

    # The uninstaller hands its work to a copy of itself in the temporary folder and ends at once.
    wine "$program_folder/Desinstalar.exe" "/$mode" /S </dev/null >/dev/null 2>&1
    wait_for_uninstaller "$program_folder" "$shortcut"
    [[ ! -e "$program_folder" ]] || fail "$mode: left after uninstalling: $(ls -A "$program_folder")"
    [[ ! -e "$shortcut" ]] || fail "$mode: the shortcut is left after uninstalling"
    if wine reg query "$key" >/dev/null 2>&1; then fail "$mode: the Apps & features entry is left after uninstalling"; fi
    echo "$mode: uninstalled, nothing that the installer brought is left"
}

drive_c=$WINEPREFIX/drive_c
try_mode AllUsers HKLM "$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
try_mode CurrentUser HKCU "$drive_c/users/${USER:-$(id -un)}/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"

program_folder="$drive_c/Program Files/Tarvelo"
wine "$installer" /AllUsers /S </dev/null >/dev/null 2>&1
echo "apuntes" >"$program_folder/mis-notas.txt"
wine "$program_folder/Desinstalar.exe" /AllUsers /S </dev/null >/dev/null 2>&1
wait_for_uninstaller "$program_folder" "$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Tarvelo.lnk"
[[ ! -e "$program_folder/Tarvelo.exe" ]] || fail "the uninstaller left Tarvelo.exe beside the user's file"
[[ "$(cat "$program_folder/mis-notas.txt" 2>/dev/null)" == apuntes ]] || fail "the uninstaller deleted the user's own file"
echo "A file of the user's own in the program's folder survives the uninstaller"
