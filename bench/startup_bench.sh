#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Start-up, from launch to the first painted window, with an empty home (no Downloads folder, empty Trash),
# against a minimal Qt Widgets window built alongside. Runs on a virtual X display when there is no display.
# Prints both times and their ratio (ours / reference).
#   bash bench/startup_bench.sh BUILD_DIR [--quick]   (--quick: two runs of each, no warm-up)
set -euo pipefail
usage="usage: startup_bench.sh BUILD_DIR [--quick]"
build=${1:?$usage}
runs=30 warmup=3
case ${2:-} in
'') ;;
--quick) runs=2 warmup=0 ;;
*) echo "$usage" >&2; exit 2 ;;
esac
if [[ -z "${DISPLAY:-}" ]]; then
    exec xvfb-run -a -s '-screen 0 1280x800x24' bash "$0" "$@"
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
csv="$home/times.csv"
HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CONFIG_HOME=$home/.config hyperfine --style none --warmup "$warmup" --runs "$runs" --export-csv "$csv" \
    "$build/bench/startup_probe" "$build/bench/startup_reference" >/dev/null 2>&1
awk -F, 'NR == 2 { ours = $2 } NR == 3 { theirs = $2 }
    END { printf "%-34s ours %8.2f ms   ref  %8.2f ms   ratio %.2f\n", "start-up to first paint", ours * 1000, theirs * 1000, ours / theirs }' "$csv"
