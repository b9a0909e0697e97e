#!/usr/bin/env python3
"""Draws a skin folder (theme.xml, its bitmaps and icons) from a skin description.

    make-skin.py <description.json> <out folder>
    make-skin.py --pictures <description.json> <skin folder>
    make-skin.py --hand-cursor <out.cur>

The second form draws the description's pictures: the 32-bit PNGs with alpha that pages and
windows take from the skin folder by name (the conversation views' day arrows and failure
mark under Phonestyle/), drawn from the same palette and glyphs as the theme's images. The
third draws the skin library's own pointing-hand cursor (32 x 32, monochrome, hot spot at the
finger tip) that the buttons show.


The description names the palette, every image with the recipe that draws it, and the theme
tree in the order the theme reader walks it. Bitmaps are 24-bit BMP with magenta
(255,0,255) where they are transparent; icons are 32-bit ICO with alpha. The output depends
on the description alone, byte for byte. Python 3 standard library only.
"""
import json
import math
import os
import struct
import sys
from xml.sax.saxutils import quoteattr, escape

import imagefiles

KEY = (255, 0, 255)


# --- colours -----------------------------------------------------------------------------------

def clamp8(v):
    return max(0, min(255, int(round(v))))


def mix(a, b, t):
    """a towards b by t (0..1)."""
    return tuple(clamp8(a[i] + (b[i] - a[i]) * t) for i in range(3))


def lighten(c, amount):
    """Lightness up (amount > 0) or down (< 0), as a share of the way to white or black."""
    return mix(c, (255, 255, 255), amount) if amount >= 0 else mix(c, (0, 0, 0), -amount)


# --- a canvas ----------------------------------------------------------------------------------

class Canvas:
    def __init__(self, w, h, fill=KEY):
        self.w, self.h = w, h
        self.px = [[fill] * w for _ in range(h)]
        # Icons keep per-pixel alpha; bitmaps use the key colour.
        self.alpha = None

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def get(self, x, y):
        return self.px[y][x]

    def rect(self, x0, y0, x1, y1, c):
        for y in range(max(0, y0), min(self.h, y1)):
            row = self.px[y]
            for x in range(max(0, x0), min(self.w, x1)):
                row[x] = c

    def blit(self, other, ox, oy):
        for y in range(other.h):
            for x in range(other.w):
                self.set(ox + x, oy + y, other.px[y][x])


def inside_round(x, y, w, h, r):
    """Whether pixel (x, y) lies in a w x h rectangle with corners of radius r, crisp."""
    if r <= 0:
        return 0 <= x < w and 0 <= y < h
    cx = r - 0.5 if x < r else (w - r - 0.5 if x >= w - r else None)
    cy = r - 0.5 if y < r else (h - r - 0.5 if y >= h - r else None)
    if cx is None or cy is None:
        return 0 <= x < w and 0 <= y < h
    return (x - cx) ** 2 + (y - cy) ** 2 <= (r - 0.25) ** 2


def round_rect(cv, x0, y0, w, h, r, fill, line=None):
    """A rounded rectangle: outside its corners stays as it was; `line` is a 1-px border."""
    for y in range(h):
        for x in range(w):
            if not inside_round(x, y, w, h, r):
                continue
            edge = line is not None and not inside_round(x - 1, y - 1, w - 2, h - 2, max(r - 1, 0))
            cv.set(x0 + x, y0 + y, line if edge else fill)


# --- line glyphs -------------------------------------------------------------------------------
# Glyphs are drawn on a 16-unit design grid and scaled to the size asked for. Each part is a
# stroke (1.5 px at 16) or a filled shape; coverage comes from 4 x 4 samples per pixel.

def _seg_dist(px, py, x1, y1, x2, y2):
    dx, dy = x2 - x1, y2 - y1
    l2 = dx * dx + dy * dy
    t = 0 if l2 == 0 else max(0.0, min(1.0, ((px - x1) * dx + (py - y1) * dy) / l2))
    return math.hypot(px - (x1 + t * dx), py - (y1 + t * dy))


