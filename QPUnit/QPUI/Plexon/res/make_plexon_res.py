#!/usr/bin/env python3
"""Draws the control library's own pictures into a folder and writes its resource script
there (make_plexon_res.py <folder>): every bitmap and icon of the library at the size its
controls cut and place them, magenta RGB(255,0,255) where a picture is to show through.
The pointing hand (cursor 1037) is the skin library's, drawn by scripts/make-skin.py.
Strips hold their images side by side with one magenta column between them."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "scripts"))
import imagefiles  # noqa: E402

KEY = (255, 0, 255)
WHITE = (255, 255, 255)
BLUE = (3, 128, 194)
LIGHT = (217, 241, 251)
FRAME = (154, 223, 254)
DARK = (43, 82, 113)
GREEN = (46, 160, 67)
RED = (214, 60, 50)
GREY = (158, 158, 158)


bmp = imagefiles.bmp24


def ico(size, colour):
    """A one-image 32-bit icon; colour(x, y) None leaves the pixel transparent."""
    def pixel(x, y):
        c = colour(x, y)
        return (0, 0, 0, 0) if c is None else (*c, 255)
    return imagefiles.ico32([(size, pixel)])


def shade(c, k):
    return tuple(max(0, min(255, int(v * k))) for v in c)


def strip(count, cell_w, cell_h, draw, rows=1):
    """count images per row, rows rows, one magenta pixel between images and rows."""
    width = count * cell_w + (count - 1)
    height = rows * cell_h + (rows - 1)

    def colour(x, y):
        i, cx = divmod(x, cell_w + 1)
        r, cy = divmod(y, cell_h + 1)
        if cx == cell_w or cy == cell_h:
            return KEY
        return draw(i, r, cx, cy, cell_w, cell_h)
    return width, height, colour


def disc(base):
    def draw(i, r, x, y, w, h):
        cx, cy = (w - 1) / 2, (h - 1) / 2
        rad = min(w, h) / 2 - 0.5
        d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
        if d > rad:
            return KEY
        return shade(base, (1.0, 1.2, 0.8)[i % 3]) if d < rad - 1 else shade(base, 0.6)
    return draw


def choice(i, r, x, y, w, h):
    """A radio mark: frames 0-5 are unchecked, unchecked hot, checked, checked hot, disabled
    unchecked and disabled checked; a ring, white inside, with a dot when checked."""
    cx, cy = (w - 1) / 2, (h - 1) / 2
    rad = min(w, h) / 2 - 0.5
    d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
    if d > rad:
        return KEY
    ink = GREY if i >= 4 else (FRAME if i in (1, 3) else BLUE)
    if d >= rad - 1.2:
        return ink
    if i in (2, 3, 5) and d <= rad - 3.5:
        return ink
    return WHITE


def plus(base):
    def draw(i, r, x, y, w, h):
        on = abs(x - w // 2) <= 1 or abs(y - h // 2) <= 1
        return shade(base, (1.0, 1.2, 0.8)[i % 3]) if on else KEY
    return draw


def cross(i, r, x, y, w, h):
    return shade(DARK, (1.0, 1.6, 0.6)[i % 3]) if x == y or x == w - 1 - y else KEY


def pill(base):
    def draw(i, r, x, y, w, h):
        if (x in (0, w - 1)) and (y in (0, h - 1)):
            return KEY
        if x in (0, w - 1) or y in (0, h - 1):
            return shade(base, 0.7)
        return shade(base, (1.0, 1.15, 0.85, 0.5, 0.9, 1.1)[i % 6])
    return draw


def speaker(i, r, x, y, w, h):
    c = GREEN if r == 0 else RED
    body = 5 <= x <= 9 and 7 <= y <= 12
    cone = 9 <= x <= 14 and abs(y - 9.5) <= (x - 7) * 0.8
    if body or cone:
        return shade(c, (1.0, 1.25, 0.75)[i])
    if r == 1 and abs(x - y) <= 0 and 3 <= x <= 17:
        return RED
    return KEY


def check(x, y):
    on = (y == x + 4 and 2 <= x <= 6) or (y == 16 - x and 6 <= x <= 13)
    on = on or (y == x + 5 and 2 <= x <= 6) or (y == 17 - x and 6 <= x <= 13)
    return GREEN if on else KEY


def card_bkgnd(x, y):
    half = 0 if x < 115 else 1
    lx = x - 116 * half
    if lx == 115:
        return KEY
    edge = lx in (0, 114) or y in (0, 103)
    if edge:
        return (196, 214, 226) if half == 0 else FRAME
    return WHITE if half == 0 else (240, 249, 255)


def figure(x, y):
    cx, cy = 50, 30
    head = ((x - cx) ** 2 + (y - 22) ** 2) ** 0.5 <= 13
    body = ((x - cx) / 30.0) ** 2 + ((y - 70) / 28.0) ** 2 <= 1
    if head or body:
        return (120, 170, 210)
    return (232, 240, 246) if (x + y) % 2 else (236, 243, 248)


# The dial pad: the keys where the keypad's hit table has them (left, top, right, bottom; right
# and bottom outside), each with its face; the number field's band above them.
PAD_KEYS = [
    ((4, 47, 97, 86), "1"), ((98, 47, 190, 86), "2"), ((191, 47, 274, 86), "3"),
    ((4, 86, 97, 126), "4"), ((98, 86, 190, 126), "5"), ((191, 86, 274, 126), "6"),
    ((4, 127, 97, 165), "7"), ((98, 127, 190, 165), "8"), ((191, 127, 274, 165), "9"),
    ((4, 166, 97, 205), "*"), ((98, 166, 190, 205), "0"), ((191, 166, 274, 205), "#"),
    ((4, 205, 66, 249), "msg"), ((67, 205, 210, 249), "call"), ((211, 205, 274, 249), "back"),
]

# 3 x 5 glyphs of the faces, drawn 3 pixels to a dot.
GLYPHS = {
    "0": "111101101101111", "1": "010110010010111", "2": "111001111100111", "3": "111001111001111",
    "4": "101101111001001", "5": "111100111001111", "6": "111100111101111", "7": "111001010010010",
    "8": "111101111101111", "9": "111101111001111", "*": "000101010101000", "#": "101111101111101",
}


def glyph_dot(face, x, y, box):
    l, t, r, b = box
    gx, gy = (l + r) // 2 - 4, (t + b) // 2 - 7
    cx, cy = (x - gx) // 3, (y - gy) // 3
    if x < gx or y < gy or not (0 <= cx < 3 and 0 <= cy < 5):
        return False
    return GLYPHS[face][cy * 3 + cx] == "1"


def key_mark(face, x, y, box):
    l, t, r, b = box
    mx, my = (l + r) // 2, (t + b) // 2
    if face == "call":   # a handset bar
        return abs(y - my) <= 3 and abs(x - mx) <= 22 or (abs(x - mx) >= 16 and abs(x - mx) <= 22 and my - 3 <= y <= my + 7)
    if face == "msg":    # an envelope
        return abs(x - mx) <= 12 and abs(y - my) <= 8 and (abs(x - mx) == 12 or abs(y - my) == 8 or abs(abs(x - mx) - (y - my + 8) * 12 // 10) <= 0)
    if face == "back":   # a left arrow
        return (abs(y - my) <= 1 and mx - 10 <= x <= mx + 10) or (abs(y - my) == mx - 4 - x + 0 and x <= mx - 4 and x >= mx - 10) or (abs(y - my) + (x - (mx - 10)) <= 6 and x >= mx - 10 and abs(y - my) <= 6 and x - (mx - 10) >= abs(y - my) - 0 and x - (mx - 10) <= abs(y - my) + 1)
    return glyph_dot(face, x, y, box)


def pad(hilite):
    def colour(x, y):
        for box, face in PAD_KEYS:
            l, t, r, b = box
            if l <= x < r and t <= y < b:
                if x in (l, r - 1) or y in (t, b - 1):
                    return (200, 214, 224)
                if key_mark(face, x, y, box):
                    return WHITE if face in ("call", "msg") else DARK
                if face == "call":
                    return shade(GREEN, 1.15 if hilite else 1.0)
                if face == "msg":
                    return shade(BLUE, 1.15 if hilite else 1.0)
                return (255, 224, 160) if hilite else shade((236, 243, 248), 1.0 - 0.002 * (y - t))
        if 9 <= y <= 38 and 18 <= x <= 213:
            return WHITE if 10 <= y <= 37 and 19 <= x <= 212 else (160, 190, 210)
        return (228, 236, 242)
    return colour


def band(base):
    return lambda x, y: shade(base, 1.1 - 0.3 * y / 20.0) if (x + y) % 5 else shade(base, 0.8)


def title(x, y):
    return WHITE if 3 <= x <= 18 and 3 <= y <= 15 and (x in (3, 18) or y in (3, 6, 15)) else KEY


def close_strip(x, y):
    i, cx = divmod(x, 28)
    back = [(58, 160, 220), (232, 80, 70), (180, 40, 30)][i]
    inner = 1 <= cx <= 26 and 1 <= y <= 15
    if inner and (abs((cx - 13) - (y - 8)) <= 0 or abs((cx - 13) + (y - 8)) <= 0) and 8 <= cx <= 18:
        return WHITE
    return back if inner else shade(back, 0.8)


def sign(base, mark):
    def colour(x, y):
        d = ((x - 15.5) ** 2 + (y - 15.5) ** 2) ** 0.5
        if d > 15:
            return None
        if 14 <= x <= 17 and ((mark == "!" and (6 <= y <= 19 or 22 <= y <= 25)) or
                              (mark == "i" and (6 <= y <= 9 or 12 <= y <= 25))):
            return WHITE
        return base
    return colour


def key_icon(base):
    return lambda x, y: base if 2 <= x <= 13 and 2 <= y <= 13 else None


# The multi-party page's tool row: five 28 x 28 states side by side (normal, hover, pressed,
# disabled, focus), a line glyph on magenta; and the panel bar in its two states.
INK = (107, 114, 128)
ACCENT = (37, 99, 235)
TOOL_INK = [INK, ACCENT, (29, 78, 216), (197, 199, 203), ACCENT]


def tool_strip(glyph):
    def colour(x, y):
        i, cx = divmod(x, 28)
        return TOOL_INK[i] if glyph(cx, y) else KEY
    return 5 * 28, 28, colour


def calendar_glyph(x, y):
    box = 6 <= x <= 21 and 8 <= y <= 21 and (x in (6, 21) or y in (8, 21) or y in (11, 12))
    rings = x in (10, 17) and 5 <= y <= 9
    days = y in (15, 18) and x in (9, 10, 13, 14, 17, 18)
    return box or rings or days


def memo_glyph(x, y):
    page = 7 <= x <= 20 and 5 <= y <= 22 and (x in (7, 20) or y in (5, 22))
    lines = 10 <= x <= 17 and y in (9, 12, 15, 18)
    return page or lines


def record_glyph(x, y):
    d = ((x - 13.5) ** 2 + (y - 13.5) ** 2) ** 0.5
    return 7.5 <= d <= 9 or d <= 4.5


def log_mark(x, y):
    """The action log's entry mark: embedded pictures show every pixel, so the corners are the
    log's white, not the key."""
    d = ((x - 6.5) ** 2 + (y - 6.5) ** 2) ** 0.5
    if d > 6.5:
        return WHITE
    return ACCENT if d < 5.5 else shade(ACCENT, 0.7)


