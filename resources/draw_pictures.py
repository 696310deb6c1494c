#!/usr/bin/env python3
"""Draws cardwedge's pictures: the Velmora logo, the program icon and the button glyphs.

Run as `python3 resources/draw_pictures.py`; the files land beside this script. Everything is
drawn from the code below with the standard library alone, so the pictures can be redrawn on any
machine and always come out the same. The logo goes through `cjpeg`
(libjpeg-turbo-progs) because writing a JPEG encoder by hand is not worth it.
"""

import math
import os
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# The 16 colours every Windows display had; glyphs and icons are 4-bit, so they use these indices.
VGA = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER = range(8)
GREY, RED, LIME, YELLOW, BLUE, FUCHSIA, AQUA, WHITE = range(8, 16)

# The buttons treat olive as see-through, so it only ever appears around a glyph.
GLYPH_BACKGROUND = OLIVE

# One letter per palette index for the pixel art below.
ART = {
    'K': BLACK, 'M': MAROON, 'G': GREEN, 'O': OLIVE, 'N': NAVY, 'P': PURPLE, 'T': TEAL,
    'S': SILVER, 'D': GREY, 'R': RED, 'L': LIME, 'Y': YELLOW, 'B': BLUE, 'F': FUCHSIA,
    'A': AQUA, 'W': WHITE,
}


def parse_art(rows, width, height, blank):
    """Turns rows of art letters into a list of palette-index rows; '.' is `blank`."""
    assert len(rows) == height, (len(rows), height)
    grid = []
    for row in rows:
        assert len(row) == width, row
        grid.append([blank if ch == '.' else ART[ch] for ch in row])
    return grid


# --- Button glyphs -----------------------------------------------------------------------------

GLYPH_EXIT = [
    # A door held open and someone striding out of it, away from the room.
    "................",
    ".KKKKKK......GG.",
    ".KMWWWK......GG.",
    ".KMMWWK.........",
    ".KMMWWK....GGG..",
    ".KMMWWK...GGGGG.",
    ".KMMWWK..GG.GG.G",
    ".KMMWWK.G..GG...",
    ".KMMWWK....GG...",
    ".KMMWWK...GGGG..",
    ".KMMWWK..GG..GG.",
    ".KMMWWK.GG....G.",
    ".KMMWWKGG.....GG",
    ".KMWWWK.........",
    ".KKKKKK.........",
    "................",
]

GLYPH_HELP = [
    # The question mark casts a maroon shadow so it stands off the button face.
    "................",
    ".KKKK...RRRR....",
    ".KK....RRRRRR...",
    ".KK...RRM..RRR..",
    ".KK...RRM...RRM.",
    ".KK....MM...RRM.",
    ".KK........RRRM.",
    ".KK.......RRRM..",
    ".KK......RRRM...",
    ".KK......RRM....",
    ".KK......RRM....",
    ".KK.......MM....",
    ".KK.............",
    ".KK......RRM....",
    ".KKKK....RRM....",
    "..........MM....",
]

GLYPH_HIDE = [
    # An open hand laid over a written page: the window goes out of sight.
    "................",
    ".....KKKKKKKK...",
    ".....KWWWWWWKK..",
    "....KKKDDDDWKWK.",
    "...KYKYKKWWWKKKK",
    "...KYKYKYKDDDWWK",
    "..KKYKYKYKWWWWWK",
    ".KYKYKYKYKDKKDWK",
    ".KYKYKYKYKKYYKWK",
    ".KYYYYYYYKYYKDWK",
    ".KYYYYYYYYYKWWWK",
    "..KYYYYYYYKDDDWK",
    "...KYYYYYKWWWWWK",
    "...KYYYYYKWWWWWK",
    "...KKKKKKKKKKKKK",
    "................",
]


GLYPH_OK = [
    # A bold tick, lime edged with green; 18 pixels square like the glyphs of the stock buttons.
    "..................",
    "..................",
    "..................",
    ".............GGG..",
    "............GLLLG.",
    "...........GLLLG..",
    "..........GLLLG...",
    ".........GLLLG....",
    "..GGG...GLLLG.....",
    ".GLLLG.GLLLG......",
    "..GLLLGLLLG.......",
    "...GLLLLLG........",
    "....GLLLG.........",
    ".....GGG..........",
    "..................",
    "..................",
    "..................",
    "..................",
]


def luminance(index):
    r, g, b = VGA[index]
    return 0.299 * r + 0.587 * g + 0.114 * b