def _arc_dist(px, py, cx, cy, r, a0, a1):
    ang = math.degrees(math.atan2(py - cy, px - cx)) % 360
    a0 %= 360
    a1 %= 360
    within = (a0 <= ang <= a1) if a0 <= a1 else (ang >= a0 or ang <= a1)
    if within:
        return abs(math.hypot(px - cx, py - cy) - r)
    ends = [(cx + r * math.cos(math.radians(a)), cy + r * math.sin(math.radians(a))) for a in (a0, a1)]
    return min(math.hypot(px - ex, py - ey) for ex, ey in ends)


def _covered(parts, x, y, half):
    for p in parts:
        kind = p[0]
        if kind == "line":
            if _seg_dist(x, y, *p[1:5]) <= half:
                return True
        elif kind == "poly":  # open polyline
            pts = p[1]
            for i in range(len(pts) - 1):
                if _seg_dist(x, y, *pts[i], *pts[i + 1]) <= half:
                    return True
        elif kind == "circle":
            if abs(math.hypot(x - p[1], y - p[2]) - p[3]) <= half:
                return True
        elif kind == "arc":
            if _arc_dist(x, y, *p[1:6]) <= half:
                return True
        elif kind == "disc":
            if math.hypot(x - p[1], y - p[2]) <= p[3]:
                return True
        elif kind == "box":  # filled rectangle x0, y0, x1, y1
            if p[1] <= x <= p[3] and p[2] <= y <= p[4]:
                return True
        elif kind == "frame":  # stroked rounded rectangle x0, y0, x1, y1, r
            x0, y0, x1, y1, r = p[1:6]
            qx = abs(x - (x0 + x1) / 2) - ((x1 - x0) / 2 - r)
            qy = abs(y - (y0 + y1) / 2) - ((y1 - y0) / 2 - r)
            sdf = math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - r
            if abs(sdf) <= half:
                return True
        elif kind == "tri":  # filled triangle
            (ax, ay), (bx, by), (cx, cy) = p[1]
            d1 = (x - bx) * (ay - by) - (ax - bx) * (y - by)
            d2 = (x - cx) * (by - cy) - (bx - cx) * (y - cy)
            d3 = (x - ax) * (cy - ay) - (cx - ax) * (y - ay)
            if not ((d1 < 0 or d2 < 0 or d3 < 0) and (d1 > 0 or d2 > 0 or d3 > 0)):
                return True
    return False


def glyph_coverage(parts, size, stroke=1.5, rotate=0):
    """Coverage (0..1) per pixel of a glyph drawn at size x size."""
    scale = size / 16.0
    half = stroke / 2.0 / scale  # the stroke is `stroke` pixels at every size
    cov = [[0.0] * size for _ in range(size)]
    n = 4
    for y in range(size):
        for x in range(size):
            hits = 0
            for sy in range(n):
                for sx in range(n):
                    gx = (x + (sx + 0.5) / n) / scale
                    gy = (y + (sy + 0.5) / n) / scale
                    if rotate:
                        a = math.radians(-rotate)
                        dx, dy = gx - 8, gy - 8
                        gx, gy = 8 + dx * math.cos(a) - dy * math.sin(a), 8 + dx * math.sin(a) + dy * math.cos(a)
                    if _covered(parts, gx, gy, half):
                        hits += 1
            cov[y][x] = hits / (n * n)
    return cov


def draw_glyph(cv, parts, ox, oy, size, colour, backdrop=None, stroke=1.5, rotate=0):
    """A glyph at (ox, oy). Over key pixels it blends with `backdrop` and is kept where it
    covers enough, so its edges suit the surface the image is drawn on."""
    cov = glyph_coverage(parts, size, stroke, rotate)
    for y in range(size):
        for x in range(size):
            c = cov[y][x]
            if c <= 0:
                continue
            tx, ty = ox + x, oy + y
            if not (0 <= tx < cv.w and 0 <= ty < cv.h):
                continue
            under = cv.get(tx, ty)
            if under == KEY:
                if backdrop is None or c < 0.35:
                    continue
                under = backdrop
            cv.set(tx, ty, mix(under, colour, c))


# --- files -------------------------------------------------------------------------------------

