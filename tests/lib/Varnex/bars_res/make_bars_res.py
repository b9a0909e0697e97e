#!/usr/bin/env python3
"""Writes the resources of the tray, tip and bar tests into a folder: a resource script, four
solid 16 x 16 icons (red, green, blue, white), the tray's menu and a string
(make_bars_res.py <folder>), drawn with the fuzz seeds' writers."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "fuzz", "vlmfc"))
import make_seeds as w  # noqa: E402

COLOURS = ["red", "green", "blue", "white"]


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for index, name in enumerate(COLOURS):
        rows = [[index] * 16 for _ in range(16)]
        mask = [[0] * 16 for _ in range(16)]
        with open(os.path.join(out, name + ".ico"), "wb") as f:
            f.write(w.icon_file([(16, w.dib(rows, 4, mask), 0, 0)]))
    # A strip of five 12-pixel cells, 12 high: red, red, blue, green, blue.
    cells = [0, 0, 2, 1, 2]
    with open(os.path.join(out, "cells.bmp"), "wb") as f:
        f.write(w.bmp([[cells[x // 12] for x in range(60)] for _ in range(12)], 24))
    with open(os.path.join(out, "bars_test.rc"), "w", encoding="utf-8") as f:
        f.write("// Written by make_bars_res.py.\n")
        f.write('720 BITMAP "cells.bmp"\n')
        for index, name in enumerate(COLOURS):
            f.write('%d ICON "%s.ico"\n' % (701 + index, name))
        f.write("500 MENU\nBEGIN\n    POPUP \"tray\"\n    BEGIN\n"
                "        MENUITEM \"打开主面板\", 101\n        MENUITEM SEPARATOR\n"
                "        MENUITEM \"退出\", 109\n    END\nEND\n")
        f.write("STRINGTABLE\nBEGIN\n    710 \"有新的来电\"\nEND\n")


if __name__ == "__main__":
    main()
