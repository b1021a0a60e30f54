#!/usr/bin/env python3
"""Draws the six pictures of the generated site and writes them as GIF files.

    scripts/make-images.py [FOLDER]        (default: data/images of the project)

The pictures: zqzlogo.gif (the pages' background tile), new.gif, updated.gif, old.gif and
oldest.gif (the badges of the clips and of the authors' groups) and lien.gif (the arrow
before a link to another site). They are drawn here pixel by pixel and written as GIF89a
with a small LZW encoder of our own, so that they can be made again with nothing but
Python. Every file is decoded again after writing and compared with its drawing.

The program embeds these files when it is built; run this script again only to change
the pictures, and commit the files it writes.
"""

import os
import struct
import sys

# ---- GIF writing ----


def lzw_encode(pixels, min_code_size):
    """The LZW code stream of GIF for a list of color indices, packed into bytes."""
    clear = 1 << min_code_size
    end = clear + 1
    out = bytearray()
    bits = 0
    nbits = 0

    def emit(code, size):
        nonlocal bits, nbits
        bits |= code << nbits
        nbits += size
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8

    size = min_code_size + 1
    table = {}
    next_code = end + 1
    emit(clear, size)
    prefix = pixels[0]
    for c in pixels[1:]:
        key = (prefix, c)
        if key in table:
            prefix = table[key]
            continue
        emit(prefix, size)
        if next_code < 4096:
            table[key] = next_code
            # The decoder widens its codes once it has made the code 2^size.
            if next_code == (1 << size) and size < 12:
                size += 1
            next_code += 1
        else:
            emit(clear, size)
            table = {}
            size = min_code_size + 1
            next_code = end + 1
        prefix = c
    emit(prefix, size)
    emit(end, size)
    if nbits:
        out.append(bits & 0xFF)
    return bytes(out)


def lzw_decode(data, min_code_size):
    """The inverse of lzw_encode, to check each file written."""
    clear = 1 << min_code_size
    end = clear + 1
    bitpos = 0
    total = len(data) * 8

    def read(size):
        nonlocal bitpos
        if bitpos + size > total:
            raise ValueError("code stream ends early")
        value = 0
        for k in range(size):
            byte = data[(bitpos + k) // 8]
            value |= ((byte >> ((bitpos + k) % 8)) & 1) << k
        bitpos += size
        return value

    out = []
    size = min_code_size + 1
    table = {}
    next_code = end + 1
    prev = None
    while True:
        code = read(size)
        if code == clear:
            size = min_code_size + 1
            table = {}
            next_code = end + 1
            prev = None
            continue
        if code == end:
            return out
        def entry(c):
            return [c] if c < clear else table[c]
        if prev is None:
            cur = entry(code)
        else:
            if code < clear or code in table:
                cur = entry(code)
            elif code == next_code:
                cur = entry(prev) + [entry(prev)[0]]
            else:
                raise ValueError("bad code")
            if next_code < 4096:
                table[next_code] = entry(prev) + [cur[0]]
                next_code += 1
                if next_code == (1 << size) and size < 12:
                    size += 1
        out.extend(cur)
        prev = code


def gif_bytes(width, height, palette, pixels, transparent=None):
    """A GIF89a file: one image, a global palette (at most 256 colors)."""
    assert len(pixels) == width * height
    assert 2 <= len(palette) <= 256
    depth = max(1, (len(palette) - 1).bit_length())
    entries = 1 << depth
    colors = list(palette) + [(0, 0, 0)] * (entries - len(palette))
    out = bytearray(b"GIF89a")
    out += struct.pack("<HHBBB", width, height, 0x80 | ((depth - 1) << 4) | (depth - 1), 0, 0)
    for r, g, b in colors:
        out += bytes((r, g, b))
    if transparent is not None:
        out += bytes((0x21, 0xF9, 4, 0x01, 0, 0, transparent, 0))
    out += b"\x2c" + struct.pack("<HHHHB", 0, 0, width, height, 0)
    min_code_size = max(2, depth)
    out.append(min_code_size)
    data = lzw_encode(pixels, min_code_size)
    for k in range(0, len(data), 255):
        block = data[k:k + 255]
        out.append(len(block))
        out += block
    out += b"\x00\x3b"
    return bytes(out), data, min_code_size


# ---- Drawing ----


class Canvas:
    def __init__(self, width, height, fill=0):
        self.width = width
        self.height = height
        self.pixels = [fill] * (width * height)

    def set(self, x, y, color):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y * self.width + x] = color

    def rect(self, x0, y0, x1, y1, color):
        for y in range(y0, y1):
            for x in range(x0, x1):
                self.set(x, y, color)


