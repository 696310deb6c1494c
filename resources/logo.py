"""The Velmora logo of cardwedge's main window, and the colours and shapes of its card, which the
scalable program icon shares."""

import math
import os
import subprocess
import tempfile

from picture_files import HERE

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


def in_arcs(x, y, centre, radii, width, spread):
    """Whether (x, y) lies on one of the contactless waves: arcs of these radii about centre,
    `spread` radians either side of the horizontal, drawn `width` wide."""
    cx, cy = centre
    dx, dy = x - cx, y - cy
    d = math.hypot(dx, dy)
    for r in radii:
        if abs(d - r) <= width / 2 and abs(math.atan2(dy, dx)) <= spread:
            return True
        # Round ends, so the arcs look drawn with a pen rather than cut out.
        for sign in (-1, 1):
            ex = cx + r * math.cos(spread)
            ey = cy + sign * r * math.sin(spread)
            if (x - ex) ** 2 + (y - ey) ** 2 <= (width / 2) ** 2:
                return True
    return False


def in_wave(x, y):
    return in_arcs(x, y, WAVE_CENTRE, WAVE_RADII, WAVE_WIDTH, WAVE_SPREAD)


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
