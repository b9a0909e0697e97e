#!/usr/bin/env python3
"""Draws the call windows' frame picture QPSUIDlg.tga for the sample skin.

The frame is a soft blue glow 5 pixels wide around a call window of 280 x 196: the picture is
290 x 206, fully clear inside, its alpha falling off towards the outer edge. Written as an
uncompressed 32-bit true-colour TGA with alpha, rows top to bottom.

    make_qpui_skin.py <skin folder>    (writes <skin folder>/Phonestyle/QPSUIDlg.tga and the
                                        talking window's QPSUITalkingDlg.tga, QPSUITalking2Dlg.tga
                                        and QPSUITalking3Dlg.tga)
"""
import os
import struct
import sys

WIDTH, HEIGHT, MARGIN = 290, 206, 5
GLOW = (0xDF, 0x6C, 0x2D)  # B, G, R


def alpha_at(x, y, width=WIDTH, height=HEIGHT):
    # Distance into the frame from the outer edge; the window itself covers the inside.
    d = min(x, y, width - 1 - x, height - 1 - y)
    if d >= MARGIN:
        return 0
    return int(40 + (d + 1) * (160 / MARGIN))


def write_frame(folder, name, width, height):
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 32, 0x28)
    rows = bytearray()
    for y in range(height):
        for x in range(width):
            a = alpha_at(x, y, width, height)
            rows += bytes((GLOW[0], GLOW[1], GLOW[2], a)) if a else b"\0\0\0\0"
    path = os.path.join(folder, name)
    with open(path + ".tmp", "wb") as f:
        f.write(header)
        f.write(rows)
    os.replace(path + ".tmp", path)


# The talking window's frames: with the session list or keypad (450 high), with the transfer
# box (244) and with both (498).
TALKING_FRAMES = [("QPSUITalkingDlg.tga", 450), ("QPSUITalking2Dlg.tga", 244), ("QPSUITalking3Dlg.tga", 498)]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = os.path.join(sys.argv[1], "Phonestyle")
    os.makedirs(folder, exist_ok=True)
    write_frame(folder, "QPSUIDlg.tga", WIDTH, HEIGHT)
    for name, window_height in TALKING_FRAMES:
        write_frame(folder, name, WIDTH, window_height + 2 * MARGIN)


if __name__ == "__main__":
    main()
