#!/usr/bin/env python3
"""Writes the small PNG fixtures of the codec tests with nothing but zlib, so
their pixels do not depend on the decoder they check. Run from this folder."""
import struct
import zlib


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(width, height, depth, colour_type, rows, extra=()):
    ihdr = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0)
    raw = b"".join(b"\x00" + row for row in rows)  # filter type 0 on every row
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr)
    for kind, data in extra:
        out += chunk(kind, data)
    return out + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


def pack2(indices):
    out = bytearray()
    for i in range(0, len(indices), 4):
        group = (indices[i:i + 4] + [0, 0, 0])[:4]
        out.append(group[0] << 6 | group[1] << 4 | group[2] << 2 | group[3])
    return bytes(out)


# 3 x 2, palette of four colours at 2 bits a pixel; tRNS gives the first three
# entries alpha 255, 128 and 0, the fourth (white) stays opaque.
palette = bytes([255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255])
with open("palette_trns_3x2.png", "wb") as f:
    f.write(png(3, 2, 2, 3, [pack2([0, 1, 2]), pack2([3, 0, 1])],
                [(b"PLTE", palette), (b"tRNS", bytes([255, 128, 0]))]))

# 2 x 2 grey at 16 bits: 0x0000, 0xFFFF / 0x8000, 0x12FF.
with open("grey16_2x2.png", "wb") as f:
    f.write(png(2, 2, 16, 0, [struct.pack(">HH", 0x0000, 0xFFFF), struct.pack(">HH", 0x8000, 0x12FF)]))

# 2 x 1 RGB without alpha: the decoder must fill alpha with 255.
with open("rgb_2x1.png", "wb") as f:
    f.write(png(2, 1, 8, 2, [bytes([10, 20, 30, 200, 100, 50])]))
