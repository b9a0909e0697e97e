#!/usr/bin/env python3
"""Draws the group short-message window's bitmaps with the skin drawer's canvas and glyphs.
Run it to redraw them:

    DavoDuru/ShortMessage/res/make_group_images.py DavoDuru/ShortMessage/res

sms_group_rows.bmp: the recipient list's 16 x 16 row images; image 0 is the delete cross
shown in each row's third column. The key colour around it is left out by the image list.

The window's image buttons, three states each (normal, hover, pressed) with a key-colour
separator; the key colour around a face shows what lies under the button:
sms_group_pen.bmp, sms_group_note.bmp: the two 30 x 22 buttons in the band under the conversation;
sms_group_recharge.bmp: 21 x 19, inside the low-balance bar;
sms_group_reply_info.bmp, sms_group_reply_close.bmp: 20 x 18, the two ends of the reply-mode
bar (its background is 211, 234, 246);
sms_group_import.bmp, sms_group_clear.bmp: 12 x 13, import from a file and clear the list, in the
recipient header;
sms_group_records.bmp: 80 x 25, the record switch's face; the button writes "  短信记录" over
it, so the clock sits in the room its two leading blanks leave.

The short-message windows share the images above that both place (the record switch, the two
buttons under the conversation, the ends of the reply banner) and these:
sms_panel_show.bmp, sms_panel_hide.bmp: 7 x 310, the right column's toggle strip, shown while
the pointer is over it: its arrow points the way the window's edge will go (out to show the
column, in to hide it);
sms_picture_*.bmp: 54 x 50, the contact pictures of the conversation's cards, by sex (man,
woman, unknown); an organisation's contact wears a building badge.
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

# The skin's glyph set has no tray or bin; these two follow its 16-unit grid.
IMPORT_GLYPH = [["line", 8, 2.4, 8, 9.6], ["poly", [[4.8, 6.6], [8, 9.8], [11.2, 6.6]]],
                ["poly", [[2.6, 9.4], [2.6, 13.4], [13.4, 13.4], [13.4, 9.4]]]]
CLEAR_GLYPH = [["line", 2.4, 4.4, 13.6, 4.4], ["poly", [[5.8, 4.4], [6.4, 2.4], [9.6, 2.4], [10.2, 4.4]]],
               ["poly", [[4.2, 4.4], [4.9, 13.6], [11.1, 13.6], [11.8, 4.4]]]]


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

    secondary = (107, 114, 128)

    def face(w, h, glyph, size, radius, fills, inks, stroke=1.5, surface=(232, 242, 249)):
        """A glyph on a rounded face whose fill and ink follow the state; a None fill keeps
        the key colour, so the surface under the button shows."""
        def paint(cell, i):
            fill = fills[i]
            if fill is not None:
                skin.round_rect(cell, 0, 0, w, h, radius, fill)
            gx, gy = (w - size) // 2, (h - size) // 2
            parts = G[glyph] if isinstance(glyph, str) else glyph
            skin.draw_glyph(cell, parts, gx, gy, size, inks[i], fill or surface, stroke=stroke)
        return shell.strip(w, h, 3, paint)

    under = [None, (219, 234, 254), (191, 219, 254)]
    under_ink = [secondary, P["accent"], (29, 78, 216)]
    skin.write_bmp(os.path.join(out, "sms_group_pen.bmp"), face(30, 22, "pencil", 16, 3, under, under_ink))
    skin.write_bmp(os.path.join(out, "sms_group_note.bmp"), face(30, 22, "message", 16, 3, under, under_ink))
    skin.write_bmp(os.path.join(out, "sms_group_recharge.bmp"),
                   face(21, 19, "wallet", 13, 3, [(255, 255, 255), (239, 246, 255), (219, 234, 254)],
                        [P["accent"], P["accent"], (29, 78, 216)]))
    skin.write_bmp(os.path.join(out, "sms_group_reply_info.bmp"),
                   face(20, 18, "message", 12, 3, [None, None, None], [P["accent"], P["accent"], (29, 78, 216)],
                        surface=(211, 234, 246)))
    skin.write_bmp(os.path.join(out, "sms_group_reply_close.bmp"),
                   face(20, 18, "close", 9, 3, [None, (186, 217, 235), (160, 200, 225)],
                        [secondary, P["danger"], (153, 27, 27)], stroke=1.4, surface=(211, 234, 246)))

    # The recipient header's two small buttons on the window's ground.
    skin.write_bmp(os.path.join(out, "sms_group_import.bmp"),
                   face(12, 13, IMPORT_GLYPH, 12, 2, under, under_ink, stroke=1.2))
    skin.write_bmp(os.path.join(out, "sms_group_clear.bmp"),
                   face(12, 13, CLEAR_GLYPH, 12, 2, under, under_ink, stroke=1.2))

    # The record switch: a framed face whose clock takes the accent on hover.
    frames = [(203, 213, 225), (147, 197, 253), P["accent"]]
    faces = [(255, 255, 255), (239, 246, 255), (219, 234, 254)]

    def switch(cell, i):
        skin.round_rect(cell, 0, 0, 80, 25, 3, faces[i], line=frames[i])
        skin.draw_glyph(cell, G["clock"], 6, 5, 14, under_ink[i], faces[i], stroke=1.3)
    skin.write_bmp(os.path.join(out, "sms_group_records.bmp"), shell.strip(80, 25, 3, switch))

    # The toggle strips: a soft bar with a small solid arrow at its middle.
    def toggle(name, right):
        cv = skin.Canvas(7, 310, KEY)
        skin.round_rect(cv, 0, 0, 7, 310, 3, P["accent_faint"])
        mid = 155
        for d in range(4):
            x = 2 + d if right else 5 - d
            for y in range(mid - 3 + d, mid + 4 - d):
                cv.set(x, y, P["accent"])
        skin.write_bmp(os.path.join(out, name), cv)
    toggle("sms_panel_show.bmp", True)
    toggle("sms_panel_hide.bmp", False)

    # The card pictures: a framed person in the colour of the sex, a building badge for an
    # organisation's contact.
    for sex in ("male", "female", "unknown"):
        for org in (False, True):
            pic = skin.Canvas(54, 50, (255, 255, 255))
            skin.round_rect(pic, 4, 2, 46, 46, 6, (255, 255, 255), P["control_line"])
            skin.draw_glyph(pic, G["person"], 11, 7, 32, P["person_" + sex], (255, 255, 255), stroke=1.4)
            if org:
                skin.round_rect(pic, 33, 29, 16, 16, 4, P["accent"])
                skin.draw_glyph(pic, G["building"], 35, 31, 12, (255, 255, 255), P["accent"], stroke=1.2)
            name = "sms_picture_%s%s.bmp" % ("org_" if org else "", sex)
            skin.write_bmp(os.path.join(out, name), pic)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else HERE)
