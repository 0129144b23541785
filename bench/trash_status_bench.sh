#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Recycle Bin status on a trash of 10,000 items (files and folders) side by side with `du -sb` of the
# same items, each as its own process; prints both means and their ratio (goal: at most 1.0).
#   bash bench/trash_status_bench.sh BUILD_DIR [--quick]   (--quick: two runs of each, no warm-up)
set -euo pipefail
usage="usage: bash bench/trash_status_bench.sh BUILD_DIR [--quick]"
build=${1:?$usage}
runs=40 warmup=5
case ${2:-} in
'') ;;
--quick) runs=2 warmup=0 ;;
*) echo "$usage" >&2; exit 2 ;;
esac
probe="$build/bench/trash_status_bench"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$probe" make "$work"
"$probe" status "$work"
du -sb "$work/Trash/files"
hyperfine --style none --warmup "$warmup" --runs "$runs" --export-csv "$work/times.csv" \
    -n status "$probe status $work" \
    -n du "du -sb $work/Trash/files" >/dev/null
awk -F, 'NR > 1 { mean[$1] = $2 }
         END { printf "trash status %.2f ms, du -sb %.2f ms, ratio %.2f (goal <= 1.0)\n",
                      mean["status"] * 1000, mean["du"] * 1000, mean["status"] / mean["du"] }' "$work/times.csv"
