#!/usr/bin/env python3
"""Draws the About box picture "NV_BMP" and writes it as resources/nv_bitmap.cpp:
a 4-bit device-independent bitmap (40-byte header, 16-colour table, rows from
the bottom). Two computers under a night sky, files going both ways.
Run it again after changing the drawing; the output is committed."""
import struct
import sys
from pathlib import Path

W, H = 80, 120

PALETTE = [
    (0, 0, 0),        # 0 black
    (10, 14, 40),     # 1 night, top
    (16, 28, 72),     # 2
    (24, 44, 110),    # 3
    (34, 64, 150),    # 4 night, horizon
    (255, 255, 240),  # 5 stars
    (250, 230, 140),  # 6 moon
    (150, 150, 160),  # 7 computer case
    (70, 70, 80),     # 8 stand, shadow
    (40, 200, 120),   # 9 local screen
    (60, 140, 230),   # 10 remote screen
    (255, 150, 40),   # 11 file going out
    (20, 70, 40),     # 12 ground
    (40, 110, 60),    # 13 grass
    (210, 210, 220),  # 14 file coming in
    (15, 60, 35),     # 15 text on the local screen
]

px = [[0] * W for _ in range(H)]


def rect(x0, y0, x1, y1, c):
    for y in range(max(0, y0), min(H, y1 + 1)):
        for x in range(max(0, x0), min(W, x1 + 1)):
            px[y][x] = c


def disc(cx, cy, r, c):
    for y in range(H):
        for x in range(W):
            if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                px[y][x] = c


# Sky: four bands, dithered where they meet.
for y in range(80):
    band = 1 + y // 20
    for x in range(W):
        edge = y % 20
        px[y][x] = band + 1 if band < 4 and edge >= 17 and (x + y) % 2 == 0 else band

# Stars.
for x, y in [(5, 4), (14, 11), (27, 3), (38, 9), (46, 2), (9, 24), (21, 30), (33, 20),
             (44, 27), (72, 38), (3, 40), (17, 45), (29, 38), (52, 44), (66, 50), (76, 6)]:
    px[y][x] = 5
for x, y in [(24, 14), (58, 33)]:  # two bright ones, as crosses
    for dx, dy in [(0, 0), (1, 0), (-1, 0), (0, 1), (0, -1)]:
        px[y + dy][x + dx] = 5

# Crescent moon.
disc(61, 18, 9, 6)
for y in range(H):
    for x in range(W):
        if (x - 65) ** 2 + (y - 15) ** 2 <= 64 and px[y][x] == 6:
            px[y][x] = 1 + y // 20

# Ground.
rect(0, 80, W - 1, H - 1, 12)
for y in range(82, H, 6):
    for x in range((y // 6) % 4, W, 5):
        px[y][x] = 13


def computer(x0, screen, lines):
    rect(x0, 56, x0 + 26, 82, 7)           # case
    rect(x0 + 3, 59, x0 + 23, 77, screen)  # screen
    for i, length in enumerate(lines):
        rect(x0 + 5, 61 + 3 * i, x0 + 5 + length, 61 + 3 * i, 15 if screen == 9 else 1)
    rect(x0 + 20, 80, x0 + 22, 80, 9)      # power light
    rect(x0 + 10, 83, x0 + 16, 89, 8)      # stand
    rect(x0 + 6, 90, x0 + 20, 92, 7)       # foot
    rect(x0 + 4, 93, x0 + 22, 94, 8)       # shadow


computer(3, 9, [12, 8, 15, 6, 10])
computer(51, 10, [9, 14, 5, 11, 7])

# Arrows between the two: out to the right, in to the left.
rect(31, 63, 45, 64, 11)
for i in range(4):
    rect(46 - i, 60 + i, 46 - i, 67 - i, 11)
rect(35, 72, 49, 73, 14)
for i in range(4):
    rect(31 + i, 69 + i, 31 + i, 76 - i, 14)

# A frame line at the bottom, so the picture ends cleanly.
rect(0, H - 1, W - 1, H - 1, 8)

header = struct.pack('<IiiHHIIiiII', 40, W, H, 1, 4, 0, (W // 2) * H, 2835, 2835, 0, 0)
table = b''.join(struct.pack('<BBBB', b, g, r, 0) for (r, g, b) in PALETTE)
rows = b''
for y in reversed(range(H)):  # a bitmap's first row is its bottom one
    row = bytes((px[y][x] << 4) | px[y][x + 1] for x in range(0, W, 2))
    rows += row + b'\0' * (-len(row) % 4)
data = header + table + rows

out = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / 'resources' / 'nv_bitmap.cpp')
lines = ['// The About box picture "NV_BMP", written by scripts/draw_about_picture.py.',
         '#include "resources/bitmaps.h"', '', 'namespace {', '',
         f'// {W} x {H} pixels, 4 bits each, 16 colours.',
         'const unsigned char nvBitmap[] = {']
for i in range(0, len(data), 16):
    lines.append('    ' + ', '.join(f'0x{b:02x}' for b in data[i:i + 16]) + ',')
lines += ['};', '', '} // namespace', '',
          'std::string_view FindBitmapResource(std::string_view name)',
          '{',
          '    if (name == "NV_BMP")',
          '        return {reinterpret_cast<const char *>(nvBitmap), sizeof nvBitmap};',
          '    return {};',
          '}', '']
out.write_text('\n'.join(lines))
