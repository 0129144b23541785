#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Tries Tarvelo's Windows installer under Wine as a user would, silently: run on a virtual display in a
# disposable Wine home made inside it (scripts/windows_app.sh: xvfb-run, then in_fresh_wine_home).
#   try_installer.sh SETUP_EXE
# The installer puts Tarvelo.exe, a Start menu shortcut and an "Apps & features" entry in place; the
# installed app shows its window; the uninstaller removes every one of them again.
set -euo pipefail
installer=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
[[ -n "${DISPLAY:-}" && -n "${TARVELO_WINE_HOME:-}" && "$WINEPREFIX" == "$TARVELO_WINE_HOME/prefix" ]] ||
    fail "needs a virtual display and a disposable Wine home (see scripts/windows_app.sh)"

program_folder="$WINEPREFIX/drive_c/Program Files/Tarvelo"
shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Tarvelo.lnk"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tarvelo'

wine "$installer" /S </dev/null >/dev/null 2>&1

for file in Tarvelo.exe LICENSE.txt THIRD-PARTY.txt Desinstalar.exe; do
    [[ -f "$program_folder/$file" ]] || fail "not installed: $file"
done
[[ -f "$shortcut" ]] || fail "no Start menu shortcut"
uninstall=$(wine reg query "$key" /v QuietUninstallString 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_SZ *//p')
[[ -n "$uninstall" ]] || fail "no entry in Apps & features"
echo "Installed for all users in C:\\Program Files\\Tarvelo, with its shortcut and its entry ($uninstall)"

wine "$program_folder/Tarvelo.exe" </dev/null >/dev/null 2>&1 &
pid=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Tarvelo$' | head -n 1) || true
kill "$pid" 2>/dev/null || true
wineserver -k || true
[[ -n "$window" ]] || fail "the installed Tarvelo showed no window"
echo "The installed Tarvelo showed its window"

# The uninstaller hands its work to a copy of itself in the temporary folder and ends at once: wait for that
# copy to remove the folder, the shortcut and the entry, in that order.
wine "$program_folder/Desinstalar.exe" /allusers /S </dev/null >/dev/null 2>&1
for _ in $(seq 1 60); do
    if [[ ! -e "$program_folder" && ! -e "$shortcut" ]] && ! wine reg query "$key" >/dev/null 2>&1; then break; fi
    sleep 1
done
[[ ! -e "$program_folder" ]] || fail "left after uninstalling: $(ls -A "$program_folder")"
[[ ! -e "$shortcut" ]] || fail "the shortcut is left after uninstalling"
if wine reg query "$key" >/dev/null 2>&1; then fail "the Apps & features entry is left after uninstalling"; fi
echo "Uninstalled: nothing that the installer brought is left"
