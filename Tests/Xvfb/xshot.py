#!/usr/bin/env python3
"""Pictures from an X server for the editor-window test: reads PPM (from the CLAP host test) and
XWD (from xwd) files, writes PNG, and checks where the editor's canvas sits in a picture.

    xshot.py png INPUT OUTPUT.png
    xshot.py cards INPUT ROW EXPECTED_MARGIN   (exit status 1 when the side margins are wrong)
    xshot.py corners INPUT                     (exit status 1 when a corner shows no background)

The margins are counted from the picture's edges, window frame included.
"""
import struct
import sys
import zlib


def read_ppm(data):
    magic, size, _, pixels = data.split(b"\n", 3)
    assert magic == b"P6"
    width, height = map(int, size.split())
    return width, height, pixels


def read_xwd(data):
    fields = struct.unpack(">25I", data[:100])
    header_size, width, height = fields[0], fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line, ncolors = fields[7], fields[11], fields[12], fields[19]
    if bits_per_pixel != 32:
        raise SystemExit("xshot: only 32-bit XWD pictures are read")
    start = header_size + 12 * ncolors
    rgb = bytearray()
    form = "<I" if byte_order == 0 else ">I"
    for y in range(height):
        row = data[start + y * bytes_per_line:start + y * bytes_per_line + 4 * width]
        for (p,) in struct.iter_unpack(form, row):
            rgb += bytes(((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF))
    return width, height, bytes(rgb)


def read(path):
    data = open(path, "rb").read()
    return read_ppm(data) if data.startswith(b"P6") else read_xwd(data)


def write_png(path, width, height, rgb):
    raw = b"".join(b"\x00" + rgb[y * width * 3:(y + 1) * width * 3] for y in range(height))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                  + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def card_edges(width, rgb, row):
    """How far in from either side of `row` the first pixel brighter than the background lies:
    the outlines of the cards at the canvas's edges. A window frame at the very edge (bright
    from the first column) is stepped over to the background inside it."""
    line = rgb[row * width * 3:(row + 1) * width * 3]
    bright = [sum(line[3 * x:3 * x + 3]) > 105 for x in range(width)]

    def inward(columns):
        columns = list(columns)
        start = next((i for i, x in enumerate(columns) if not bright[x]), None)
        if start is None:
            return -1
        return next((i for i, x in enumerate(columns) if i > start and bright[x]), -1)

    return inward(range(width)), inward(range(width - 1, -1, -1))


def corners_outside_background(width, height, rgb):
    """The corners (the bottom right kept above the corner resizer) whose pixel is not the dark
    blue-grey background: black where nothing was drawn, or brighter."""
    wrong = []
    for x, y in ((2, 2), (width - 3, 2), (2, height - 3), (width - 3, height - 40)):
        brightness = sum(rgb[3 * (y * width + x):3 * (y * width + x) + 3])
        if not 15 < brightness < 110:
            wrong.append((x, y))
    return wrong


def main(argv):
    if len(argv) == 4 and argv[1] == "png":
        write_png(argv[3], *read(argv[2]))
        return 0
    if len(argv) == 5 and argv[1] == "cards":
        width, height, rgb = read(argv[2])
        left, right = card_edges(width, rgb, int(argv[3]))
        expected = float(argv[4])
        print(f"{argv[2]}: {width} x {height}, cards start {left} px from the left and end {right} px from the right")
        return 0 if abs(left - expected) <= 1.5 and abs(right - expected) <= 1.5 else 1
    if len(argv) == 3 and argv[1] == "corners":
        width, height, rgb = read(argv[2])
        wrong = corners_outside_background(width, height, rgb)
        print(f"{argv[2]}: background in {4 - len(wrong)} of 4 corners" + (f", not at {wrong}" if wrong else ""))
        return 1 if wrong else 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