def write_bmp(path, cv):
    with open(path, "wb") as f:
        f.write(imagefiles.bmp24(cv.w, cv.h, lambda x, y: cv.px[y][x]))


def write_png(path, size, rows):
    """rows: size rows of (r, g, b, a)."""
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "wb") as f:
        f.write(imagefiles.png32(size, size, lambda x, y: rows[y][x]))


def disc_coverage(x, y, size):
    """How much of pixel (x, y) a disc filling a size x size square covers (4 x 4 samples)."""
    r = size / 2.0
    n = 4
    hits = 0
    for sy in range(n):
        for sx in range(n):
            dx = x + (sx + 0.5) / n - r
            dy = y + (sy + 0.5) / n - r
            hits += dx * dx + dy * dy <= r * r
    return hits / (n * n)


def write_ico(path, images):
    """images: list of (size, rows of (r, g, b, a))."""
    with open(path, "wb") as f:
        f.write(imagefiles.ico32([(size, lambda x, y, rows=rows: rows[y][x]) for size, rows in images]))


# --- recipes -----------------------------------------------------------------------------------

class Skin:
    def __init__(self, description):
        self.d = description
        self.pal = {k: tuple(v) for k, v in description["palette"].items()}
        self.glyphs = description["glyphs"]
        self.looks = description["looks"]

    def colour(self, v):
        if isinstance(v, str):
            return self.pal[v]
        return tuple(v)

    def glyph(self, name):
        return [tuple(p) if p[0] != "poly" and p[0] != "tri" else (p[0], [tuple(q) for q in p[1]])
                for p in self.glyphs[name]]

    # A look: the face, border and ink of each state, from the description.
    def state_colours(self, look, state):
        lk = self.looks[look]
        s = lk.get(state)
        if s is None and state == "disabled":
            n = lk["normal"]
            ground = self.colour(lk.get("ground", "surface"))
            fade = lambda v: None if v is None else mix(ground, self.colour(v), 0.4)
            return {"face": fade(n.get("face")), "line": fade(n.get("line")),
                    "ink": self.colour("disabled_text") if n.get("ink") else None}
        out = {}
        for k in ("face", "line", "ink"):
            v = s.get(k)
            out[k] = None if v is None else self.colour(v)
        return out

    def face(self, cv, ox, oy, w, h, look, state, radius):
        c = self.state_colours(look, state)
        if c["face"] is None and c["line"] is None:
            return c
        fill = c["face"] if c["face"] is not None else KEY
        round_rect(cv, ox, oy, w, h, radius, fill, c["line"])
        return c

    def draw(self, recipe):
        kind = recipe["draw"]
        return getattr(self, "draw_" + kind)(recipe)

    # Frames side by side, one pixel apart: the states of a button.
    def draw_strip(self, r):
        w, h = r["size"]
        states = r.get("states", ["normal", "hover", "pressed", "disabled"])
        sep = r.get("separator", 1)
        cv = Canvas(len(states) * w + (len(states) - 1) * sep, h)
        # What the transparent parts will show: where glyph edges over them blend to.
        backdrop = self.colour(r.get("backdrop", self.looks[r["look"]].get("ground", "surface")))
        for i, state in enumerate(states):
            ox = i * (w + sep)
            c = self.face(cv, ox, 0, w, h, r["look"], state, r.get("radius", 3))
            if "glyph" in r:
                gs = r.get("glyph_size", 16)
                ink = c["ink"] or self.colour("secondary_text")
                # A button that also draws its own caption keeps its glyph at the left ("glyph_x").
                gx = r["glyph_x"] if "glyph_x" in r else (w - gs) // 2
                draw_glyph(cv, self.glyph(r["glyph"]), ox + gx, (h - gs) // 2 + r.get("glyph_dy", 0), gs,
                           ink, c["face"] or backdrop, r.get("stroke", 1.5), r.get("glyph_rotate", 0))
        return cv

    def draw_check(self, r):
        """Check box or radio box, in the order the controls read the record's six cells:
        unchecked, unchecked under the mouse, checked, checked under the mouse, disabled
        unchecked, disabled checked."""
        s = r["size"]
        cv = Canvas(6 * s + 5, s)
        radio = r.get("radio", False)
        line, hover_line = self.colour("control_line"), self.colour("accent")
        accent, accent_hover = self.colour("accent"), self.colour("accent_hover")
        white, off = self.colour("surface"), self.colour("disabled_fill")
        looks = [(white, line, None), (white, hover_line, None),
                 (accent, accent, white), (accent_hover, accent_hover, white),
                 (off, self.colour("separator"), None), (mix(white, accent, 0.4), mix(white, accent, 0.4), white)]
        for i, (face, border, mark) in enumerate(looks):
            ox = i * (s + 1)
            round_rect(cv, ox, 0, s, s, s // 2 if radio else 3, face, border)
            if mark is not None:
                if radio:
                    draw_glyph(cv, [("disc", 8, 8, 3.0)], ox, 0, s, mark, face)
                else:
                    draw_glyph(cv, self.glyph("check"), ox, 0, s, mark, face, stroke=1.8)
        return cv

    def draw_solid(self, r):
        w, h = r["size"]
        cv = Canvas(w, h, self.colour(r["colour"]))
        for line in r.get("lines", []):  # [edge, colour]: top / bottom / left / right rows of 1 px
            edge, colour = line[0], self.colour(line[1])
            if edge == "top":
                cv.rect(0, 0, w, 1, colour)
            elif edge == "bottom":
                cv.rect(0, h - 1, w, h, colour)
            elif edge == "left":
                cv.rect(0, 0, 1, h, colour)
            elif edge == "right":
                cv.rect(w - 1, 0, w, h, colour)
        return cv

    def draw_vband(self, r):
        """Top to bottom from one colour to another (a few percent of lightness at most)."""
        w, h = r["size"]
        a, b = self.colour(r["from"]), self.colour(r["to"])
        cv = Canvas(w, h)
        for y in range(h):
            cv.rect(0, y, w, y + 1, mix(a, b, y / max(1, h - 1)))
        for line in r.get("lines", []):
            edge, colour = line[0], self.colour(line[1])
            cv.rect(0, 0 if edge == "top" else h - 1, w, 1 if edge == "top" else h, colour)
        return cv

    def draw_corner(self, r):
        """A frame corner piece: `fill` inside a quarter circle at `corner`, key outside;
        an optional 1-px border on the outer edges."""
        w, h = r["size"]
        rad = r["radius"]
        corner = r["corner"]  # "top-left", "top-right", "bottom-left", "bottom-right"
        fill = self.colour(r["fill"])
        line = self.colour(r["line"]) if "line" in r else None
        cv = Canvas(w, h)
        big_w, big_h = w * 2 + 4, h * 2 + 4
        ox = 0 if "left" in corner else -(big_w - w)
        oy = 0 if "top" in corner else -(big_h - h)
        tmp = Canvas(big_w, big_h)
        round_rect(tmp, 0, 0, big_w, big_h, rad, fill, line)
        for y in range(h):
            for x in range(w):
                cv.set(x, y, tmp.get(x - ox, y - oy))
        for band in r.get("bands", []):  # [y0, y1, colour] drawn inside the shape only
            for y in range(band[0], band[1]):
                for x in range(w):
                    if cv.get(x, y) == fill:
                        cv.set(x, y, self.colour(band[2]))
        return cv

    def draw_sysbuttons(self, r):
        """Minimise, maximise, restore and close side by side, one pixel apart, in one state."""
        w, h = r["size"]
        state = r["state"]
        cv = Canvas(4 * w + 3, h)
        band = self.colour(r["backdrop"])
        ink = self.colour(r.get("ink", "caption_text"))
        for i, name in enumerate(["minimise", "maximise", "restore", "close"]):
            ox = i * (w + 1)
            face = None
            if state == "hover":
                face = self.colour("danger") if name == "close" else self.colour("caption_hover")
            elif state == "down":
                face = self.colour("danger_pressed") if name == "close" else self.colour("caption_pressed")
            if face is not None:
                cv.rect(ox, 0, ox + w, h, face)
            gs = r.get("glyph_size", 16)
            draw_glyph(cv, self.glyph(name), ox + (w - gs) // 2, (h - gs) // 2, gs, ink, face or band, stroke=1.2)
        return cv

    def draw_scrollbar(self, r):
        """The 6 x 6 grid of 16 x 16 cells at a 19-px pitch: rows 0-2 vertical normal, hot,
        pressed; rows 3-5 horizontal; columns up/left, down/right, thumb, grip, track."""
        cv = Canvas(111, 111)
        track = self.colour("panel")
        thumbs = [self.colour("scroll_thumb"), self.colour("scroll_thumb_hover"), self.colour("scroll_thumb_pressed")]
        arrows = [self.colour("secondary_text"), self.colour("text"), self.colour("accent")]
        for row in range(6):
            vertical = row < 3
            state = row % 3
            y0 = row * 19
            for col in range(5):
                x0 = col * 19
                cell = Canvas(16, 16, track)
                if col in (0, 1):
                    if state:
                        round_rect(cell, 1, 1, 14, 14, 3, self.colour("separator"))
                    name = ("arrow_up" if col == 0 else "arrow_down") if vertical else \
                        ("arrow_left" if col == 0 else "arrow_right")
                    draw_glyph(cell, self.glyph(name), 0, 0, 16, arrows[state], stroke=1.6)
                elif col == 2:
                    # The thumb body: a rounded bar across the cell's middle, ends 4 px.
                    if vertical:
                        round_rect(cell, 4, 0, 8, 16, 4, thumbs[state])
                    else:
                        round_rect(cell, 0, 4, 16, 8, 4, thumbs[state])
                elif col == 3:
                    if vertical:
                        cell.rect(4, 0, 12, 16, thumbs[state])
                        for gy in (5, 8, 11):
                            cell.rect(6, gy, 10, gy + 1, lighten(thumbs[state], 0.35))
                    else:
                        cell.rect(0, 4, 16, 12, thumbs[state])
                        for gx in (5, 8, 11):
                            cell.rect(gx, 6, gx + 1, 10, lighten(thumbs[state], 0.35))
                cv.blit(cell, x0, y0)
        return cv

    def draw_grid(self, r):
        """Cells of glyphs in states, row by row (the search button's and arrow button's
        grids)."""
        cw, ch = r["cell"]
        sep = r.get("separator", 1)
        rows = r["rows"]
        cols = max(len(row["states"]) for row in rows)
        cv = Canvas(cols * cw + (cols - 1) * sep, len(rows) * ch + (len(rows) - 1) * sep)
        for ri, row in enumerate(rows):
            for ci, state in enumerate(row["states"]):
                ox, oy = ci * (cw + sep), ri * (ch + sep)
                c = self.face(cv, ox, oy, cw, ch, row["look"], state, r.get("radius", 3))
                gs = r.get("glyph_size", 16)
                ink = c["ink"] or self.colour("secondary_text")
                draw_glyph(cv, self.glyph(row["glyph"]), ox + (cw - gs) // 2, oy + (ch - gs) // 2, gs, ink,
                           c["face"] or self.colour(r.get("backdrop", "surface")))
        return cv

    # Three pieces one pixel apart, cut from one rounded bar: its left end, a slice of its
    # middle and its right end (the pictured progress bar stretches the middle piece).
    def draw_pieces(self, r):
        w, h = r["piece"]
        bar = Canvas(3 * w, h)
        round_rect(bar, 0, 0, 3 * w, h, r.get("radius", h // 2), self.colour(r["fill"]),
                   self.colour(r["line"]) if "line" in r else None)
        # The ends are copied as they stand, so their corners show what lies under the bar.
        under = self.colour(r["backdrop"]) if "backdrop" in r else KEY
        for y in range(h):
            for x in range(3 * w):
                if bar.get(x, y) == KEY:
                    bar.set(x, y, under)
        cv = Canvas(3 * w + 2, h)
        for i in range(3):
            for y in range(h):
                for x in range(w):
                    cv.set(i * (w + 1) + x, y, bar.get(i * w + x, y))
        return cv

    def draw_glyphs(self, r):
        """An image list: glyphs of one size side by side, each in its own colour."""
        s = r["size"]
        items = r["items"]
        cv = Canvas(s * len(items), s)
        for i, item in enumerate(items):
            if "badge" in item:
                round_rect(cv, i * s + 1, 1, s - 2, s - 2, (s - 2) // 2, self.colour(item["badge"]))
            draw_glyph(cv, self.glyph(item["glyph"]), i * s, 0, s, self.colour(item["ink"]),
                       self.colour(item.get("badge", r.get("backdrop", "surface"))))
        return cv

    def draw_field(self, r):
        w, h = r["size"]
        cv = Canvas(w, h)
        round_rect(cv, 0, 0, w, h, r.get("radius", 3), self.colour(r["fill"]), self.colour(r["line"]))
        return cv

    def draw_login(self, r):
        """The login window's head: the accent band with a few quiet rings and the mark."""
        w, h = r["size"]
        top, bottom = self.colour(r["from"]), self.colour(r["to"])
        cv = Canvas(w, h)
        for y in range(h):
            cv.rect(0, y, w, y + 1, mix(top, bottom, y / (h - 1)))
        ring = lighten(top, 0.12)
        for (cx, cy, rad) in r.get("rings", []):
            for y in range(h):
                for x in range(w):
                    d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                    if abs(d - rad) <= 0.6:
                        cv.set(x, y, mix(cv.get(x, y), ring, 0.5))
        mark = r["mark"]
        s = mark["size"]
        ox, oy = mark["at"]
        round_rect(cv, ox, oy, s, s, s // 4, self.colour("surface"))
        draw_glyph(cv, self.glyph("phone"), ox + s // 6, oy + s // 6, s - s // 3, self.colour("accent"),
                   self.colour("surface"), stroke=1.6)
        return cv

    def draw_glyph_cells(self, r):
        """An image list of square cells `cell` wide, each holding one glyph of `size` at `at`;
        the rest of a cell stays transparent (for lists that show only the top of a cell)."""
        c, s = r["cell"], r["size"]
        ox, oy = r.get("at", [(c - s) // 2, (c - s) // 2])
        items = r["items"]
        cv = Canvas(c * len(items), c)
        for i, item in enumerate(items):
            draw_glyph(cv, self.glyph(item["glyph"]), i * c + ox, oy, s, self.colour(item["ink"]),
                       self.colour(r.get("backdrop", "surface")))
        return cv

    def draw_emblem(self, r):
        """A picture for an empty panel: a disc of `badge` on `fill` with a glyph centred in it."""
        s = r["size"]
        g = r.get("glyph_size", s // 2)
        cv = Canvas(s, s, self.colour(r.get("fill", "surface")))
        badge = self.colour(r["badge"])
        round_rect(cv, 0, 0, s, s, s // 2, badge)
        draw_glyph(cv, self.glyph(r["glyph"]), (s - g) // 2, (s - g) // 2, g, self.colour(r["ink"]), badge,
                   r.get("stroke", 1.5))
        return cv

    # --- icons ---

    def glyph_rgba(self, r, s):
        """Rows of (r, g, b, a) at s x s: the glyph in `ink` on nothing, or on a `badge`, a
        rounded square (crisp) or, with "shape": "disc", a disc with smooth edges."""
        cov = glyph_coverage(self.glyph(r["glyph"]), s, r.get("stroke", 1.5))
        ink = self.colour(r["ink"])
        badge = r.get("badge")
        disc = r.get("shape") == "disc"
        rows = []
        for y in range(s):
            row = []
            for x in range(s):
                under = 0.0
                if badge is not None:
                    under = disc_coverage(x, y, s) if disc else float(inside_round(x, y, s, s, max(2, s // 4)))
                if under > 0:
                    row.append(mix(self.colour(badge), ink, cov[y][x]) + (clamp8(under * 255),))
                else:
                    row.append(ink + (clamp8(cov[y][x] * 255),))
            rows.append(row)
        return rows

    def icon(self, r):
        return [(s, self.glyph_rgba(r, s)) for s in r.get("sizes", [16])]

    def picture(self, r):
        return self.glyph_rgba(r, r["size"])


# --- the library's hand cursor ---------------------------------------------------------------------

# '#' black outline, 'o' white, anything else transparent; the finger tip's middle is the hot spot.
HAND = [
    ".....###",
    "....#ooo#",
    "....#ooo#",
    "....#ooo#",
    "....#ooo#",
    "....#ooo####",
    "....#ooo#ooo#",
    "....#ooo#ooo####",
    "....#ooo#ooo#ooo#",
    "....#ooo#ooo#ooo###",
    ".##.#ooo#ooo#ooo#oo#",
    "#oo##ooo#ooo#ooo#oo#",
    "#ooo#oooooooooooooo#",
    ".#ooooooooooooooooo#",
    ".#ooooooooooooooooo#",
    "..#oooooooooooooooo#",
    "..#oooooooooooooooo#",
    "...#ooooooooooooooo#",
    "...#oooooooooooooo#",
    "....#ooooooooooooo#",
    "....#ooooooooooooo#",
    "....###############",
]
HAND_HOT_SPOT = (6, 0)


def write_cur(path, art, hot_spot, size=32):
    """A one-image monochrome cursor: black and white through the colour bits, the rest
    transparent through the mask."""
    rows = [line.ljust(size, ".")[:size] for line in art] + ["." * size] * (size - len(art))
    stride = size // 8
    colour, mask = bytearray(), bytearray()
    for line in reversed(rows):
        c, m = bytearray(stride), bytearray(stride)
        for x, ch in enumerate(line):
            bit = 0x80 >> (x % 8)
            if ch == "o":
                c[x // 8] |= bit
            elif ch != "#":
                m[x // 8] |= bit
        colour += c
        mask += m
    palette = bytes((0, 0, 0, 0, 255, 255, 255, 0))
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 1, 0, len(colour) + len(mask), 0, 0, 2, 0)
    blob = info + palette + colour + mask
    entry = struct.pack("<BBBBHHII", size, size, 2, 0, hot_spot[0], hot_spot[1], len(blob), 6 + 16)
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "wb") as f:
        f.write(struct.pack("<HHH", 0, 2, 1) + entry + blob)


# --- the theme ---------------------------------------------------------------------------------

def xml_of(skin, node, depth, out):
    """node: [tag, {attributes}, text or [children]]."""
    tag = node[0]
    attrs = node[1] if len(node) > 1 else {}
    body = node[2] if len(node) > 2 else None
    parts = []
    for k, v in attrs.items():
        if k.startswith("cr") or k == "TColor":
            c = skin.colour(v)
            v = "%d,%d,%d" % c
        parts.append("%s=%s" % (k, quoteattr(str(v))))
    head = "<" + tag + ("" if not parts else " " + " ".join(parts))
    pad = " " * depth
    if body is None:
        out.append(pad + head + "/>")
    elif isinstance(body, str):
        out.append(pad + head + ">" + escape(body) + "</" + tag + ">")
    else:
        out.append(pad + head + ">")
        for child in body:
            xml_of(skin, child, depth + 1, out)
        out.append(pad + "</" + tag + ">")


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--hand-cursor":
        write_cur(sys.argv[2], HAND, HAND_HOT_SPOT)
        return
    if len(sys.argv) == 4 and sys.argv[1] == "--pictures":
        with open(sys.argv[2], encoding="utf-8") as f:
            description = json.load(f)
        skin = Skin(description)
        for name, recipe in description.get("pictures", {}).items():
            write_png(os.path.join(sys.argv[3], name), recipe["size"], skin.picture(recipe))
        return
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1], encoding="utf-8") as f:
        description = json.load(f)
    out = sys.argv[2]
    os.makedirs(out, exist_ok=True)
    skin = Skin(description)
    for name, recipe in description["images"].items():
        write_bmp(os.path.join(out, name), skin.draw(recipe))
    for name, recipe in description["icons"].items():
        write_ico(os.path.join(out, name), skin.icon(recipe))
    lines = ['<?xml version="1.0" encoding="UTF-8"?>']
    xml_of(skin, description["theme"], 0, lines)
    # Written last: the build waits for theme.xml, so it only appears once every image is there.
    with open(os.path.join(out, "theme.xml"), "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