def disabled_glyph(glyph, leave_out=()):
    """The greyed-out twin Windows draws for a disabled button: the dark parts of the shape in grey
    over a white copy one pixel down and to the right. Light parts drop out, and so do the colours
    in `leave_out` (shading and detail that would only muddy the outline)."""
    size = len(glyph)
    dark = [[c != GLYPH_BACKGROUND and c not in leave_out and luminance(c) < 160 for c in row] for row in glyph]
    out = [[GLYPH_BACKGROUND] * size for _ in range(size)]
    for y in range(size):
        for x in range(size):
            if dark[y][x] and x + 1 < size and y + 1 < size:
                out[y + 1][x + 1] = WHITE
    for y in range(size):
        for x in range(size):
            if dark[y][x]:
                out[y][x] = GREY
    return out


def side_by_side(left, right):
    return [a + b for a, b in zip(left, right)]


def bmp_4bit(pixels):
    """A 16-colour Windows bitmap (BITMAPINFOHEADER, uncompressed, bottom-up)."""
    height, width = len(pixels), len(pixels[0])
    row_bytes = ((width * 4 + 31) // 32) * 4
    rows = []
    for row in reversed(pixels):
        data = bytearray(row_bytes)
        for x, c in enumerate(row):
            data[x // 2] |= c << (4 if x % 2 == 0 else 0)
        rows.append(bytes(data))
    image = b''.join(rows)
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in VGA)
    offset = 14 + 40 + len(palette)
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 4, 0, len(image), 2835, 2835, 16, 0)
    head = struct.pack('<2sIHHI', b'BM', offset + len(image), 0, 0, offset)
    return head + info + palette + image


def write_glyph(name, art, leave_out=(), size=16):
    enabled = parse_art(art, size, size, GLYPH_BACKGROUND)
    # Olive is the see-through colour, so the drawing itself must never use it.
    assert all(c != OLIVE for row, line in zip(enabled, art) for c, ch in zip(row, line) if ch != '.')
    pixels = side_by_side(enabled, disabled_glyph(enabled, leave_out))
    # Buttons take the see-through colour from the bottom-left pixel.
    assert pixels[-1][0] == GLYPH_BACKGROUND
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(bmp_4bit(pixels))


# --- Program icon ------------------------------------------------------------------------------

# A blue card with a gold chip and the contactless waves, the same card as in the logo.
ICON_32 = [
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "...NNNNNNNNNNNNNNNNNNNNNNNNNN...",
    "..NBBBBBBBBBBBBBBBBBBBBBBBBBBN..",
    ".NBBBBBBBBBBBBBBBBBBBBBBBBBBBBN.",
    ".NBBBBBBBBBBBBBBBBBBBBWWBBBBBBN.",
    ".NBBBBBBBBBBBBBBBBBBBBWWBBBBBBN.",
    ".NBBBBBBBBBBBBBBBBWWBBBWWBBBBBN.",
    ".NBBBYYYYYYBBBBBBBBWWBBWWBBBBBN.",
    ".NBBYYOYYOYYBBBWWBBBWWBBWWBBBBN.",
    ".NBBOOOYYOOOBBBBWWBBWWBBWWBBBBN.",
    ".NBBYYOYYOYYBBBBWWBBWWBBWWBBBBN.",
    ".NBBYYOYYOYYBBBBWWBBWWBBWWBBBBN.",
    ".NBBOOOYYOOOBBBBWWBBWWBBWWBBBBN.",
    ".NBBYYOYYOYYBBBWWBBBWWBBWWBBBBN.",
    ".NBBBYYYYYYBBBBBBBBWWBBWWBBBBBN.",
    ".NBBBBBBBBBBBBBBBBWWBBBWWBBBBBN.",
    ".NBBBBBBBBBBBBBBBBBBBBWWBBBBBBN.",
    ".NBBBBBBBBBBBBBBBBBBBBWWBBBBBBN.",
    ".NBBBBBBBBBBBBBBBBBBBBBBBBBBBBN.",
    "..NBBBBBBBBBBBBBBBBBBBBBBBBBBN..",
    "...NNNNNNNNNNNNNNNNNNNNNNNNNN...",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
]

ICON_16 = [
    "................",
    "................",
    "................",
    ".NNNNNNNNNNNNNN.",
    "NBBBBBBBBBBBBBBN",
    "NBBBBBBBBBBWBBBN",
    "NBYYYBBBBWBBWBBN",
    "NBYOYBBWBBWBWBBN",
    "NBYOYBBWBBWBWBBN",
    "NBYYYBBBBWBBWBBN",
    "NBBBBBBBBBBWBBBN",
    "NBBBBBBBBBBBBBBN",
    ".NNNNNNNNNNNNNN.",
    "................",
    "................",
    "................",
]

