# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes into FOLDER the sources of the converter's journey with its sources to go (accessibility_e2e_test.sh):
plana.jpg, whose every part travels, private (0600), two years old and tagged by the file manager (extended
attributes); nota.jpg (a comment) and texto.png (a text chunk), which hold a part that no WebP file holds;
lineal.png, whose colours only a gamma describes; extendida.jpg, whose XMP does not fit one segment; and
bomba.gif, 45 KB of 2,000 one-pixel frames on a screen of 4000 by 4000, which would paint 32 billion pixels.

   whole_sources.py FOLDER
"""
import hashlib
import struct
import subprocess
import sys
import zlib

FOLDER = sys.argv[1]


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(extra):
    header = struct.pack(">IIBBBBB", 4, 4, 8, 2, 0, 0, 0)
    rows = b"".join(b"\0" + bytes([200, 120, 40]) * 4 for _ in range(4))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + extra + chunk(b"IDAT", zlib.compress(rows))
            + chunk(b"IEND", b""))


def app1(data):
    return b"\xff\xe1" + struct.pack(">H", len(data) + 2) + data


# The main packet names its extension by the extension's MD5; the extension follows in parts of 65,000 bytes.
def with_extended_xmp(jpeg):
    rdf = ('<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
           '<rdf:Description rdf:about="" {}>{}</rdf:Description></rdf:RDF></x:xmpmeta>')
    extension = rdf.format('xmlns:photoshop="http://ns.adobe.com/photoshop/1.0/"',
                           "<photoshop:History>" + "edit;" * 14000 + "</photoshop:History>").encode()
    guid = hashlib.md5(extension).hexdigest().upper()
    main = rdf.format('xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:xmpNote="http://ns.adobe.com/xmp/note/" '
                      'xmpNote:HasExtendedXMP="' + guid + '"', "<dc:format>image/jpeg</dc:format>").encode()
    segments = app1(b"http://ns.adobe.com/xap/1.0/\0" + main)
    for at in range(0, len(extension), 65000):
        segments += app1(b"http://ns.adobe.com/xmp/extension/\0" + guid.encode()
                         + struct.pack(">II", len(extension), at) + extension[at:at + 65000])
    return jpeg[:2] + segments + jpeg[2:]


def one_pixel_frames(width, height, frames):
    out = b"GIF89a" + struct.pack("<HH", width, height) + b"\x80\0\0\xff\0\0\0\0\xff"  # red and blue
    for i in range(frames):
        out += b"\x21\xf9\x04\x04\x02\0\0\0"  # keep the frame, 20 ms
        out += b"\x2c" + struct.pack("<HHHH", 0, 0, 1, 1) + b"\0"
        out += b"\x02\x02" + bytes([(4 | (i % 2) << 3 | 5 << 6) & 0xFF]) + b"\x01\0"  # clear, the pixel, end
    return out + b"\x3b"


subprocess.run(["convert", "-size", "64x48", "xc:#c86428", FOLDER + "/plana.jpg"], check=True)
subprocess.run(["convert", "-size", "64x48", "xc:#c86428", "-set", "comment", "Un comentario", FOLDER + "/nota.jpg"],
               check=True)
with open(FOLDER + "/plana.jpg", "rb") as plain, open(FOLDER + "/extendida.jpg", "wb") as extended:
    extended.write(with_extended_xmp(plain.read()))
with open(FOLDER + "/lineal.png", "wb") as linear:
    linear.write(png(chunk(b"gAMA", struct.pack(">I", 100000))))
with open(FOLDER + "/texto.png", "wb") as noted:
    noted.write(png(chunk(b"tEXt", b"Comment\0Un comentario")))
with open(FOLDER + "/bomba.gif", "wb") as bomb:
    bomb.write(one_pixel_frames(4000, 4000, 2000))
