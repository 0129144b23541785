#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the benchmarks that compare time and peak memory side by side: `paired NAME RUNS PREPARE OURS PEER`
# runs the two commands in turns, RUNS pairs of them (the first of each pair alternating, so that neither always
# finds the other's caches warm), each after PREPARE when it is not empty, and prints the medians of each one's
# wall time and peak resident memory and the medians of the pairs' ratios (ours / peer). A command is a string
# split on spaces, or given to `sh -c` when it holds a pipe; the peak memory of a pipeline is that of its largest
# process. The two medians of wall time are left in paired_ours_ms and paired_peer_ms. With TARVELO_BENCH_CORES set
# (as bench/convert_bench.sh takes it), each command runs pinned to those cores.

paired_pin=()
if [[ -n "${TARVELO_BENCH_CORES:-}" ]] && command -v taskset >/dev/null; then
    paired_pin=(taskset -c "$TARVELO_BENCH_CORES")
fi
paired_file=$(mktemp)
trap 'rm -f "$paired_file"' EXIT

# Runs one command; prints its wall seconds and peak KiB.
paired_one() {
    local command=$1 start end kib
    local measured=$paired_file.one
    start=$EPOCHREALTIME
    if [[ $command == *"|"* ]]; then
        "${paired_pin[@]}" /usr/bin/time -o "$measured" -f '%M' sh -c "$command" >/dev/null 2>&1
    else
        # shellcheck disable=SC2086  # split on purpose: the commands hold no spaces of their own
        "${paired_pin[@]}" /usr/bin/time -o "$measured" -f '%M' $command >/dev/null 2>&1
    fi
    end=$EPOCHREALTIME
    kib=$(tail -n 1 "$measured")
    rm -f "$measured"
    echo "$start $end $kib" | awk '{ printf "%.6f %d\n", $2 - $1, $3 }'
}

# The median of sorted numbers, one a line.
paired_median() {
    awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

paired() {
    local name=$1 runs=$2 prepare=$3 ours=$4 peer=$5 i first second
    : >"$paired_file"
    for ((i = 0; i < runs; i++)); do
        if ((i % 2 == 0)); then first=$ours second=$peer; else first=$peer second=$ours; fi
        [[ -z "$prepare" ]] || sh -c "$prepare"
        local a b
        a=$(paired_one "$first")
        [[ -z "$prepare" ]] || sh -c "$prepare"
        b=$(paired_one "$second")
        if ((i % 2 == 0)); then echo "$a $b"; else echo "$b $a"; fi >>"$paired_file"
    done
    # Medians by sorting each column on its own (mawk has no sort of its own).
    local column values=()
    for column in 1 2 3 4 ratio_time ratio_memory; do
        case $column in
        ratio_time) values+=("$(awk '{ print $1 / $3 }' "$paired_file" | sort -g | paired_median)") ;;
        ratio_memory) values+=("$(awk '{ print $2 / $4 }' "$paired_file" | sort -g | paired_median)") ;;
        *) values+=("$(awk -v c="$column" '{ print $c }' "$paired_file" | sort -g | paired_median)") ;;
        esac
    done
    # Left for the scripts that source this one, too.
    paired_ours_ms=$(awk -v s="${values[0]}" 'BEGIN { print s * 1000 }')
    paired_peer_ms=$(awk -v s="${values[2]}" 'BEGIN { print s * 1000 }')
    printf "%-42s ours %9.1f ms %9.0f KiB   peer %9.1f ms %9.0f KiB   time× %.2f   memory× %.2f\n" "$name" \
        "$paired_ours_ms" "${values[1]}" "$paired_peer_ms" "${values[3]}" "${values[4]}" "${values[5]}"
}
