#!/usr/bin/env python3
"""Draws the main program's bitmaps of the account menus (answer phones, outgoing numbers)
as 24-bit BMP files, magenta where they are transparent. Run it to redraw them:

    scripts/make-menu-bitmaps.py DavoDuru/res
"""
import os
import sys

import imagefiles

MAGENTA = (255, 0, 255)


class Picture:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[MAGENTA] * w for _ in range(h)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1):
            for x in range(x0, x1):
                self.set(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1):
            self.set(x, y0, c)
            self.set(x, y1 - 1, c)
        for y in range(y0, y1):
            self.set(x0, y, c)
            self.set(x1 - 1, y, c)

    def disc(self, cx, cy, r, c):
        for y in range(self.h):
            for x in range(self.w):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                    self.set(x, y, c)

    def save(self, path):
        with open(path, "wb") as f:
            f.write(imagefiles.bmp24(self.w, self.h, lambda x, y: self.px[y][x]))


BLUE = (40, 110, 190)
GREEN = (50, 150, 60)
ORANGE = (230, 140, 30)
RED = (200, 50, 50)
GREY = (110, 110, 110)
WHITE = (255, 255, 255)


def mark():
    # A phone that is not yet validated: an orange disc with a white bar.
    p = Picture(11, 11)
    p.disc(5, 5, 5, ORANGE)
    p.rect(5, 2, 6, 7, WHITE)
    p.set(5, 8, WHITE)
    return p


def phone_kinds():
    # Mobile, office, home, other; 12 pixels each.
    p = Picture(48, 12)
    p.frame(3, 0, 9, 12, BLUE)
    p.rect(4, 1, 8, 8, (170, 200, 235))
    p.rect(12 + 1, 5, 12 + 11, 11, GREEN)
    p.rect(12 + 2, 2, 12 + 10, 5, GREEN)
    for i in range(6):
        p.rect(24 + 6 - i, 1 + i, 24 + 6 + i, 2 + i, ORANGE)
    p.rect(24 + 2, 7, 24 + 10, 12, ORANGE)
    p.disc(36 + 6, 6, 4, GREY)
    return p


def edit_button():
    p = Picture(12, 10)
    for i in range(8):
        p.rect(2 + i, 8 - i, 4 + i, 9 - i, BLUE)
    p.set(1, 9, GREY)
    return p


def delete_button():
    p = Picture(12, 10)
    for i in range(8):
        p.set(2 + i, 1 + i, RED)
        p.set(3 + i, 1 + i, RED)
        p.set(9 - i, 1 + i, RED)
        p.set(10 - i, 1 + i, RED)
    return p


def buy_mark():
    p = Picture(16, 16)
    p.disc(8, 8, 7, GREEN)
    p.rect(7, 4, 9, 13, WHITE)
    p.rect(4, 7, 13, 9, WHITE)
    return p


def number_kinds():
    # Kinds 0 to 6 of the outgoing numbers, 15 pixels each: a coloured tab with a tick per kind.
    colours = [GREY, BLUE, GREEN, ORANGE, ORANGE, GREY, RED]
    p = Picture(105, 12)
    for k, c in enumerate(colours):
        x = k * 15
        p.rect(x + 1, 1, x + 14, 11, c)
        for t in range(k):
            p.rect(x + 3 + 2 * t, 8, x + 4 + 2 * t, 10, WHITE)
    return p


def number_button():
    # The hot row's button, as it stands and under the mouse.
    p = Picture(32, 16)
    for cell, face in ((0, (220, 230, 245)), (16, (190, 210, 240))):
        p.rect(cell + 1, 2, cell + 15, 14, face)
        p.frame(cell + 1, 2, cell + 15, 14, BLUE)
        for i in range(4):
            p.rect(cell + 5 + i, 5 + i, cell + 11 - i, 6 + i, BLUE)
    return p


BITMAPS = {
    "seatphone_mark.bmp": mark,
    "seatphone_kinds.bmp": phone_kinds,
    "seatphone_edit.bmp": edit_button,
    "seatphone_delete.bmp": delete_button,
    "outphone_marks.bmp": buy_mark,
    "outphone_kinds.bmp": number_kinds,
    "outphone_button.bmp": number_button,
}


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    os.makedirs(folder, exist_ok=True)
    for name, draw in BITMAPS.items():
        draw().save(os.path.join(folder, name))


if __name__ == "__main__":
    main()
