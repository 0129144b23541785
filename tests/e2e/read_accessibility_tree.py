# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads and drives the running Tarvelo through AT-SPI, as a screen reader does (accessibility_e2e_test.sh).

   read_accessibility_tree.py PID FOLDER WHOLE_FOLDER
FOLDER holds one picture that converts and one damaged picture, rota.png; WHOLE_FOLDER the sources that
whole_sources.py writes, converted with their sources to go: nota.jpg and texto.png hold a part that no WebP
file holds and stay, bomba.gif is too large to convert and stays, the other three go.
Waits for conditions only; the caller's timeout ends a run that hangs.
"""
import os
import sys

import pyatspi

from atspi_app import fail, follow, nodes, one, the_app, wait_for

PID = int(sys.argv[1])
follow(PID)
FOLDER = sys.argv[2]
WHOLE_FOLDER = sys.argv[3]
STATUS_OLD = "Estado: 1 elementos · 1.0 MB"


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


app = wait_for("the app in the tree", the_app)
window = wait_for("the window with its cards", lambda: one(app, "push button", "Convertir a WebP") and app)

# Names and descriptions, as (role, name, description).
expected = {
    ("frame", "Tarvelo", ""),
    ("frame", "Tarvelo", "Utilidades de escritorio"),
    ("text", "Buscar utilidad", "Buscar utilidad (limpiar, imagen, webp, papelera…)"),
    ("filler", "Utilidades", ""),
    ("frame", "Vaciar papelera de reciclaje", ""),
    ("push button", "Vaciar papelera", "Estado: 2 elementos"),
    ("frame", "Limpiar carpeta Descargas", ""),
    ("check box", "Incluir carpetas antiguas (solo si todo su contenido es antiguo)", STATUS_OLD),
    ("push button", "Limpiar descargas", STATUS_OLD),
    ("frame", "Convertir imágenes a WebP", ""),
    ("push button", "Seleccionar archivo o carpeta", ""),
    ("push button", "Seleccionar carpeta de salida (opcional)", ""),
    ("push button", "Convertir a WebP", ""),
    ("slider", "Calidad de imagen", ""),
    ("check box", "Mantener archivos originales",
     "Si la desmarca, cada original convertido se elimina de forma definitiva: no va a la papelera."),
}
seen = {(role, name, description) for _, role, name, description in nodes(window)}
missing = sorted(expected - seen)
if missing:
    fail("not in the accessibility tree: %s\nit holds: %s" % (missing, sorted(seen)))

# A screen reader sets the search text: the cards follow it, with no key pressed.
cards = {name: one(window, "frame", name) for name in
         ("Vaciar papelera de reciclaje", "Limpiar carpeta Descargas", "Convertir imágenes a WebP")}
search = one(window, "text", "Buscar utilidad")
for query, shown in (("webp", {"Convertir imágenes a WebP"}), ("", set(cards)), ("zzz", set())):
    search.queryEditableText().setTextContents(query)
    wait_for("the cards for '%s'" % query,
             lambda shown=shown: {name for name, card in cards.items() if showing(card)} == shown)
search.queryEditableText().setTextContents("")

# The Trash card's button pressed and confirmed through the tree; afterwards it reads the fresh status line.
empty = one(window, "push button", "Vaciar papelera")
empty.queryAction().doAction(0)
dialog = wait_for("the confirmation dialog", lambda: one(app, "push button", "Vaciar") and app)
one(dialog, "push button", "Vaciar").queryAction().doAction(0)
wait_for("the button described by the emptied Trash",
         lambda: one(window, "push button", "Vaciar papelera").description == "Estado: papelera vacía")

# The converter: a folder picked through the system's dialogs (the file dialog cancelled, the folder named in the
# folder dialog), converted; the message's details name the skipped pictures under why they were skipped.
def convert(folder, expected_message, expected_details):
    one(window, "push button", "Seleccionar archivo o carpeta").queryAction().doAction(0)
    file_dialog = wait_for("the file dialog", lambda: one(app, "dialog", "Abrir"))
    one(file_dialog, "push button", "Cancelar").queryAction().doAction(0)
    folder_dialog = wait_for("the folder dialog", lambda: one(app, "dialog", "Buscar carpeta"))
    one(folder_dialog, "text", "Carpeta:").queryEditableText().setTextContents(folder)
    one(folder_dialog, "push button", "Seleccionar").queryAction().doAction(0)
    wait_for("the picked folder on the card", lambda: one(window, "label", folder))
    one(window, "push button", "Convertir a WebP").queryAction().doAction(0)
    box = wait_for("the completion message", lambda: one(app, "alert", "Conversión completada"))
    message = [name for _, role, name, _ in nodes(box) if role == "label" and name.startswith("Imágenes convertidas")]
    if not message or not message[0].startswith(expected_message):
        fail("the completion message reads %r, not %r" % (message, expected_message))
    details_button = wait_for("the details button", lambda: [node for node, role, name, _ in nodes(box)
                                                             if role == "push button" and name.startswith("Mostrar")
                                                             and "detalles" in name])
    details_button[0].queryAction().doAction(0)

    # The details as a screen reader reads them: each line a row of "Detalles", each path whole.
    def details_rows():
        for node, _, name, _ in nodes(box):
            if name == "Detalles" and showing(node):
                return [row_name for _, role, row_name, _ in nodes(node)[1:]
                        if row_name and "header" not in role] or None
        return None

    rows = wait_for("the details", details_rows)
    expected_rows = [line.strip() for line in expected_details.split("\n") if line.strip()]
    if rows != expected_rows:
        fail("the details read %r, not %r" % (rows, expected_rows))
    one(box, "push button", "Aceptar").queryAction().doAction(0)
    wait_for("the message closed", lambda: one(app, "alert", "Conversión completada") is None and app)


convert(FOLDER, "Imágenes convertidas: 1\nOmitidas: 1\n", "Dañadas o incompletas:\n  " + os.path.join(FOLDER, "rota.png"))

# With the sources to go: the check box unticked through the tree.
keep = one(window, "check box", "Mantener archivos originales")
keep.queryAction().doAction(0)
wait_for("the check box unticked", lambda: not keep.getState().contains(pyatspi.STATE_CHECKED))
convert(WHOLE_FOLDER, "Imágenes convertidas: 3\nOmitidas: 3\n",
        "Demasiado grandes para convertirlas:\n  " + os.path.join(WHOLE_FOLDER, "bomba.gif") + "\n\n"
        "Se convirtieron y se conservan porque su perfil de color o sus metadatos no caben en WebP:\n  "
        + os.path.join(WHOLE_FOLDER, "nota.jpg") + "\n  " + os.path.join(WHOLE_FOLDER, "texto.png"))
