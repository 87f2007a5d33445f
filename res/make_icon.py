#!/usr/bin/env python3
"""Draws batkit.ico: a 32x32 32-bit icon, a dark console square with a
yellow ">_" prompt. Run it again only to change the picture."""
import struct, sys

W = H = 32
def pixel(x, y):
    if x in (0, W - 1) or y in (0, H - 1):
        return (0x30, 0x30, 0x30, 0xFF)
    prompt = ((8 <= x <= 14 and abs((y - 15) - (x - 8)) <= 1 and y <= 15 + 0) or
              (8 <= x <= 14 and abs((y - 15) + (x - 8)) <= 1 and y >= 15))
    if prompt or (17 <= x <= 24 and 20 <= y <= 21):
        return (0x30, 0xD0, 0xF0, 0xFF)  # BGRA: yellow
    return (0x28, 0x18, 0x10, 0xFF)

rows = []
for y in range(H - 1, -1, -1):  # bottom-up rows
    rows.append(b"".join(struct.pack("4B", *pixel(x, y)) for x in range(W)))
xor = b"".join(rows)
and_mask = b"\0" * (4 * H)  # 32 pixels = 4 bytes a row, already aligned
bih = struct.pack("<IiiHHIIiiII", 40, W, H * 2, 1, 32, 0, len(xor) + len(and_mask), 0, 0, 0, 0)
image = bih + xor + and_mask
ico = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", W, H, 0, 0, 1, 32, len(image), 22) + image
open(sys.argv[1] if len(sys.argv) > 1 else "batkit.ico", "wb").write(ico)
