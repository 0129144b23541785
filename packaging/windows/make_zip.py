#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Zips a folder reproducibly: members in byte order of their names, each dated SOURCE_DATE_EPOCH (in UTC, as
the zip format keeps local times without a zone), with fixed permissions, no owner and no extra fields, so
that the same files give the same bytes wherever and whenever they are zipped.

    make_zip.py FOLDER ZIP   (the members are FOLDER's own name and what lies below it)
"""
import os
import sys
import time
import zipfile


def main() -> int:
    if len(sys.argv) != 3 or "SOURCE_DATE_EPOCH" not in os.environ:
        sys.stderr.write("usage: SOURCE_DATE_EPOCH=SECONDS make_zip.py FOLDER ZIP\n")
        return 2
    folder, archive = sys.argv[1].rstrip("/"), sys.argv[2]
    # The zip format starts in 1980.
    stamp = time.gmtime(max(int(os.environ["SOURCE_DATE_EPOCH"]), 315532800))[:6]
    members = []
    for base, folders, files in os.walk(folder):
        relative = os.path.relpath(base, os.path.dirname(folder))
        members.append((relative + "/", None))
        members.extend((os.path.join(relative, name), os.path.join(base, name)) for name in files)
    members.sort(key=lambda member: member[0].encode())
    with zipfile.ZipFile(archive + ".new", "w") as zipped:
        for name, path in members:
            info = zipfile.ZipInfo(name.replace(os.sep, "/"), date_time=stamp)
            info.create_system = 3  # Unix, for the permissions below
            if path is None:
                info.external_attr = (0o40755 << 16) | 0x10
                zipped.writestr(info, b"")
                continue
            info.external_attr = 0o100644 << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as source:
                zipped.writestr(info, source.read(), compresslevel=9)
    os.replace(archive + ".new", archive)
    return 0


if __name__ == "__main__":
    sys.exit(main())
