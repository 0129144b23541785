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
#   bash scripts/tarvelo.sh package install, build dist/tarvelo_<version>_amd64.deb (reproducibly, hardened),
#                                   check it, install it, start it on a virtual display, purge it again, and
#                                   write dist/SHA256SUMS
#   bash scripts/tarvelo.sh package --verify
#                                   build the package twice from two clones of HEAD at two paths and compare
#                                   them byte for byte; the same: it goes into dist/ with its checksum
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
# shellcheck source=scripts/checksums.sh
source "$root/scripts/checksums.sh"
# shellcheck source=scripts/source_date.sh
source "$root/scripts/source_date.sh"

# Every build is configured through a preset of CMakePresets.json, which names each kind of build once.
configure_and_build() {
    cmake -S "$root" --preset release
    cmake --build "$build" --parallel "$(nproc)"
}

# Fails when a test of the build given carries no label: every kind of test is chosen by its label.
check_labels() {
    local unlabelled
    unlabelled=$(ctest --test-dir "$1" -N -LE . | sed -n 's/^ *Test *#[0-9]*: //p')
    [[ -z "$unlabelled" ]] || { printf 'Tests without a label:\n%s\n' "$unlabelled" >&2; return 1; }
}

# The whole native suite once more under AddressSanitizer and UndefinedBehaviorSanitizer, and the tests that
# start worker threads (label tsan) under ThreadSanitizer.
run_sanitized_suites() {
    cmake -S "$root" --preset asan
    cmake --build "$root/build-asan" --parallel "$(nproc)"
    (cd "$root" && ctest --preset asan --parallel "$(nproc)")

    cmake -S "$root" --preset tsan
    cmake --build "$root/build-tsan" --parallel "$(nproc)" --target tarvelo_threaded_gui_tests
    (cd "$root" && ctest --preset tsan)
}

# The WebP engine's libFuzzer target in a Clang build of its own (build-fuzz/) under ASan and UBSan, for a minute.
run_fuzzer() {
    bash "$root/fuzz/run_fuzzer.sh" "$root/build-fuzz" 60
}

# --- Debian package: built in a folder of its own (no tests, no benchmarks), checked with appstreamcli and
# lintian, then installed with apt-get, started on a virtual display, and purged.

# Builds tarvelo_<version>_amd64.deb from the source tree given (this one by default) in its build-package/,
# copies it into that tree's dist/ and prints its path there; the build's output goes to stderr. Reproducible:
# the same commit gives the same bytes wherever and whenever it is built (package --verify checks that).
build_package() {
    local tree build epoch
    tree=$(cd "${1:-$root}" && pwd -P)  # as the compiler sees it, for the path maps
    build=$tree/build-package
    epoch=$(source_date_epoch "$tree")
    (
        umask 022
        export SOURCE_DATE_EPOCH=$epoch
        # Debian's flags with every hardening (bindnow is not a default). Their own path map names the current
        # folder: the tree's and the build folder's paths go instead, so that neither __FILE__ nor the debug
        # information (which the build ID hashes) holds where the tree lay. The later map wins for the build folder.
        export DEB_BUILD_MAINT_OPTIONS=hardening=+all
        # No compiler cache: ccache makes the paths below its base_dir relative, and these reach the debug
        # information unmapped, so that the tree's place would change the build ID again.
        export CCACHE_DISABLE=1
        local cxxflags ldflags
        cxxflags=$(dpkg-buildflags --get CXXFLAGS | sed 's/-ffile-prefix-map=[^ ]*//g')
        cxxflags+=" $(dpkg-buildflags --get CPPFLAGS) -ffile-prefix-map=$tree=. -ffile-prefix-map=$build=build"
        ldflags=$(dpkg-buildflags --get LDFLAGS)
        # RelWithDebInfo, as the other builds: at -O3 (Release) g++ 12 reports a false -Wrestrict in the std::string
        # code.
        cmake -S "$tree" -B "$build" --preset package \
              -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >&2
        # From clean: make does not rebuild an object whose command alone changed, such as one that an earlier
        # configuration compiled through ccache.
        cmake --build "$build" --parallel "$(nproc)" --clean-first >&2
        rm -f "$build"/tarvelo_*.deb
        (cd "$build" && cpack -G DEB) >&2
    )
    local built=("$build"/tarvelo_*_amd64.deb)
    mkdir -p "$tree/dist"
    cp "${built[0]}" "$tree/dist/"
    printf '%s\n' "$tree/dist/$(basename "${built[0]}")"
}

