#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The converter against libwebp's own tools, in paired runs: each run converts the same input with the converter and
# with the peer, one right after the other (the order swapped every other run), and the line shows the median over
# the runs of each pair's ratio (ours / theirs) for time and for peak resident memory. Pinned with taskset to the
# cores in $TARVELO_BENCH_CORES (default 2,3) when taskset is there.
#   - one photo or PNG against `cwebp -q 80 -m 6 -metadata icc,exif,xmp` (24 MP with EXIF and a profile, 5 MP,
#     2.5 MP opaque PNG): the same bytes, and the column `same` says so;
#   - $TARVELO_BENCH_PHOTOS photos of 4 to 8 MP (default 100) in one run against a shell loop of that cwebp;
#   - an animated GIF of 60 frames of 640x480 against `gif2webp -lossy -q 80 -m 6`.
# Goals: time <= 1.00x, memory <= 1.05x (photos and PNGs), <= 1.0x both (GIF). The converter's process carries
# Qt's libraries (about 14 MB resident before the first picture, against cwebp's 5 MB): the columns `base_KiB`
# give each side's peak for a picture of 8 by 8, and `extra×` the ratio of what each needs above it.
#   bash bench/convert_bench.sh BUILD_DIR [--quick]
# --quick: one run of each on the fuzzer's tiny seeds, a GIF of three small frames and two photos.
set -euo pipefail

usage="usage: convert_bench.sh BUILD_DIR [--quick]"
build=${1:?$usage}
quick=
case ${2:-} in
'') ;;
--quick) quick=1 ;;
*) echo "$usage" >&2; exit 2 ;;
esac
driver="$build/bench/webp_bench_driver"
[[ -x "$driver" ]] || { echo "convert_bench: $driver is missing; build with TARVELO_WITH_QT=ON" >&2; exit 1; }
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvelo-convert-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

pin=()
command -v taskset >/dev/null && pin=(taskset -c "${TARVELO_BENCH_CORES:-2,3}")
tiny=$here/../fuzz/corpus/baseline.jpg
if [[ -n "$quick" ]]; then
    runs=1 photos=2
    "$driver" add-metadata "$tiny" "$work/photo.jpg"
    pictures=("jpeg-tiny|$work/photo.jpg" "png-tiny|$here/../fuzz/corpus/rgb.png")
    photo_sources=("$tiny")
    gif_frames=3 gif_size=64x48
else
    # shellcheck source=scripts/packages.sh
    source "$here/../scripts/packages.sh"
    install_missing "${webp_bench_packages[@]}" imagemagick
    runs=${TARVELO_BENCH_RUNS:-5} photos=${TARVELO_BENCH_PHOTOS:-100}
    backgrounds=/usr/share/backgrounds
    # The 24-megapixel painting carries EXIF and an ICC profile of its own.
    pictures=("photo-24MP-exif-icc|$backgrounds/Painting-Colors_by__herobrine7gamer.jpg"
        "photo-5MP|$backgrounds/mate/nature/Wood.jpg"
        "png-2.5MP|$backgrounds/mate/desktop/Ubuntu-Mate-Cold-no-logo.png")
    photo_sources=("$backgrounds/mate/abstract/Elephants_3840x2160.jpg" "$backgrounds/mate/nature/Wood.jpg"
        "$backgrounds/mate/nature/TwoWings.jpg")
    gif_frames=60 gif_size=640x480
fi

# Seconds and peak KiB of one command, as "SECONDS KIB".
measure() {
    local start end kib
    start=$EPOCHREALTIME
    kib=$("${pin[@]}" "$driver" peak "$@" 2>/dev/null)
    end=$EPOCHREALTIME
    echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }') $kib"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

# Paired runs of two commands given as the names of two shell functions; prints the medians and ratios.
paired() {
    local name=$1 ours=$2 theirs=$3 i a b
    : >"$work/pairs"
    for ((i = 0; i < runs; i++)); do
        if ((i % 2 == 0)); then a=$("$ours"); b=$("$theirs"); else b=$("$theirs"); a=$("$ours"); fi
        echo "$a $b" >>"$work/pairs"
    done
    local ours_s theirs_s ours_kib theirs_kib time_ratio mem_ratio
    ours_s=$(awk '{ print $1 }' "$work/pairs" | median)
    theirs_s=$(awk '{ print $3 }' "$work/pairs" | median)
    ours_kib=$(awk '{ print $2 }' "$work/pairs" | median)
    theirs_kib=$(awk '{ print $4 }' "$work/pairs" | median)
    time_ratio=$(awk '{ printf "%.6f\n", $1 / $3 }' "$work/pairs" | median)
    mem_ratio=$(awk '{ printf "%.6f\n", $2 / $4 }' "$work/pairs" | median)
    extra=$(awk -v a="$ours_kib" -v b="$theirs_kib" -v c="$base_ours" -v d="$base_theirs" \
        'BEGIN { printf "%.3f", (a - c) / (b - d) }')
    printf '%-20s %9.3f %9.3f %7.3f %10s %10s %7.3f %7s\n' "$name" "$ours_s" "$theirs_s" "$time_ratio" \
        "$ours_kib" "$theirs_kib" "$mem_ratio" "$extra"
}

