#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a Windows program under Wine inside a disposable home, never the user's own: Wine keeps its
# Recycle Bin in the XDG Trash of $XDG_DATA_HOME, so a test that empties it must find a bin of its own.
# scripts/windows.sh makes that home (with its Wine prefix) and names it in TARVELO_WINE_HOME.
set -eu
home=${TARVELO_WINE_HOME:-}
if [ -z "$home" ] || [ ! -d "$home/prefix" ] || [ ! -d "$home/.local/share" ]; then
    echo "run-under-wine.sh: TARVELO_WINE_HOME must name a disposable folder holding a Wine prefix" \
         "(in_fresh_wine_home of scripts/wine-home.sh makes one, as scripts/windows.sh does)" >&2
    exit 2
fi
# shellcheck source=scripts/wine-home.sh
. "$(dirname "$0")/wine-home.sh"
use_wine_home "$home"
# Tells the Recycle Bin tests that the bin they empty is this disposable one.
export TARVELO_DISPOSABLE_RECYCLE_BIN=1
exec wine "$@"