# Checks the package given, built in the folder given.
check_package() {
    local deb=$1 build=$2 contents
    contents=$(mktemp -d)
    dpkg-deb -x "$deb" "$contents"
    appstreamcli validate --no-net "$contents"/usr/share/metainfo/*.metainfo.xml
    check_hardening "$contents/usr/bin/tarvelo" "$build" || { rm -rf "$contents"; return 1; }
    rm -rf "$contents"
    lintian --fail-on error,warning "$deb"
}

# Fails unless the executable given carries every hardening of the build: position independent (an ELF of
# type DYN marked PIE), relocations made read-only at start-up (GNU_RELRO and BIND_NOW), the stack protector's
# failure handler imported, FORTIFY_SOURCE, and a stack that cannot be executed. FORTIFY_SOURCE leaves a mark
# (a __*_chk import) only where a call's buffer size is known but not proved enough at compile time; in a
# program without such a call, every compilation in the build folder given must have had it, with optimisation.
check_hardening() {
    local exe=$1 build=$2 header dynamic segments symbols missing=()
    header=$(readelf -h "$exe")
    dynamic=$(readelf -d "$exe")
    segments=$(readelf -l -W "$exe")
    symbols=$(readelf --dyn-syms -W "$exe")
    grep -Eq 'Type:[[:space:]]+DYN' <<<"$header" || missing+=("PIE (ELF type DYN)")
    grep -Eq '\(FLAGS_1\).*\bPIE\b' <<<"$dynamic" || missing+=("PIE (DF_1_PIE)")
    grep -q 'GNU_RELRO' <<<"$segments" || missing+=("RELRO (GNU_RELRO)")
    grep -Eq '\(BIND_NOW\)|\(FLAGS\).*\bBIND_NOW\b|\(FLAGS_1\).*\bNOW\b' <<<"$dynamic" || missing+=("BIND_NOW")
    grep -Eq 'UND[[:space:]]+__stack_chk_fail\b' <<<"$symbols" || missing+=("stack protector (__stack_chk_fail)")
    if ! grep -Eq 'UND[[:space:]]+__[a-z0-9_]+_chk\b' <<<"${symbols//__stack_chk_fail/}"; then
        local compilations fortified
        compilations=$(grep -c '"command":' "$build/compile_commands.json")
        fortified=$(grep '"command":' "$build/compile_commands.json" | grep -E -- '-O[1-3s]? ' |
            grep -c -E -- '-D_FORTIFY_SOURCE=[23] ')
        ((compilations > 0 && fortified == compilations)) ||
            missing+=("FORTIFY_SOURCE (in $fortified of $compilations compilations)")
    fi
    grep -Eq 'GNU_STACK[[:space:]].*[[:space:]]RW[[:space:]]' <<<"$segments" || missing+=("non-executable stack")
    if ((${#missing[@]} > 0)); then
        printf '%s lacks: %s\n' "${exe##*/}" "$(IFS=,; echo "${missing[*]}")" | sed 's/,/, /g' >&2
        return 1
    fi
    echo "Hardened: PIE, RELRO with BIND_NOW, stack protector, FORTIFY_SOURCE, non-executable stack"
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
    HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CONFIG_HOME=$home/.config xvfb-run -a -s '-screen 0 1280x800x24' bash -c '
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
# Builds the package twice, one build after the other, from two clones of this tree's HEAD at two different
# paths (two copies of the tree, with their files' times, where it has no git history), and compares the two
# byte for byte. When they are the same, the package goes into dist/ with its checksum; else the difference is
# shown and the clones are kept.
verify_package() {
    local work first second what
    work=$(mktemp -d "${TMPDIR:-/tmp}/tarvelo-verify-XXXXXX")
    if git -C "$root" rev-parse --verify -q HEAD >/dev/null 2>&1; then
        what="HEAD, $(git -C "$root" rev-parse HEAD)"
        if [[ -n "$(git -C "$root" status --porcelain --untracked-files=no)" ]]; then
            echo "Uncommitted changes are left out: the builds compared are of $what" >&2
        fi
        git clone -q "$root" "$work/first"
        git clone -q "$root" "$work/then/the/second"
    else
        what="this tree (no git history)"
        mkdir -p "$work/first" "$work/then/the/second"
        tar -C "$root" --exclude='./build*' --exclude=./dist -cf - . | tar -C "$work/first" -xf -
        tar -C "$root" --exclude='./build*' --exclude=./dist -cf - . | tar -C "$work/then/the/second" -xf -
    fi
    first=$(build_package "$work/first")
    second=$(build_package "$work/then/the/second")
    if ! cmp "$first" "$second"; then
        show_package_difference "$first" "$second" "$work/difference"
        echo "The two builds differ; they are kept in $work" >&2
        return 1
    fi
    mkdir -p "$root/dist"
    cp "$first" "$root/dist/"
    rm -rf "$work"
    echo "Two builds of $what at two paths are identical:"
    write_checksums "$root/dist"
}

