#!/usr/bin/env python3
"""Draws the call-window server's pictures into a folder and writes its resource script there
(make_qpui_res.py <folder>): the call windows' background with its outline in magenta
RGB(255,0,255), the logo, the title buttons, the call buttons and icons, the application icon,
the search bars' buttons, and the dialogs of the outgoing and incoming windows and of the
message boxes. Strips hold their images side by side; magenta is what shows through."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "scripts"))
import imagefiles  # noqa: E402

KEY = (255, 0, 255)
WHITE = (255, 255, 255)
BLUE = (3, 128, 194)
LIGHT = (217, 241, 251)
PALE = (240, 248, 253)
FRAME = (120, 190, 230)
DARK = (43, 82, 113)
GREEN = (46, 160, 67)
RED = (214, 60, 50)
GREY = (158, 158, 158)

# The call window's background: a tab at the top left over a body with rounded corners. The
# title buttons sit at rows 25-43 at the right, the texts below, the buttons at the bottom.
BG_W, BG_H = 280, 196
TAB_W, TAB_H = 120, 20
# How many columns each corner row leaves out, from the outer row inwards.
CORNER = (6, 4, 2, 2)


def shade(c, k):
    return tuple(max(0, min(255, int(v * k))) for v in c)


def background(x, y):
    if y < TAB_H and x >= TAB_W:
        return KEY
    cut = 0
    if y < len(CORNER):
        cut = CORNER[y]                        # the tab's rounded top corners
        if x >= TAB_W - cut:
            return KEY
    if TAB_H <= y < TAB_H + len(CORNER) and x >= BG_W - CORNER[y - TAB_H]:
        return KEY                             # the body's rounded top-right
    if BG_H - 1 - y < 3:
        cut = (4, 2, 2)[BG_H - 1 - y]          # the bottom corners
        if x >= BG_W - cut:
            return KEY
    if x < cut:
        return KEY
    top = 0 if x < TAB_W else TAB_H
    if x == cut or x == BG_W - 1 - cut or y == top or y == BG_H - 1:
        return FRAME
    if y < 50:
        return shade(BLUE, 1.0 + 0.6 * y / 50.0)   # the title band
    if y >= BG_H - 35:
        return LIGHT                               # the button band
    return WHITE if (y // 4) % 2 else PALE         # the body, lightly ruled


def logo(x, y):
    d = ((x - 10.5) ** 2 + (y - 9) ** 2) ** 0.5
    if d > 9:
        return KEY
    return WHITE if d > 6 else GREEN


def strip(count, cell_w, cell_h, draw):
    def colour(x, y):
        i, cx = divmod(x, cell_w)
        return draw(i, cx, y, cell_w, cell_h)
    return count * cell_w, cell_h, colour


def title_button(mark):
    """Normal, hover and pressed title buttons, 18 x 18, a white mark on a round tile."""
    def draw(i, x, y, w, h):
        if (x in (0, w - 1)) and (y in (0, h - 1)):
            return KEY
        back = (None, shade(BLUE, 1.4), shade(BLUE, 0.7))[i]
        if mark(x, y):
            return WHITE
        return back if back else KEY
    return draw


def pin_mark(pinned):
    def mark(x, y):
        if pinned:
            return (7 <= x <= 10 and 3 <= y <= 14) or (4 <= x <= 13 and y == 10)
        return (3 <= y <= 6 and 4 <= x <= 13) or (x == 8 and 6 <= y <= 14)
    return mark


def min_mark(x, y):
    return 4 <= x <= 13 and 11 <= y <= 12


def close_mark(x, y):
    return 4 <= x <= 13 and 4 <= y <= 13 and (abs(x - y) <= 0 or abs(x + y - 17) <= 0)


def call_button(base, frames):
    def draw(i, x, y, w, h):
        if (x in (0, w - 1)) and (y in (0, h - 1)):
            return KEY
        if x in (0, w - 1) or y in (0, h - 1):
            return shade(base, 0.7)
        return shade(base, (1.0, 1.2, 0.8, 0.6, 1.1, 0.9)[i % frames])
    return draw


def status_icon(i, x, y, w, h):
    """Six status pictures: connecting, ringing, talking, ended, failed, waiting."""
    base = (BLUE, (230, 160, 30), GREEN, GREY, RED, DARK)[i]
    d = ((x - 23.5) ** 2 + (y - 23.5) ** 2) ** 0.5
    if d > 22:
        return KEY
    return WHITE if d < 10 else base


def small_icon(x, y):
    return BLUE if 2 <= x <= 13 and 2 <= y <= 13 and (x + y) % 3 else KEY


def app_icon(x, y):
    d = ((x - 15.5) ** 2 + (y - 15.5) ** 2) ** 0.5
    if d > 15:
        return (0, 0, 0, 0)
    return (*WHITE, 255) if d < 7 else (*GREEN, 255)


BITMAPS = [
    # id, file, (width, height, colour)
    (202, "call_back.bmp", (BG_W, BG_H, background)),
    (205, "call_logo.bmp", (22, 19, logo)),
    (218, "title_close.bmp", strip(3, 18, 18, title_button(close_mark))),
    (221, "title_pinned.bmp", strip(3, 18, 18, title_button(pin_mark(True)))),
    (223, "title_pin.bmp", strip(3, 18, 18, title_button(pin_mark(False)))),
    (224, "title_min.bmp", strip(3, 18, 18, title_button(min_mark))),
    (227, "call_small.bmp", (16, 16, small_icon)),
    (228, "call_status.bmp", strip(6, 48, 48, status_icon)),
    (234, "redial.bmp", strip(3, 50, 33, call_button(BLUE, 3))),
    (238, "hangup.bmp", strip(3, 50, 33, call_button(RED, 3))),
    (271, "answer.bmp", strip(3, 69, 25, call_button(GREEN, 3))),
    (272, "refuse.bmp", strip(6, 69, 25, call_button(RED, 6))),
    (286, "quick_dial.bmp", strip(2, 75, 26, call_button(LIGHT, 2))),
    (287, "quick_dial_open.bmp", strip(2, 75, 26, call_button(FRAME, 2))),
]

DIALOGS = r'''
105 DIALOGEX 0, 0, 187, 127
STYLE DS_SETFONT | WS_POPUP | WS_CLIPCHILDREN
FONT 9, "MS Shell Dlg", 400, 0, 0x86
BEGIN
END

106 DIALOGEX 0, 0, 187, 127
STYLE DS_SETFONT | WS_POPUP | WS_CLIPCHILDREN
FONT 9, "MS Shell Dlg", 400, 0, 0x86
BEGIN
    PUSHBUTTON      "接听", 351, 13, 107, 46, 16
    PUSHBUTTON      "挂断", 352, 73, 107, 46, 16
    PUSHBUTTON      "", 353, 153, 78, 17, 14
END

1012 DIALOGEX 0, 0, 190, 100
STYLE DS_SETFONT | WS_POPUP
FONT 9, "MS Shell Dlg", 400, 0, 0x1
BEGIN
    LTEXT           "选择提示信息：", 1013, 47, 29, 136, 8
    AUTORADIOBUTTON "选择1", 1001, 54, 44, 129, 10, WS_GROUP
    AUTORADIOBUTTON "选择2", 1003, 54, 59, 129, 10
    DEFPUSHBUTTON   "确定", 1, 94, 80, 40, 12
    PUSHBUTTON      "取消", 2, 143, 80, 40, 12
END

1013 DIALOGEX 0, 0, 190, 100
STYLE DS_SETFONT | WS_POPUP
FONT 9, "MS Shell Dlg", 400, 0, 0x1
BEGIN
    LTEXT           "提示信息", 1013, 50, 31, 133, 29
    DEFPUSHBUTTON   "确定", 1, 94, 80, 40, 12
    PUSHBUTTON      "取消", 2, 143, 80, 40, 12
END
'''


# ---- the quick-dial customer window: dialog 283 and its two buttons ------------------------------

def text_button(glyph):
    """Four states, 60 x 22: normal, hover, pressed, disabled; a pale face, a darker rim, a mark
    left of the button's own text. RGB(254,254,254) around the rounded corners shows through."""
    faces = (shade(LIGHT, 1.0), shade(LIGHT, 1.06), shade(FRAME, 0.95), (225, 225, 225))
    rims = (FRAME, BLUE, shade(BLUE, 0.8), GREY)

    def draw(i, x, y, w, h):
        if (x in (0, w - 1)) and (y in (0, h - 1)):
            return (254, 254, 254)
        if x in (0, w - 1) or y in (0, h - 1):
            return rims[i]
        if glyph(x, y):
            return GREY if i == 3 else (GREEN if glyph is plus_mark else BLUE)
        return faces[i]
    return draw


