"""The palette and the file formats of cardwedge's pictures: 4-bit Windows bitmaps and icons in
the 16 VGA colours, and RGBA PNGs, written with the standard library alone."""

import os
import struct
import zlib

# Where the pictures land: beside the scripts, in resources/.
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