TRANSPARENT = -1


def ico_image(pixels):
    """One 4-bit icon image: BITMAPINFOHEADER, palette, colour bits, then the 1-bit AND mask."""
    size = len(pixels)
    xor_row = ((size * 4 + 31) // 32) * 4
    and_row = ((size + 31) // 32) * 4
    xor_rows, and_rows = [], []
    for row in reversed(pixels):
        colour = bytearray(xor_row)
        mask = bytearray(and_row)
        for x, c in enumerate(row):
            if c == TRANSPARENT:
                # Black under a set mask bit leaves the desktop untouched.
                mask[x // 8] |= 0x80 >> (x % 8)
            else:
                colour[x // 2] |= c << (4 if x % 2 == 0 else 0)
        xor_rows.append(bytes(colour))
        and_rows.append(bytes(mask))
    bits = b''.join(xor_rows) + b''.join(and_rows)
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in VGA)
    # The height counts the colour and the mask halves together, as icons require.
    info = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 4, 0, len(bits), 0, 0, 0, 0)
    return info + palette + bits


def ico_file(images):
    entries, blobs = [], []
    offset = 6 + 16 * len(images)
    for pixels in images:
        blob = ico_image(pixels)
        size = len(pixels)
        entries.append(struct.pack('<BBBBHHII', size % 256, size % 256, 16, 0, 1, 4, len(blob), offset))
        blobs.append(blob)
        offset += len(blob)
    return struct.pack('<HHH', 0, 1, len(images)) + b''.join(entries) + b''.join(blobs)


def png_chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))


def png_rgba(pixels):
    """RGBA PNG from rows of (r, g, b, a)."""
    height, width = len(pixels), len(pixels[0])
    raw = b''.join(b'\x00' + b''.join(struct.pack('BBBB', *p) for p in row) for row in pixels)
    return (b'\x89PNG\r\n\x1a\n'
            + png_chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0))
            + png_chunk(b'IDAT', zlib.compress(raw, 9))
            + png_chunk(b'IEND', b''))


def write_icons():
    images = [parse_art(ICON_32, 32, 32, TRANSPARENT), parse_art(ICON_16, 16, 16, TRANSPARENT)]
    with open(os.path.join(HERE, 'cardwedge.ico'), 'wb') as f:
        f.write(ico_file(images))
    for pixels in images:
        rgba = [[(0, 0, 0, 0) if c == TRANSPARENT else VGA[c] + (255,) for c in row] for row in pixels]
        with open(os.path.join(HERE, 'cardwedge-%d.png' % len(pixels)), 'wb') as f:
            f.write(png_rgba(rgba))


# --- Scalable program icon -----------------------------------------------------------------------
#
# The same card for desktop launchers, which want 48 to 128 pixels and a vector form: one geometry
# on a 128-unit square, written as SVG and drawn into PNGs with every pixel averaged over samples.

ICON_UNITS = 128
ICON_CARD = (6, 26, 122, 102, 11)          # x0, y0, x1, y1, corner radius
ICON_CARD_EDGE = 3
ICON_CHIP = (20, 48, 50, 80, 5)
ICON_CHIP_LINE = 2
ICON_WAVE_CENTRE = (62, 64)
ICON_WAVE_RADII = (16, 29, 42)
ICON_WAVE_WIDTH = 7
ICON_WAVE_SPREAD = math.radians(42)
ICON_SIZES = (48, 64, 128)


