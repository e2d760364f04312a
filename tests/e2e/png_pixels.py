#!/usr/bin/env python3
"""Prints the colour of points of a PNG image as "R G B" lines, one a point, in the order
given: png_pixels.py IMAGE X Y [X Y]...  Reads 8-bit RGB and RGBA images without interlace
(what rsvg-convert writes) with the standard library alone."""
import struct
import sys
import zlib


def rows(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit("not a PNG: " + path)
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        sys.exit("unexpected PNG format %r" % (header,))
    size = 4 if colour == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * size
    previous = bytearray(stride)
    out = []
    for y in range(height):
        start = y * (stride + 1)
        kind = raw[start]
        line = bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            a = line[i - size] if i >= size else 0
            b = previous[i]
            c = previous[i - size] if i >= size else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                predictor = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + predictor) & 0xFF
        out.append(line)
        previous = line
    return out, size


def main():
    image, size = rows(sys.argv[1])
    points = sys.argv[2:]
    for i in range(0, len(points), 2):
        x, y = int(points[i]), int(points[i + 1])
        pixel = image[y][x * size:x * size + 3]
        print("%d %d %d" % tuple(pixel))


main()