def plus_mark(x, y):
    return (6 <= x <= 14 and 10 <= y <= 11) or (10 <= x <= 11 and 6 <= y <= 15)


def disk_mark(x, y):
    return 6 <= x <= 15 and 6 <= y <= 15 and not (8 <= x <= 13 and 7 <= y <= 10)


BITMAPS += [
    (288, "qd_add.bmp", strip(4, 60, 22, text_button(plus_mark))),
    (289, "qd_save.bmp", strip(4, 60, 22, text_button(disk_mark))),
]

DIALOGS += r"""
283 DIALOGEX 0, 0, 318, 165
STYLE DS_SETFONT | WS_POPUP | WS_CLIPCHILDREN
CAPTION "客户资料"
FONT 9, "MS Shell Dlg", 400, 0, 0x86
BEGIN
    LTEXT           "客户资料", 370, 146, 4, 40, 8
    LTEXT           "姓名：", 359, 13, 16, 120, 8
    LTEXT           "备注：", 360, 13, 25, 290, 8
    LTEXT           "电话未接通：", 371, 13, 41, 50, 8
    LTEXT           "电话接通：", 372, 13, 53, 50, 8
    LTEXT           "通话描述：", 373, 13, 65, 50, 8
    LTEXT           "联络记录：", 374, 13, 98, 50, 8
    AUTORADIOBUTTON "关机", 366, 70, 40, 54, 10, WS_GROUP
    AUTORADIOBUTTON "占线", 367, 127, 40, 54, 10
    AUTORADIOBUTTON "未接电话", 361, 185, 40, 54, 10
    AUTORADIOBUTTON "无效电话", 362, 242, 40, 54, 10
    AUTORADIOBUTTON "有意向", 363, 70, 52, 54, 10
    AUTORADIOBUTTON "无意向", 364, 127, 52, 54, 10
    AUTORADIOBUTTON "暂不方便", 365, 185, 52, 54, 10
    EDITTEXT        368, 6, 72, 306, 20, ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_GROUP
    CONTROL         "", 369, "SysListView32", LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDRAWFIXED | WS_TABSTOP, 6, 104, 306, 41
END
"""


