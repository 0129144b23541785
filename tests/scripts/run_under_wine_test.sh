#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Wine runner of the Windows tests tells a program that did not start from one that failed: a run that printed
# nothing fails with status 125 and says so, whatever status wine ended with; a run that printed keeps wine's status,
# and its output. Wine's own cmd.exe stands for the programs.
#   run_under_wine_test.sh RUNNER   (inside the disposable Wine home of scripts/wine-home.sh)
set -euo pipefail
runner=$1
fail() { echo "FAIL: $*" >&2; exit 1; }

# name | cmd.exe's command | the runner's status | what its output holds
cases=(
    "printed nothing, status 0|exit 0|125|did not start: wine ended with status 0"
    "printed nothing, status 3|exit 3|125|did not start: wine ended with status 3"
    "printed, status 0|echo listo|0|listo"
    "printed, status 3|echo roto & exit 3|3|wine ended with status 3"
    "no such program||125|did not start"
)
for row in "${cases[@]}"; do
    IFS='|' read -r name command expected_status expected_text <<<"$row"
    status=0
    if [[ -n "$command" ]]; then
        output=$(bash "$runner" cmd /c "$command" 2>&1) || status=$?
    else
        output=$(bash "$runner" 'C:\no\such\program.exe' 2>&1) || status=$?
    fi
    ((status == expected_status)) || fail "$name: status $status, not $expected_status; it printed: $output"
    [[ "$output" == *"$expected_text"* ]] || fail "$name: its output lacks \"$expected_text\": $output"
    echo "$name: status $status"
done
