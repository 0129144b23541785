#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Start-up, from launch to the first painted window, with an empty home (no Downloads folder, empty Trash),
# against a minimal Qt Widgets window built alongside, and against that window showing the words of the app's
# first view in its sizes and weights (the typography's own cost). Runs on a virtual X display when there is no
# display. Prints the times and the ratios (ours / reference). Then, from paired runs (medians): the same with
# time and peak memory, and the start-up with a Downloads folder of 50,000 entries and a trash of 20,000 items
# (without and with KDE's size cache), whose cost above the empty start-up goes against the two statuses' own cost,
# each measured alone (goal: no more than theirs).
#   bash bench/startup_bench.sh BUILD_DIR [--quick]   (--quick: two runs of each, no warm-up)
set -euo pipefail
usage="usage: startup_bench.sh BUILD_DIR [--quick]"
build=${1:?$usage}
runs=30 warmup=3 pairs=21 top_files=40000 folders=100 trash_items=20000
case ${2:-} in
'') ;;
--quick) runs=2 warmup=0 pairs=1 top_files=100 folders=2 trash_items=50 ;;
*) echo "$usage" >&2; exit 2 ;;
esac
if [[ -z "${DISPLAY:-}" ]]; then
    exec xvfb-run -a -s '-screen 0 1280x800x24' bash "$0" "$@"
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
csv="$home/times.csv"
HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CONFIG_HOME=$home/.config hyperfine --style none --warmup "$warmup" --runs "$runs" --export-csv "$csv" \
    "$build/bench/startup_probe" "$build/bench/startup_reference" "$build/bench/startup_reference --words" >/dev/null 2>&1
awk -F, 'NR == 2 { ours = $2 } NR == 3 { bare = $2 } NR == 4 { typeset = $2 }
    END { printf "%-34s ours %8.2f ms   ref  %8.2f ms   ratio %.2f\n", "start-up to first paint", ours * 1000, bare * 1000, ours / bare
          printf "%-34s ours %8.2f ms   ref  %8.2f ms   ratio %.2f\n", "  against the same words", ours * 1000, typeset * 1000, ours / typeset }' "$csv"

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=bench/paired_runs.sh
source "$here/paired_runs.sh"
trap 'rm -rf "$home" "$paired_file"' EXIT
probe="$build/bench/startup_probe"
in_home() { echo "env HOME=$1 XDG_DATA_HOME=$1/.local/share XDG_CONFIG_HOME=$1/.config"; }
paired "start-up, empty home" "$pairs" "" "$(in_home "$home") $probe" "$(in_home "$home") $build/bench/startup_reference"
paired "start-up, empty home, vs the same words" "$pairs" "" "$(in_home "$home") $probe" \
    "$(in_home "$home") $build/bench/startup_reference --words"

# Median wall milliseconds of a command run alone.
alone_ms() {
    local i
    for ((i = 0; i < pairs; i++)); do paired_one "$1"; done | awk '{ print $1 * 1000 }' | sort -g | paired_median
}

full=$(mktemp -d)
trap 'rm -rf "$home" "$full" "$paired_file"' EXIT
mkdir -p "$full/Downloads"
(
    cd "$full/Downloads"
    seq -f 'descarga-de-prueba-%05g.bin' 0 $((top_files - 1)) | xargs touch
    for f in $(seq 0 $((folders - 1))); do
        mkdir "carpeta-$f" && (cd "carpeta-$f" && seq -f 'parte-%03g' 0 98 | xargs touch)
    done
    find . -mindepth 1 -exec touch -h -d '40 days ago' {} +
    printf '%s\n' descarga-* | awk 'NR % 2 == 0' | xargs touch
)
entries=$(find "$full/Downloads" -mindepth 1 | wc -l)
mkdir -p "$full/.local/share"
for cache in none cache; do
    rm -rf "$full/.local/share/Trash"
    "$build/bench/trash_status_bench" make "$full/.local/share" "$trash_items" "$cache"
    paired "start-up, $entries downloads + $trash_items trash ($cache)" "$pairs" "" "$(in_home "$full") $probe" \
        "$(in_home "$home") $probe"
    downloads_ms=$(alone_ms "$build/bench/downloads_probe status files $full/Downloads")
    trash_ms=$(alone_ms "$build/bench/trash_status_bench status $full/.local/share $trash_items")
    awk -v full="$paired_ours_ms" -v empty="$paired_peer_ms" -v d="$downloads_ms" -v t="$trash_ms" 'BEGIN {
        printf "  above the empty start-up %.1f ms; the statuses alone: downloads %.1f + trash %.1f = %.1f ms (×%.2f)\n",
            full - empty, d, t, d + t, (full - empty) / (d + t) }'
done
