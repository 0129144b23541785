#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Downloads status runs on the UI thread, so its cost is the window's pause. This compares it, side by
# side in one run, with `find` doing the same listing and reads on a synthetic Downloads tree:
#   10,000 top-level files (half of them 40 days old) and 200 folders of 200 files each, every tenth
#   folder holding one recent file three levels down.
# Prints the time of each pair and their ratio (ours / find); below 1.0 means we are not slower.
# Then, with time and peak memory from paired runs (medians): the status with folders on a Downloads folder of
# 1,000,000 entries (half of them files at its top, the rest in 500 folders), against `find | awk` summing the
# same sizes (goals: 0.8x time, 1.2x memory); and the clean of 50,000 old files against `find -delete`.
#   bash bench/downloads_bench.sh BUILD_DIR [--quick]   (--quick: one run of each on a tree a fiftieth the size)
set -euo pipefail
usage="usage: downloads_bench.sh BUILD_DIR [--quick]"
build=${1:?$usage}
files=10000 folders=200 runs=20 clean_runs=8 warmup=1
big_files=500000 big_folders=500 big_runs=7 old_files=50000 delete_runs=5
case ${2:-} in
'') ;;
--quick) files=200 folders=4 runs=1 clean_runs=1 warmup=0 big_files=1000 big_folders=2 big_runs=1 old_files=100 delete_runs=1 ;;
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

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=bench/paired_runs.sh
source "$here/paired_runs.sh"
trap 'rm -rf "$work" "$paired_file"' EXIT
rm -rf "$tree" "$copy"

big="$work/big"
mkdir -p "$big"
(
    cd "$big"
    seq -f 'descarga-de-prueba-%06g.bin' 0 $((big_files - 1)) | xargs touch
    for f in $(seq 0 $((big_folders - 1))); do
        mkdir -p "carpeta-descargada-$f/a"
        (cd "carpeta-descargada-$f" && seq -f 'parte-del-paquete-%03g' 0 499 | xargs touch &&
            cd a && seq -f 'archivo-interior-%03g' 0 498 | xargs touch)
    done
    find . -mindepth 1 -exec touch -h -d '40 days ago' {} +
    printf '%s\n' descarga-* | awk 'NR % 2 == 0' | xargs touch
)
paired "status with folders, $(find "$big" -mindepth 1 | wc -l) entries" "$big_runs" "" \
    "$probe status folders $big" "find $big -mindepth 1 -printf '%T@ %s\n' | awk '{ n++; s += \$2 } END { print n, s }'"
rm -rf "$big"

old="$work/old"
mkdir -p "$old"
(cd "$old" && seq -f 'descarga-antigua-%05g.bin' 0 $((old_files - 1)) | xargs touch && find . -mindepth 1 -exec touch -d '40 days ago' {} +)
paired "clean of $old_files old files (fresh copy)" "$delete_runs" "rm -rf '$copy' && cp -a '$old' '$copy'" \
    "$probe clean files $copy" "find $copy -mindepth 1 -delete"
