#!/usr/bin/env bash
# Sets up a Debian 12 machine for Tarvelo, builds it, and then runs the app, the test suite or the
# benchmarks. Installs only the system packages that are missing (with sudo when not root).
#
#   bash scripts/tarvelo.sh run     install, build and start the app
#   bash scripts/tarvelo.sh test    install, build and run the whole test suite
#   bash scripts/tarvelo.sh bench   install, build and run the benchmarks (prints their ratios)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build"
mode=${1:-}

build_packages=(cmake make g++ pkg-config qt6-base-dev qt6-image-formats-plugins libwebp-dev
                libgtest-dev libbenchmark-dev fonts-dejavu-core tzdata)
test_packages=(xvfb xauth xdotool imagemagick clang-format clang-tidy)
bench_packages=(hyperfine webp xvfb xauth)

missing_packages() {
    local package
    for package in "$@"; do
        if [[ "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)" != "install ok installed" ]]; then
            printf '%s\n' "$package"
        fi
    done
}

install_missing() {
    local missing
    mapfile -t missing < <(missing_packages "$@")
    ((${#missing[@]} == 0)) && return 0
    echo "Installing: ${missing[*]}"
    local as_root=()
    if ((EUID != 0)); then
        command -v sudo >/dev/null || { echo "Run as root, or install sudo, to install: ${missing[*]}" >&2; exit 1; }
        as_root=(sudo)
    fi
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

configure_and_build() {
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    cmake --build "$build" --parallel "$(nproc)"
}

# The whole native suite once more under AddressSanitizer and UndefinedBehaviorSanitizer, and the tests that
# start worker threads under ThreadSanitizer.
run_sanitized_suites() {
    local asan="$root/build-asan" tsan="$root/build-tsan"
    cmake -S "$root" -B "$asan" -DCMAKE_BUILD_TYPE=Debug -DTARVELO_BUILD_BENCHMARKS=OFF -DTARVELO_WARNINGS_AS_ERRORS=ON \
        -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
    cmake --build "$asan" --parallel "$(nproc)"
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 QT_QPA_PLATFORM=offscreen \
        ctest --test-dir "$asan" --output-on-failure --parallel "$(nproc)"

    cmake -S "$root" -B "$tsan" -DCMAKE_BUILD_TYPE=Debug -DTARVELO_BUILD_BENCHMARKS=OFF -DTARVELO_WARNINGS_AS_ERRORS=ON \
        -DCMAKE_CXX_FLAGS="-fsanitize=thread"
    cmake --build "$tsan" --parallel "$(nproc)" --target tarvelo_gui_tests
    TSAN_OPTIONS="halt_on_error=1 suppressions=$root/tests/sanitizers/tsan.supp" QT_QPA_PLATFORM=offscreen \
        ctest --test-dir "$tsan" --output-on-failure --tests-regex "$threaded_tests"
}
threaded_tests='UiThread|DownloadsView|TrashView|MainWindow'

# --- Windows build: the logic (no Qt, no libwebp) cross-compiled with mingw-w64, its tests run under Wine.
# Wine keeps its Recycle Bin in the XDG Trash of its home, and the tests empty that bin: everything Wine
# sees lives in a fresh temporary home (cmake/run-under-wine.sh refuses to run anywhere else).
windows_packages=(g++-mingw-w64-x86-64-posix googletest wine wine64)
windows_build="$root/build-windows"

run_windows_tests() {
    install_missing "${windows_packages[@]}"
    cmake -S "$root" -B "$windows_build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
          -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVELO_BUILD_GUI=OFF -DTARVELO_BUILD_BENCHMARKS=OFF \
          -DTARVELO_WARNINGS_AS_ERRORS=ON
    cmake --build "$windows_build" --parallel "$(nproc)"

    local wine_home status=0
    wine_home=$(mktemp -d "${TMPDIR:-/tmp}/tarvelo-wine.XXXXXX")
    # The Trash folder's parent (without it Wine fails every bin call), and the prefix for the server to start in.
    mkdir -p "$wine_home/.local/share" "$wine_home/prefix"
    (
        export TARVELO_WINE_HOME="$wine_home" HOME="$wine_home" XDG_DATA_HOME="$wine_home/.local/share"
        export XDG_CONFIG_HOME="$wine_home/.config" XDG_CACHE_HOME="$wine_home/.cache" WINEPREFIX="$wine_home/prefix"
        export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d"
        # A running server and a finished prefix first: otherwise every test waits for them, or hangs.
        wineserver -p </dev/null >/dev/null 2>&1 || { echo "wineserver did not start" >&2; exit 1; }
        echo "Making a Wine prefix in $wine_home"
        wine wineboot -i </dev/null >/dev/null 2>&1 || { echo "Wine could not make its prefix" >&2; exit 1; }
        ctest --test-dir "$windows_build" --output-on-failure --parallel "$(nproc)"
    ) || status=$?
    WINEPREFIX="$wine_home/prefix" wineserver -k </dev/null >/dev/null 2>&1 || true
    rm -rf "$wine_home"
    return "$status"
}
# --- end of the Windows build

# The WebP engine's libFuzzer target in a Clang build of its own (build-fuzz/) under ASan and UBSan, for a minute.
run_fuzzer() {
    install_missing clang libclang-rt-14-dev
    bash "$root/fuzz/run_fuzzer.sh" "$root/build-fuzz" 60
}

case "$mode" in
run)
    install_missing "${build_packages[@]}"
    configure_and_build
    if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
        cat >&2 <<TXT
Tarvelo is built, but this session has no display to show its window on.
Start it from a desktop session:   $build/src/tarvelo
or under a virtual display:        xvfb-run -a $build/src/tarvelo   (package xvfb)
TXT
        exit 1
    fi
    exec "$build/src/tarvelo"
    ;;
test)
    install_missing "${build_packages[@]}" "${test_packages[@]}"
    configure_and_build -DTARVELO_WARNINGS_AS_ERRORS=ON
    QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"
    "$build/tests/tarvelo_random_tests" --seconds 60 --known-faults report
    bash "$root/scripts/lint.sh" "$build"
    run_sanitized_suites
    run_windows_tests
    run_fuzzer
    ;;
bench)
    install_missing "${build_packages[@]}" "${bench_packages[@]}"
    configure_and_build
    "$root/bench/run_all.sh" "$build"
    ;;
*)
    echo "usage: bash scripts/tarvelo.sh run|test|bench" >&2
    exit 2
    ;;
esac
