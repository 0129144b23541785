#!/usr/bin/env bash
# Runs every benchmark script in this folder against a build folder: bench/run_all.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: run_all.sh BUILD_DIR}
for script in "$(dirname "${BASH_SOURCE[0]}")"/*_bench.sh; do
    bash "$script" "$build"
done
