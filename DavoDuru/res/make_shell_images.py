#!/usr/bin/env python3
"""Draws the main program's own icons and bitmaps (program and tray icons, the separator line
of the sound page, the user picture's frame, the identity button and the number fields'
pictures) with the skin drawer's canvas, glyphs and writers. Run it to redraw them:

    DavoDuru/res/make_shell_images.py DavoDuru/res
"""
import importlib.util
import json
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))

# The skin drawer is a script with a dash in its name, so it is loaded from its file; it
# finds its picture writer (scripts/imagefiles.py) beside it.
sys.path.insert(0, os.path.join(ROOT, "scripts"))
_drawer = importlib.util.spec_from_file_location("make_skin", os.path.join(ROOT, "scripts", "make-skin.py"))
skin = importlib.util.module_from_spec(_drawer)
_drawer.loader.exec_module(skin)

DESCRIPTION = json.load(open(os.path.join(ROOT, "lib", "Varnex", "skin", "Default.json"), encoding="utf-8"))
GLYPHS = DESCRIPTION["glyphs"]
PALETTE = {k: tuple(v) for k, v in DESCRIPTION["palette"].items()}

ACCENT = PALETTE["accent"]
CALL = PALETTE["call"]
DANGER = PALETTE["danger"]
WARN = (234, 150, 12)
INFO = (37, 99, 235)
WHITE = (255, 255, 255)
GREY = (156, 163, 175)


def badge_icon(glyph, badge, ink, sizes=(16, 32), stroke=1.6):
    """A round badge of one colour with a glyph in another, per-pixel alpha."""
    images = []
    for s in sizes:
        cov = skin.glyph_coverage(GLYPHS[glyph], s, stroke)
        rows = []
        c = (s - 1) / 2.0
        for y in range(s):
            row = []
            for x in range(s):
                d = ((x - c) ** 2 + (y - c) ** 2) ** 0.5
                edge = max(0.0, min(1.0, c + 0.5 - d))
                if edge <= 0:
                    row.append((0, 0, 0, 0))
                    continue
                col = skin.mix(badge, ink, cov[y][x])
                row.append(col + (skin.clamp8(edge * 255),))
            rows.append(row)
        images.append((s, rows))
    return images


def strip(w, h, states, paint):
    """`states` cells of w x h side by side with a 1-pixel key-colour separator."""
    cv = skin.Canvas(w * states + (states - 1), h)
    for i in range(states):
        cell = skin.Canvas(w, h)
        paint(cell, i)
        cv.blit(cell, i * (w + 1), 0)
    return cv


def write_png(path, cv):
    """A 32-bit PNG; the key colour becomes transparent."""
    raw = bytearray()
    for y in range(cv.h):
        raw.append(0)
        for (r, g, b) in cv.px[y]:
            a = 0 if (r, g, b) == skin.KEY else 255
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", cv.w, cv.h, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def main(out):
    os.makedirs(out, exist_ok=True)
    # The program icon and the tray's three state icons (online, offline, logging in).
    skin.write_ico(os.path.join(out, "velmor.ico"), badge_icon("phone", ACCENT, WHITE))
    skin.write_ico(os.path.join(out, "tray_online.ico"), badge_icon("phone", CALL, WHITE, (16,)))
    skin.write_ico(os.path.join(out, "tray_offline.ico"), badge_icon("phone", GREY, WHITE, (16,)))
    skin.write_ico(os.path.join(out, "tray_busy.ico"), badge_icon("phone", WARN, WHITE, (16,)))

    # The separator line under the sound page's title.
    line = skin.Canvas(300, 2, PALETTE["separator"])
    line.rect(0, 1, 300, 2, WHITE)
    skin.write_bmp(os.path.join(out, "tip_separator.bmp"), line)

    # The user picture's frame: a rounded square with a person glyph.
    pic = skin.Canvas(54, 50)
    skin.round_rect(pic, 4, 2, 46, 46, 6, WHITE, PALETTE["control_line"])
    skin.draw_glyph(pic, GLYPHS["person"], 11, 7, 32, ACCENT, WHITE, stroke=1.4)
    skin.write_bmp(os.path.join(out, "user_picture.bmp"), pic)

    # The identity button: three states (normal, hover, pressed).
    def identity(cell, i):
        fill = [PALETTE["accent"], PALETTE["accent_hover"], PALETTE["accent_pressed"]][i]
        skin.round_rect(cell, 0, 0, 31, 24, 4, fill)
        skin.draw_glyph(cell, GLYPHS["building"], 7, 4, 16, WHITE, fill, stroke=1.3)
    skin.write_bmp(os.path.join(out, "identity_button.bmp"), strip(31, 24, 3, identity))

    # The number fields: frame (3 states), text backdrop (3 states), two tip backdrops.
    def field(cell, i):
        fill = [(0, 0, 0), (20, 40, 70), (10, 20, 40)][i]
        skin.round_rect(cell, 0, 0, cell.w, cell.h, 3, skin.mix(ACCENT, fill, 0.25))
    write_png(os.path.join(out, "field_frame.png"), strip(40, 25, 3, field))

    def text_back(cell, i):
        cell.rect(0, 0, cell.w, cell.h, skin.mix(ACCENT, WHITE, [0.1, 0.25, 0.0][i]))
    write_png(os.path.join(out, "field_text.png"), strip(20, 25, 3, text_back))
    for name, colour in (("field_tip_phone.png", CALL), ("field_tip_line.png", WARN)):
        tip = skin.Canvas(12, 25)
        skin.round_rect(tip, 0, 0, 12, 25, 3, colour)
        write_png(os.path.join(out, name), tip)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else HERE)
