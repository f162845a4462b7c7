#!/usr/bin/env python3
"""Draws the tool's icon and writes it as an icon file with the eight images of its group.

The picture is a white power symbol on a blue rounded square: the tool restarts the device
and starts the runtime. Run it from anywhere; it writes OrvLmServiceTool.ico beside itself.
"""
import math
import os
import struct

# (size, bits per pixel) in the group's order.
IMAGES = [(32, 4), (16, 4), (48, 8), (32, 8), (16, 8), (48, 32), (32, 32), (16, 32)]

BLUE = (0x1E, 0x5A, 0xA8)
EDGE = (0x0E, 0x32, 0x66)
WHITE = (0xFF, 0xFF, 0xFF)

# The classic sixteen colours, the palette of the 4-bit images.
VGA16 = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
         (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
         (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]


def shade(x, y):
    """Colour of the picture at (x, y) in the unit square, or None outside it."""
    margin, radius = 0.04, 0.22
    dx = max(margin + radius - x, 0.0, x - (1 - margin - radius))
    dy = max(margin + radius - y, 0.0, y - (1 - margin - radius))
    corner = math.hypot(dx, dy)
    if corner > radius:
        return None
    cx, cy = 0.5, 0.55
    r = math.hypot(x - cx, y - cy)
    angle = math.degrees(math.atan2(x - cx, cy - y))  # 0 is straight up
    if 0.19 <= r <= 0.30 and abs(angle) > 38:
        return WHITE
    if 0.445 <= x <= 0.555 and 0.13 <= y <= 0.52:
        return WHITE
    inside = radius - corner if corner > 0 else min(x - margin, 1 - margin - x, y - margin,
                                                     1 - margin - y)
    return EDGE if inside < 0.05 else BLUE


def render(size):
    """Rows of (r, g, b, coverage) pixels, top row first, 4 x 4 samples a pixel."""
    rows = []
    n = 4
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0.0, 0.0, 0.0]
            hits = 0
            for sy in range(n):
                for sx in range(n):
                    c = shade((px + (sx + 0.5) / n) / size, (py + (sy + 0.5) / n) / size)
                    if c is not None:
                        hits += 1
                        for i in range(3):
                            acc[i] += c[i]
            if hits:
                row.append(tuple(round(a / hits) for a in acc) + (hits / (n * n),))
            else:
                row.append((0, 0, 0, 0.0))
        rows.append(row)
    return rows


def palette256():
    cube = [(r * 51, g * 51, b * 51) for r in range(6) for g in range(6) for b in range(6)]
    colours = VGA16 + [BLUE, EDGE] + cube
    colours += [(0, 0, 0)] * (256 - len(colours))
    return colours[:256]


def nearest_of(palette, choices, rgb):
    return min(choices, key=lambda i: sum((palette[i][k] - rgb[k]) ** 2 for k in range(3)))


def dib(size, bits):
    rows = render(size)
    palette = VGA16 if bits == 4 else palette256() if bits == 8 else []
    # In sixteen colours the picture keeps its hue: navy, greys and white only.
    choices = [4, 8, 7, 15] if bits == 4 else range(len(palette))
    xor_stride = (size * bits + 31) // 32 * 4
    and_stride = (size + 31) // 32 * 4
    xor = bytearray()
    mask = bytearray()
    for row in reversed(rows):  # bottom-up
        line = bytearray(xor_stride)
        mline = bytearray(and_stride)
        for x, (r, g, b, a) in enumerate(row):
            opaque = a >= 0.5
            if not opaque:
                mline[x // 8] |= 0x80 >> (x % 8)
            if bits == 32:
                line[x * 4:x * 4 + 4] = bytes((b, g, r, round(a * 255)))
            else:
                index = nearest_of(palette, choices, (r, g, b)) if opaque else 0
                if bits == 8:
                    line[x] = index
                else:
                    line[x // 2] |= index << (4 if x % 2 == 0 else 0)
        xor += line
        mask += mline
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, bits, 0, len(xor) + len(mask),
                         0, 0, 0, 0)
    pal = b''.join(bytes((b, g, r, 0)) for (r, g, b) in palette)
    return header + pal + bytes(xor) + bytes(mask)


def main():
    images = [dib(size, bits) for size, bits in IMAGES]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for (size, bits), data in zip(IMAGES, images):
        colours = 16 if bits == 4 else 0
        out += struct.pack('<BBBBHHII', size % 256, size % 256, colours, 0, 1, bits, len(data),
                           offset)
        offset += len(data)
    out += b''.join(images)
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'OrvLmServiceTool.ico')
    with open(path, 'wb') as f:
        f.write(out)


if __name__ == '__main__':
    main()
