#!/usr/bin/env python3
"""Draws the pictures of the quick-dial pages:

    template_delete.bmp  11 x 13, 24-bit: the delete mark of the template lists, a red cross
                         on black, black being the image list's mask colour.

Run it to redraw them (the output is committed beside it):

    VLQuickDialUI/res/make_page_bitmaps.py VLQuickDialUI/res
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import imagefiles  # noqa: E402


def delete_mark(x, y):
    # Two strokes, two pixels wide, corner to corner over rows 1 to 11.
    cy = y - 1
    if 0 <= cy <= 10 and (x == cy or x == 10 - cy or (x == cy + 1) or (x == 11 - cy)):
        return (224, 48, 48)
    return (0, 0, 0)


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else HERE
    with open(os.path.join(out, "template_delete.bmp"), "wb") as f:
        f.write(imagefiles.bmp24(11, 13, delete_mark))