# A small capital font, five rows high; "#" is ink.
FONT = {
    "A": [".##.", "#..#", "####", "#..#", "#..#"],
    "C": [".###", "#...", "#...", "#...", ".###"],
    "E": ["####", "#...", "###.", "#...", "####"],
    "F": ["####", "#...", "###.", "#...", "#..."],
    "I": ["###", ".#.", ".#.", ".#.", "###"],
    "J": ["..##", "...#", "...#", "#..#", ".##."],
    "M": ["#...#", "##.##", "#.#.#", "#...#", "#...#"],
    "N": ["#..#", "##.#", "#.##", "#..#", "#..#"],
    "U": ["#..#", "#..#", "#..#", "#..#", ".##."],
    "V": ["#...#", "#...#", ".#.#.", ".#.#.", "..#.."],
    "X": ["#...#", ".#.#.", "..#..", ".#.#.", "#...#"],
}


def text_width(text):
    return sum(len(FONT[c][0]) for c in text) + len(text) - 1


def draw_text(canvas, x, y, text, color):
    for c in text:
        glyph = FONT[c]
        for dy, row in enumerate(glyph):
            for dx, cell in enumerate(row):
                if cell == "#":
                    canvas.set(x + dx, y + dy, color)
        x += len(glyph[0]) + 1


def badge(text, fill, border):
    """A label with rounded corners on a transparent ground: index 0 is transparent."""
    width = text_width(text) + 8
    height = 11
    c = Canvas(width, height, 0)
    c.rect(1, 0, width - 1, height, 2)
    c.rect(0, 1, width, height - 1, 2)
    c.rect(1, 1, width - 1, height - 1, 1)
    draw_text(c, 4, 3, text, 3)
    palette = [(255, 255, 255), fill, border, (255, 255, 255)]
    return width, height, palette, c.pixels, 0


def logo_tile():
    """The background tile: a pale paper with a faint "z" and a few specks, light enough
    for black text over it; tiles seamlessly."""
    size = 64
    paper, ink, speck = 0, 1, 2
    c = Canvas(size, size, paper)
    # A "z": top bar, diagonal, bottom bar, three pixels thick.
    x0, y0, w, h = 18, 18, 28, 28
    c.rect(x0, y0, x0 + w, y0 + 3, ink)
    c.rect(x0, y0 + h - 3, x0 + w, y0 + h, ink)
    for k in range(h - 6):
        x = x0 + w - 3 - (k * (w - 3)) // (h - 7)
        c.rect(x, y0 + 3 + k, x + 3, y0 + 4 + k, ink)
    for x, y in ((5, 7), (52, 5), (9, 54), (57, 49), (33, 58), (3, 33), (60, 26)):
        c.set(x, y, speck)
    palette = [(248, 244, 230), (238, 230, 206), (230, 220, 190)]
    return size, size, palette, c.pixels, None


def link_arrow():
    """An arrow pointing right, in the teal of the pages' bars, on a transparent ground."""
    c = Canvas(16, 16, 0)
    c.rect(2, 6, 9, 10, 1)
    for k in range(7):  # the head: columns 9 to 15, narrowing to the tip
        c.rect(9 + k, 1 + k, 10 + k, 15 - k, 1)
    palette = [(255, 255, 255), (0, 128, 128)]
    return 16, 16, palette, c.pixels, 0


IMAGES = {
    "zqzlogo.gif": logo_tile(),
    "new.gif": badge("NEUF", (200, 30, 30), (120, 0, 0)),
    "updated.gif": badge("MAJ", (220, 120, 0), (140, 70, 0)),
    "old.gif": badge("ANCIEN", (0, 128, 128), (0, 80, 80)),
    "oldest.gif": badge("VIEUX", (120, 120, 120), (70, 70, 70)),
    "lien.gif": link_arrow(),
}


def check_encoder():
    """Round trips through the coder that reach the widest codes and the table's reset."""
    import random
    rng = random.Random(1)
    for min_code_size, colors in ((2, 2), (4, 16), (8, 256)):
        for pixels in ([rng.randrange(colors) for _ in range(30000)],
                       [k // 7 % colors for k in range(30000)], [0]):
            if lzw_decode(lzw_encode(pixels, min_code_size), min_code_size) != pixels:
                sys.exit("make-images.py : le codage LZW ne se relit pas à l'identique")


def main():
    check_encoder()
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "data", "images")
    os.makedirs(folder, exist_ok=True)
    for name, (width, height, palette, pixels, transparent) in IMAGES.items():
        data, stream, min_code_size = gif_bytes(width, height, palette, pixels, transparent)
        if lzw_decode(stream, min_code_size) != pixels:
            sys.exit(f"make-images.py : {name} ne se relit pas à l'identique")
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
        print(f"{name} : {width}x{height}, {len(data)} octets")


if __name__ == "__main__":
    main()
