#!/usr/bin/env python3
"""Draws the control library tests' strips into a folder with their resource script
(make_test_res.py <folder>): solid cells of known colours with one magenta column between
them, so a test reads which cell a control shows from one pixel."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "..",
                                "QPUnit", "QPUI", "Plexon", "res"))
import make_plexon_res as px  # noqa: E402

# Cell colours, in order; tests name them by index.
CELLS = [(200, 0, 0), (0, 160, 0), (0, 0, 200), (200, 200, 0), (0, 200, 200), (120, 60, 0)]


def cells(count, cell_w, height, trailing=False):
    """count cells of cell_w pixels and a magenta column after each (after the last too
    when trailing)."""
    width = count * (cell_w + 1) - (0 if trailing else 1)

    def colour(x, y):
        i, cx = divmod(x, cell_w + 1)
        return px.KEY if cx == cell_w else CELLS[i]
    return width, height, colour


STRIPS = [
    (2001, "three_90.bmp", cells(3, 29, 20, True)),   # 90 x 20: three 30-pixel images
    (2002, "six_91.bmp", cells(6, 90, 20, True)),     # 546 x 20: six 91-pixel images
    (2003, "four_79.bmp", cells(4, 19, 20)),     # 79 x 20: four 19-pixel images
]


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    lines = ["// Written by make_test_res.py."]
    for rid, name, (w, h, colour) in STRIPS:
        with open(os.path.join(out, name), "wb") as f:
            f.write(px.bmp(w, h, colour))
        lines.append('%d BITMAP "%s"' % (rid, name))
    # A box template of another size than the boxes keep.
    lines += ['2100 DIALOGEX 0, 0, 150, 60', 'STYLE DS_SETFONT | WS_POPUP', 'FONT 9, "MS Shell Dlg"', 'BEGIN',
              '    DEFPUSHBUTTON "OK", 1, 90, 40, 50, 14', 'END']
    # A drop-down menu for the push buttons.
    lines += ['2200 MENU', 'BEGIN', '    POPUP "单方通话"', '    BEGIN', '        MENUITEM " 接通", 32772',
              '        MENUITEM " 挂断", 32773', '    END', 'END']
    # A page template for the multi-party page base; the page sizes itself.
    lines += ['2300 DIALOGEX 0, 0, 300, 250', 'STYLE DS_SETFONT | WS_CHILD | WS_VISIBLE', 'FONT 9, "MS Shell Dlg"',
              'BEGIN', 'END']
    with open(os.path.join(out, "plexon_test.rc"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
