#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up a Debian 12 machine for Tarvelo, builds it, and then runs the app, the test suite or the
# benchmarks. Installs only the system packages that are missing (with sudo when not root).
#
#   bash scripts/tarvelo.sh run     install, build and start the app
#   bash scripts/tarvelo.sh test    install, build and run the whole test suite
#   bash scripts/tarvelo.sh bench   install, build and run the benchmarks (prints their ratios)
#   bash scripts/tarvelo.sh mutants install, then check that the fault suite fails for each safety rule taken out
#                                   of a deleting path (scripts/mutants.sh, whose options follow: --seconds N, ...)
#   bash scripts/tarvelo.sh package install, build dist/tarvelo_<version>_amd64.deb, check it, install it,
#                                   start it on a virtual display and purge it again
#   bash scripts/tarvelo.sh windows install, build Qt and libwebp for mingw-w64 once (cached), build Tarvelo.exe,
#                                   test it under Wine, make dist/tarvelo-<version>-windows-x64.zip and its
#                                   installer, try the installer under Wine, and time the build under Wine
#                                   (scripts/windows.sh release)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build"
mode=${1:-}

# shellcheck source=scripts/packages.sh
source "$root/scripts/packages.sh"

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
threaded_tests='UiThread|CardWorker|CleaningCard|DownloadsView|TrashView|MainWindow'

# The WebP engine's libFuzzer target in a Clang build of its own (build-fuzz/) under ASan and UBSan, for a minute.
run_fuzzer() {
    bash "$root/fuzz/run_fuzzer.sh" "$root/build-fuzz" 60
}

# --- Debian package: built in a folder of its own (no tests, no benchmarks), checked with appstreamcli and
# lintian, then installed with apt-get, started on a virtual display, and purged.

# Builds dist/tarvelo_<version>_amd64.deb in the folder given and prints its path; the build's output goes
# to stderr.
build_package() {
    local build=$1
    # RelWithDebInfo, as the other builds: at -O3 (Release) g++ 12 reports a false -Wrestrict in the std::string code.
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVELO_BUILD_TESTS=OFF \
          -DTARVELO_BUILD_BENCHMARKS=OFF -DTARVELO_WARNINGS_AS_ERRORS=ON >&2
    cmake --build "$build" --parallel "$(nproc)" >&2
    rm -f "$build"/tarvelo_*.deb
    (cd "$build" && cpack -G DEB) >&2
    local built=("$build"/tarvelo_*_amd64.deb)
    mkdir -p "$root/dist"
    cp "${built[0]}" "$root/dist/"
    printf '%s\n' "$root/dist/$(basename "${built[0]}")"
}

check_package() {
    local deb=$1 contents
    contents=$(mktemp -d)
    dpkg-deb -x "$deb" "$contents"
    appstreamcli validate --no-net "$contents"/usr/share/metainfo/*.metainfo.xml
    rm -rf "$contents"
    lintian --fail-on error "$deb"
}

# Installs the package as a user would, starts the installed program until its window shows, purges the
# package, and checks that none of the files or folders that it brought is left.
try_package() {
    local deb=$1 as_root=()
    ((EUID == 0)) || as_root=(sudo)
    if dpkg-query -W tarvelo >/dev/null 2>&1; then
        echo "Purging the tarvelo package installed before, to try the new one from a clean state"
        "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q tarvelo
    fi
    local path new_paths=()
    while read -r path; do
        path=${path#.}
        path=${path%/}
        if [[ -n "$path" && ! -e "$path" ]]; then new_paths+=("$path"); fi
    done < <(dpkg-deb --fsys-tarfile "$deb" | tar -t)

    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb"
    local answer
    answer=$(env -u DISPLAY -u WAYLAND_DISPLAY tarvelo --version)
    echo "The installed tarvelo answers: $answer"
    local home status=0
    home=$(mktemp -d)
    # shellcheck disable=SC2016  # the inner shell expands it
    HOME=$home XDG_DATA_HOME=$home/.local/share xvfb-run -a -s '-screen 0 1280x800x24' bash -c '
        tarvelo &
        pid=$!
        window=$(timeout 30 xdotool search --sync --onlyvisible --name "^Tarvelo$" | head -n 1)
        kill "$pid"
        [[ -n "$window" ]]' || status=$?
    rm -rf "$home"
    ((status == 0)) || { echo "The installed tarvelo showed no window" >&2; return 1; }
    echo "The installed tarvelo showed its window"

    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q tarvelo
    local left=()
    for path in "${new_paths[@]}"; do
        if [[ -e "$path" || -L "$path" ]]; then left+=("$path"); fi
    done
    ((${#left[@]} == 0)) || { echo "Left after purging the package: ${left[*]}" >&2; return 1; }
    echo "Purged: nothing that the package brought is left"
}
# --- end of the Debian package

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
    install_missing "${build_packages[@]}" "${test_packages[@]}" "${bench_packages[@]}" "${windows_packages[@]}"
    configure_and_build -DTARVELO_WARNINGS_AS_ERRORS=ON
    QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"
    "$build/tests/tarvelo_random_tests" --seconds 60
    "$build/tests/tarvelo_fault_tests" --seconds 60
    # clang-tidy reads the Windows build's compile commands too.
    bash "$root/scripts/windows.sh" configure-logic "$root/build-windows"
    bash "$root/scripts/lint.sh" "$build" "$root/build-windows"
    run_sanitized_suites
    bash "$root/scripts/windows.sh" test-logic "$root/build-windows"
    run_fuzzer
    ;;
mutants)
    install_missing "${build_packages[@]}" "${test_packages[@]}"
    bash "$root/scripts/mutants.sh" "${@:2}"
    ;;
bench)
    install_missing "${build_packages[@]}" "${bench_packages[@]}"
    configure_and_build
    "$root/bench/run_all.sh" "$build"
    ;;
package)
    install_missing "${build_packages[@]}" "${package_packages[@]}"
    deb=$(build_package "$root/build-package")
    check_package "$deb"
    try_package "$deb"
    echo "Built, checked, installed, started and purged: $deb"
    ;;
windows)
    bash "$root/scripts/windows.sh" release
    ;;
*)
    echo "usage: bash scripts/tarvelo.sh run|test|bench|mutants|package|windows" >&2
    exit 2
    ;;
esac
