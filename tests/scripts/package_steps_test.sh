#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The install steps of the scripts against a stand-in apt-get, dpkg-query and dpkg-deb (no real package is
# installed): every apt-get call waits for the package manager's lock, `apt-get update` is tried again while
# another program holds the lists' lock, and the package trial leaves the system as it was when it fails, and
# leaves a tarvelo installed before alone.
#   package_steps_test.sh
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The stand-ins keep the package's state in $work/installed and log each apt-get call in $work/apt.log.
mkdir -p "$work/bin"
cat >"$work/bin/apt-get" <<'STUB'
#!/usr/bin/env bash
echo "$*" >>"$STUB_STATE/apt.log"
case " $* " in
*" update "*)
    tries=$(($(cat "$STUB_STATE/update-tries" 2>/dev/null || echo 0) + 1))
    echo "$tries" >"$STUB_STATE/update-tries"
    if ((tries <= ${STUB_LOCKED_UPDATES:-0})); then
        echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt)" >&2
        exit 100
    fi ;;
*" install "*) touch "$STUB_STATE/installed" ;;
*" purge "*) rm -f "$STUB_STATE/installed" ;;
esac
STUB
cat >"$work/bin/dpkg-query" <<'STUB'
#!/usr/bin/env bash
[[ -e "$STUB_STATE/installed" && " $* " == *" tarvelo "* ]] || { echo "dpkg-query: no packages found" >&2; exit 1; }
[[ "$*" == *Status* ]] && printf 'install ok installed'
exit 0
STUB
cat >"$work/bin/dpkg-deb" <<'STUB'
#!/usr/bin/env bash
mkdir -p "$STUB_STATE/tree/usr/bin" && touch "$STUB_STATE/tree/usr/bin/tarvelo-of-the-trial"
tar -C "$STUB_STATE/tree" -cf - ./usr/bin/tarvelo-of-the-trial
STUB
printf '#!/bin/sh\necho "tarvelo 0.1.0"\n' >"$work/bin/tarvelo"
printf '#!/bin/sh\nexit 1\n' >"$work/bin/xvfb-run"  # a display on which no window shows
printf '#!/bin/sh\nexec "$@"\n' >"$work/bin/sudo"
chmod +x "$work/bin/"*
export PATH="$work/bin:$PATH" STUB_STATE="$work" TARVELO_APT_LOCK_PAUSE=0

# Every apt-get call of the log carries apt's wait for the lock.
check_lock_waits() {
    local call
    while read -r call; do
        [[ "$call" == *"-o DPkg::Lock::Timeout="[1-9]* ]] || fail "apt-get $call does not wait for the lock"
    done <"$work/apt.log"
}

# install_missing: the lists' lock held for two tries of the update, then free.
(
    # shellcheck source=scripts/packages.sh
    source "$root/scripts/packages.sh"
    STUB_LOCKED_UPDATES=2 install_missing tarvelo-stand-in-package >/dev/null
) || fail "install_missing failed while another program held the lists' lock for a while"
[[ $(grep -c ' update ' "$work/apt.log") == 3 ]] || fail "the update was not tried again until the lock was free"
[[ $(grep -c ' install ' "$work/apt.log") == 1 ]] || fail "the missing package was not installed"
check_lock_waits
echo "install_missing waits for the package manager's lock"

# The package trial: installed, its window never shows, and the trial purges it again.
rm -f "$work/apt.log" "$work/installed"
status=0
(
    source "$root/scripts/packages.sh"
    # shellcheck source=scripts/package_trial.sh
    source "$root/scripts/package_trial.sh"
    try_package "$work/tarvelo_0.1.0_amd64.deb"
) || status=$?
((status != 0)) || fail "the package trial succeeded although the installed tarvelo showed no window"
[[ ! -e "$work/installed" ]] || fail "a failed package trial left tarvelo installed"
grep -q ' install ' "$work/apt.log" || fail "the trial did not install its package"
grep -q ' purge ' "$work/apt.log" || fail "the trial did not purge its package"
check_lock_waits
echo "A failed package trial purges its package and leaves the system as it was"

# A tarvelo installed before the trial is left as it is, and the trial refused.
rm -f "$work/apt.log"
touch "$work/installed"
status=0
(
    source "$root/scripts/packages.sh"
    source "$root/scripts/package_trial.sh"
    try_package "$work/tarvelo_0.1.0_amd64.deb"
) || status=$?
((status != 0)) || fail "the package trial ran over a tarvelo installed before it"
[[ -e "$work/installed" ]] || fail "the package trial removed a tarvelo installed before it"
[[ ! -e "$work/apt.log" ]] || fail "the package trial ran apt-get with a tarvelo installed before it: $(cat "$work/apt.log")"
echo "A tarvelo installed before the trial is left alone"