def icon_colour(x, y):
    """The colour at (x, y) of the 128-unit icon, or None outside the card."""
    x0, y0, x1, y1, r = ICON_CARD
    if not in_rrect(x, y, x0, y0, x1, y1, r):
        return None
    e = ICON_CARD_EDGE
    if not in_rrect(x, y, x0 + e, y0 + e, x1 - e, y1 - e, r - e):
        return INK
    cx0, cy0, cx1, cy1, cr = ICON_CHIP
    if in_rrect(x, y, cx0, cy0, cx1, cy1, cr):
        third = (cx1 - cx0) / 3
        half = ICON_CHIP_LINE / 2
        on_h = abs(y - (cy0 + cy1) / 2) <= half and not (cx0 + third <= x <= cx1 - third)
        on_v = any(abs(x - (cx0 + k * third)) <= half for k in (1, 2))
        return CHIP_LINE if on_h or on_v else CHIP
    wx, wy = ICON_WAVE_CENTRE
    d = math.hypot(x - wx, y - wy)
    angle = abs(math.atan2(y - wy, x - wx))
    for radius in ICON_WAVE_RADII:
        if abs(d - radius) <= ICON_WAVE_WIDTH / 2 and angle <= ICON_WAVE_SPREAD:
            return WAVE
        for sign in (-1, 1):
            ex = wx + radius * math.cos(ICON_WAVE_SPREAD)
            ey = wy + sign * radius * math.sin(ICON_WAVE_SPREAD)
            if (x - ex) ** 2 + (y - ey) ** 2 <= (ICON_WAVE_WIDTH / 2) ** 2:
                return WAVE
    t = (y - y0) / (y1 - y0)
    return tuple(round(a + (b - a) * t) for a, b in zip(CARD_TOP, CARD_BOTTOM))


def draw_scalable_icon(size):
    rows = []
    scale = ICON_UNITS / size
    for py in range(size):
        row = []
        for px in range(size):
            total, covered = [0, 0, 0], 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = icon_colour((px + (sx + 0.5) / SAMPLES) * scale,
                                    (py + (sy + 0.5) / SAMPLES) * scale)
                    if c is not None:
                        covered += 1
                        for i in range(3):
                            total[i] += c[i]
            if covered == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(round(v / covered) for v in total)
                           + (round(255 * covered / SAMPLES ** 2),))
        rows.append(row)
    return rows


def icon_svg():
    hexc = lambda c: '#%02x%02x%02x' % c
    x0, y0, x1, y1, r = ICON_CARD
    e = ICON_CARD_EDGE
    cx0, cy0, cx1, cy1, cr = ICON_CHIP
    third = (cx1 - cx0) / 3
    mid = (cy0 + cy1) / 2
    wx, wy = ICON_WAVE_CENTRE
    arcs = []
    for radius in ICON_WAVE_RADII:
        dx = radius * math.cos(ICON_WAVE_SPREAD)
        dy = radius * math.sin(ICON_WAVE_SPREAD)
        arcs.append('M %.2f %.2f A %d %d 0 0 1 %.2f %.2f' % (wx + dx, wy - dy, radius, radius,
                                                               wx + dx, wy + dy))
    return f"""<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="{ICON_UNITS}" height="{ICON_UNITS}" viewBox="0 0 {ICON_UNITS} {ICON_UNITS}">
  <title>cardwedge</title>
  <defs>
    <linearGradient id="card" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="{hexc(CARD_TOP)}"/>
      <stop offset="1" stop-color="{hexc(CARD_BOTTOM)}"/>
    </linearGradient>
  </defs>
  <rect x="{x0}" y="{y0}" width="{x1 - x0}" height="{y1 - y0}" rx="{r}" fill="{hexc(INK)}"/>
  <rect x="{x0 + e}" y="{y0 + e}" width="{x1 - x0 - 2 * e}" height="{y1 - y0 - 2 * e}" rx="{r - e}" fill="url(#card)"/>
  <rect x="{cx0}" y="{cy0}" width="{cx1 - cx0}" height="{cy1 - cy0}" rx="{cr}" fill="{hexc(CHIP)}"/>
  <g stroke="{hexc(CHIP_LINE)}" stroke-width="{ICON_CHIP_LINE}">
    <path d="M {cx0} {mid} H {cx0 + third:.2f} M {cx1 - third:.2f} {mid} H {cx1}"/>
    <path d="M {cx0 + third:.2f} {cy0} V {cy1} M {cx1 - third:.2f} {cy0} V {cy1}"/>
  </g>
  <path d="{' '.join(arcs)}" fill="none" stroke="{hexc(WAVE)}" stroke-width="{ICON_WAVE_WIDTH}" stroke-linecap="round"/>
</svg>
"""


def write_scalable_icons():
    with open(os.path.join(HERE, 'cardwedge.svg'), 'w') as f:
        f.write(icon_svg())
    for size in ICON_SIZES:
        with open(os.path.join(HERE, 'cardwedge-%d.png' % size), 'wb') as f:
            f.write(png_rgba(draw_scalable_icon(size)))


# --- Logo --------------------------------------------------------------------------------------
#
# Drawn at its real size, 157 x 52, with every pixel averaged over a grid of samples so edges come
# out smooth. The program shows it squeezed to 122 x 37, so strokes are kept thick and the
# horizontal bars a little heavier than the vertical stems, which lose less.

