#!/usr/bin/env python3
"""Draws the small PNG pictures of the resource tests (standard library only).

Each picture has a few pixels at known places that the tests read back:
  probe_bitmap.png  12 x 8 RGB:  magenta key colour at the top left, a green
                    4 x 4 square at (6, 2), colour 0x123456 at the bottom right.
  probe_icon.png    16 x 16 RGBA: transparent, an opaque red square from (4, 4)
                    to (11, 11), half-transparent white at the top right.
  probe_cursor.png  8 x 8 RGBA:   a black diagonal on transparency.
Run it from anywhere; it writes beside itself.
"""
import os
import struct
import zlib


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(path, width, height, rows, alpha):
    colour_type = 6 if alpha else 2
    header = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    raw = b"".join(b"\x00" + bytes(value for pixel in row for value in pixel) for row in rows)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", header))
        out.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        out.write(chunk(b"IEND", b""))


def bitmap():
    rows = [[(0xFF, 0x00, 0xFF)] * 12 for _ in range(8)]
    for y in range(2, 6):
        for x in range(6, 10):
            rows[y][x] = (0x20, 0x80, 0x40)
    rows[7][11] = (0x12, 0x34, 0x56)
    return rows


def icon():
    rows = [[(0, 0, 0, 0)] * 16 for _ in range(16)]
    for y in range(4, 12):
        for x in range(4, 12):
            rows[y][x] = (0xC0, 0x10, 0x10, 0xFF)
    rows[0][15] = (0xFF, 0xFF, 0xFF, 0x80)
    return rows


def cursor():
    rows = [[(0, 0, 0, 0)] * 8 for _ in range(8)]
    for i in range(8):
        rows[i][i] = (0, 0, 0, 0xFF)
    return rows


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    write_png(os.path.join(here, "probe_bitmap.png"), 12, 8, bitmap(), alpha=False)
    write_png(os.path.join(here, "probe_icon.png"), 16, 16, icon(), alpha=True)
    write_png(os.path.join(here, "probe_cursor.png"), 8, 8, cursor(), alpha=True)


if __name__ == "__main__":
    main()
