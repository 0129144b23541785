#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Tries Tarvelo's Windows installer under Wine as a user would, silently, for everyone and then for the current
# user alone: run on a virtual display in a disposable Wine home made inside it (scripts/windows.sh:
# xvfb-run, then in_fresh_wine_home).
#   try_installer.sh SETUP_EXE STAND_IN
# Each time the installer puts Tarvelo.exe, a Start menu shortcut and an "Apps & features" entry in place; the
# installed app shows its window; the uninstaller removes every one of them again. Then a file of the user's
# own in the program's folder survives the uninstaller, with its folder. Last, with Tarvelo running: the
# installer closes it and replaces it, and so does the uninstaller before it removes it; a running program that
# will not close (STAND_IN: the build's hold_open.exe, of tests/e2e/hold_open.cpp, run as Tarvelo.exe; it has no
# window and waits to be killed) makes both end with status 2, the installer having replaced nothing and the
# uninstaller having removed nothing. And once interactively, by keyboard: "Ejecutar Tarvelo", ticked on the
# finish page, starts the installed Tarvelo (through Explorer, as the desktop's user: Wine has no elevation to
# show that it is not elevated).
set -euo pipefail
installer=$1 stand_in=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
[[ -n "${DISPLAY:-}" && -n "${TARVELO_WINE_HOME:-}" && "$WINEPREFIX" == "$TARVELO_WINE_HOME/prefix" ]] ||
    fail "needs a virtual display and a disposable Wine home (see scripts/windows.sh)"
[[ -f "$stand_in" ]] || fail "no stand-in program: $stand_in"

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

# --- With Tarvelo running, for the current user (its own folder, as a user who installs alone).
shortcut="$drive_c/users/${USER:-$(id -un)}/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Tarvelo.lnk"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tarvelo'
status=0

# Starts the installed Tarvelo.exe and waits for its window; its process id goes to $running.
start_tarvelo() {
    wine "$program_folder/Tarvelo.exe" </dev/null >/dev/null 2>&1 &
    running=$!
    timeout 60 xdotool search --sync --onlyvisible --name '^Tarvelo$' >/dev/null || fail "$1: Tarvelo showed no window"
}

# Fails unless the Wine process given has ended within 30 s.
wait_for_end() {
    local pid=$1 what=$2
    for _ in $(seq 1 300); do
        kill -0 "$pid" 2>/dev/null || { wait "$pid" || true; return 0; }
        sleep 0.1
    done
    fail "$what"
}

wine "$installer" /CurrentUser /S </dev/null >/dev/null 2>&1 || fail "installing for the current user failed"
program_folder=$(winepath -u "$(entry_value InstallLocation)" 2>/dev/null)
[[ -f "$program_folder/Tarvelo.exe" ]] || fail "not installed in $program_folder"
cp "$program_folder/Tarvelo.exe" "$WINEPREFIX/new-Tarvelo.exe"
# The version installed before is another file: one byte more at its end, which Windows runs all the same.
printf 'x' >>"$program_folder/Tarvelo.exe"
start_tarvelo "the version before"
wine "$installer" /CurrentUser /S </dev/null >/dev/null 2>&1 || status=$?
wait_for_end "$running" "installing over a running Tarvelo left it running"
((status == 0)) || fail "installing over a running Tarvelo ended with status $status"
cmp -s "$program_folder/Tarvelo.exe" "$WINEPREFIX/new-Tarvelo.exe" ||
    fail "installing over a running Tarvelo ended with status 0 and kept the old Tarvelo.exe"
echo "Installing over a running Tarvelo closes it and replaces it (status 0)"

# A program that will not close holds Tarvelo.exe: the installer says so and changes nothing.
cp "$program_folder/Tarvelo.exe" "$WINEPREFIX/kept-Tarvelo.exe"
cp "$stand_in" "$program_folder/Tarvelo.exe"
wine "$program_folder/Tarvelo.exe" 'C:\windows\win.ini' </dev/null >"$WINEPREFIX/holder.out" 2>&1 &
holder=$!
for _ in $(seq 1 300); do
    grep -q held "$WINEPREFIX/holder.out" 2>/dev/null && break
    sleep 0.1
