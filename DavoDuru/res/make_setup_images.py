#!/usr/bin/env python3
"""Draws the settings window's own bitmaps: the separator line under a page heading, the
not-a-member panel's bullet, mark and "create" button, the message page's tab background and
the wait window's eight animation frames. Run it to redraw them:

    DavoDuru/res/make_setup_images.py DavoDuru/res
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))
from imagefiles import bmp24  # noqa: E402

ACCENT = (4, 144, 205)
LINE = (170, 205, 252)
WHITE = (255, 255, 255)
MAGENTA = (255, 0, 255)


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def separator(x, y):
    return LINE


def bullet(x, y):
    d = math.hypot(x - 3.5, y - 3.5)
    return mix(ACCENT, WHITE, max(0.0, min(1.0, d - 2.5)))


def mark(x, y):
    # A tick in a round badge.
    d = math.hypot(x - 7.5, y - 7.5)
    if d > 7.5:
        return WHITE
    on_tick = abs((y - 10) + (x - 6)) < 1.2 and 3 <= x <= 6 or abs((y - 10) - (x - 6) * 1.2) < 1.2 and 6 <= x <= 12
    return WHITE if on_tick else ACCENT


def create_button(x, y, w=120, h=30):
    # A rounded accent button with a plus sign at its left third.
    r = 6
    cx = min(max(x, r), w - 1 - r)
    cy = min(max(y, r), h - 1 - r)
    if math.hypot(x - cx, y - cy) > r:
        return WHITE
    if (abs(x - 24) <= 1 and 8 <= y <= 21) or (abs(y - 14.5) <= 1 and 17 <= x <= 31):
        return WHITE
    if 40 <= x <= 108 and abs(y - 14.5) <= 1:
        return mix(ACCENT, WHITE, 0.6)
    return mix(ACCENT, (0, 90, 150), y / (h * 2.0))


def tab_background(x, y):
    return mix((238, 247, 253), (213, 229, 245), y / 35.0)


def wait_frames(x, y):
    # Eight 32 x 32 frames: a ring of eight dots, the lit dot one step further each frame.
    frame, fx = divmod(x, 32)
    for dot in range(8):
        angle = dot * math.pi / 4
        px = 15.5 + 10 * math.cos(angle)
        py = 15.5 + 10 * math.sin(angle)
        if math.hypot(fx - px, y - py) <= 3.2:
            age = (frame - dot) % 8
            return mix(ACCENT, (225, 235, 245), age / 8.0)
    return MAGENTA


def main(folder):
    pictures = {
        "setup_separator.bmp": (300, 1, separator),
        "unjoin_bullet.bmp": (8, 8, bullet),
        "unjoin_mark.bmp": (16, 16, mark),
        "unjoin_create.bmp": (120, 30, create_button),
        "message_tabs.bmp": (4, 36, tab_background),
        "wait_frames.bmp": (256, 32, wait_frames),
    }
    for name, (w, h, pixel) in pictures.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(bmp24(w, h, pixel))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else HERE)
