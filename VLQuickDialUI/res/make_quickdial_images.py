#!/usr/bin/env python3
"""Draws the quick-dial window's own bitmaps: the tab band's selection face (214) and the
search button's strip (275, three faces: normal, hover, pressed, on the magenta key). Run it
to redraw them:

    VLQuickDialUI/res/make_quickdial_images.py VLQuickDialUI/res
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import imagefiles  # noqa: E402

KEY = (255, 0, 255)
BAND = (55, 166, 243)
SELECTED = (29, 120, 200)
WHITE = (255, 255, 255)
GREY = (107, 114, 128)
ACCENT = (37, 99, 235)
PRESSED = (29, 78, 216)


def tab_selection(x, y):
    # A darker face with a white marker along its bottom edge.
    if y >= 44:
        return WHITE if 8 <= x < 88 else SELECTED
    return SELECTED


def search_glyph(cell, x, y):
    ink = (GREY, ACCENT, PRESSED)[cell]
    cx, cy, r = 9, 8, 5
    d2 = (x - cx) ** 2 + (y - cy) ** 2
    if (r - 1) ** 2 <= d2 <= (r + 1) ** 2 - 1:
        return ink
    # the handle, towards the bottom right
    if 13 <= x <= 17 and 12 <= y <= 16 and abs((x - 13) - (y - 12)) <= 1:
        return ink
    return KEY


def search_strip(x, y):
    return search_glyph(x // 21, x % 21, y)


def main(out):
    with open(os.path.join(out, "tab_selection.bmp"), "wb") as f:
        f.write(imagefiles.bmp24(96, 48, tab_selection))
    with open(os.path.join(out, "search_button.bmp"), "wb") as f:
        f.write(imagefiles.bmp24(63, 19, search_strip))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else HERE)
