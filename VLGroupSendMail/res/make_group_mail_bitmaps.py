#!/usr/bin/env python3
"""Draws the group-mail window's own bitmaps: the hint box's close button (four 20 x 20
states on the key colour magenta) and the search panel's Enter button (three 30 x 20 states
with a 1-pixel separator)."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
from imagefiles import bmp24  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
KEY = (255, 0, 255)


def close_button():
    colours = [(150, 110, 40), (200, 60, 30), (160, 40, 20), (180, 180, 180)]

    def pixel(x, y):
        state, cx = divmod(x, 20)
        d1, d2 = cx - y, cx + y - 19
        if 5 <= cx <= 14 and 5 <= y <= 14 and (abs(d1) <= 1 or abs(d2) <= 1):
            return colours[state]
        return KEY

    return bmp24(80, 20, pixel)


def enter_button():
    faces = [(230, 245, 253), (205, 236, 252), (180, 222, 248)]

    def pixel(x, y):
        state, cx = divmod(x, 31)
        if cx == 30:
            return (255, 255, 255)
        if cx in (0, 29) or y in (0, 19):
            return (113, 177, 213)
        # A return arrow: a hook from the upper right down to an arrow head at the left.
        if (cx == 21 and 5 <= y <= 11) or (y == 11 and 9 <= cx <= 21) or (abs(y - 11) + (cx - 9) == 3 and cx >= 9):
            return (29, 110, 180)
        return faces[state]

    return bmp24(92, 20, pixel)


def main():
    with open(os.path.join(HERE, "hint_close.bmp"), "wb") as f:
        f.write(close_button())
    with open(os.path.join(HERE, "search_enter.bmp"), "wb") as f:
        f.write(enter_button())


if __name__ == "__main__":
    main()
