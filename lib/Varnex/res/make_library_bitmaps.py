#!/usr/bin/env python3
"""Draws the library's own bitmaps and icons into a folder, where the library's resource
script (Varnex.rc) names them (make_library_bitmaps.py <folder>):
1023, a 2 x 5 piece of the step line; 1024, the 25 x 25 marker of the current step (an
accent disc with a white centre); 1025, the 14 x 9 marker of the other steps (a light pill).
1006 and 1007, the 9 x 6 markers above and below the colour strip (magenta transparent);
1018, the banner's 1 x 27 background; 1019, its 8 x 13 mark.
The message box's pictures: 1034 and 1035, its 32 x 32 warning and information icons; 351,
its 300 x 2 separator line.
Colours follow the project's skin palette."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "scripts"))
import imagefiles  # noqa: E402

ACCENT = (37, 99, 235)
FRAME = (203, 213, 225)
SEPARATOR = (226, 232, 240)
SURFACE = (255, 255, 255)
SECONDARY = (107, 114, 128)


bmp = imagefiles.bmp24


def line(x, y):
    return FRAME if y in (1, 2) else SEPARATOR if y in (0, 3) else SURFACE


def current(x, y):
    d = ((x - 12) ** 2 + (y - 12) ** 2) ** 0.5
    if d <= 3.5:
        return SURFACE
    if d <= 11.5:
        return ACCENT
    return SURFACE


def other(x, y):
    # A 14 x 9 pill: rounded ends of radius 4.
    cx = min(max(x, 4), 9)
    d = ((x - cx) ** 2 + (y - 4) ** 2) ** 0.5
    if d <= 3.0:
        return FRAME
    if d <= 4.2:
        return SECONDARY
    return SURFACE


KEY = (255, 0, 255)
MARKER = (55, 65, 81)


def marker_top(x, y):
    # A 9 x 6 arrow pointing down onto the hue strip, on the magenta key.
    return MARKER if abs(x - 4) <= 4 - y * 4 / 5 else KEY


def marker_bottom(x, y):
    # The same arrow pointing up, for the strip's lower edge.
    return marker_top(x, 5 - y)


def banner_back(x, y):
    # The banner's 1 x 27 background: a light band shading down to the separator colour.
    t = y / 26
    return tuple(round(a + (b - a) * t) for a, b in zip(SURFACE, SEPARATOR))


def banner_mark(x, y):
    # The banner's 8 x 13 mark: an accent bar with a light edge.
    if 2 <= y <= 10 and 1 <= x <= 5:
        return ACCENT if x > 1 else FRAME
    return SURFACE


# The message box's icons: an exclamation mark in an amber triangle (warning) or an "i" in a
# blue disc (information), white on the colour, transparent around.
WARN = (234, 150, 12)
INFO = (37, 99, 235)


def mark_icon(kind, colour, size=32):
    def pixel(x, y):
        if kind == "warning":
            # a triangle with its tip at the top
            half = (y - 2) * 0.55
            inside = 2 <= y <= size - 3 and abs(x - (size - 1) / 2.0) <= half
            ink = 14 <= x <= 17 and (10 <= y <= 20 or 23 <= y <= 26)
        else:
            inside = ((x - 15.5) ** 2 + (y - 15.5) ** 2) <= 15 ** 2
            ink = 14 <= x <= 17 and (7 <= y <= 10 or 13 <= y <= 25)
        if not inside:
            return (0, 0, 0, 0)
        return (SURFACE if ink else colour) + (255,)
    return imagefiles.ico32([(size, pixel)])


def tip_separator(x, y):
    # The box's separator line: the separator colour over a white line.
    return SEPARATOR if y == 0 else SURFACE


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    images = {"step_line.bmp": bmp(2, 5, line), "step_current.bmp": bmp(25, 25, current),
              "step_other.bmp": bmp(14, 9, other)}
    images.update({"strip_marker_top.bmp": bmp(9, 6, marker_top), "strip_marker_bottom.bmp": bmp(9, 6, marker_bottom)})
    images.update({"banner_back.bmp": bmp(1, 27, banner_back), "banner_mark.bmp": bmp(8, 13, banner_mark)})
    images.update({"tip_warning.ico": mark_icon("warning", WARN), "tip_information.ico": mark_icon("information", INFO),
                   "tip_separator.bmp": bmp(300, 2, tip_separator)})
    for name, data in images.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
