#!/usr/bin/env python3
"""Draws the utility installer dialog's pictures with the skin drawer's canvas, glyphs and
writers: the progress bar's fill strip (377) and background strip (378), three pieces each one
pixel apart; the details button's faces (379, normal, hover, pressed, disabled one pixel
apart) and its two 13 x 13 arrows (380 when the description shows, 381 when it is hidden).
Run it to redraw them:

    DavoDuru/res/make_update_images.py DavoDuru/res
"""
import json
import os
import sys
import types

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))

sys.path.insert(0, os.path.join(ROOT, "scripts"))
# The skin drawer is a script with a dash in its name, so it is run from its file into a module.
_drawer = os.path.join(ROOT, "scripts", "make-skin.py")
skin = types.ModuleType("make_skin")
skin.__file__ = _drawer
exec(compile(open(_drawer, encoding="utf-8").read(), _drawer, "exec"), skin.__dict__)

DESCRIPTION = json.load(open(os.path.join(ROOT, "lib", "Varnex", "skin", "Default.json"), encoding="utf-8"))
SKIN = skin.Skin(DESCRIPTION)

# The dialog paints its client area from RGB(212,252,252) at the top to RGB(248,248,248); the
# bar sits low in it and the details button in the bottom band, so the corners of both show
# about these colours.
BAR_GROUND = (244, 249, 250)
BAND_GROUND = (188, 232, 248)


def main(out):
    # The bar is 10 pixels high: the ends are round, the middle piece stretches.
    skin.write_bmp(os.path.join(out, "install_progress_fill.bmp"),
                   SKIN.draw({"draw": "pieces", "piece": [6, 10], "fill": "accent", "line": "accent_pressed",
                              "radius": 5, "backdrop": list(BAR_GROUND)}))
    skin.write_bmp(os.path.join(out, "install_progress_back.bmp"),
                   SKIN.draw({"draw": "pieces", "piece": [6, 10], "fill": "surface", "line": "frame_line",
                              "radius": 5, "backdrop": list(BAR_GROUND)}))
    # A ghost face: nothing at rest (the key colour lets the band show), a soft face under the
    # mouse and when pressed. The arrow and caption are drawn by the button over it.
    skin.write_bmp(os.path.join(out, "install_details.bmp"),
                   SKIN.draw({"draw": "strip", "look": "ghost", "size": [90, 22], "backdrop": list(BAND_GROUND)}))
    ink = SKIN.colour("accent")
    for name, rotate in (("install_details_more.ico", 0), ("install_details_less.ico", 180)):
        cov = skin.glyph_coverage(SKIN.glyph("caret_down"), 13, 1.6, rotate)
        rows = [[ink + (skin.clamp8(cov[y][x] * 255),) for x in range(13)] for y in range(13)]
        skin.write_ico(os.path.join(out, name), [(13, rows)])


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else HERE)
