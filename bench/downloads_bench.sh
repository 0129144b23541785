#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Downloads status runs on the UI thread, so its cost is the window's pause. This compares it, side by
# side in one run, with `find` doing the same listing and reads on a synthetic Downloads tree:
#   10,000 top-level files (half of them 40 days old) and 200 folders of 200 files each, every tenth
#   folder holding one recent file three levels down.
# Prints the time of each pair and their ratio (ours / find); below 1.0 means we are not slower.
#   bash bench/downloads_bench.sh BUILD_DIR [--quick]   (--quick: one run of each on a tree a fiftieth the size)
set -euo pipefail
usage="usage: downloads_bench.sh BUILD_DIR [--quick]"
build=${1:?$usage}
files=10000 folders=200 runs=20 clean_runs=8 warmup=1
case ${2:-} in
'') ;;
--quick) files=200 folders=4 runs=1 clean_runs=1 warmup=0 ;;
*) echo "$usage" >&2; exit 2 ;;
esac
probe="$build/bench/downloads_probe"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree="$work/tree"
copy="$work/copy"

mkdir -p "$tree"
(
    cd "$tree"
    seq -f 'file-%05g.bin' 0 $((files - 1)) | xargs touch
    for f in $(seq 0 $((folders - 1))); do
        mkdir -p "folder-$f/a/b"
        (cd "folder-$f" && seq -f 'part-%03g' 0 99 | xargs touch && cd a/b && seq -f 'deep-%03g' 0 99 | xargs touch)
    done
    find . -mindepth 1 -exec touch -h -d '40 days ago' {} +
    printf '%s\n' file-* | awk 'NR % 2 == 0' | xargs touch
    for f in $(seq 0 10 $((folders - 1))); do touch "folder-$f/a/b/deep-000"; done
)

fresh_copy="rm -rf '$copy' && cp -a '$tree' '$copy'"
csv="$work/times.csv"

compare() {  # name, runs, our command, find's command, [hyperfine options]
    local name=$1 runs=$2 ours=$3 theirs=$4
    shift 4
    hyperfine --style none --warmup "$warmup" --runs "$runs" "$@" --export-csv "$csv" "$ours" "$theirs" >/dev/null 2>&1
    awk -F, -v name="$name" 'NR == 2 { ours = $2 } NR == 3 { theirs = $2 }
        END { printf "%-34s ours %8.2f ms   find %8.2f ms   ratio %.2f\n", name, ours * 1000, theirs * 1000, ours / theirs }' "$csv"
}

compare "status, files only" "$runs" "$probe status files $tree" "find $tree -maxdepth 1 -printf '%T@ %s\n'"
compare "status, folders too" "$runs" "$probe status folders $tree" "find $tree -printf '%T@ %s\n'"
compare "clean, folders too (fresh copy)" "$clean_runs" "$probe clean folders $copy" "find $copy -mindepth 1 -delete" \
    --prepare "$fresh_copy"
