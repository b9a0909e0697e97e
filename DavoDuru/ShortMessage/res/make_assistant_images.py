#!/usr/bin/env python3
"""Draws the message assistant's bitmaps (its close button, the pictures of its four entry
kinds and the two page buttons) with the skin drawer's canvas and glyphs. Run it to redraw
them:

    DavoDuru/ShortMessage/res/make_assistant_images.py DavoDuru/ShortMessage/res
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
WHITE = shell.WHITE


def pictures(states, fills, glyphs, size=20):
    """`states` 20 x 20 pictures, one glyph on a round badge each."""
    def paint(cell, i):
        skin.round_rect(cell, 1, 1, size - 2, size - 2, 5, fills[i])
        skin.draw_glyph(cell, G[glyphs[i]], 3, 3, size - 6, WHITE, fills[i], stroke=1.3)
    return shell.strip(size, size, states, paint)


def main(out):
    # Close: three states on the title bar's blue (the button draws its cells as they are).
    def close(cell, i):
        for y in range(10):
            for x in range(11):
                cell.set(x, y, (136, 225, 253))
        ink = [(70, 70, 70), (200, 40, 40), (140, 20, 20)][i]
        skin.draw_glyph(cell, G["close"], 0, 0, 10, ink, (136, 225, 253), stroke=1.4)
    skin.write_bmp(os.path.join(out, "ma_close.bmp"), shell.strip(11, 10, 3, close))

    grey = (150, 160, 170)
    skin.write_bmp(os.path.join(out, "ma_message.bmp"),
                   pictures(3, [grey, P["accent"], P["danger"]], ["message", "message", "message"]))
    skin.write_bmp(os.path.join(out, "ma_call.bmp"),
                   pictures(4, [grey, P["call"], P["accent"], P["call"]], ["outgoing", "incoming", "phone", "group"]))
    skin.write_bmp(os.path.join(out, "ma_report.bmp"), pictures(1, [P["accent"]], ["tasks"]))

    # The page buttons: small triangles, three states.
    def arrow(right):
        def paint(cell, i):
            ink = [(90, 90, 90), P["accent"], (20, 20, 20)][i]
            for y in range(9):
                reach = 4 - abs(4 - y)
                for x in range(reach + 1):
                    cell.set(x if right else 4 - x, y, ink)
        return paint
    skin.write_bmp(os.path.join(out, "ma_next.bmp"), shell.strip(5, 9, 3, arrow(True)))
    skin.write_bmp(os.path.join(out, "ma_prev.bmp"), shell.strip(5, 9, 3, arrow(False)))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else HERE)
