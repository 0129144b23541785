#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Gathering the pictures below a folder, side by side with `find` and its six `-iname` patterns, on trees of
# 100,000 and 1,000,000 entries (folders ten wide and three deep, the names a mix of pictures in several cases
# and other files): wall time and peak memory, medians of paired runs, and their ratios (ours / find).
# Goals: at most 0.8x in time and 1.2x in memory. Also the gathering with every path then built as a
# std::filesystem::path, as get_images_from_path answers them, and the walk alone.
#   bash bench/gathering_bench.sh BUILD_DIR [--quick]   (--quick: one pair on a tree of 1,000 entries)
set -euo pipefail
usage="usage: gathering_bench.sh BUILD_DIR [--quick]"
build=${1:?$usage}
sizes=(100000 1000000) runs=11
case ${2:-} in
'') ;;
--quick) sizes=(1000) runs=1 ;;
*) echo "$usage" >&2; exit 2 ;;
esac
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=bench/paired_runs.sh
source "$here/paired_runs.sh"
probe="$build/bench/gathering_probe"
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvelo-gathering-bench-XXXXXX")
trap 'rm -rf "$work" "$paired_file"' EXIT

for size in "${sizes[@]}"; do
    tree="$work/tree-$size"
    "$build/bench/webp_bench_driver" make-tree "$tree" "$size"
    find_pictures="find $tree -type f ( -iname *.jpg -o -iname *.jpeg -o -iname *.png -o -iname *.gif -o -iname *.bmp -o -iname *.tiff )"
    # The same count both ways: the comparison is of one and the same work.
    ours_count=$("$probe" gather "$tree")
    find_count=$(set -f; $find_pictures | wc -l)
    [[ "$ours_count" == "$find_count" ]] || { echo "gathering found $ours_count, find $find_count" >&2; exit 1; }
    set -f  # the patterns reach find as they are
    paired "gathering, $size entries" "$runs" "" "$probe gather $tree" "$find_pictures"
    paired "  its paths built (get_images_from_path)" "$runs" "" "$probe paths $tree" "$find_pictures"
    paired "  the walk alone" "$runs" "" "$probe walk $tree" "$find_pictures"
    set +f
    rm -rf "$tree"
done
