#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Tarvelo for Windows, cross-built on Debian 12 with mingw-w64 (cmake/mingw-w64-x86_64.cmake) and run under
# Wine, every Wine run in a disposable home of its own (scripts/wine-home.sh). Installs what it needs.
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
# shellcheck source=scripts/source_date.sh
source "$root/scripts/source_date.sh"
# shellcheck source=scripts/wine-home.sh
source "$root/scripts/wine-home.sh"
# Sourced, it only defines mingw_dependencies, which builds the static Qt and libwebp once and prints their
# prefix, and mingw_qt_host_options.
# shellcheck source=scripts/mingw_dependencies.sh
source "$root/scripts/mingw_dependencies.sh"

# --- The logic alone: the Downloads rules, the Recycle Bin through shell32, the file tree, the converter's
# gathering and output file, with their tests.

configure_logic() {
    local build=$1
    cmake -S "$root" -B "$build" --preset windows-logic
}

# Wine keeps its Recycle Bin in the XDG Trash of its home, and the tests empty that bin: everything Wine sees
# lives in a fresh temporary home (scripts/run-under-wine.sh, the build's emulator, refuses to run anywhere else).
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
# Reproducible: the tree's and the build folder's paths are mapped away, and every time stamp is the
# source's (SOURCE_DATE_EPOCH, which rcc reads too); a target may be named, the whole build otherwise.
build_app() {
    local prefix=$1 build=$2 target=${3:-all} tree options qt_host=() map
    shift $(($# < 3 ? $# : 3))  # what is left: more options for CMake
    tree=$(cd "$root" && pwd -P)
    options=$(mingw_qt_host_options)
    mapfile -t qt_host <<<"$options"
    map="-ffile-prefix-map=$tree=. -ffile-prefix-map=$build=build"
    (
        umask 022
        SOURCE_DATE_EPOCH=$(source_date_epoch "$tree")
        export SOURCE_DATE_EPOCH QT_RCC_SOURCE_DATE_OVERRIDE=$SOURCE_DATE_EPOCH
        TARVELO_MINGW_PREFIX=$prefix cmake -S "$tree" -B "$build" --preset windows-app "${qt_host[@]}" \
              -DCMAKE_C_FLAGS="$map" -DCMAKE_CXX_FLAGS="$map" "$@"
        cmake --build "$build" --parallel "$(nproc)" --target "$target"
    )
}

# A command on a virtual display, in a disposable Wine home booted on that display.
on_display_in_fresh_wine_home() {
    # shellcheck disable=SC2016  # the inner shell expands them
    xvfb-run -a -s '-screen 0 1280x800x24' \
        bash -c 'source "$0/scripts/wine-home.sh" && in_fresh_wine_home "$@"' "$root" "$@"
}

# The suite under Wine (the GUI cards offscreen), then every journey of the real Tarvelo.exe with Qt's Windows
# platform on a virtual display, through Wine's native dialogs; the window's picture goes to docs/.
test_app() {
    local build=$1
    in_fresh_wine_home ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"
    on_display_in_fresh_wine_home bash "$root/tests/e2e/windows_app_e2e_test.sh" "$build/src/Tarvelo.exe" "$build" \
        "$build/tests/hold_open.exe" "$build/tests/probe_hung.exe"
    cp "$build/windows-window.png" "$root/docs/window-windows.png"
}

# binutils' strip writes into a PE header the time that SOURCE_DATE_EPOCH gives, or the moment's: 0, as the
# linker leaves it (--no-insert-timestamp), so that a stripped Tarvelo.exe carries no time either.
pe_time=0

# The installer, made with CPack (NSIS, packaging/windows/windows_package.cmake), copied into the dist/ folder given (this
# tree's by default); prints its path there. CPack's own report goes to stderr. The installer keeps no file
# times (packaging/windows/NSIS.template.in), so it is reproducible as Tarvelo.exe is.
make_installer() {
    local build=$1 dist=${2:-$root/dist} report made
    report=$(cd "$build" && umask 022 && SOURCE_DATE_EPOCH=$pe_time cpack -G NSIS)
    printf '%s\n' "$report" >&2
    made=$(sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p' <<<"$report")
    [[ -f "$made" ]] || { echo "cpack -G NSIS made no installer" >&2; return 1; }
    mkdir -p "$dist"
    cp "$made" "$dist/"
    printf '%s\n' "$dist/$(basename "$made")"
}

# Fails unless the installer's script, as CPack made it in the build folder given, starts Tarvelo from the finish
# page through Explorer, as the desktop's user, and never itself: installed for everyone, the installer runs
# elevated, and what it starts would be too. Wine has no elevation to show it, so the script is what is checked.
check_finish_page() {
    local script=$1/_CPack_Packages/win64/NSIS/project.nsi
    [[ -f "$script" ]] || { echo "no installer script: $script" >&2; return 1; }
    if ! grep -Eq '^!define MUI_FINISHPAGE_RUN$' "$script" ||
        ! grep -Eq '^!define MUI_FINISHPAGE_RUN_FUNCTION RunAsTheDesktopUser$' "$script" ||
        ! sed -n '/^Function RunAsTheDesktopUser$/,/^FunctionEnd$/p' "$script" |
        grep -Fxq "  Exec '\"\$WINDIR\\explorer.exe\" \"\$INSTDIR\\Tarvelo.exe\"'"; then
        echo "The installer's finish page does not start Tarvelo through Explorer ($script)" >&2
        return 1
    fi
    echo "The installer's finish page starts Tarvelo through Explorer, as the desktop's user"
}

# The zip: a folder tarvelo-<version>-windows-x64 with what the installer installs (Tarvelo.exe stripped, the
# licences), zipped reproducibly (packaging/windows/make_zip.py) into the dist/ folder given; prints its path.
make_zip() {
    local build=$1 dist=${2:-$root/dist} name stage
    name=$(sed -n 's/^set(CPACK_PACKAGE_FILE_NAME "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
    [[ -n "$name" ]] || { echo "no package name in $build/CPackConfig.cmake" >&2; return 1; }
    stage=$build/zip/$name
    rm -rf "$build/zip"
    (umask 022 && SOURCE_DATE_EPOCH=$pe_time cmake --install "$build" --prefix "$stage" --strip >&2)
    mkdir -p "$dist"
    SOURCE_DATE_EPOCH=$(source_date_epoch "$root") python3 "$root/packaging/windows/make_zip.py" "$stage" \
        "$dist/$name.zip"
    printf '%s\n' "$dist/$name.zip"
}

# Installs silently under Wine, checks the executable, the shortcut and the "Apps & features" entry, starts
# the installed app until its window shows, uninstalls silently and checks that nothing is left; then installs
# and uninstalls over a running Tarvelo, and over a program that will not close (the build's hold_open.exe).
try_installer() {
    local installer=$1 build=$2
    on_display_in_fresh_wine_home bash "$root/packaging/windows/try_installer.sh" "$installer" "$build/tests/hold_open.exe"
}

# The stripped Tarvelo.exe that the packages hold, installed by the same rules into the build folder; prints
# its path.
stripped_exe() {
    local build=$1
    rm -rf "$build/stage"
    SOURCE_DATE_EPOCH=$pe_time cmake --install "$build" --prefix "$build/stage" --strip >&2
    printf '%s\n' "$build/stage/Tarvelo.exe"
}

# Fails unless the stripped Tarvelo.exe given carries the hardening that Windows expects: ASLR with high
# entropy, DEP, terminal-server awareness, no link time in its header; and unless the build's own copy (with its
# symbols) holds the stack protector.
check_hardening() {
    local exe=$1 unstripped=$2 header flag
    header=$(x86_64-w64-mingw32-objdump -p "$exe")
    for flag in HIGH_ENTROPY_VA DYNAMIC_BASE NX_COMPAT TERMINAL_SERVICE_AWARE; do
        grep -qE "^[[:space:]]+$flag\$" <<<"$header" || { echo "$exe lacks $flag" >&2; return 1; }
    done
    grep -qE '^Time/Date[[:space:]]+Thu Jan  1 00:00:00 1970$' <<<"$header" ||
        { echo "$exe carries a link time: $(grep '^Time/Date' <<<"$header")" >&2; return 1; }
    # grep reads nm's whole output (no -q): nm stopped by a closed pipe would fail the pipeline.
    x86_64-w64-mingw32-nm "$unstripped" | grep -E ' T __stack_chk_fail$' >/dev/null ||
        { echo "$unstripped has no stack protector" >&2; return 1; }
    echo "Tarvelo.exe: HIGH_ENTROPY_VA DYNAMIC_BASE NX_COMPAT TERMINAL_SERVICE_AWARE, no link time, stack protector"
}

# Fails unless the manifest that the executable given carries declares what Windows reads from it: Common
# Controls 6 (without it the native dialogs and message boxes take the look of Windows 95), per-monitor DPI v2,
# paths longer than 260 characters, Windows 10 and later, and no elevation. Wine draws the same either way, so
# the built file is what is checked.
check_manifest() {
    python3 - "$1" <<'PYTHON'
import re, sys
data = open(sys.argv[1], "rb").read()
found = re.search(rb"<assembly\b.*?</assembly>", data, re.S)
manifest = re.sub(rb"\s+", b" ", found.group(0)).decode() if found else ""
wanted = {
    "Common Controls 6": r'<assemblyIdentity type="win32" name="Microsoft\.Windows\.Common-Controls" version="6\.0\.0\.0"'
                         r' processorArchitecture="\*" publicKeyToken="6595b64144ccf1df" language="\*"/>',
    "per-monitor DPI v2": r">PerMonitorV2</dpiAwareness>",
    "long paths": r">true</longPathAware>",
    "Windows 10 and later": r'<supportedOS Id="\{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a\}"/>',
    "no elevation": r'<requestedExecutionLevel level="asInvoker" uiAccess="false"/>',
    }
missing = [what for what, pattern in wanted.items() if not re.search(pattern, manifest)]
if missing:
    sys.exit(f"{sys.argv[1]}: its manifest lacks: {', '.join(missing)}")
print("Tarvelo.exe's manifest: " + ", ".join(wanted))
PYTHON
}

print_sizes() {
    local file
    for file in "$@"; do
        printf '%8s  %s\n' "$(numfmt --to=iec --suffix=B "$(stat -c %s "$file")")" "${file#"$root"/}"
    done
}

release() {
    local build=$root/build-windows-app prefix zip installer exe start=$SECONDS
    install_missing "${build_packages[@]}" "${test_packages[@]}" "${windows_packages[@]}" \
        "${windows_app_packages[@]}" "${windows_e2e_packages[@]}" "${bench_packages[@]}"
    prefix=$(mingw_dependencies | tail -n 1)
    build_app "$prefix" "$build"
    test_app "$build"
    zip=$(make_zip "$build")
    installer=$(make_installer "$build")
    check_finish_page "$build"
    write_checksums "$root/dist"
    try_installer "$installer" "$build"
    bash "$root/bench/windows_under_wine.sh" "$build" "$prefix"
    exe=$(stripped_exe "$build")
    check_hardening "$exe" "$build/src/Tarvelo.exe"
    check_manifest "$exe"
    print_sizes "$exe" "$zip" "$installer"
    echo "Windows release: built, tested under Wine, packaged and tried in $((SECONDS - start)) s"
}

# The zip and the installer alone, from Tarvelo.exe built afresh without the compiler cache in
# build-windows-package/ (no tests, which CPack would otherwise build first), into the folder given.
packages() {
    local dist=$1 prefix build=$root/build-windows-package
    prefix=$(mingw_dependencies | tail -n 1)
    rm -rf "$build"
    CCACHE_DISABLE=1 build_app "$prefix" "$build" tarvelo -DTARVELO_BUILD_TESTS=OFF -DTARVELO_BUILD_BENCHMARKS=OFF >&2
    make_zip "$build" "$dist" >/dev/null
    make_installer "$build" "$dist" >/dev/null
}

# Builds the packages twice, from two clones of HEAD at two paths, one after the other, and compares them; the
# identical packages go to dist/ with their checksums. Uncommitted changes are left out.
verify() {
    local work what file
    install_missing "${build_packages[@]}" "${windows_packages[@]}" "${windows_app_packages[@]}"
    work=$(mktemp -d "${TMPDIR:-/tmp}/tarvelo-windows-verify-XXXXXX")
    what="HEAD, $(git -C "$root" rev-parse HEAD)"
    [[ -z "$(git -C "$root" status --porcelain --untracked-files=no)" ]] ||
        echo "Uncommitted changes are left out: the builds compared are of $what" >&2
    git clone -q "$root" "$work/first"
    git clone -q "$root" "$work/then/the/second"
    bash "$work/first/scripts/windows.sh" packages "$work/first-dist"
    bash "$work/then/the/second/scripts/windows.sh" packages "$work/second-dist"
    for file in "$work/first-dist"/*; do
        if ! cmp "$file" "$work/second-dist/$(basename "$file")"; then
            echo "The two builds differ; they are kept in $work" >&2
            return 1
        fi
    done
    mkdir -p "$root/dist"
    cp "$work/first-dist"/* "$root/dist/"
    rm -rf "$work"
    echo "Two builds of $what at two paths are identical:"
    write_checksums "$root/dist"
}

usage="usage: bash scripts/windows.sh configure-logic [BUILD_DIR] | test-logic [BUILD_DIR] | release | verify"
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
verify)
    verify
    ;;
packages)
    packages "$2"
    ;;
*)
    echo "$usage" >&2
    exit 2
    ;;
esac