def panel_bar(width, pointing):
    """The hide/show bar: a panel-coloured strip with a frame line and a small arrow in the
    middle pointing the way the panel goes."""
    height = 338

    def colour(x, y):
        if x == 0 or x == width - 1:
            return (203, 213, 225)
        dy = abs(y - height // 2)
        step = x - 2 if pointing > 0 else width - 3 - x
        if 0 <= step <= 3 and dy <= 3 - step:
            return INK
        return (243, 246, 250)
    return width, height, colour


BITMAPS = [
    # id, file, (width, height, colour)
    (1001, "add_contact.bmp", strip(3, 22, 16, plus(GREEN))),
    (1002, "administrator.bmp", strip(3, 15, 15, disc((230, 170, 40)))),
    (1003, "card_close.bmp", strip(3, 7, 7, cross)),
    (1004, "card_dial.bmp", strip(3, 23, 18, pill(GREEN))),
    (1005, "figure.bmp", (100, 70, figure)),
    (1006, "card_hangup.bmp", strip(3, 23, 18, pill(RED))),
    (1008, "card_back.bmp", (231, 104, card_bkgnd)),
    (1009, "tab.bmp", (129, 28, band(LIGHT))),
    (1010, "talk_control.bmp", strip(3, 20, 20, speaker, rows=2)),
    (1011, "group_marks.bmp", strip(2, 9, 9, disc(DARK))),
    (1012, "member_marks.bmp", strip(3, 14, 18, disc(BLUE))),
    (1036, "split_arrow.bmp", strip(1, 12, 12, disc(DARK))),
    (1038, "log_mark.bmp", (14, 14, log_mark)),
    (1041, "panel_show.bmp", panel_bar(12, 1)),
    (1042, "panel_hide.bmp", panel_bar(10, -1)),
    (1044, "check.bmp", (15, 15, check)),
    (1048, "tree_arrow.bmp", strip(3, 9, 8, disc(DARK))),
    (1052, "answer.bmp", strip(3, 23, 18, pill(GREEN))),
    (1053, "hangup.bmp", strip(3, 23, 18, pill(RED))),
    (1054, "resume.bmp", strip(3, 23, 18, pill(BLUE))),
    (1055, "box_title.bmp", (22, 19, title)),
    (1056, "box_close.bmp", (84, 17, close_strip)),
    (1058, "choice.bmp", strip(6, 13, 13, choice)),
    (1061, "small_button.bmp", strip(4, 19, 19, pill(LIGHT))),
    (1070, "pad_hilite.bmp", (278, 253, pad(True))),
    (1071, "pad.bmp", (278, 253, pad(False))),
    (1074, "memo.bmp", tool_strip(memo_glyph)),
    (1075, "record.bmp", tool_strip(record_glyph)),
    (1076, "calendar.bmp", tool_strip(calendar_glyph)),
    (1077, "heads.bmp", strip(3, 14, 18, disc(BLUE))),
    (1078, "message_buttons.bmp", strip(3, 15, 16, pill(BLUE))),
    (1079, "call_buttons.bmp", strip(3, 15, 16, pill(GREEN))),
]

ICONS = [
    (1027, "key_hold.ico", 16, key_icon(BLUE)),
    (1028, "key_hold_hover.ico", 16, key_icon(shade(BLUE, 1.3))),
    (1029, "key_talk.ico", 16, key_icon(GREEN)),
    (1030, "key_talk_hover.ico", 16, key_icon(shade(GREEN, 1.3))),
    (1057, "box_warning.ico", 32, sign((230, 160, 30), "!")),
    (1059, "box_information.ico", 32, sign(BLUE, "i")),
]


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    lines = ["// Written by make_plexon_res.py: the control library's own pictures.",
             '1037 CURSOR "hand.cur"']
    for rid, name, (w, h, colour) in BITMAPS:
        with open(os.path.join(out, name), "wb") as f:
            f.write(bmp(w, h, colour))
        lines.append('%d BITMAP "%s"' % (rid, name))
    for rid, name, size, colour in ICONS:
        with open(os.path.join(out, name), "wb") as f:
            f.write(ico(size, colour))
        lines.append('%d ICON "%s"' % (rid, name))
    with open(os.path.join(out, "Plexon.rc"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