# ---- the talking window ---------------------------------------------------------------------------


def round_button(mark, base):
    """Small round-cornered buttons, one image per state, with a white mark."""
    def draw(i, x, y, w, h):
        if (x in (0, w - 1)) and (y in (0, h - 1)):
            return KEY
        if mark(x, y, w, h):
            return WHITE
        return shade(base, (1.0, 1.25, 0.75, 0.55)[i % 4])
    return draw


def hold_mark(x, y, w, h):
    return 5 <= y <= h - 6 and (w // 2 - 4 <= x <= w // 2 - 2 or w // 2 + 2 <= x <= w // 2 + 4)


def mute_mark(x, y, w, h):
    return (w // 2 - 5 <= x <= w // 2 - 2 and 7 <= y <= h - 8) or (abs(x - (w // 2 + 2)) + abs(y - h // 2) <= 4
                                                                   and x >= w // 2 - 2)


def arrows_mark(x, y, w, h):
    return (y == h // 2 and 6 <= x <= w - 7) or (abs(x - (w - 8)) + abs(y - h // 2) == 3 and x <= w - 8)


def page_mark(x, y, w, h):
    return 9 <= x <= w - 10 and 4 <= y <= h - 5 and (x in (9, w - 10) or y in (4, h - 5) or y % 3 == 0)


def people_mark(x, y, w, h):
    return any(((x - cx) ** 2 + (y - 7) ** 2) <= 5 or (abs(x - cx) <= 3 and 11 <= y <= 15) for cx in (w // 2 - 4, w // 2 + 4))


BITMAPS += [
    (232, "conf_join.bmp", strip(3, 28, 20, round_button(people_mark, BLUE))),
    (239, "hold.bmp", strip(3, 28, 20, round_button(hold_mark, BLUE))),
    (243, "mute.bmp", strip(4, 28, 20, round_button(mute_mark, BLUE))),
    (244, "transfer.bmp", strip(3, 28, 20, round_button(arrows_mark, BLUE))),
    (274, "memo.bmp", strip(3, 28, 20, round_button(page_mark, BLUE))),
]

DIALOGS += r"""
107 DIALOGEX 0, 0, 326, 238
STYLE DS_SETFONT | WS_POPUP | WS_CLIPCHILDREN
FONT 9, "MS Shell Dlg", 400, 0, 0x86
BEGIN
    CONTROL         "", 215, "Button", BS_OWNERDRAW | WS_TABSTOP, 10, 100, 16, 12
    CONTROL         "", 216, "Button", BS_OWNERDRAW | WS_TABSTOP, 40, 100, 16, 12
    CONTROL         "", 217, "Button", BS_OWNERDRAW | WS_TABSTOP, 70, 100, 16, 12
    CONTROL         "", 218, "Button", BS_OWNERDRAW | WS_TABSTOP, 130, 100, 16, 12
    CONTROL         "", 220, "Button", BS_OWNERDRAW | WS_TABSTOP, 100, 100, 16, 12
    CONTROL         "确定", 356, "Button", BS_OWNERDRAW | WS_TABSTOP, 230, 100, 20, 12
    CONTROL         "多方通话", 357, "Button", BS_OWNERDRAW | WS_TABSTOP, 80, 210, 36, 14
    CONTROL         "取消", 358, "Button", BS_OWNERDRAW | WS_TABSTOP, 255, 100, 20, 12
    LTEXT           "", 360, 160, 100, 12, 12, SS_NOTIFY
    CONTROL         "拨号盘", 361, "Button", BS_OWNERDRAW | WS_TABSTOP, 8, 210, 36, 14
END

268 MENU
BEGIN
    POPUP "单方通话"
    BEGIN
        MENUITEM " 接通",                       32772
        MENUITEM " 挂断",                       32773
        MENUITEM SEPARATOR
        MENUITEM " 保持通话",                   32774
        MENUITEM " 恢复通话",                   32777
    END
END
"""


# ---- the transfer chooser: dialog 278, its logo and the transfer and type buttons ----------------

def chooser_logo(x, y):
    """Two arrows passing each other on a white disc, 22 x 22."""
    if (x - 10.5) ** 2 + (y - 10.5) ** 2 > 110:
        return KEY
    if (y == 7 and 5 <= x <= 15) or (abs(x - 15) + abs(y - 7) == 3 and x <= 15):
        return BLUE
    if (y == 14 and 6 <= x <= 16) or (abs(x - 6) + abs(y - 14) == 3 and x >= 6):
        return GREEN
    return WHITE


def chooser_button(i, x, y, w, h):
    """Normal, hover and pressed faces of the transfer button, 70 x 29, rounded."""
    if (x in (0, w - 1)) and (y in (0, h - 1)):
        return KEY
    if x in (0, w - 1) or y in (0, h - 1):
        return shade(DARK, 1.0)
    return shade((40, 150, 215), (1.0, 1.15, 0.8)[i] * (1.1 - 0.2 * y / h))


def chooser_drop(i, x, y, w, h):
    """The narrow type button, 14 x 29: a small white triangle pointing down."""
    if x in (0, w - 1) or y in (0, h - 1):
        return shade(DARK, 1.0)
    if 12 <= y <= 15 and abs(x - (w - 1) / 2) <= 15 - y:
        return WHITE
    return shade((40, 150, 215), (0.9, 1.05, 0.7)[i])


BITMAPS += [
    (280, "chooser_logo.bmp", (22, 22, chooser_logo)),
    (281, "chooser_type.bmp", strip(3, 14, 29, chooser_drop)),
    (282, "chooser_transfer.bmp", strip(3, 70, 29, chooser_button)),
]

DIALOGS += r"""
278 DIALOGEX 0, 0, 177, 180
STYLE DS_SETFONT | WS_POPUP | WS_CLIPCHILDREN
CAPTION "选择接听联系人"
FONT 9, "Microsoft Sans Serif", 400, 0, 0x86
BEGIN
END
"""



# ---- the multi-party window: dialogs 108 and 240, its caption buttons, bands and page buttons ---

def caption_button(i, x, y, w, h):
    """Ten 28 x 17 caption buttons on the window's blue band: pin (normal, hover), pinned (normal,
    hover), minimise (normal, hover, pressed), close (normal, hover, pressed)."""
    kind, state = [(0, 0), (0, 1), (1, 0), (1, 1), (2, 0), (2, 1), (2, 2), (3, 0), (3, 1), (3, 2)][i]
    mx, my = x - 5, y
    mark = (pin_mark(False), pin_mark(True), min_mark, close_mark)[kind]
    if 0 <= mx < 18 and mark(mx, my):
        return WHITE
    if state == 0:
        return KEY
    if (x in (0, w - 1)) and (y in (0, h - 1)):
        return KEY
    if kind == 3:
        return shade(RED, 1.0 if state == 1 else 0.75)
    return shade(BLUE, 1.35 if state == 1 else 0.8)


def phone_mark(x, y):
    """The bottom band's small handset, 16 x 16, white."""
    if (2 <= x <= 5 and 2 <= y <= 13) or (2 <= y <= 4 and 2 <= x <= 8) or (11 <= y <= 13 and 2 <= x <= 8):
        return WHITE
    return KEY


def corner_mark(x, y):
    """Three small dots at the bottom right, 18 x 12."""
    return WHITE if (x % 6) in (1, 2) and y in (8, 9) else KEY


def page_button(base):
    """Four faces (normal, hover, pressed, disabled), rounded, a plain face for the white text."""
    def draw(i, x, y, w, h):
        if (x in (0, 1, w - 2, w - 1)) and (y in (0, 1, h - 2, h - 1)) and (x in (0, w - 1) or y in (0, h - 1)):
            return (254, 254, 254)
        if x in (0, w - 1) or y in (0, h - 1):
            return shade(base, 0.7) if i < 3 else GREY
        if i == 3:
            return (190, 190, 190)
        return shade(base, (1.0, 1.15, 0.85)[i] * (1.12 - 0.24 * y / h))
    return draw


BITMAPS += [
    (225, "mcall_phone.bmp", (16, 16, phone_mark)),
    (235, "mcall_caption.bmp", strip(10, 28, 17, caption_button)),
    (261, "mcall_corner.bmp", (18, 12, corner_mark)),
    (263, "mcall_allspeak.bmp", strip(4, 89, 23, page_button(GREEN))),
    (264, "mcall_clear.bmp", (89, 23, lambda x, y: page_button(GREY)(0, x, y, 89, 23))),
    (265, "mcall_end.bmp", strip(4, 89, 33, page_button(RED))),
    (266, "mcall_muteall.bmp", strip(4, 89, 23, page_button(DARK))),
    (267, "mcall_again.bmp", strip(4, 89, 33, page_button(BLUE))),
    (269, "mcall_start.bmp", strip(4, 145, 41, page_button(GREEN))),
]

DIALOGS += r"""
108 DIALOGEX 0, 0, 307, 275
STYLE DS_SETFONT | WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX
CAPTION "多方通话"
FONT 9, "MS Shell Dlg", 400, 0, 0x86
BEGIN
    LTEXT           " ", 356, 67, 260, 80, 12
    LTEXT           "059188880000", 208, 200, 260, 100, 12
END

240 DIALOGEX 0, 0, 307, 235
STYLE DS_SETFONT | WS_CHILD | WS_CLIPCHILDREN
FONT 9, "MS Shell Dlg", 400, 0, 0x86
BEGIN
END
"""


# ---- the search bars: their search, delete and Enter buttons ------------------------------------
# Line icons on the bar's white field: the secondary text colour at rest, the accent on hover and
# its pressed shade, as the skin's icons are; the strips hold normal, hover and pressed.

ICON_STATES = ((107, 114, 128), (37, 99, 235), (29, 78, 216))


def line_icon(mark):
    def draw(i, x, y, w, h):
        return ICON_STATES[i] if mark(x, y, w, h) else KEY
    return draw


def near_segment(x, y, ax, ay, bx, by, half):
    """Whether pixel (x, y) lies within `half` of the segment from (ax, ay) to (bx, by)."""
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / float(dx * dx + dy * dy)))
    return ((x - ax - t * dx) ** 2 + (y - ay - t * dy) ** 2) ** 0.5 <= half


def search_mark(x, y, w, h):
    """A magnifier: a ring with its handle to the bottom right."""
    ring = ((x - 8) ** 2 + (y - 8) ** 2) ** 0.5
    return 3.9 <= ring <= 5.4 or near_segment(x, y, 11.5, 11.5, 15, 15, 0.9)


def delete_mark(x, y, w, h):
    """A cross."""
    return near_segment(x, y, 6, 5, 13, 12, 0.8) or near_segment(x, y, 13, 5, 6, 12, 0.8)


def enter_mark(x, y, w, h):
    """The return key's arrow: down from the right, then left to an arrow head."""
    return (near_segment(x, y, 21, 4, 21, 11, 0.8) or near_segment(x, y, 9, 11, 21, 11, 0.8)
            or near_segment(x, y, 8, 11, 12, 7, 0.8) or near_segment(x, y, 8, 11, 12, 15, 0.8))


BITMAPS += [
    (275, "find_search.bmp", strip(3, 20, 19, line_icon(search_mark))),
    (276, "find_delete.bmp", strip(3, 20, 19, line_icon(delete_mark))),
    (277, "find_enter.bmp", strip(3, 29, 20, line_icon(enter_mark))),
]


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    lines = ["// Written by make_qpui_res.py: the call-window server's pictures and dialogs."]
    for rid, name, (w, h, colour) in BITMAPS:
        data = imagefiles.bmp24(w, h, colour)
        path = os.path.join(out, name)
        with open(path + ".tmp", "wb") as f:
            f.write(data)
        os.replace(path + ".tmp", path)
        lines.append('%d BITMAP "%s"' % (rid, name))
    with open(os.path.join(out, "qpui.ico"), "wb") as f:
        f.write(imagefiles.ico32([(32, app_icon), (16, lambda x, y: app_icon(x * 2, y * 2))]))
    lines.append('242 ICON "qpui.ico"')
    with open(os.path.join(out, "QPUI.rc"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n" + DIALOGS)


if __name__ == "__main__":
    main()
