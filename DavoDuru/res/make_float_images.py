#!/usr/bin/env python3
"""Draws the floating window's bitmaps (dial and short-message buttons, identity marks, the
tool strip's six buttons) with the skin drawer's canvas and glyphs. Run it to redraw them:

    DavoDuru/res/make_float_images.py DavoDuru/res
"""
import importlib.util
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
_found = importlib.util.spec_from_file_location("make_shell_images", os.path.join(HERE, "make_shell_images.py"))
shell = importlib.util.module_from_spec(_found)
_found.loader.exec_module(shell)
skin = shell.skin
P = shell.PALETTE
G = shell.GLYPHS
WHITE = shell.WHITE


def button_strip(w, h, states, glyph, fills, ink=WHITE, size=16):
    def paint(cell, i):
        fill = fills[min(i, len(fills) - 1)]
        skin.round_rect(cell, 0, 0, w, h, 4, fill)
        skin.draw_glyph(cell, G[glyph], (w - size) // 2, (h - size) // 2, size, ink, fill, stroke=1.4)
    return shell.strip(w, h, states, paint)


def grid(w, h, rows, cols, paint):
    """rows x cols cells with a 1-pixel key-colour separator between them."""
    cv = skin.Canvas(w * cols + cols - 1, h * rows + rows - 1)
    for r in range(rows):
        for c in range(cols):
            cell = skin.Canvas(w, h)
            paint(cell, r, c)
            cv.blit(cell, c * (w + 1), r * (h + 1))
    return cv


def main(out):
    call = [P["call"], P["call_hover"], P["call_pressed"]]
    accent = [P["accent"], P["accent_hover"], P["accent_pressed"], P["disabled_fill"]]
    skin.write_bmp(os.path.join(out, "float_dial.bmp"), button_strip(42, 28, 3, "phone", call))
    skin.write_bmp(os.path.join(out, "float_sms.bmp"), button_strip(42, 28, 4, "message", accent))

    def mark(glyph):
        def paint(cell, row, col):
            fill = [P["accent"], P["accent_hover"], P["accent_pressed"]][col]
            if row == 1:
                fill = skin.mix(fill, (0, 0, 0), 0.2)
            skin.round_rect(cell, 0, 0, 30, 24, 4, fill)
            skin.draw_glyph(cell, G[glyph], 7, 4, 16, WHITE, fill, stroke=1.3)
        return grid(30, 24, 2, 3, paint)
    skin.write_bmp(os.path.join(out, "float_mark_personal.bmp"), mark("person"))
    skin.write_bmp(os.path.join(out, "float_mark_org.bmp"), mark("building"))

    strip_fill = [(242, 251, 254), P["accent_faint"], P["accent_soft"]]
    for name, glyph, w in (("main", "home", 26), ("settings", "settings", 26), ("copy", "tasks", 26),
                           ("add", "addcontact", 26), ("close", "close", 28)):
        skin.write_bmp(os.path.join(out, "float_tool_%s.bmp" % name),
                       button_strip(w, 19, 3, glyph, strip_fill, ink=P["accent"], size=14))

    def pin(cell, row, col):
        fill = strip_fill[col]
        skin.round_rect(cell, 0, 0, 26, 19, 3, fill)
        skin.draw_glyph(cell, G["check" if row else "plus"], 6, 2, 14, P["accent"], fill, stroke=1.4)
    skin.write_bmp(os.path.join(out, "float_tool_pin.bmp"), grid(26, 19, 2, 3, pin))

    # The popups: the close button (three cells on the title bar's blue) and the
    # announcement's view button (three cells, stretched under its caption).
    def close(cell, i):
        fill = [(60, 180, 232), (92, 200, 244), (8, 152, 216)][i]
        skin.round_rect(cell, 0, 0, 16, 16, 3, fill)
        skin.draw_glyph(cell, G["close"], 2, 2, 12, WHITE, fill, stroke=1.4)
    skin.write_bmp(os.path.join(out, "popup_close.bmp"), shell.strip(16, 16, 3, close))

    def view(cell, i):
        fill = [P["accent_faint"], P["accent_soft"], P["accent_hover"]][i]
        skin.round_rect(cell, 0, 0, 69, 21, 4, fill, P["accent"])
    skin.write_bmp(os.path.join(out, "announcement_view.bmp"), shell.strip(69, 21, 3, view))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else HERE)
