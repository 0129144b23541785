#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Tarvelo for Windows, cross-built on Debian 12 with mingw-w64 (cmake/mingw-w64-x86_64.cmake) and run under
# Wine, every Wine run in a disposable home of its own (cmake/wine-home.sh). Installs what it needs.
#
#   bash scripts/windows.sh configure-logic [BUILD_DIR]   configures the logic's cross-build (no Qt, no libwebp)
#                                                         in BUILD_DIR (build-windows/), for clang-tidy
#   bash scripts/windows.sh test-logic [BUILD_DIR]        that build, and its tests under Wine (the test command)
#   bash scripts/windows.sh release                       the app: Qt and libwebp built once into a cache
#       (scripts/mingw_dependencies.sh), Tarvelo.exe built in build-windows-app/, its suite and the real executable
#       under Wine, dist/tarvelo-<version>-windows-x64.zip and its -setup.exe made with CPack (their SHA-256 in
#       dist/SHA256SUMS, beside the Debian package's when it is there), the installer tried
#       under Wine, bench/windows_under_wine.sh, and the files' sizes
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=scripts/packages.sh
source "$root/scripts/packages.sh"
# shellcheck source=scripts/checksums.sh
source "$root/scripts/checksums.sh"
# shellcheck source=cmake/wine-home.sh
source "$root/cmake/wine-home.sh"
# Sourced, it only defines mingw_dependencies, which builds the static Qt and libwebp once and prints their
# prefix, and mingw_qt_host_options.
# shellcheck source=scripts/mingw_dependencies.sh
source "$root/scripts/mingw_dependencies.sh"

# --- The logic alone: the Downloads rules, the Recycle Bin through shell32, the file tree, the converter's
# gathering and output file, with their tests.

configure_logic() {
    local build=$1
    cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
          -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVELO_BUILD_GUI=OFF -DTARVELO_BUILD_BENCHMARKS=OFF \
          -DTARVELO_WARNINGS_AS_ERRORS=ON
}

# Wine keeps its Recycle Bin in the XDG Trash of its home, and the tests empty that bin: everything Wine sees
# lives in a fresh temporary home (cmake/run-under-wine.sh, the build's emulator, refuses to run anywhere else).
test_logic() {
    local build=$1
    configure_logic "$build"
    cmake --build "$build" --parallel "$(nproc)"
    in_fresh_wine_home ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"
}

# --- The app.

# Configures and builds Tarvelo.exe, its tests and the programs of bench/windows_under_wine.sh against the
# static libraries in the prefix given. Qt's toolchain file finds Qt and libwebp there and loads the project's
# mingw-w64 toolchain, told the same prefix; the host tools (moc, rcc, uic) are Debian's Qt of the same version.
build_app() {
    local prefix=$1 build=$2 options qt_host=()
    options=$(mingw_qt_host_options)
    mapfile -t qt_host <<<"$options"
    cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/Qt6/qt.toolchain.cmake" \
          -DQT_CHAINLOAD_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DTARVELO_MINGW_PREFIX="$prefix" \
          "${qt_host[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVELO_WARNINGS_AS_ERRORS=ON
    cmake --build "$build" --parallel "$(nproc)"
}

# A command on a virtual display, in a disposable Wine home booted on that display.
on_display_in_fresh_wine_home() {
    # shellcheck disable=SC2016  # the inner shell expands them
    xvfb-run -a -s '-screen 0 1280x800x24' \
        bash -c 'source "$0/cmake/wine-home.sh" && in_fresh_wine_home "$@"' "$root" "$@"
}

# The suite under Wine (the GUI cards offscreen), then every journey of the real Tarvelo.exe with Qt's Windows
# platform on a virtual display, through Wine's native dialogs; the window's picture goes to docs/.
test_app() {
    local build=$1
    in_fresh_wine_home ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"
    on_display_in_fresh_wine_home bash "$root/tests/e2e/windows_app_e2e_test.sh" "$build/src/Tarvelo.exe" "$build"
    cp "$build/windows-window.png" "$root/docs/window-windows.png"
}

# Makes one package with CPack (ZIP or NSIS, cmake/windows_package.cmake) and copies it into dist/; prints
# its path there. CPack's own report goes to stderr.
make_package() {
    local build=$1 generator=$2 report made
    report=$(cd "$build" && cpack -G "$generator")
    printf '%s\n' "$report" >&2
    made=$(sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p' <<<"$report")
    [[ -f "$made" ]] || { echo "cpack -G $generator made no package" >&2; return 1; }
    mkdir -p "$root/dist"
    cp "$made" "$root/dist/"
    printf '%s\n' "$root/dist/$(basename "$made")"
}

# Installs silently under Wine, checks the executable, the shortcut and the "Apps & features" entry, starts
# the installed app until its window shows, uninstalls silently and checks that nothing is left.
try_installer() {
    local installer=$1
    on_display_in_fresh_wine_home bash "$root/packaging/windows/try_installer.sh" "$installer"
}

# The stripped Tarvelo.exe that the packages hold, installed by the same rules into the build folder; prints
# its path.
stripped_exe() {
    local build=$1
    rm -rf "$build/stage"
    cmake --install "$build" --prefix "$build/stage" --strip >&2
    printf '%s\n' "$build/stage/Tarvelo.exe"
}

print_sizes() {
    local file
    for file in "$@"; do
        printf '%8s  %s\n' "$(numfmt --to=iec --suffix=B "$(stat -c %s "$file")")" "${file#"$root"/}"
    done
}

release() {
    local build=$root/build-windows-app prefix zip installer exe
    install_missing "${build_packages[@]}" "${test_packages[@]}" "${windows_packages[@]}" \
        "${windows_app_packages[@]}" "${windows_e2e_packages[@]}" "${bench_packages[@]}"
    prefix=$(mingw_dependencies | tail -n 1)
    build_app "$prefix" "$build"
    test_app "$build"
    zip=$(make_package "$build" ZIP)
    installer=$(make_package "$build" NSIS)
    write_checksums "$root/dist"
    try_installer "$installer"
    bash "$root/bench/windows_under_wine.sh" "$build" "$prefix"
    exe=$(stripped_exe "$build")
    print_sizes "$exe" "$zip" "$installer"
}

usage="usage: bash scripts/windows.sh configure-logic [BUILD_DIR] | test-logic [BUILD_DIR] | release"
case ${1:-} in
configure-logic)
    install_missing "${windows_packages[@]}"
    configure_logic "${2:-$root/build-windows}"
    ;;
test-logic)
    install_missing "${windows_packages[@]}"
    test_logic "${2:-$root/build-windows}"
    ;;
release)
    release
    ;;
*)
    echo "$usage" >&2
    exit 2
    ;;
esac