# Each side's process for a picture of 8 by 8: what its libraries cost before any picture.
"$driver" add-metadata "$tiny" "$work/tiny.jpg"
mkdir -p "$work/base"
base_ours=$("$driver" peak "$driver" convert "$work/tiny.jpg" "$work/base")
base_theirs=$("$driver" peak cwebp -quiet "$work/tiny.jpg" -o "$work/base/cwebp.webp")
echo "== Converting: ours / peer, median of $runs paired runs (base_KiB: ours $base_ours, cwebp $base_theirs)"
printf '%-20s %9s %9s %7s %10s %10s %7s %7s\n' case ours_s peer_s time× ours_KiB peer_KiB mem× extra×

mkdir -p "$work/ours" "$work/cwebp"
for entry in "${pictures[@]}"; do
    IFS='|' read -r name source <<<"$entry"
    [[ -f "$source" ]] || { echo "$name: $source is missing" >&2; exit 1; }
    ours_one() { measure "$driver" convert "$source" "$work/ours"; }
    cwebp_one() { measure cwebp -quiet -q 80 -m 6 -metadata icc,exif,xmp "$source" -o "$work/cwebp/$name.webp"; }
    same=
    paired "$name" ours_one cwebp_one
    stem=$(basename "${source%.*}")
    same=no
    cmp -s "$work/ours/$stem.webp" "$work/cwebp/$name.webp" && same=yes
    printf '%-20s same bytes as cwebp: %s\n' "$name" "$same"
    same=
done

# Many photos: the converter in one process over the list, cwebp started once a file by a shell loop.
mkdir -p "$work/photos" "$work/photos-ours" "$work/photos-cwebp"
for ((i = 0; i < photos; i++)); do
    cp "${photo_sources[i % ${#photo_sources[@]}]}" "$work/photos/foto_$i.jpg"
done
ours_many() { measure "$driver" convert-many "$work/photos-ours" "$work"/photos/*.jpg; }
cwebp_many() {
    # shellcheck disable=SC2016  # the loop's own shell expands them
    measure bash -c 'out=$1; shift; for f in "$@"; do
        cwebp -quiet -q 80 -m 6 -metadata icc,exif,xmp "$f" -o "$out/$(basename "$f" .jpg).webp" || exit 1; done' \
        loop "$work/photos-cwebp" "$work"/photos/*.jpg
}
paired "photos-$photos" ours_many cwebp_many

# An animated GIF: a plasma panned across, every frame reduced to 256 colours by ImageMagick.
/usr/bin/convert -seed 7 -size "${gif_size%x*}x${gif_size#*x}" plasma:fractal "$work/plasma.png"
/usr/bin/convert "$work/plasma.png" -resize 200% "$work/plasma-big.png"
for ((i = 0; i < gif_frames; i++)); do
    /usr/bin/convert "$work/plasma-big.png" -crop "$gif_size+$((i * 5))+$((i * 4))" +repage \
        "$work/frame_$(printf %03d "$i").png"
done
/usr/bin/convert -delay 4 -loop 0 "$work"/frame_*.png "$work/anim.gif"
rm -f "$work"/frame_*.png
ours_gif() { measure "$driver" convert "$work/anim.gif" "$work/ours"; }
gif2webp_gif() { measure gif2webp -quiet -lossy -q 80 -m 6 "$work/anim.gif" -o "$work/cwebp/anim.webp"; }
base_ours=$("$driver" peak "$driver" convert "$here/../fuzz/corpus/palette.gif" "$work/base")
base_theirs=$("$driver" peak gif2webp -quiet -lossy -q 80 -m 6 "$here/../fuzz/corpus/palette.gif" -o "$work/base/g.webp")
paired "gif-$gif_frames-frames" ours_gif gif2webp_gif
