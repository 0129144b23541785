#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the formatting of every C++ file and runs clang-tidy's checks over the project's own sources.
#   bash scripts/lint.sh BUILD_DIR     (a configured build with compile_commands.json)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:?usage: lint.sh BUILD_DIR}
cd "$root"

mapfile -t sources < <(git ls-files '*.cpp' '*.h')
echo "clang-format: ${#sources[@]} files"
clang-format --dry-run --Werror "${sources[@]}"

echo "clang-tidy: the sources of the native build"
run-clang-tidy -quiet -p "$build" -j "$(nproc)" "^$root/(src|tests|bench|tools)/.*\.cpp$" >"$build/clang-tidy.log" 2>&1 ||
    { grep -E 'error:|warning:' -A3 "$build/clang-tidy.log" | head -80; echo "clang-tidy found problems" >&2; exit 1; }
echo "clang-tidy: clean"
