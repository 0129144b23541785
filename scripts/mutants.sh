#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks that the fault suite notices when a safety rule of a deleting path is taken out. Each patch in
# tests/faults/mutants/ removes one rule; for each, a scratch copy of the tree gets the patch, the fault suite is
# built there, and tarvelo_fault_tests runs for a bounded time with a fixed seed (the fixed cases first). A
# mutant is caught when the suite fails, missed when it passes; a patch that no longer applies is a failure too.
# The unmutated tree runs first, the same way: it must pass, or no catch means anything.
#
#   bash scripts/mutants.sh [--seconds N] [--seed S] [--only NAME] [--no-control]
#
# A patch may start with lines of text before its diff (patch(1) skips them); a line "Options: ..." there adds
# options of the suite to its run (for instance "--kind trash", to aim it at the cases that catch it).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=120
seed=424242
only=
control=1
while (($#)); do
    case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    --no-control) control=0; shift ;;
    *) echo "usage: bash scripts/mutants.sh [--seconds N] [--seed S] [--only NAME] [--no-control]" >&2; exit 2 ;;
    esac
done

scratch="$root/build-mutants"
source_tree="$scratch/source"
tree="$scratch/tree"
logs="$scratch/logs"
mkdir -p "$tree" "$logs"

# Copies the files of one tree to another: each file that differs is copied anew (so that a file put back after
# a patch is newer than its object and compiled again); the others are left as they are.
copy_tree() {
    local from=$1 to=$2 file
    (cd "$root" && git ls-files -z --cached --others --exclude-standard) | while IFS= read -r -d '' file; do
        if [[ -e "$from/$file" ]] && ! cmp -s "$from/$file" "$to/$file"; then
            mkdir -p "$(dirname "$to/$file")"
            cp -P "$from/$file" "$to/$file"
        fi
    done
}

# The worktree as it is now, edits included, is what every mutant of this run starts from.
mkdir -p "$source_tree"
copy_tree "$root" "$source_tree"
pristine_copy() {
    copy_tree "$source_tree" "$tree"
}

# Warnings are no errors here: a rule taken out may leave a variable or a parameter unused. The compiler cache,
# which the mutants command installs, spares each mutant all but the files its patch touched.
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
build_suite() {
    cmake -S "$tree" -B "$tree/build" --preset mutants "${launcher[@]}" >"$logs/configure.log" 2>&1 &&
        cmake --build "$tree/build" --parallel 2 --target tarvelo_fault_tests >"$logs/build-$1.log" 2>&1
}

# Runs the suite; prints "caught BY in Ts" or "passed in Ts". It stops at its first failure.
run_suite() {
    local name=$1 options=$2 log="$logs/run-$1.log" start=$SECONDS status=0
    # shellcheck disable=SC2086  # the patch's options are words
    "$tree/build/tests/tarvelo_fault_tests" --seconds "$seconds" --seed "$seed" --fixed all --stop-at-failure 1 \
        $options >"$log" 2>&1 || status=$?
    local took=$((SECONDS - start))
    if ((status == 0)); then
        echo "passed in ${took}s"
    else
        local by
        by=$(grep -m1 '^FAILED ' "$log" | sed -e 's/^FAILED //' -e 's/^\(fixed case [^ ]*\).*/\1/' -e 's/:.*//')
        echo "caught by ${by:-a failure without a case (see $log)} in ${took}s"
    fi
}

failures=0
if ((control)); then
    pristine_copy
    if ! build_suite unmutated; then
        echo "unmutated: the tree does not build (see $logs/build-unmutated.log)"
        exit 1
    fi
    result=$(run_suite unmutated "")
    echo "unmutated: $result"
    [[ $result == passed* ]] || { echo "the unmutated tree fails the suite: see $logs/run-unmutated.log" >&2; exit 1; }
fi

for patch in "$root"/tests/faults/mutants/*.patch; do
    name=$(basename "$patch" .patch)
    [[ -z "$only" || "$name" == "$only" ]] || continue
    pristine_copy
    if ! patch -p1 -s -f --no-backup-if-mismatch -d "$tree" <"$patch" >"$logs/patch-$name.log" 2>&1; then
        echo "$name: FAILED: the patch does not apply (see $logs/patch-$name.log)"
        failures=$((failures + 1))
        continue
    fi
    if ! build_suite "$name"; then
        echo "$name: FAILED: the mutant does not build (see $logs/build-$name.log)"
        failures=$((failures + 1))
        continue
    fi
    options=$(sed -n 's/^Options: //p' "$patch" | head -n 1)
    result=$(run_suite "$name" "$options")
    if [[ $result == caught* ]]; then
        echo "$name: $result"
    else
        echo "$name: MISSED ($result, seed $seed${options:+, $options})"
        failures=$((failures + 1))
    fi
done
pristine_copy
echo "mutants: $failures missed or broken"
((failures == 0))
