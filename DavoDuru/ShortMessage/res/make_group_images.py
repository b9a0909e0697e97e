#!/usr/bin/env python3
"""Draws the group short-message window's bitmaps with the skin drawer's canvas and glyphs.
Run it to redraw them:

    DavoDuru/ShortMessage/res/make_group_images.py DavoDuru/ShortMessage/res

sms_group_rows.bmp: the recipient list's 16 x 16 row images; image 0 is the delete cross
shown in each row's third column. The key colour around it is left out by the image list.
"""
import importlib.util
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SHELL_RES = os.path.normpath(os.path.join(HERE, "..", "..", "res"))
_found = importlib.util.spec_from_file_location("make_shell_images", os.path.join(SHELL_RES, "make_shell_images.py"))
shell = importlib.util.module_from_spec(_found)
_found.loader.exec_module(shell)
skin = shell.skin
P = shell.PALETTE
G = shell.GLYPHS
KEY = (255, 0, 255)


def main(out):
    def rows(cell, i):
        for y in range(16):
            for x in range(16):
                cell.set(x, y, KEY)
        fill = (214, 220, 228) if i == 0 else P["danger"]
        skin.round_rect(cell, 1, 1, 14, 14, 7, fill)
        ink = (90, 90, 90) if i == 0 else (255, 255, 255)
        skin.draw_glyph(cell, G["close"], 4, 4, 8, ink, fill, stroke=1.4)
    cv = skin.Canvas(32, 16)
    for i in range(2):
        cell = skin.Canvas(16, 16)
        rows(cell, i)
        cv.blit(cell, i * 16, 0)
    skin.write_bmp(os.path.join(out, "sms_group_rows.bmp"), cv)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else HERE)
