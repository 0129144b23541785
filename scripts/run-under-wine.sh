#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a Windows program under Wine inside a disposable home, never the user's own: Wine keeps its
# Recycle Bin in the XDG Trash of $XDG_DATA_HOME, so a test that empties it must find a bin of its own.
# scripts/windows.sh makes that home (with its Wine prefix) and names it in TARVELO_WINE_HOME.
# Wine's own errors are kept (a program that cannot be loaded, an exception that nothing handles), and a run is
# told apart from one that never started: every program run so (a GoogleTest program, or one listing its tests)
# prints before it ends, so a run that printed nothing did not start, or died before its first line, whatever
# status it ended with. It then fails with status 125 and says so, with wine's status and the time it took.
set -euo pipefail
home=${TARVELO_WINE_HOME:-}
if [[ -z "$home" || ! -d "$home/prefix" || ! -d "$home/.local/share" ]]; then
    echo "run-under-wine.sh: TARVELO_WINE_HOME must name a disposable folder holding a Wine prefix" \
         "(in_fresh_wine_home of scripts/wine-home.sh makes one, as scripts/windows.sh does)" >&2
    exit 2
fi
# shellcheck source=scripts/wine-home.sh
. "$(dirname "$0")/wine-home.sh"
use_wine_home "$home"
# Tells the Recycle Bin tests that the bin they empty is this disposable one.
export TARVELO_DISPOSABLE_RECYCLE_BIN=1
# No traces and no fixme notes, but Wine's errors: without them a program that Wine cannot start ends silently.
export WINEDEBUG=-all,err+all

# What the program printed is kept whole, then passed on: standard output as it came, then standard error.
record=$(mktemp -d "$home/run.XXXXXX")
start=$(date +%s%N)
status=0
wine "$@" >"$record/out" 2>"$record/err" || status=$?
milliseconds=$((($(date +%s%N) - start) / 1000000))
cat "$record/out"
cat "$record/err" >&2
if [[ ! -s "$record/out" ]]; then
    echo "run-under-wine.sh: $1 did not start: wine ended with status $status after $milliseconds ms and the" \
         "program printed nothing (wine's own messages, if any, are above)" >&2
    status=125
elif ((status != 0)); then
    echo "run-under-wine.sh: wine ended with status $status after $milliseconds ms" >&2
fi
rm -rf "$record"
exit "$status"
