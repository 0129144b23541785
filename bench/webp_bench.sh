#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The WebP converter side by side with libwebp's own encoder and with `find`, in one run:
#   - time per file and peak memory of converting one real photo or PNG, against
#     `cwebp -q 80 -m 6 -metadata icc,exif,xmp` on the same file, which keeps the colour profile, EXIF and
#     XMP as the converter does (goals: time <= 1.05x, memory <= 1.3x on the 24-megapixel photo), and whether
#     both files are the same byte for byte;
#   - time of gathering a tree of 100,000 entries, against `find` listing it (goal: <= 1.0x).
# Prints one line per comparison with the ratio (ours / theirs).
#   bash bench/webp_bench.sh BUILD_DIR [--quick]
# --quick: one run of each on two of the fuzzer's tiny seed images, the same with a colour profile, EXIF and
# XMP added (webp_bench_driver add-metadata), and a tree of 1,000 entries, with no wallpaper package needed.
set -euo pipefail

usage="usage: webp_bench.sh BUILD_DIR [--quick]"
build=${1:?$usage}
quick=
case ${2:-} in
'') ;;
--quick) quick=1 ;;
*) echo "$usage" >&2; exit 2 ;;
esac
driver="$build/bench/webp_bench_driver"
[[ -x "$driver" ]] || { echo "webp_bench: $driver is missing; build with TARVELO_WITH_QT=ON" >&2; exit 1; }
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# name, file, runs (sources with transparency take seconds per megapixel at method 6, so fewer runs)
if [[ -n "$quick" ]]; then
    cases=("jpeg-tiny|$here/../fuzz/corpus/baseline.jpg|1" "png-tiny|$here/../fuzz/corpus/rgb.png|1"
        "jpeg-metadata|metadata.jpg|1" "png-metadata|metadata.png|1")
    tree_entries=1000 gather_runs=2 gather_warmup=0 peak_runs=1 convert_warmup=0
else
    # Real photos and PNGs from Debian's wallpaper packages, and the tools; installed when missing.
    # shellcheck source=scripts/packages.sh
    source "$here/../scripts/packages.sh"
    install_missing "${webp_bench_packages[@]}"
    backgrounds=/usr/share/backgrounds
    cases=(
        "photo-24MP|$backgrounds/Painting-Colors_by__herobrine7gamer.jpg|5"
        "photo-18MP|$backgrounds/mate/abstract/Elephants_5640x3172.jpg|3"
        "photo-5MP|$backgrounds/mate/nature/Wood.jpg|5"
        "png-2.5MP|$backgrounds/mate/desktop/Ubuntu-Mate-Cold-no-logo.png|5"
        "png-alpha-2.6MP|$backgrounds/mate/abstract/Arc-Colors-Transparent-Wallpaper.png|2"
    )
    tree_entries=100000 gather_runs=15 gather_warmup=3 peak_runs=3 convert_warmup=1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvelo-webp-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/ours" "$work/cwebp"
if [[ -n "$quick" ]]; then
    "$driver" add-metadata "$here/../fuzz/corpus/baseline.jpg" "$work/metadata.jpg"
    "$driver" add-metadata "$here/../fuzz/corpus/rgb.png" "$work/metadata.png"
    cases=("${cases[@]/|metadata./|$work/metadata.}")
fi

# Median seconds of each command in a hyperfine CSV export, in order: the machine may be shared, and the
# median shrugs off a run that another program slowed down.
medians() { tail -n +2 "$1" | awk -F, '{ print $4 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
# Lowest peak resident memory, in KiB, of a few runs of a command.
peak_kib() {
    local best="" kib
    for _ in $(seq 1 "$peak_runs"); do
        kib=$("$driver" peak "$@" 2>/dev/null)
        [[ -z "$best" || "$kib" -lt "$best" ]] && best=$kib
    done
    echo "$best"
}

echo "== Converting one file: ours / cwebp -q 80 -m 6 -metadata icc,exif,xmp"
printf '%-16s %9s %9s %7s %10s %10s %7s %7s %5s\n' case ours_s cwebp_s time× ours_KiB cwebp_KiB mem× size× same
for entry in "${cases[@]}"; do
    IFS='|' read -r name source runs <<<"$entry"
    [[ -f "$source" ]] || { echo "$name: $source is missing" >&2; exit 1; }
    ours=("$driver" convert "$source" "$work/ours")
    theirs=(cwebp -quiet -q 80 -m 6 -metadata "icc,exif,xmp" "$source" -o "$work/cwebp/$name.webp")
    hyperfine -N --style none --warmup "$convert_warmup" --runs "$runs" --export-csv "$work/$name.csv" \
        "${ours[*]}" "${theirs[*]}" >/dev/null
    mapfile -t seconds < <(medians "$work/$name.csv")
    ours_kib=$(peak_kib "${ours[@]}")
    theirs_kib=$(peak_kib "${theirs[@]}")
    stem=$(basename "${source%.*}")
    ours_bytes=$(stat -c %s "$work/ours/$stem.webp")
    theirs_bytes=$(stat -c %s "$work/cwebp/$name.webp")
    # They differ where cwebp 1.2 reads no EXIF (a PNG's eXIf chunk) and where the converter turned the pixels
    # upright (an EXIF orientation other than 1, which cwebp keeps as it was).
    same=no
    cmp -s "$work/ours/$stem.webp" "$work/cwebp/$name.webp" && same=yes
    printf '%-16s %9.3f %9.3f %7s %10s %10s %7s %7s %5s\n' "$name" "${seconds[0]}" "${seconds[1]}" \
        "$(ratio "${seconds[0]}" "${seconds[1]}")" "$ours_kib" "$theirs_kib" "$(ratio "$ours_kib" "$theirs_kib")" \
        "$(ratio "$ours_bytes" "$theirs_bytes")" "$same"
done

echo "== Gathering a tree of $tree_entries entries: ours / find"
"$driver" make-tree "$work/tree" "$tree_entries"
hyperfine -N --style none --warmup "$gather_warmup" --runs "$gather_runs" --export-csv "$work/gather.csv" \
    "$driver gather $work/tree" "$driver walk $work/tree" "find $work/tree" >/dev/null
mapfile -t seconds < <(medians "$work/gather.csv")
printf '%-16s %9s %9s %7s\n' case ours_s find_s time×
printf '%-16s %9.3f %9.3f %7s\n' "tree-$tree_entries" "${seconds[0]}" "${seconds[2]}" "$(ratio "${seconds[0]}" "${seconds[2]}")"
# Where the time goes: the same walk without building the list of paths.
printf '%-16s %9.3f %9.3f %7s\n' "walk-only" "${seconds[1]}" "${seconds[2]}" "$(ratio "${seconds[1]}" "${seconds[2]}")"
