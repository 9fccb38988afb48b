#!/usr/bin/env python3
"""Draws Quorbel's icon: a header card under a night sky with a star and a
clock face. Writes the window icon, 64 x 64 in 16 colours, as
window/quorbel.xpm, and the same design at the sizes of the freedesktop icon
theme as window/icons/<N>x<N>/quorbel.png (smoothed, with an alpha channel),
and those PNGs in one Windows icon, packaging/windows/quorbel.ico.

The design is laid out on a 64 x 64 grid. Each shape answers whether a point
of that grid lies in it; the window icon samples each pixel's centre once,
the PNGs take many samples a pixel and average them."""
import math
import pathlib
import struct
import zlib

GRID = 64
PNG_SIZES = (16, 32, 48, 64, 128, 256)
PALETTE = {  # 16 colours
    ' ': 'None', '.': '#0B1638', '+': '#1C2E66', '@': '#2E4A9E',
    '#': '#FFFFFF', '$': '#D9DEE8', '%': '#8C96AA', '&': '#404858',
    '*': '#FFE14D', '=': '#F2A900', '-': '#C43C2C', ';': '#7FB2FF',
    '>': '#101010', ',': '#5A7BD6', "'": '#E8F0FF', ')': '#A0A8B8',
}

# The big star, five points.
STAR_X, STAR_Y = 17, 17
STAR = []
for k in range(10):
    r = 11 if k % 2 == 0 else 4.5
    a = -math.pi / 2 + k * math.pi / 5
    STAR.append((STAR_X + r * math.cos(a), STAR_Y + r * math.sin(a)))

SMALL_STARS = [(8, 9), (22, 5), (40, 12), (54, 7), (13, 27), (57, 24), (30, 20)]
CLOCK_X, CLOCK_Y, CLOCK_RADIUS = 49, 22, 10


def inside(px, py, poly):
    hit = False
    for i in range(len(poly)):
        (x1, y1), (x2, y2) = poly[i], poly[(i + 1) % len(poly)]
        if (y1 > py) != (y2 > py):
            if px < x1 + (py - y1) * (x2 - x1) / (y2 - y1):
                hit = not hit
    return hit


def covers(x, y, px, py):
    """Whether the grid cell (x, y) covers the point (px, py); cells are
    centred on their whole coordinates."""
    return x - 0.5 <= px < x + 0.5 and y - 0.5 <= py < y + 0.5


def colour_at(px, py):
    """The palette key of the design at the point (px, py) of the grid."""
    colour = ' '
    # Rounded night sky, darker toward the top.
    dx = max(0, 6 - px, px - 57)
    dy = max(0, 6 - py, py - 57)
    if dx * dx + dy * dy <= 36:
        colour = '.' if py < 21.5 else '+' if py < 43.5 else '@'
    # Small background stars.
    for x, y in SMALL_STARS:
        if covers(x, y, px, py):
            colour = "'"
    # The big star, lit on its upper left.
    if inside(px + 0.5, py + 0.5, STAR):
        colour = '*' if (px - STAR_X) + (py - STAR_Y) < 2.5 else '='
    # The header card: a white sheet with keyword lines, one of them red.
    if 21.5 <= px < 51.5 and 25.5 <= py < 59.5:
        colour = '#' if px < 50.5 and py < 58.5 else '&'
        for row, y in enumerate(range(30, 57, 4)):
            if y - 0.5 <= py < y + 1.5 and 24.5 <= px < 32.5:
                colour = '-' if row == 2 else '%'
            if y - 0.5 <= py < y + 0.5 and 34.5 <= px < 47.5 - (row * 3) % 9:
                colour = ')'
    # The clock face over the sheet's corner, with its two hands.
    d = math.hypot(px + 0.5 - CLOCK_X, py + 0.5 - CLOCK_Y)
    if d <= CLOCK_RADIUS:
        colour = '>' if d > CLOCK_RADIUS - 1.6 else "'"
        if (CLOCK_X - 0.5 <= px < CLOCK_X + 0.5 and
                CLOCK_Y - 7.5 <= py < CLOCK_Y + 0.5):
            colour = '>'
        if (CLOCK_X - 0.5 <= px < CLOCK_X + 5.5 and
                CLOCK_Y - 0.5 <= py < CLOCK_Y + 0.5):
            colour = '-'
        if covers(CLOCK_X - 1, CLOCK_Y - 1, px, py):
            colour = '>'
    return colour


def write_xpm(path):
    rows = [''.join(colour_at(x, y) for x in range(GRID)) for y in range(GRID)]
    lines = ['/* XPM */', 'static const char *quorbel[] = {',
             f'"{GRID} {GRID} {len(PALETTE)} 1",']
    lines += [f'"{k} c {v}",' for k, v in PALETTE.items()]
    lines += ['"' + row + '",' for row in rows]
    lines[-1] = lines[-1].rstrip(',')
    lines.append('};')
    path.write_text('\n'.join(lines) + '\n')


def rgba(key):
    value = PALETTE[key]
    if value == 'None':
        return (0, 0, 0, 0)
    return (int(value[1:3], 16), int(value[3:5], 16), int(value[5:7], 16), 255)


def write_png(path, size):
    samples = max(2, 256 // size)  # per pixel and axis
    scale = GRID / size
    rows = []
    for y in range(size):
        row = bytearray([0])  # no filter
        for x in range(size):
            r = g = b = a = 0
            for sy in range(samples):
                for sx in range(samples):
                    px = (x + (sx + 0.5) / samples) * scale - 0.5
                    py = (y + (sy + 0.5) / samples) * scale - 0.5
                    cr, cg, cb, ca = rgba(colour_at(px, py))
                    r += cr * ca
                    g += cg * ca
                    b += cb * ca
                    a += ca
            if a:
                row += bytes((round(r / a), round(g / a), round(b / a),
                              round(a / samples ** 2)))
            else:
                row += bytes(4)
        rows.append(bytes(row))

    def chunk(kind, data):
        body = kind + data
        return (struct.pack('>I', len(data)) + body +
                struct.pack('>I', zlib.crc32(body) & 0xFFFFFFFF))

    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(b'\x89PNG\r\n\x1a\n' +
                     chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6,
                                                0, 0, 0)) +
                     chunk(b'IDAT', zlib.compress(b''.join(rows), 9)) +
                     chunk(b'IEND', b''))


window = pathlib.Path(__file__).resolve().parent.parent / 'window'
write_xpm(window / 'quorbel.xpm')
for size in PNG_SIZES:
    write_png(window / 'icons' / f'{size}x{size}' / 'quorbel.png', size)


def write_ico(path, pngs):
    """A Windows icon holding each PNG as it stands, as Windows Vista and
    later read them: the directory, then the images."""
    header = struct.pack('<HHH', 0, 1, len(pngs))
    entries = b''
    offset = len(header) + 16 * len(pngs)
    for size, data in pngs:
        side = 0 if size >= 256 else size  # 0 stands for 256
        entries += struct.pack('<BBBBHHII', side, side, 0, 0, 1, 32,
                               len(data), offset)
        offset += len(data)
    path.write_bytes(header + entries + b''.join(data for _, data in pngs))


write_ico(window.parent / 'packaging' / 'windows' / 'quorbel.ico',
          [(size, (window / 'icons' / f'{size}x{size}' /
                   'quorbel.png').read_bytes()) for size in PNG_SIZES])
