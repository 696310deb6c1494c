#!/usr/bin/env python3
"""Draws cardwedge's pictures: the Velmora logo, the program icon and the button glyphs.

Run as `python3 resources/draw_pictures.py`; the files land beside this script. Everything is
drawn from the code below with the standard library alone, so the pictures can be redrawn on any
machine and always come out the same. The logo goes through `cjpeg`
(libjpeg-turbo-progs) because writing a JPEG encoder by hand is not worth it.
"""

import math
import os
import sys

from logo import (CARD_BOTTOM, CARD_TOP, CHIP, CHIP_LINE, INK, SAMPLES, WAVE, in_arcs,
                  in_rrect, write_logo)
from picture_files import (GLYPH_BACKGROUND, GREY, HERE, MAROON, OLIVE, TRANSPARENT, VGA, WHITE,
                           bmp_4bit, ico_file, parse_art, png_rgba)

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
    if in_arcs(x, y, ICON_WAVE_CENTRE, ICON_WAVE_RADII, ICON_WAVE_WIDTH, ICON_WAVE_SPREAD):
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
