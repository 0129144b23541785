# SPDX-License-Identifier: GPL-3.0-or-later
"""Starts a conversion in the running Tarvelo through AT-SPI and watches it as a screen reader would
(conversion_e2e_test.sh).

   watch_conversion.py PID FOLDER PICTURES whole|until COUNT
FOLDER holds PICTURES pictures. Both ways pick FOLDER through the system's dialogs and press "Convertir a WebP",
then ask the window for its state over and over: each answer must come within a second, and the count that the
button reads ("Convirtiendo... N de PICTURES") may only grow.
whole:  the run goes to its end; the count is seen to advance, keys typed meanwhile reach nothing, and the message
        box comes once, after the last WebP file was written.
until:  unticks "Mantener archivos originales" first, and returns once the count reads COUNT or more: the caller
        then closes the window mid-run.
Waits for conditions only; the caller's timeout ends a run that hangs.
"""
import os
import re
import subprocess
import sys
import time

import pyatspi

from atspi_app import alive, fail, follow, nodes, one, the_app, wait_for

PID = int(sys.argv[1])
follow(PID)
FOLDER = sys.argv[2]
PICTURES = int(sys.argv[3])
MODE = sys.argv[4]
UNTIL = int(sys.argv[5]) if MODE == "until" else None
ANSWER_WITHIN = 1.0  # seconds
COUNT = re.compile(r"^Convirtiendo\.\.\. (\d+) de (\d+)$")


def webp_files():
    return [name for name in os.listdir(FOLDER) if name.endswith(".webp")]


app = wait_for("the app in the tree", the_app)
window = wait_for("the window with its cards", lambda: one(app, "push button", "Convertir a WebP") and app)
button = one(window, "push button", "Convertir a WebP")
search = one(window, "text", "Buscar utilidad")

if MODE == "until":
    keep = one(window, "check box", "Mantener archivos originales")
    keep.queryAction().doAction(0)
    wait_for("the check box unticked", lambda: not keep.getState().contains(pyatspi.STATE_CHECKED))

one(window, "push button", "Seleccionar archivo o carpeta").queryAction().doAction(0)
file_dialog = wait_for("the file dialog", lambda: one(app, "dialog", "Abrir"))
one(file_dialog, "push button", "Cancelar").queryAction().doAction(0)
folder_dialog = wait_for("the folder dialog", lambda: one(app, "dialog", "Buscar carpeta"))
one(folder_dialog, "text", "Carpeta:").queryEditableText().setTextContents(FOLDER)
one(folder_dialog, "push button", "Seleccionar").queryAction().doAction(0)
wait_for("the picked folder on the card", lambda: one(window, "label", FOLDER))
wait_for("the dialogs closed", lambda: one(app, "dialog", "Buscar carpeta") is None and app)

# The keys typed during the run would go to the search box, in the window that has the X input focus.
subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Tarvelo$", "windowfocus", "--sync"], check=True)
search.queryComponent().grabFocus()
wait_for("the search box focused", lambda: search.getState().contains(pyatspi.STATE_FOCUSED))
button.queryAction().doAction(0)


def fresh_name():
    button.clear_cache()
    return button.name


# The press is animated: the run starts a moment later.
wait_for("the run to start", lambda: fresh_name().startswith("Convirtiendo"))
started = time.monotonic()
counts = []
slowest = 0.0
probes = 0
typed = False
box = None
while box is None:
    alive()
    # Each probe asks the app itself: the button's place on the screen is never cached by the client, and its
    # name is read afresh.
    asked = time.monotonic()
    button.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    name = fresh_name()
    took = time.monotonic() - asked
    probes += 1
    slowest = max(slowest, took)
    if took > ANSWER_WITHIN:
        fail("the window took %.2f s to answer, %.1f s into the run" % (took, asked - started))
    match = COUNT.match(name)
    if match:
        count = int(match.group(1))
        if int(match.group(2)) != PICTURES:
            fail("the button reads %r: not of %d" % (name, PICTURES))
        if counts and count < counts[-1]:
            fail("the count went back from %d to %d" % (counts[-1], count))
        if not counts or count != counts[-1]:
            counts.append(count)
            print("%.1f s: %s" % (time.monotonic() - started, name), file=sys.stderr)
        if MODE == "until" and count >= UNTIL:
            print("stopped watching at %d of %d after %d probes, the slowest %.3f s" % (count, PICTURES, probes,
                                                                                        slowest))
            sys.exit(0)
        if MODE == "whole" and not typed and count >= 1:
            # Keys typed into the window mid-run reach nothing, now or after the run.
            subprocess.run(["xdotool", "type", "--delay", "20", "zzz\n"], check=True)
            typed = True
    elif name != "Convertir a WebP" and name != "Convirtiendo...":
        fail("the button reads %r during the run" % name)
    if name == "Convertir a WebP":
        box = wait_for("the completion message", lambda: one(app, "alert", "Conversión completada"))
    time.sleep(0.1)

if MODE == "until":
    fail("the run ended before its count reached %d" % UNTIL)
written = len(webp_files())
if written != PICTURES:
    fail("the message box came with %d of %d WebP files written" % (written, PICTURES))
if len(counts) < 3:
    fail("the count was seen only at %s: it did not advance" % counts)
if not typed:
    fail("no count was seen before the run ended: nothing was typed during it")
boxes = [node for node, role, _, _ in nodes(app) if role == "alert"]
if len(boxes) != 1:
    fail("%d message boxes stand open" % len(boxes))
one(box, "push button", "Aceptar").queryAction().doAction(0)
wait_for("the message closed", lambda: not [node for node, role, _, _ in nodes(app) if role == "alert"] and app)
if search.queryText().getText(0, -1) != "":
    fail("the keys typed during the run reached the search box: %r" % search.queryText().getText(0, -1))
print("whole run: %d probes, the slowest answered in %.3f s; counts seen %s" % (probes, slowest, counts))
