#!/usr/bin/env python3
"""Draws Quorbel's window icon, 64 x 64 in 16 colours, as window/quorbel.xpm:
a header card under a night sky with a star and a clock face."""
import math
import pathlib

SIZE = 64
PALETTE = {  # 16 colours
    ' ': 'None', '.': '#0B1638', '+': '#1C2E66', '@': '#2E4A9E',
    '#': '#FFFFFF', '$': '#D9DEE8', '%': '#8C96AA', '&': '#404858',
    '*': '#FFE14D', '=': '#F2A900', '-': '#C43C2C', ';': '#7FB2FF',
    '>': '#101010', ',': '#5A7BD6', "'": '#E8F0FF', ')': '#A0A8B8',
}
pixels = [[' '] * SIZE for _ in range(SIZE)]


def put(x, y, c):
    if 0 <= x < SIZE and 0 <= y < SIZE:
        pixels[y][x] = c


# Rounded night sky, darker toward the top.
for y in range(SIZE):
    for x in range(SIZE):
        dx = max(0, 6 - x, x - 57)
        dy = max(0, 6 - y, y - 57)
        if dx * dx + dy * dy <= 36:
            put(x, y, '.' if y < 22 else '+' if y < 44 else '@')

# Small background stars.
for x, y in [(8, 9), (22, 5), (40, 12), (54, 7), (13, 27), (57, 24), (30, 20)]:
    put(x, y, "'")

# The big star, five points.
cx, cy = 17, 17
points = []
for k in range(10):
    r = 11 if k % 2 == 0 else 4.5
    a = -math.pi / 2 + k * math.pi / 5
    points.append((cx + r * math.cos(a), cy + r * math.sin(a)))


def inside(px, py, poly):
    hit = False
    for i in range(len(poly)):
        (x1, y1), (x2, y2) = poly[i], poly[(i + 1) % len(poly)]
        if (y1 > py) != (y2 > py):
            if px < x1 + (py - y1) * (x2 - x1) / (y2 - y1):
                hit = not hit
    return hit


for y in range(SIZE):
    for x in range(SIZE):
        if inside(x + 0.5, y + 0.5, points):
            put(x, y, '*' if (x - cx) + (y - cy) < 3 else '=')

# The header card: a white sheet with keyword lines, one of them red.
for y in range(26, 60):
    for x in range(22, 52):
        put(x, y, '#' if x < 51 and y < 59 else '&')
for row, y in enumerate(range(30, 57, 4)):
    colour = '-' if row == 2 else '%'
    for x in range(25, 33):
        put(x, y, colour)
        put(x, y + 1, colour)
    for x in range(35, 48 - (row * 3) % 9):
        put(x, y, ')')

# The clock face over the sheet's corner.
ox, oy, radius = 49, 22, 10
for y in range(SIZE):
    for x in range(SIZE):
        d = math.hypot(x + 0.5 - ox, y + 0.5 - oy)
        if d <= radius:
            put(x, y, '>' if d > radius - 1.6 else "'")
for t in range(0, 8):
    put(ox, oy - t, '>')
for t in range(0, 6):
    put(ox + t, oy, '-')
put(ox - 1, oy - 1, '>')

lines = ['/* XPM */', 'static const char *quorbel[] = {',
         f'"{SIZE} {SIZE} {len(PALETTE)} 1",']
lines += [f'"{k} c {v}",' for k, v in PALETTE.items()]
lines += ['"' + ''.join(row) + '",' for row in pixels]
lines[-1] = lines[-1].rstrip(',')
lines.append('};')
out = pathlib.Path(__file__).resolve().parent.parent / 'window' / 'quorbel.xpm'
out.write_text('\n'.join(lines) + '\n')