LOGO_W, LOGO_H = 157, 52
SAMPLES = 5

PAPER = (255, 255, 255)
CARD_TOP = (46, 112, 222)
CARD_BOTTOM = (22, 70, 168)
CHIP = (244, 196, 64)
CHIP_LINE = (176, 128, 24)
WAVE = (255, 255, 255)
INK = (24, 40, 78)


def in_rrect(x, y, x0, y0, x1, y1, tl, tr=None, br=None, bl=None):
    """Inside a rectangle with rounded corners (radii top-left, top-right, bottom-right, bottom-left)."""
    if tr is None:
        tr = br = bl = tl
    if not (x0 <= x <= x1 and y0 <= y <= y1):
        return False
    for r, cx, cy, left, top in ((tl, x0 + tl, y0 + tl, True, True), (tr, x1 - tr, y0 + tr, False, True),
                                 (br, x1 - br, y1 - br, False, False), (bl, x0 + bl, y1 - bl, True, False)):
        if r > 0 and (x < cx if left else x > cx) and (y < cy if top else y > cy):
            return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return True


def in_rect(x, y, x0, y0, x1, y1):
    return x0 <= x <= x1 and y0 <= y <= y1


def in_slant(x, y, x_top, x_bottom, width, y0, y1):
    """A slanted stroke: between y0 and y1 its left edge runs from x_top to x_bottom."""
    if not (y0 <= y <= y1):
        return False
    left = x_top + (x_bottom - x_top) * (y - y0) / (y1 - y0)
    return left <= x <= left + width


# Letters are drawn in a box of their own width and the cap height, y growing downwards.
CAP = 24.0
STEM = 5.0     # vertical stems
BAR = 4.4      # horizontal bars: squeezed more than stems when the logo is shown
LEG = 6.0      # diagonals, measured across horizontally
LETTER_TOP = (LOGO_H - CAP) / 2


def letter_v(x, y, w):
    return in_slant(x, y, 0, w / 2 - LEG / 2, LEG, 0, CAP) or in_slant(x, y, w - LEG, w / 2 - LEG / 2, LEG, 0, CAP)


def letter_e(x, y, w):
    mid = CAP / 2
    return (in_rect(x, y, 0, 0, STEM, CAP) or in_rect(x, y, 0, 0, w, BAR)
            or in_rect(x, y, 0, mid - BAR / 2, w - 1.5, mid + BAR / 2) or in_rect(x, y, 0, CAP - BAR, w, CAP))


def letter_l(x, y, w):
    return in_rect(x, y, 0, 0, STEM, CAP) or in_rect(x, y, 0, CAP - BAR, w, CAP)


def letter_m(x, y, w):
    # Thinner diagonals meeting low down, or the M closes up into an H once squeezed.
    vertex = CAP * 0.82
    diag = LEG - 1.0
    return (in_rect(x, y, 0, 0, STEM, CAP) or in_rect(x, y, w - STEM, 0, w, CAP)
            or in_slant(x, y, 0, w / 2 - diag / 2, diag, 0, vertex)
            or in_slant(x, y, w - diag, w / 2 - diag / 2, diag, 0, vertex))


def letter_o(x, y, w):
    return (in_rrect(x, y, 0, 0, w, CAP, 7.5)
            and not in_rrect(x, y, STEM, BAR, w - STEM, CAP - BAR, 3.0))


def letter_r(x, y, w):
    bowl = CAP * 0.58
    if in_rect(x, y, 0, 0, STEM, CAP):
        return True
    if in_rrect(x, y, 0, 0, w, bowl, 0, 6.5, 6.5, 0) and not in_rrect(x, y, STEM, BAR, w - STEM, bowl - BAR, 0, 2.5, 2.5, 0):
        return True
    return in_slant(x, y, w / 2 - 2.5, w - LEG, LEG, bowl - 1, CAP)


def letter_a(x, y, w):
    left = (w / 2 - LEG / 2) * (1 - y / CAP)   # outer edge of the left leg
    if in_slant(x, y, w / 2 - LEG / 2, 0, LEG, 0, CAP) or in_slant(x, y, w / 2 - LEG / 2, w - LEG, LEG, 0, CAP):
        return True
    return in_rect(x, y, left, CAP * 0.62, w - left, CAP * 0.62 + BAR)


WORD = [(letter_v, 14.0), (letter_e, 11.0), (letter_l, 10.0), (letter_m, 16.5),
        (letter_o, 15.0), (letter_r, 13.0), (letter_a, 14.0)]
