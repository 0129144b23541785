#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs every benchmark script beside this one against the build folder given as $1.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=${1:?usage: run_all.sh BUILD_DIR}
for bench in "$here"/*_bench.sh; do
    echo "== $(basename "$bench")"
    bash "$bench" "$build"
done
