#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs every benchmark script beside this one against the build folder given as $1. With --quick, each runs
# once or twice on small inputs: a check that every script runs to its end (CTest's Benchmarks.quick), whose
# figures mean nothing. The Windows build's benchmark, windows_under_wine.sh, needs that build and runs from
# scripts/windows.sh.
#   bench/run_all.sh BUILD_DIR [--quick]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=${1:?usage: run_all.sh BUILD_DIR [--quick]}
for bench in "$here"/*_bench.sh; do
    echo "== $(basename "$bench")"
    bash "$bench" "$build" "${@:2}"
done
