#!/usr/bin/env python3
"""Draws the contact views' own bitmaps into a folder, where their resource script
(ContactViews.rc) names them (make_contact_bitmaps.py <folder>): the tab strip's pieces, the
head pictures and the user picture, and the recipient pickers' strips. Colours follow the
project's skin palette."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "scripts"))
import imagefiles  # noqa: E402

ACCENT = (37, 99, 235)
FRAME = (203, 213, 225)
SURFACE = (255, 255, 255)
KEY = (255, 0, 255)


bmp = imagefiles.bmp24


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



# The recipient pickers' strips, magenta where transparent: the selection tree's check boxes
# (1037, two 13 x 13: empty, ticked), expand boxes (1038, two 9 x 9: plus, minus), group
# folder (1039, 15 x 13) and head figures (1040, three 14 x 18: grey, blue, pink); the
# recipient list's pencil (1053, four 13 x 13) and delete button (1054, four 14 x 14), each
# normal, hover, pressed and disabled; the three-state check boxes (1055, eight 15 x 15:
# empty normal, hover, pressed showing a tick, disabled, then ticked normal, hover, pressed
# showing it empty, disabled); the group-mail tree's grey triangles (1056, two 9 x 9: right,
# down).
# The cells of a button strip, in the order of the buttons' states.
NORMAL, HOVER, PRESSED, DISABLED = range(4)
BOX_LINE = (96, 125, 160)
BOX_HOVER = (37, 140, 235)
TICK = (30, 64, 120)
GREY_LINE = (190, 190, 190)
GREY_FILL = (236, 236, 236)
GREY_TICK = (160, 160, 160)
FOLDER = (242, 190, 80)
FOLDER_EDGE = (190, 130, 40)
TRIANGLE = (128, 128, 128)
HEAD_TONES = [(148, 163, 184), (59, 130, 246), (236, 72, 153)]


def strip(cell_w, cell_h, cells):
    """A strip of cells side by side; cells[i](x, y) colours pixel (x, y) of cell i."""
    def colour(x, y):
        return cells[x // cell_w](x % cell_w, y)
    return bmp(cell_w * len(cells), cell_h, colour)


def tick_at(x, y, size):
    # A check mark: a short stroke down to the lower third, a long one up to the right.
    s = size / 13.0
    a, b = (3 * s, 6 * s), (5.5 * s, 9 * s)
    c = (10 * s, 3.5 * s)
    def near(p, q):
        px, py = x - p[0], y - p[1]
        dx, dy = q[0] - p[0], q[1] - p[1]
        t = max(0.0, min(1.0, (px * dx + py * dy) / (dx * dx + dy * dy)))
        return ((px - t * dx) ** 2 + (py - t * dy) ** 2) ** 0.5 <= 0.9 * max(1.0, s)
    return near(a, b) or near(b, c)


def check_box(size, frame, fill, ticked, tick=TICK):
    def colour(x, y):
        if x in (0, size - 1) or y in (0, size - 1):
            return frame
        if ticked and tick_at(x, y, size):
            return tick
        return fill
    return colour


def expand_box(minus):
    def colour(x, y):
        if x in (0, 8) or y in (0, 8):
            return (128, 128, 128)
        if y == 4 and 2 <= x <= 6:
            return (0, 0, 0)
        if not minus and x == 4 and 2 <= y <= 6:
            return (0, 0, 0)
        return SURFACE
    return colour


def folder(x, y):
    if y < 2:
        return FOLDER_EDGE if 1 <= x <= 6 else KEY
    if y == 2 or y == 12 or x in (0, 14):
        return FOLDER_EDGE
    return FOLDER


def figure(tone):
    def colour(x, y):
        if ((x - 6.5) ** 2 + (y - 4.5) ** 2) ** 0.5 <= 3.6:
            return HEAD_SKIN
        if y >= 9 and ((x - 6.5) ** 2 / 1.8 + (y - 18) ** 2) ** 0.5 <= 8:
            return tone
        return KEY
    return colour


def pencil(state):
    body = [(37, 99, 235), (37, 140, 235), (30, 64, 160), (170, 170, 170)][state]
    tip = (60, 60, 60) if state != DISABLED else GREY_TICK
    def colour(x, y):
        # A pencil lying from the upper right down to its tip at the lower left.
        if abs(x + y - 12) <= 1 and 3 <= x <= 11:
            return body
        if abs(x + y - 12) <= 1 and 1 <= x <= 2:
            return tip
        return KEY
    return colour


def delete_button(state):
    disc = [(37, 99, 235), (59, 130, 246), (30, 64, 160), (180, 180, 180)][state]
    def colour(x, y):
        d = ((x - 6.5) ** 2 + (y - 6.5) ** 2) ** 0.5
        if d > 6.6:
            return KEY
        if 3.5 <= x <= 9.5 and 3.5 <= y <= 9.5 and (abs(x - y) <= 0.5 or abs(x + y - 13) <= 0.5):
            return SURFACE
        return disc
    return colour


def picker_check(state, ticked):
    # Pressed shows the coming state: a tick on an empty box, none on a ticked one.
    shows_tick = ticked != (state == PRESSED)
    if state == DISABLED:
        return check_box(15, GREY_LINE, GREY_FILL, ticked, GREY_TICK)
    frame = BOX_HOVER if state == HOVER else BOX_LINE
    return check_box(15, frame, SURFACE, shows_tick)


def triangle(down):
    def colour(x, y):
        if down:
            return TRIANGLE if 2 <= y <= 6 and abs(x - 4) <= 6 - y else KEY
        return TRIANGLE if 2 <= x <= 6 and abs(y - 4) <= 6 - x else KEY
    return colour


def picker_images():
    return {
        "sbase_check.bmp": strip(13, 13, [check_box(13, BOX_LINE, SURFACE, False), check_box(13, BOX_LINE, SURFACE, True)]),
        "sbase_box.bmp": strip(9, 9, [expand_box(False), expand_box(True)]),
        "sbase_group.bmp": bmp(15, 13, folder),
        "sbase_heads.bmp": strip(14, 18, [figure(t) for t in HEAD_TONES]),
        "list_edit.bmp": strip(13, 13, [pencil(s) for s in range(4)]),
        "list_delete.bmp": strip(14, 14, [delete_button(s) for s in range(4)]),
        "picker_check.bmp": strip(15, 15, [picker_check(s, t) for t in (False, True) for s in range(4)]),
        "gm_triangle.bmp": strip(9, 9, [triangle(False), triangle(True)]),
    }

def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    images = contact_images()
    images.update(picker_images())
    for name, data in images.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
