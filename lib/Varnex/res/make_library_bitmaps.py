#!/usr/bin/env python3
"""Draws the library's own bitmaps of the validation step indicator into a folder, where the
library's resource script (Varnex.rc) names them (make_library_bitmaps.py <folder>):
1023, a 2 x 5 piece of the step line; 1024, the 25 x 25 marker of the current step (an
accent disc with a white centre); 1025, the 14 x 9 marker of the other steps (a light pill).
1006 and 1007, the 9 x 6 markers above and below the colour strip (magenta transparent);
1018, the banner's 1 x 27 background; 1019, its 8 x 13 mark.
Colours follow the project's skin palette."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "scripts"))
import imagefiles  # noqa: E402

ACCENT = (37, 99, 235)
FRAME = (203, 213, 225)
SEPARATOR = (226, 232, 240)
SURFACE = (255, 255, 255)
SECONDARY = (107, 114, 128)


bmp = imagefiles.bmp24


def line(x, y):
    return FRAME if y in (1, 2) else SEPARATOR if y in (0, 3) else SURFACE


def current(x, y):
    d = ((x - 12) ** 2 + (y - 12) ** 2) ** 0.5
    if d <= 3.5:
        return SURFACE
    if d <= 11.5:
        return ACCENT
    return SURFACE


def other(x, y):
    # A 14 x 9 pill: rounded ends of radius 4.
    cx = min(max(x, 4), 9)
    d = ((x - cx) ** 2 + (y - 4) ** 2) ** 0.5
    if d <= 3.0:
        return FRAME
    if d <= 4.2:
        return SECONDARY
    return SURFACE


# The contact views' pictures: the tab strip's tiled background (1015, 2 x 24), the selected
# tab of the editor windows (1016, 44 x 23), the strip's scroll arrows (1032 left, 1033 right,
# 16 x 16, the arrow inside the 15 x 15 square), the head pictures (1026 to 1031, 54 x 50)
# and the user picture shown until a card is filled (1052, 54 x 50).
TAB_TOP = (234, 244, 250)
TAB_BOTTOM = (214, 232, 244)
TAB_LINE = (103, 201, 245)


def tab_background(x, y):
    t = y / 23.0
    return tuple(round(a + (b - a) * t) for a, b in zip(TAB_TOP, TAB_BOTTOM))


def tab_selected(x, y):
    # A white tab with a rounded top in the strip's line colour, open at the bottom.
    w, h, r = 44, 23, 4
    cx = min(max(x, r), w - 1 - r)
    if y < r:
        d = ((x - cx) ** 2 + (y - r) ** 2) ** 0.5
        if d > r + 0.5:
            return tab_background(x, y)
        if d > r - 0.5:
            return TAB_LINE
    if x in (0, w - 1) and y >= r:
        return TAB_LINE
    return SURFACE


def arrow(left):
    def colour(x, y):
        if x == 15 or y == 15:
            return tab_background(x, y)
        if x in (0, 14) or y in (0, 14):
            return TAB_LINE
        # A filled triangle pointing left or right, 7 pixels high, centred in the square.
        dx = x - 5 if not left else 9 - x
        if 0 <= dx <= 3 and abs(y - 7) <= 3 - dx:
            return ACCENT
        return SURFACE
    return colour


HEAD_SKIN = (250, 224, 196)
HEAD_BACK = (236, 242, 248)
HEAD_FRAME = (203, 213, 225)
HEAD_COLOURS = {  # by sex: 0 man, 1 woman, any other unknown
    "man": (59, 130, 246),
    "woman": (236, 72, 153),
    "unknown": (148, 163, 184),
}


def head(kind, organisation):
    """A 54 x 50 bust: a round face over shoulders in the colour of the sex; an organisation's
    contact carries a small square badge at the lower right."""
    cloth = HEAD_COLOURS[kind]

    def colour(x, y):
        if x in (0, 53) or y in (0, 49):
            return HEAD_FRAME
        if organisation and 41 <= x <= 49 and 37 <= y <= 45:
            return SURFACE if 43 <= x <= 47 and 39 <= y <= 43 else ACCENT
        face = ((x - 27) ** 2 + (y - 18) ** 2) ** 0.5
        if face <= 9.5:
            if kind == "woman" and y <= 13 and face >= 6:
                return (120, 72, 40)
            return HEAD_SKIN
        body = ((x - 27) ** 2 / 1.6 + (y - 50) ** 2) ** 0.5
        if y >= 30 and body <= 20:
            return cloth
        return HEAD_BACK
    return colour


def user_picture(x, y):
    # The picture before a card is filled: a grey bust without a colour of its own.
    return head("unknown", False)(x, y) if not (x in (0, 53) or y in (0, 49)) else FRAME


def contact_images():
    return {
        "tab_back.bmp": bmp(2, 24, tab_background),
        "tab_selected.bmp": bmp(44, 23, tab_selected),
        "tab_left.bmp": bmp(16, 16, arrow(True)),
        "tab_right.bmp": bmp(16, 16, arrow(False)),
        "head_1026.bmp": bmp(54, 50, head("woman", False)),
        "head_1027.bmp": bmp(54, 50, head("unknown", True)),
        "head_1028.bmp": bmp(54, 50, head("man", True)),
        "head_1029.bmp": bmp(54, 50, head("woman", True)),
        "head_1030.bmp": bmp(54, 50, head("unknown", False)),
        "head_1031.bmp": bmp(54, 50, head("man", False)),
        "user_picture.bmp": bmp(54, 50, user_picture),
    }


KEY = (255, 0, 255)
MARKER = (55, 65, 81)


def marker_top(x, y):
    # A 9 x 6 arrow pointing down onto the hue strip, on the magenta key.
    return MARKER if abs(x - 4) <= 4 - y * 4 / 5 else KEY


def marker_bottom(x, y):
    # The same arrow pointing up, for the strip's lower edge.
    return marker_top(x, 5 - y)


def banner_back(x, y):
    # The banner's 1 x 27 background: a light band shading down to the separator colour.
    t = y / 26
    return tuple(round(a + (b - a) * t) for a, b in zip(SURFACE, SEPARATOR))


def banner_mark(x, y):
    # The banner's 8 x 13 mark: an accent bar with a light edge.
    if 2 <= y <= 10 and 1 <= x <= 5:
        return ACCENT if x > 1 else FRAME
    return SURFACE


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    images = {"step_line.bmp": bmp(2, 5, line), "step_current.bmp": bmp(25, 25, current),
              "step_other.bmp": bmp(14, 9, other)}
    images.update(contact_images())
    images.update({"strip_marker_top.bmp": bmp(9, 6, marker_top), "strip_marker_bottom.bmp": bmp(9, 6, marker_bottom)})
    images.update({"banner_back.bmp": bmp(1, 27, banner_back), "banner_mark.bmp": bmp(8, 13, banner_mark)})
    for name, data in images.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