# Which members of two packages differ, and in the archives among them, which entries (names, modes, owners,
# times) and which files' contents; diffoscope says it all when it is installed.
show_package_difference() {
    local one=$1 two=$2 scratch=$3 member
    if command -v diffoscope >/dev/null; then
        diffoscope "$one" "$two" || true
        return
    fi
    mkdir -p "$scratch/one" "$scratch/two"
    (cd "$scratch/one" && ar x "$one")
    (cd "$scratch/two" && ar x "$two")
    diff <(ar tv "$one") <(ar tv "$two") || true
    for member in $(ar t "$one"); do
        cmp -s "$scratch/one/$member" "$scratch/two/$member" && continue
        echo "Member $member differs"
        [[ $member == *.tar* ]] || continue
        diff <(tar -tv --full-time -f "$scratch/one/$member") <(tar -tv --full-time -f "$scratch/two/$member") || true
        mkdir -p "$scratch/one/${member}.d" "$scratch/two/${member}.d"
        tar -xf "$scratch/one/$member" -C "$scratch/one/${member}.d"
        tar -xf "$scratch/two/$member" -C "$scratch/two/${member}.d"
        diff -r -q "$scratch/one/${member}.d" "$scratch/two/${member}.d" || true
    done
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
    configure_and_build
    check_labels "$build"
    (cd "$root" && ctest --preset release --parallel "$(nproc)")
    "$build/tests/tarvelo_random_tests" --seconds 60
    "$build/tests/tarvelo_fault_tests" --seconds 60
    # clang-tidy reads the Windows build's compile commands too.
    bash "$root/scripts/windows.sh" configure-logic "$root/build-windows"
    check_labels "$root/build-windows"
    bash "$root/scripts/lint.sh" "$build" "$root/build-windows"
    run_sanitized_suites
    bash "$root/scripts/windows.sh" test-logic "$root/build-windows"
    run_fuzzer
    ;;
mutants)
    install_missing "${build_packages[@]}" "${test_packages[@]}" "${mutants_packages[@]}"
    bash "$root/scripts/mutants.sh" "${@:2}"
    ;;
bench)
    install_missing "${build_packages[@]}" "${bench_packages[@]}"
    configure_and_build
    "$root/bench/run_all.sh" "$build"
    ;;
package)
    install_missing "${build_packages[@]}" "${package_packages[@]}"
    case ${2:-} in
    '')
        SECONDS=0
        deb=$(build_package)
        echo "Built in ${SECONDS} s: $deb"
        check_package "$deb" "$root/build-package"
        try_package "$deb"
        write_checksums "$root/dist"
        echo "Built, checked, installed, started and purged: $deb"
        ;;
    --verify) verify_package ;;
    *)
        echo "usage: bash scripts/tarvelo.sh package [--verify]" >&2
        exit 2
        ;;
    esac
    ;;
windows)
    case ${2:-} in
    '') bash "$root/scripts/windows.sh" release ;;
    --verify) bash "$root/scripts/windows.sh" verify ;;
    *)
        echo "usage: bash scripts/tarvelo.sh windows [--verify]" >&2
        exit 2
        ;;
    esac
    ;;
*)
    echo "usage: bash scripts/tarvelo.sh run|test|bench|mutants|package|windows" >&2
    exit 2
    ;;
esac
