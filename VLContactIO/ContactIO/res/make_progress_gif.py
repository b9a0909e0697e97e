"""Draws the import wizard's upload animation: a ring of twelve dots on white whose
brightest dot walks round once a second, in the skin's accent colour, 32 x 32 pixels."""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "scripts"))
import imagefiles  # noqa: E402

SIZE = 32
DOTS = 12
ACCENT = (37, 99, 235)
LEVELS = 15  # blends of the accent over white, palette entries 1..15; entry 0 is white


def palette():
    colours = [(255, 255, 255)]
    for level in range(1, LEVELS + 1):
        t = level / LEVELS
        colours.append(tuple(round(255 + (c - 255) * t) for c in ACCENT))
    return colours


def frame(step):
    centre = (SIZE - 1) / 2
    ring, dot = 11.0, 2.4
    centres = []
    for i in range(DOTS):
        angle = 2 * math.pi * i / DOTS - math.pi / 2
        # The head is dot `step`; the dots behind it fade out over the ring.
        age = (step - i) % DOTS
        strength = max(0.18, 1.0 - age / DOTS)
        centres.append((centre + ring * math.cos(angle), centre + ring * math.sin(angle), strength))

    def pixel(x, y):
        best = 0.0
        for cx, cy, strength in centres:
            distance = math.hypot(x - cx, y - cy)
            coverage = min(1.0, max(0.0, dot + 0.5 - distance))
            best = max(best, coverage * strength)
        return round(best * LEVELS)

    return pixel


def main(out_path):
    os.makedirs(os.path.dirname(out_path), exist_ok=True)
    data = imagefiles.gif_animation(SIZE, SIZE, palette(), [frame(s) for s in range(DOTS)], 8)
    with open(out_path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main(sys.argv[1])
