#!/usr/bin/env python3
"""Draws the contacts window's own bitmaps with the skin drawer's canvas, glyphs and writers:
the hover card's pictures of a person (360 and 361 a man and a woman of an organisation, 362
and 363 of the personal book, 364 anyone else), 64 x 64 each, and the search bar's Enter
button (365: normal, hover and pressed faces of 30 x 20, one pixel apart). Run it to redraw
them:

    DavoDuru/LinkManWnd/res/make_linkman_images.py DavoDuru/LinkManWnd/res
"""
import json
import os
import sys
import types

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))

sys.path.insert(0, os.path.join(ROOT, "scripts"))
# The skin drawer is a script with a dash in its name, so it is run from its file into a module.
_drawer = os.path.join(ROOT, "scripts", "make-skin.py")
skin = types.ModuleType("make_skin")
skin.__file__ = _drawer
exec(compile(open(_drawer, encoding="utf-8").read(), _drawer, "exec"), skin.__dict__)

DESCRIPTION = json.load(open(os.path.join(ROOT, "lib", "Varnex", "skin", "Default.json"), encoding="utf-8"))
SKIN = skin.Skin(DESCRIPTION)

SIZE = 64


def ellipse_coverage(x, y, cx, cy, rx, ry, n=4):
    """The share of pixel (x, y) inside the ellipse, by n x n samples."""
    hits = 0
    for sy in range(n):
        for sx in range(n):
            px = x + (sx + 0.5) / n
            py = y + (sy + 0.5) / n
            if ((px - cx) / rx) ** 2 + ((py - cy) / ry) ** 2 <= 1.0:
                hits += 1
    return hits / (n * n)


def person(tone, organisation):
    """A head and shoulders in the tone of the person's sex on the panel colour; the shoulders
    are cut by the picture's lower edge. A person of an organisation wears a small building
    badge at the lower right."""
    ground = SKIN.colour("panel")
    cv = skin.Canvas(SIZE, SIZE, ground)
    c = SIZE / 2.0
    for y in range(SIZE):
        for x in range(SIZE):
            cover = max(ellipse_coverage(x, y, c, 22, 12, 12), ellipse_coverage(x, y, c, 64, 23, 20))
            if cover > 0:
                cv.set(x, y, skin.mix(ground, tone, cover))
    if organisation:
        s, ox, oy = 22, SIZE - 24, SIZE - 24
        badge = SKIN.colour("surface")
        for y in range(s):
            for x in range(s):
                cover = ellipse_coverage(x, y, s / 2.0, s / 2.0, s / 2.0, s / 2.0)
                if cover > 0:
                    cv.set(ox + x, oy + y, skin.mix(cv.get(ox + x, oy + y), badge, cover))
        skin.draw_glyph(cv, SKIN.glyph("building"), ox + 3, oy + 3, 16, SKIN.colour("accent"), badge)
    return cv


def enter_button():
    return SKIN.draw({"draw": "strip", "look": "accent", "size": [30, 20], "states": ["normal", "hover", "pressed"],
                      "glyph": "arrow_right", "glyph_size": 16, "backdrop": "surface"})


def main(out):
    male, female, other = (SKIN.colour(k) for k in ("person_male", "person_female", "person_unknown"))
    pictures = {
        "card_org_man.bmp": person(male, True),
        "card_org_woman.bmp": person(female, True),
        "card_man.bmp": person(male, False),
        "card_woman.bmp": person(female, False),
        "card_person.bmp": person(other, False),
        "search_enter.bmp": enter_button(),
    }
    for name, cv in pictures.items():
        skin.write_bmp(os.path.join(out, name), cv)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else HERE)
