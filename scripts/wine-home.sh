# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=sh
# The environment in which Wine runs the Windows tests. Everything Wine keeps, its prefix and its Recycle Bin
# (the XDG Trash of its home) included, lives in the disposable home given, never in the user's own.
# Sourced (POSIX sh) by scripts/run-under-wine.sh, scripts/windows.sh and bench/windows_under_wine.sh.
use_wine_home() {
    export HOME="$1" XDG_DATA_HOME="$1/.local/share" XDG_CONFIG_HOME="$1/.config" XDG_CACHE_HOME="$1/.cache"
    export WINEPREFIX="$1/prefix"
    export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d"
}

# Runs a command with a fresh disposable home holding a Wine prefix, named in TARVELO_WINE_HOME; the home
# goes afterwards. Wine keeps its Recycle Bin in the XDG Trash of its home, so nothing touches the user's.
# For a virtual display, call this inside it: a prefix booted without a display never shows a window later.
in_fresh_wine_home() {
    wine_home=$(mktemp -d "${TMPDIR:-/tmp}/tarvelo-wine.XXXXXX")
    status=0
    # The Trash folder's parent (without it Wine fails every bin call), and the prefix for the server to start in.
    mkdir -p "$wine_home/.local/share" "$wine_home/prefix"
    (
        export TARVELO_WINE_HOME="$wine_home"
        use_wine_home "$wine_home"
        # A running server and a finished prefix first: otherwise every test waits for them, or hangs.
        wineserver -p </dev/null >/dev/null 2>&1 || { echo "wineserver did not start" >&2; exit 1; }
        echo "Making a Wine prefix in $wine_home"
        wine wineboot -i </dev/null >/dev/null 2>&1 || { echo "Wine could not make its prefix" >&2; exit 1; }
        # Wine's own fonts (package fonts-wine), Tahoma among them, which Windows' "MS Shell Dlg" stands for.
        # Debian's Wine does not load them from where the package puts them; without them every family that Qt
        # asks for falls back to the host's first font, here a math font whose tall metrics push the text
        # typed into a line edit out of its box.
        if [ -d /usr/share/wine/fonts ]; then
            cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
        fi
        "$@"
    ) || status=$?
    (use_wine_home "$wine_home" && wineserver -k </dev/null >/dev/null 2>&1) || true
    # Debian's Wine, where /run/user/$UID is missing (as for root), keeps the server's socket in a folder of its
    # own, /tmp/wine-XXXXXX (under TMPDIR when set), named in the prefix's file `wineserver`: it goes too.
    server_folder=$(cat "$wine_home/prefix/wineserver" 2>/dev/null) || server_folder=
    case $server_folder in
    wine-??????) rm -rf "${TMPDIR:-/tmp}/$server_folder" ;;
    esac
    rm -rf "$wine_home"
    return "$status"
}