TRACKING = 1.7


def layout_word(x_left, x_right):
    """Places the letters centred between x_left and x_right; returns (draw, x, width) per letter."""
    total = sum(w for _, w in WORD) + TRACKING * (len(WORD) - 1)
    x = x_left + (x_right - x_left - total) / 2
    placed = []
    for draw, w in WORD:
        placed.append((draw, x, w))
        x += w + TRACKING
    return placed


# The card in the logo: a credit-card shaped blue plate, gold chip on the left, waves on the right.
CARD = (4.0, 13.5, 43.0, 38.5)
CARD_RADIUS = 4.5
CHIP_BOX = (8.5, 22.0, 17.5, 29.0)
WAVE_CENTRE = (24.0, 26.0)
WAVE_RADII = (4.0, 7.8, 11.6)
WAVE_WIDTH = 2.4
WAVE_SPREAD = math.radians(48)


def in_wave(x, y):
    cx, cy = WAVE_CENTRE
    dx, dy = x - cx, y - cy
    d = math.hypot(dx, dy)
    for r in WAVE_RADII:
        if abs(d - r) <= WAVE_WIDTH / 2 and abs(math.atan2(dy, dx)) <= WAVE_SPREAD:
            return True
        # Round ends, so the arcs look drawn with a pen rather than cut out.
        for sign in (-1, 1):
            ex = cx + r * math.cos(WAVE_SPREAD)
            ey = cy + sign * r * math.sin(WAVE_SPREAD)
            if (x - ex) ** 2 + (y - ey) ** 2 <= (WAVE_WIDTH / 2) ** 2:
                return True
    return False


def in_chip_line(x, y):
    x0, y0, x1, y1 = CHIP_BOX
    mid_y = (y0 + y1) / 2
    third = (x1 - x0) / 3
    line = 0.5
    on_h = abs(y - mid_y) <= line and not (x0 + third <= x <= x1 - third)
    on_v = any(abs(x - (x0 + k * third)) <= line for k in (1, 2))
    return on_h or on_v


def logo_sample(x, y, letters):
    x0, y0, x1, y1 = CARD
    if in_rrect(x, y, x0, y0, x1, y1, CARD_RADIUS):
        if in_wave(x, y):
            return WAVE
        cx0, cy0, cx1, cy1 = CHIP_BOX
        if in_rrect(x, y, cx0, cy0, cx1, cy1, 1.6):
            return CHIP_LINE if in_chip_line(x, y) else CHIP
        t = (y - y0) / (y1 - y0)
        return tuple(a + (b - a) * t for a, b in zip(CARD_TOP, CARD_BOTTOM))
    for draw, lx, w in letters:
        if lx - 1 <= x <= lx + w + 1 and draw(x - lx, y - LETTER_TOP, w):
            return INK
    return PAPER



def draw_logo():
    letters = layout_word(50.0, 154.0)
    rows = []
    for py in range(LOGO_H):
        row = []
        for px in range(LOGO_W):
            acc = [0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = logo_sample(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES, letters)
                    acc[0] += c[0]
                    acc[1] += c[1]
                    acc[2] += c[2]
            n = SAMPLES * SAMPLES
            row.append(tuple(int(round(v / n)) for v in acc))
        rows.append(row)
    return rows


def write_logo():
    rows = draw_logo()
    ppm = b'P6\n%d %d\n255\n' % (LOGO_W, LOGO_H) + b''.join(bytes(c for p in row for c in p) for row in rows)
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, 'logo.ppm')
        with open(source, 'wb') as f:
            f.write(ppm)
        # Full-resolution colour keeps the thin edges of the blue card clean.
        subprocess.run(['cjpeg', '-quality', '90', '-baseline', '-sample', '1x1', '-optimize',
                        '-outfile', os.path.join(HERE, 'logo.jpg'), source], check=True)


def main():
    write_glyph('glyph_exit.bmp', GLYPH_EXIT)
    write_glyph('glyph_help.bmp', GLYPH_HELP, leave_out=(MAROON,))
    write_glyph('glyph_hide.bmp', GLYPH_HIDE, leave_out=(GREY,))
    write_glyph('glyph_ok.bmp', GLYPH_OK, size=18)
    write_icons()
    write_scalable_icons()
    try:
        write_logo()
    except FileNotFoundError:
        sys.exit("cjpeg not found: install libjpeg-turbo-progs to draw logo.jpg")


if __name__ == '__main__':
    main()
