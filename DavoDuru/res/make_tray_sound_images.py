#!/usr/bin/env python3
"""Draws the icons of the tray notices and of the sound page: the blinking frames of the tray
(a clear frame, the short-message and system-notice badges), the listen button's speaker and
the browse button's folder, with the shell's badge drawer. Run it to redraw them:

    DavoDuru/res/make_tray_sound_images.py DavoDuru/res
"""
import importlib.util
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

_found = importlib.util.spec_from_file_location("make_shell_images", os.path.join(HERE, "make_shell_images.py"))
shell = importlib.util.module_from_spec(_found)
_found.loader.exec_module(shell)
skin = shell.skin

SPEAKER = [
    ["poly", [[2.5, 6], [5.2, 6], [8.6, 3], [8.6, 13], [5.2, 10], [2.5, 10], [2.5, 6]]],
    ["line", 10.6, 6, 11.4, 8],
    ["line", 11.4, 8, 10.6, 10],
    ["line", 12.4, 4, 13.8, 8],
    ["line", 13.8, 8, 12.4, 12],
]
FOLDER = [
    ["poly", [[2, 4], [6, 4], [7.5, 5.5], [14, 5.5], [14, 12.5], [2, 12.5], [2, 4]]],
    ["line", 2, 7.5, 14, 7.5],
]


def glyph_badge(parts, badge, ink, sizes=(16, 32), stroke=1.5):
    """As the shell's badge icons, with a glyph given here rather than by the skin."""
    key = "_tray_sound_glyph"
    shell.GLYPHS[key] = parts
    try:
        return shell.badge_icon(key, badge, ink, sizes, stroke)
    finally:
        del shell.GLYPHS[key]


def clear_icon(sizes=(16, 32)):
    """The blinking's second frame: nothing drawn."""
    return [(s, [[(0, 0, 0, 0)] * s for _ in range(s)]) for s in sizes]


def main(out):
    skin.write_ico(os.path.join(out, "tray_blank.ico"), clear_icon())
    skin.write_ico(os.path.join(out, "tray_message.ico"), shell.badge_icon("message", shell.ACCENT, shell.WHITE))
    # The cell buttons of the sound list are one 20-pixel row high: 16 pixels only.
    skin.write_ico(os.path.join(out, "sound_listen.ico"), glyph_badge(SPEAKER, shell.INFO, shell.WHITE, (16,)))
    skin.write_ico(os.path.join(out, "sound_browse.ico"), glyph_badge(FOLDER, shell.WARN, shell.WHITE, (16,)))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else HERE)
