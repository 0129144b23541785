#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# --help and --version answer on the console, in Spanish, and open no window: the app runs with no display
# at all, where any attempt to open one would end it with an error. A mistyped option is refused in Spanish
# with status 2, and without any option the app says in Spanish that it needs a graphical session and ends
# with status 1.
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
    # The usage line names the app, not the path that started it.
    [[ "${out%%$'\n'*}" == 'Uso: tarvelo [opciones]' ]] \
        || fail "'tarvelo $option' begins with \"${out%%$'\n'*}\", not with its usage line"
    for english in 'Usage:' 'Options:' 'Displays'; do
        [[ "$out" != *"$english"* ]] || fail "'tarvelo $option' prints English (\"$english\"):"$'\n'"$out"
    done
done

# Runs the app with no display; sets `out` to what it printed on the error output and `status` to its exit status.
refusal() {
    status=0
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$app" "$@" 2>&1 >/dev/null) || status=$?
}

refusal --verison
[[ "$status" == 2 ]] || fail "'tarvelo --verison' ended with status $status; it printed:"$'\n'"$out"
[[ "$out" == "tarvelo: Opción desconocida «verison»."$'\n'"Pruebe «tarvelo --help» para ver las opciones." ]] \
    || fail "'tarvelo --verison' printed:"$'\n'"$out"

refusal
[[ "$status" == 1 ]] || fail "without a display the app ended with status $status; it printed:"$'\n'"$out"
[[ "$out" == "tarvelo: se necesita una sesión gráfica para mostrar la ventana, y no se pudo abrir ninguna pantalla." ]] \
    || fail "without a display the app printed:"$'\n'"$out"
echo "console answers: --version and --help in Spanish, a mistyped option refused with status 2, and no display" \
     "told in Spanish with status 1"
