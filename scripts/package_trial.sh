# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# The Debian package tried as a user would: installed with apt-get, the installed program started until its window
# shows, purged, and nothing that it brought left. Sourced by scripts/tarvelo.sh (the package command), after
# scripts/packages.sh, whose apt_get waits for another program's hold on the package manager.
# The system is left as it was, whatever fails: a tarvelo package installed already is left alone and the trial
# refused, and the trial's own package is purged again on any failure or interruption.

# Purges the trial's tarvelo package when it is there, in whatever state a failed step left it; fails when it
# stays.
purge_trial_package() {
    dpkg-query -W tarvelo >/dev/null 2>&1 || return 0
    echo "Purging the tarvelo package of the trial, to leave the system as it was"
    apt_get purge -y -q tarvelo || true
    if dpkg-query -W -f='${Status}\n' tarvelo 2>/dev/null | grep -qv '^unknown ok not-installed$'; then
        echo "The trial's tarvelo package is still on the system: remove it with apt-get purge tarvelo" >&2
        return 1
    fi
}

# Starts the installed tarvelo on a virtual display, in a home of its own, until its window shows.
show_installed_window() {
    local home status=0
    home=$(mktemp -d)
    # shellcheck disable=SC2016  # the inner shell expands it
    HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CONFIG_HOME=$home/.config xvfb-run -a -s '-screen 0 1280x800x24' bash -c '
        tarvelo &
        pid=$!
        window=$(timeout 30 xdotool search --sync --onlyvisible --name "^Tarvelo$" | head -n 1)
        kill "$pid"
        [[ -n "$window" ]]' || status=$?
    rm -rf "$home"
    return "$status"
}

# Installs the package given as a user would, starts the installed program until its window shows, purges the
# package, and checks that none of the files or folders that it brought is left.
try_package() {
    local deb=$1 status
    status=$(dpkg-query -W -f='${Status}' tarvelo 2>/dev/null) || true
    if [[ -n "$status" && "$status" != "unknown ok not-installed" ]]; then
        echo "A tarvelo package is on this system already ($status): the trial installs and purges its own," \
             "so remove it first (apt-get purge tarvelo)" >&2
        return 1
    fi
    local path new_paths=()
    while read -r path; do
        path=${path#.}
        path=${path%/}
        if [[ -n "$path" && ! -e "$path" ]]; then new_paths+=("$path"); fi
    done < <(dpkg-deb --fsys-tarfile "$deb" | tar -t)

    trap 'purge_trial_package; exit 130' INT TERM
    local failure=
    if ! apt_get install -y -q "$deb"; then
        failure="apt-get could not install $deb"
    else
        local answer
        if ! answer=$(env -u DISPLAY -u WAYLAND_DISPLAY tarvelo --version); then
            failure="The installed tarvelo does not answer --version"
        else
            echo "The installed tarvelo answers: $answer"
            if show_installed_window; then
                echo "The installed tarvelo showed its window"
            else
                failure="The installed tarvelo showed no window"
            fi
        fi
    fi
    if [[ -n "$failure" ]]; then
        echo "$failure" >&2
        purge_trial_package
        trap - INT TERM
        return 1
    fi

    apt_get purge -y -q tarvelo || { purge_trial_package; trap - INT TERM; return 1; }
    trap - INT TERM
    local left=()
    for path in "${new_paths[@]}"; do
        if [[ -e "$path" || -L "$path" ]]; then left+=("$path"); fi
    done
    ((${#left[@]} == 0)) || { echo "Left after purging the package: ${left[*]}" >&2; return 1; }
    echo "Purged: nothing that the package brought is left"
}
