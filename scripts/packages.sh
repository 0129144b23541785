# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash disable=SC2034  # the lists are read by the scripts that source this file
# The Debian packages that each command of the project needs, and install_missing, which installs those not
# installed yet (with sudo when not root). Sourced by scripts/tarvelo.sh, scripts/windows.sh,
# scripts/mingw_dependencies.sh, fuzz/run_fuzzer.sh, bench/webp_bench.sh and bench/windows_under_wine.sh; a package
# added here reaches a fresh machine through them.

# Building the app and its tests.
build_packages=(cmake make g++ pkg-config qt6-base-dev qt6-image-formats-plugins qt6-translations-l10n libwebp-dev
                libtiff-dev libgtest-dev fonts-dejavu-core tzdata)
# The test command beyond the build: the virtual display of the end-to-end tests, the session bus and AT-SPI
# accessibility bus through which they read what a screen reader reads (with pyatspi), the linters, what the
# random and fault cases mount, trace and fail (exFAT and ext4 volumes, strace), the patch tool of the mutants
# command, and the readers outside the project that the converter's tests hold its WebP files to (exiftool,
# webpinfo).
test_packages=(xvfb xauth xdotool imagemagick dbus at-spi2-core python3-pyatspi clang-format clang-tidy shellcheck
               exfatprogs exfat-fuse e2fsprogs strace patch git libimage-exiftool-perl webp)
# The Windows build of the logic and its tests under Wine, with Wine's own fonts (scripts/wine-home.sh).
windows_packages=(g++-mingw-w64-x86-64-posix googletest wine wine64 fonts-wine)
# The Windows build of the app: the static Qt and libwebp that scripts/mingw_dependencies.sh builds from Debian's
# source packages (with Debian's host Qt tools, and ccache, which keeps their compilations for the next build), the
# installer, its icon, and Wine with a virtual display to run it.
windows_app_packages=(g++-mingw-w64-x86-64-posix dpkg-dev xz-utils perl python3 cmake ninja-build pkg-config qt6-base-dev
                      qt6-base-dev-tools ccache wine wine64 nsis librsvg2-bin xvfb xauth)
# The journeys of the real Tarvelo.exe under Wine (tests/e2e/windows_app_e2e_test.sh): keys and window titles,
# the window's picture and the OCR that reads it (with its Spanish model), the clipboard that a message box
# fills, the test pictures and the decoder of the WebP files.
windows_e2e_packages=(xdotool imagemagick tesseract-ocr tesseract-ocr-spa xclip webp)
# The mutants command: a compiler cache, so that each mutant's build compiles only what its patch touched.
mutants_packages=(ccache)
# The fuzzer's Clang build.
fuzz_packages=(clang libclang-rt-14-dev)
# The benchmarks (the test command runs them once, on small inputs), and the real photos and PNGs that the WebP
# benchmark converts.
bench_packages=(hyperfine webp xvfb xauth)
webp_bench_packages=(webp hyperfine mate-backgrounds lomiri-wallpapers-20.04)
# The Debian package: its build, its checks, and the virtual display it is tried on.
package_packages=(dpkg-dev file lintian appstream xvfb xauth xdotool)

# Prints, one a line, the packages given that are not installed.
missing_packages() {
    local package
    for package in "$@"; do
        if [[ "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)" != "install ok installed" ]]; then
            printf '%s\n' "$package"
        fi
    done
}

# How long an install step waits for another program that holds the package manager's lock (unattended upgrades,
# a software centre), in seconds, before it fails.
apt_lock_timeout=${TARVELO_APT_LOCK_TIMEOUT:-900}
# The pause between two tries of `apt-get update` while the lists' lock is held, in seconds.
apt_lock_pause=${TARVELO_APT_LOCK_PAUSE:-5}

# Runs apt-get as root (through sudo when not root), without questions, waiting for the package manager's lock
# (apt's own wait, DPkg::Lock::Timeout, which lets the step start as soon as the lock is free).
apt_get() {
    local as_root=()
    if ((EUID != 0)); then
        command -v sudo >/dev/null || { echo "Run as root, or install sudo, to run: apt-get $*" >&2; return 1; }
        as_root=(sudo)
    fi
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o "DPkg::Lock::Timeout=$apt_lock_timeout" "$@"
}

# `apt-get update`, which takes the lock of the package lists without DPkg::Lock::Timeout's wait: tried again while
# another program holds that lock, until apt_lock_timeout has passed.
apt_get_update() {
    local start=$SECONDS output status
    while true; do
        status=0
        output=$(apt_get update -q 2>&1) || status=$?
        printf '%s\n' "$output"
        ((status != 0)) || return 0
        if ! grep -q 'Could not get lock' <<<"$output" || ((SECONDS - start >= apt_lock_timeout)); then
            return "$status"
        fi
        echo "Another program holds the package lists' lock: trying again in $apt_lock_pause s"
        sleep "$apt_lock_pause"
    done
}

# Installs the packages given that are missing, and only those.
install_missing() {
    local missing
    mapfile -t missing < <(missing_packages "$@")
    ((${#missing[@]} == 0)) && return 0
    echo "Installing: ${missing[*]}"
    apt_get_update || exit 1
    apt_get install -y -q --no-install-recommends "${missing[@]}" || exit 1
}
