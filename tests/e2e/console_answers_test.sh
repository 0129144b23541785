#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# --help and --version answer on the console, in Spanish, and open no window: the app runs with no display
# at all, where any attempt to open one would end it with an error.
#   console_answers_test.sh APP VERSION
set -euo pipefail
app=$1 version=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

answer() {
    env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb timeout 20 "$app" "$@" 2>&1 \
        || fail "'tarvelo $*' ended with status $?"
}

for option in --version -v; do
    out=$(answer "$option")
    [[ "$out" == "tarvelo $version" ]] || fail "'tarvelo $option' printed: $out"
done

for option in --help -h; do
    out=$(answer "$option")
    for expected in 'Uso: ' '[opciones]' 'Opciones:' 'Utilidades de escritorio' \
                    '-h, --help' 'Muestra esta ayuda y termina.' '-v, --version' 'Muestra la versión y termina.'; do
        [[ "$out" == *"$expected"* ]] || fail "'tarvelo $option' lacks \"$expected\"; it printed:"$'\n'"$out"
    done
    for english in 'Usage:' 'Options:' 'Displays'; do
        [[ "$out" != *"$english"* ]] || fail "'tarvelo $option' prints English (\"$english\"):"$'\n'"$out"
    done
done
echo "console answers: --version and --help in Spanish, without a display"
