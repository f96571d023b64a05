#!/usr/bin/python3
"""Turns the text drawing of an icon (mainicon.txt) into an .ico file.

The drawing has 16 rows of 16 characters: a hexadecimal index into the standard 16-colour
palette, or '.' for a transparent pixel. The .ico holds one 16 x 16 image with 4 bits per
pixel, one plane and an AND mask.

Usage: make_icon.py DRAWING ICO
"""

import os
import struct
import sys

SIZE = 16
BITS_PER_PIXEL = 4
TRANSPARENT = "."

# The standard 16-colour palette as (red, green, blue), by index.
PALETTE = [
    (0x00, 0x00, 0x00),  # 0 black
    (0x80, 0x00, 0x00),  # 1 maroon
    (0x00, 0x80, 0x00),  # 2 green
    (0x80, 0x80, 0x00),  # 3 olive
    (0x00, 0x00, 0x80),  # 4 navy
    (0x80, 0x00, 0x80),  # 5 purple
    (0x00, 0x80, 0x80),  # 6 teal
    (0x80, 0x80, 0x80),  # 7 grey
    (0xC0, 0xC0, 0xC0),  # 8 silver
    (0xFF, 0x00, 0x00),  # 9 red
    (0x00, 0xFF, 0x00),  # 10 lime
    (0xFF, 0xFF, 0x00),  # 11 yellow
    (0x00, 0x00, 0xFF),  # 12 blue
    (0xFF, 0x00, 0xFF),  # 13 magenta
    (0x00, 0xFF, 0xFF),  # 14 cyan
    (0xFF, 0xFF, 0xFF),  # 15 white
]


def read_drawing(path):
    """Returns the rows of the drawing, top row first."""
    rows = []
    with open(path, encoding="ascii") as drawing:
        for number, line in enumerate(drawing, start=1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            if len(line) != SIZE or any(c not in "0123456789abcdefABCDEF." for c in line):
                raise ValueError(f"{path}:{number}: expected {SIZE} of 0-9, a-f or '.'")
            rows.append(line.lower())
    if len(rows) != SIZE:
        raise ValueError(f"{path}: expected {SIZE} rows, found {len(rows)}")
    return rows


def row_stride(bits):
    """Bytes in a bitmap row of `bits` bits; rows are padded to 32 bits."""
    return (bits + 31) // 32 * 4


def image(rows):
    """The icon image: BITMAPINFOHEADER, palette, colour bits, then the AND mask."""
    colour_bytes = row_stride(SIZE * BITS_PER_PIXEL) * SIZE
    mask_bytes = row_stride(SIZE) * SIZE
    header = struct.pack(
        "<IiiHHIIiiII",
        40,  # biSize
        SIZE,  # biWidth
        2 * SIZE,  # biHeight: the colour bits and the mask, one above the other
        1,  # biPlanes
        BITS_PER_PIXEL,  # biBitCount
        0,  # biCompression: BI_RGB
        colour_bytes + mask_bytes,  # biSizeImage
        0,  # biXPelsPerMeter
        0,  # biYPelsPerMeter
        0,  # biClrUsed: all 16
        0,  # biClrImportant
    )
    palette = b"".join(bytes((blue, green, red, 0)) for red, green, blue in PALETTE)

    colour = bytearray()
    mask = bytearray()
    for row in reversed(rows):  # bitmaps are stored bottom row first
        # A transparent pixel is black in the colour bits, so the screen shows through.
        indexes = [0 if c == TRANSPARENT else int(c, 16) for c in row]
        line = bytes((high << 4) | low for high, low in zip(indexes[0::2], indexes[1::2]))
        colour += line.ljust(row_stride(SIZE * BITS_PER_PIXEL), b"\0")
        bits = 0
        for c in row:
            bits = (bits << 1) | (c == TRANSPARENT)
        mask += bits.to_bytes(SIZE // 8, "big").ljust(row_stride(SIZE), b"\0")
    return header + palette + bytes(colour) + bytes(mask)


def icon_file(rows):
    """An .ico file with the single image drawn by `rows`."""
    data = image(rows)
    directory = struct.pack("<HHH", 0, 1, 1)  # reserved, type 1 (icon), one image
    entry = struct.pack(
        "<BBBBHHII",
        SIZE,  # width
        SIZE,  # height
        1 << BITS_PER_PIXEL,  # colours
        0,  # reserved
        1,  # planes
        BITS_PER_PIXEL,  # bits per pixel
        len(data),
        len(directory) + 16,  # the image follows the only entry
    )
    return directory + entry + data


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__.strip().splitlines()[-1])
    try:
        ico = icon_file(read_drawing(argv[1]))
    except ValueError as error:
        sys.exit(str(error))
    os.makedirs(os.path.dirname(os.path.abspath(argv[2])), exist_ok=True)
    with open(argv[2], "wb") as out:
        out.write(ico)


if __name__ == "__main__":
    main(sys.argv)
