#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the WebP engine's libFuzzer target with Clang under AddressSanitizer and UndefinedBehaviorSanitizer,
# in a build folder of its own, and runs it for a bounded time. Fails on any crash, leak, sanitizer report or
# slow input; the input that did it is left in BUILD_DIR/fuzz-artifacts/.
#
#   bash fuzz/run_fuzzer.sh BUILD_DIR SECONDS [libFuzzer options, more corpus folders to read]
#
# The seeds in fuzz/corpus/ are copied into BUILD_DIR/fuzz-corpus/, where libFuzzer adds what it finds; the
# committed corpus is never written to. The decoders' own complaints on stderr are hidden (-close_fd_mask=2);
# libFuzzer's and the sanitizers' reports are not. Reproduce a crash, with everything printed, by
# BUILD_DIR/fuzz/phototowebp_fuzzer FILE
set -euo pipefail

if (($# < 2)); then
    echo "usage: bash fuzz/run_fuzzer.sh BUILD_DIR SECONDS [libFuzzer options]" >&2
    exit 2
fi
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(mkdir -p "$1" && cd "$1" && pwd)
seconds=$2
shift 2

# shellcheck source=scripts/packages.sh
source "$root/scripts/packages.sh"
install_missing "${fuzz_packages[@]}"

# Every library gets the sanitizers and libFuzzer's coverage hooks (the preset's flags); only the fuzzer links
# libFuzzer's main.
cmake -S "$root" -B "$build" --preset fuzz
cmake --build "$build" --parallel "$(nproc)" --target phototowebp_fuzzer

corpus="$build/fuzz-corpus"
artifacts="$build/fuzz-artifacts"
mkdir -p "$corpus" "$artifacts"
cp "$root"/fuzz/corpus/* "$corpus"/
# The fuzzer keeps its files in a folder of its own under TMPDIR, which a crash leaves behind: TMPDIR is a
# disposable folder, in memory when /dev/shm allows (every WebP file written is flushed to disk, which on a
# real disk makes each input several times slower).
scratch=$(mktemp -d /dev/shm/tarvelo-fuzz.XXXXXX 2>/dev/null || mktemp -d "$build/fuzz-tmp.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# Memory: libpng reserves what a chunk declares (up to 2 GB, also a colour profile's declared length) before it
# finds that the file ends first or the profile short. A plain build never touches that memory, but under
# AddressSanitizer such a reservation counts towards the process's memory: the run allows single allocations and
# the whole process 4 GB.
status=0
TMPDIR="$scratch" \
    ASAN_OPTIONS=detect_leaks=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/fuzz/phototowebp_fuzzer" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -malloc_limit_mb=4096 -dict="$root/fuzz/phototowebp.dict" \
    -close_fd_mask=2 -artifact_prefix="$artifacts/" -print_final_stats=1 "$corpus" "$@" || status=$?
if ((status != 0)); then
    echo "The fuzzer failed (status $status); its input is in $artifacts/" >&2
fi
exit "$status"
