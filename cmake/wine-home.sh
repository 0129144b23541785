# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=sh
# The environment in which Wine runs the Windows tests. Everything Wine keeps, its prefix and its Recycle Bin
# (the XDG Trash of its home) included, lives in the disposable home given, never in the user's own.
# Sourced (POSIX sh) by cmake/run-under-wine.sh and scripts/tarvelo.sh.
use_wine_home() {
    export HOME="$1" XDG_DATA_HOME="$1/.local/share" XDG_CONFIG_HOME="$1/.config" XDG_CACHE_HOME="$1/.cache"
    export WINEPREFIX="$1/prefix"
    export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d"
}
