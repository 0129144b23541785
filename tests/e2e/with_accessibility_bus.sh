#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command as under a desktop with a screen reader: on a virtual X display, with a session bus and an
# accessibility bus (AT-SPI) of its own, and Qt's bridge to it switched on, so that Qt sends its accessibility
# events and answers AT-SPI clients.
#   with_accessibility_bus.sh COMMAND [ARGUMENTS...]
set -euo pipefail
if [[ -z "${TARVELO_ACCESSIBILITY_BUS:-}" ]]; then
    export TARVELO_ACCESSIBILITY_BUS=1
    exec xvfb-run -a -s '-screen 0 1280x800x24' dbus-run-session -- bash "$0" "$@"
fi

launcher=
for candidate in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
    [[ -x "$candidate" ]] && launcher=$candidate && break
done
[[ -n "$launcher" ]] || { echo "FAIL: at-spi-bus-launcher is missing (package at-spi2-core)" >&2; exit 1; }
"$launcher" --launch-immediately &
launcher_pid=$!
trap 'kill "$launcher_pid" 2>/dev/null || true' EXIT
# The accessibility bus is up once its launcher owns its name on the session bus.
until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q 'boolean true'; do
    kill -0 "$launcher_pid" 2>/dev/null || { echo "FAIL: the accessibility bus did not start" >&2; exit 1; }
    sleep 0.1
done

export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
"$@"
