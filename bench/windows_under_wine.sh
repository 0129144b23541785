#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows build under Wine, side by side in one run, as ratios (ours / reference):
#   - start-up of Tarvelo's window to its first paint against a minimal Qt Widgets window built the same way
#     (static Qt, mingw-w64), both started through Wine on a virtual display;
#   - the size of the stripped executable against that minimal window's, and the installer's size;
#   - converting the 24-megapixel photo against cwebp.exe built from the same libwebp sources.
#   bash bench/windows_under_wine.sh BUILD_DIR PREFIX
# BUILD_DIR: a Windows build with the benchmarks (`bash scripts/windows.sh release` builds build-windows-app/
# with them and then runs this); PREFIX: the static Qt and libwebp (scripts/mingw_dependencies.sh), whose bin/
# holds cwebp.exe. Its name is not *_bench.sh: bench/run_all.sh runs those against a native build.
set -euo pipefail
build=$(realpath "${1:?usage: windows_under_wine.sh BUILD_DIR PREFIX}")
prefix=$(realpath "${2:?usage: windows_under_wine.sh BUILD_DIR PREFIX}")
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [[ -z "${TARVELO_WINE_HOME:-}" ]]; then
    # shellcheck disable=SC2016  # the inner shell expands them
    exec xvfb-run -a -s '-screen 0 1280x800x24' \
        bash -c 'source "$0/scripts/wine-home.sh" && in_fresh_wine_home bash "$@"' "$root" "$0" "$@"
fi
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
medians() { tail -n +2 "$1" | awk -F, '{ print $4 }'; }
work=$TARVELO_WINE_HOME/bench
mkdir -p "$work/ours" "$work/cwebp"

hyperfine -N --style none --warmup 2 --runs 15 --export-csv "$work/startup.csv" \
    "wine $build/bench/startup_probe.exe" "wine $build/bench/startup_reference.exe" >/dev/null 2>&1
mapfile -t seconds < <(medians "$work/startup.csv")
printf '%-34s ours %8.0f ms   ref  %8.0f ms   ratio %s\n' "start-up to first paint (Wine)" \
    "$(awk -v s="${seconds[0]}" 'BEGIN { print s * 1000 }')" "$(awk -v s="${seconds[1]}" 'BEGIN { print s * 1000 }')" \
    "$(ratio "${seconds[0]}" "${seconds[1]}")"

x86_64-w64-mingw32-strip -o "$work/Tarvelo.exe" "$build/src/Tarvelo.exe"
x86_64-w64-mingw32-strip -o "$work/reference.exe" "$build/bench/startup_reference.exe"
ours=$(stat -c %s "$work/Tarvelo.exe") reference=$(stat -c %s "$work/reference.exe")
printf '%-34s ours %8.1f MB   ref  %8.1f MB   ratio %s\n' "executable, stripped" \
    "$(ratio "$ours" 1000000)" "$(ratio "$reference" 1000000)" "$(ratio "$ours" "$reference")"
for installer in "$root"/dist/tarvelo-*-windows-x64-setup.exe; do
    [[ -f "$installer" ]] || continue
    size=$(stat -c %s "$installer")
    printf '%-34s      %8.1f MB                       ratio %s\n' "installer" "$(ratio "$size" 1000000)" \
        "$(ratio "$size" "$reference")"
done

# The photo of bench/webp_bench.sh (Debian's mate-backgrounds). Both take Windows names, written with
# forward slashes: hyperfine reads a backslash as an escape.
# shellcheck source=scripts/packages.sh
source "$root/scripts/packages.sh"
install_missing "${webp_bench_packages[@]}"
windows_name() { echo "Z:$1"; }  # Wine's drive Z: is the host's root
photo=/usr/share/backgrounds/Painting-Colors_by__herobrine7gamer.jpg
hyperfine -N --style none --warmup 1 --runs 5 --export-csv "$work/convert.csv" \
    "wine $build/bench/webp_bench_driver.exe convert $(windows_name "$photo") $(windows_name "$work/ours")" \
    "wine $prefix/bin/cwebp.exe -quiet -q 80 -m 6 -metadata none $(windows_name "$photo") -o $(windows_name "$work/cwebp/photo.webp")" \
    >/dev/null 2>&1
mapfile -t seconds < <(medians "$work/convert.csv")
# cwebp.exe reads the JPEG through Wine's image codecs, which hand it the colour profile only, not the EXIF and
# XMP that Tarvelo carries over: the file is compared with the native cwebp's, which carries them too.
identical=differ
cwebp -quiet -q 80 -m 6 -metadata all "$photo" -o "$work/cwebp/native.webp"
cmp -s "$work/ours/Painting-Colors_by__herobrine7gamer.webp" "$work/cwebp/native.webp" && identical=byte-identical
printf '%-34s ours %8.2f s    cwebp %7.2f s    ratio %s (files %s to native cwebp'"'"'s)\n' "24 MP photo to WebP (Wine)" \
    "${seconds[0]}" "${seconds[1]}" "$(ratio "${seconds[0]}" "${seconds[1]}")" "$identical"
