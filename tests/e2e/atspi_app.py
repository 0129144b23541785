# SPDX-License-Identifier: GPL-3.0-or-later
"""What the AT-SPI journeys share: the running Tarvelo found by its process, its tree read as a screen reader reads
it, and waits for conditions that end with the app.

   import atspi_app; atspi_app.follow(pid)
"""
import os
import sys
import time

import pyatspi

_pid = None


def follow(pid):
    """The process whose window the other calls read."""
    global _pid
    _pid = pid


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def alive():
    try:
        os.kill(_pid, 0)
    except OSError:
        fail("the app ended on its own")


def wait_for(what, condition):
    """Polls `condition` until it answers something true, which it returns, as long as the app runs."""
    print("waiting for " + what, file=sys.stderr)  # what a run that hangs was waiting for
    while True:
        alive()
        try:
            answer = condition()
        except Exception:  # noqa: BLE001 -- a tree read while it changes may fail; read it again
            answer = None
        if answer:
            return answer
        time.sleep(0.1)


def nodes(root):
    """Every node below root, depth first, as (node, role name, name, description)."""
    found = []
    stack = [root]
    while stack:
        node = stack.pop()
        if node is None:
            continue
        found.append((node, node.getRoleName(), node.name, node.description))
        stack.extend(reversed([child for child in node]))
    return found


def the_app():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == _pid:
            return app
    return None


def one(root, role, name):
    """The one node below root of that role and name; none when there is none or more than one."""
    matches = [node for node, node_role, node_name, _ in nodes(root) if node_role == role and node_name == name]
    return matches[0] if len(matches) == 1 else None
