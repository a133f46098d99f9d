#!/usr/bin/env python3
"""Draws the program's icon (a sound chip on a circuit board with a note on it) into
packaging/tamblor.png, 256 x 256 RGBA. Only the standard library: shapes are sampled 4 x 4 per
pixel for smooth edges and written as a PNG with zlib. Run it again after changing a shape."""
import math
import os
import struct
import zlib

SIZE = 256
SUB = 4  # samples per pixel side


def rounded_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def ellipse(cx, cy, rx, ry, angle=0.0):
    c, s = math.cos(angle), math.sin(angle)
    def inside(x, y):
        dx, dy = x - cx, y - cy
        u, v = dx * c + dy * s, -dx * s + dy * c
        return (u / rx) ** 2 + (v / ry) ** 2 <= 1.0
    return inside


def polygon(points):
    def inside(x, y):
        hit = False
        n = len(points)
        for i in range(n):
            (xa, ya), (xb, yb) = points[i], points[(i + 1) % n]
            if (ya > y) != (yb > y) and x < (xb - xa) * (y - ya) / (yb - ya) + xa:
                hit = not hit
        return hit
    return inside


# Painted in order, later shapes on top: (test, RGBA).
shapes = [
    (rounded_rect(8, 8, 248, 248, 36), (22, 102, 64, 255)),       # board
    (rounded_rect(18, 18, 238, 238, 28), (30, 128, 80, 255)),
]
# Traces running out from the chip's pins to the board's edge.
for i in range(6):
    y = 62 + i * 27
    shapes.append((rounded_rect(18, y - 3, 238, y + 3, 2), (196, 170, 74, 255)))
# Pins: silver legs on both long sides of the chip.
for i in range(6):
    y = 62 + i * 27
    shapes.append((rounded_rect(48, y - 7, 208, y + 7, 3), (214, 218, 224, 255)))
shapes += [
    (rounded_rect(66, 40, 190, 216, 10), (28, 28, 32, 255)),       # chip body
    (ellipse(88, 62, 9, 9), (60, 60, 66, 255)),                    # pin-1 mark
    # An eighth note: head, stem and flag.
    (ellipse(118, 178, 23, 16, -0.45), (250, 204, 60, 255)),
    (rounded_rect(132, 78, 143, 176, 3), (250, 204, 60, 255)),
    (polygon([(132, 78), (143, 78), (176, 110), (170, 136), (143, 104)]), (250, 204, 60, 255)),
]


def sample(x, y):
    color = (0, 0, 0, 0)
    for test, rgba in shapes:
        if test(x, y):
            color = rgba
    return color


rows = []
for py in range(SIZE):
    row = bytearray([0])  # filter: none
    for px in range(SIZE):
        acc = [0.0, 0.0, 0.0, 0.0]
        for sy in range(SUB):
            for sx in range(SUB):
                r, g, b, a = sample(px + (sx + 0.5) / SUB, py + (sy + 0.5) / SUB)
                acc[0] += r * a
                acc[1] += g * a
                acc[2] += b * a
                acc[3] += a
        alpha = acc[3] / (SUB * SUB)
        if acc[3] > 0:
            row += bytes([round(acc[0] / acc[3]), round(acc[1] / acc[3]), round(acc[2] / acc[3]), round(alpha)])
        else:
            row += bytes(4)
    rows.append(bytes(row))


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


png = b"\x89PNG\r\n\x1a\n"
png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9))
png += chunk(b"IEND", b"")
out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tamblor.png")
with open(out, "wb") as f:
    f.write(png)
print(out)