done
grep -q held "$WINEPREFIX/holder.out" || fail "the stand-in for a Tarvelo that will not close did not start"
wine "$installer" /CurrentUser /S </dev/null >/dev/null 2>&1 || status=$?
cmp -s "$program_folder/Tarvelo.exe" "$stand_in" || fail "the installer replaced a Tarvelo.exe that still runs"
((status == 2)) || fail "installing over a Tarvelo that will not close ended with status $status, not 2"
echo "Installing over a Tarvelo that will not close ends with status 2 and replaces nothing"
# The uninstaller, run in place (_?=) so that its status is its own: status 2, everything still there.
status=0
wine "$program_folder/Desinstalar.exe" /S "_?=$(winepath -w "$program_folder")" </dev/null >/dev/null 2>&1 || status=$?
((status == 2)) || fail "uninstalling while a Tarvelo that will not close runs ended with status $status, not 2"
for file in Tarvelo.exe LICENSE.txt THIRD-PARTY.txt Desinstalar.exe; do
    [[ -f "$program_folder/$file" ]] || fail "uninstalling while Tarvelo would not close removed $file"
done
[[ -f "$shortcut" ]] || fail "uninstalling while Tarvelo would not close removed its shortcut"
wine reg query "$key" >/dev/null 2>&1 || fail "uninstalling while Tarvelo would not close removed its entry"
echo "Uninstalling while a Tarvelo that will not close runs ends with status 2 and removes nothing"
kill "$holder" 2>/dev/null || true
wineserver -k || true
cp "$WINEPREFIX/kept-Tarvelo.exe" "$program_folder/Tarvelo.exe"

# Uninstalling closes a running Tarvelo, then removes everything with its entry.
start_tarvelo "before uninstalling"
wine "$program_folder/Desinstalar.exe" /S </dev/null >/dev/null 2>&1
wait_for_uninstaller "$program_folder" "$shortcut"
wait_for_end "$running" "uninstalling left Tarvelo running"
[[ ! -e "$program_folder" ]] || fail "left after uninstalling a running Tarvelo: $(ls -A "$program_folder")"
if wine reg query "$key" >/dev/null 2>&1; then fail "uninstalling a running Tarvelo left its entry"; fi
[[ ! -e "$shortcut" ]] || fail "uninstalling a running Tarvelo left its shortcut"
echo "Uninstalling a running Tarvelo closes it and leaves nothing that the installer brought"

# A file that stays in use is booked for removal at the next restart: the uninstaller run in place (_?=) cannot
# remove itself while it runs. It ends with status 3010 ("restart needed"; wine's status is the program's modulo
# 256: 194), the rest gone, the entry too, and the booking in the registry where Windows reads it at start-up.
wine "$installer" /CurrentUser /S </dev/null >/dev/null 2>&1 || fail "installing for the current user again failed"
status=0
wine "$program_folder/Desinstalar.exe" /S "_?=$(winepath -w "$program_folder")" </dev/null >/dev/null 2>&1 || status=$?
((status == 3010 % 256)) || fail "uninstalling in place ended with status $status, not 3010 (194 under wine)"
[[ "$(ls -A "$program_folder")" == Desinstalar.exe ]] ||
    fail "uninstalling in place left more than the uninstaller: $(ls -A "$program_folder")"
bookings=$(wine reg query 'HKLM\System\CurrentControlSet\Control\Session Manager' /v PendingFileRenameOperations \
    2>/dev/null | tr -d '\r')
[[ "$bookings" == *"$(winepath -w "$program_folder")\Desinstalar.exe"* ]] ||
    fail "the uninstaller that stays in use is not booked for removal at restart: $bookings"
if wine reg query "$key" >/dev/null 2>&1; then fail "uninstalling in place kept the entry of what is all booked to go"; fi
echo "What stays in use is booked for removal at the next restart, and the uninstaller says so (status 3010)"

# --- Interactively: Enter takes each page's default button, up to "Terminar" with "Ejecutar Tarvelo" ticked. A key
# pressed while a page is built may be lost, so Enter is pressed again until Tarvelo's window shows.
wine "$installer" /CurrentUser </dev/null >/dev/null 2>&1 &
setup=$!
setup_window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Instalaci.* de Tarvelo' | head -n 1) ||
    fail "the installer showed no window"
window=
for _ in $(seq 1 60); do
    window=$(xdotool search --onlyvisible --name '^Tarvelo$' 2>/dev/null | head -n 1) || true
    [[ -z "$window" ]] || break
    xdotool key --window "$setup_window" Return 2>/dev/null || true
    timeout 1 xdotool search --sync --onlyvisible --name '^Tarvelo$' >/dev/null 2>&1 || true
done
[[ -n "$window" ]] || fail "\"Ejecutar Tarvelo\" on the finish page started no Tarvelo"
wait_for_end "$setup" "the installer did not end after its finish page"
echo "\"Ejecutar Tarvelo\" on the finish page starts the installed Tarvelo"
wineserver -k || true
