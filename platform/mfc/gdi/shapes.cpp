// Shapes, edges and fills: pens' strokes, round rectangles, ellipses, arcs, polygons,
// 3-D edges and frame controls, DrawState's looks, gradients, flood fills, and the DC attributes
// they follow (mix mode, fill mode, mapping, brush origin).

#include "mfc/gdi_object.h"

#include <QPainterPath>

#include <cmath>
#include <deque>
#include <numbers>

namespace vl::mfc::gdi {

namespace {

// Cosmetic pen patterns in device pixels: on, off, on, off...
std::vector<int> PatternOf(int style)
{
    // Every pattern has an even number of entries, so an even index means "on" even after
    // StrokePolyline wraps round to the start. Styles not listed give an empty pattern, which
    // means a solid line.
    switch (style) {
    case PS_DASH: return {18, 6};
    case PS_DOT: return {3, 3};
    case PS_DASHDOT: return {9, 6, 3, 6};
    case PS_DASHDOTDOT: return {9, 3, 3, 3, 3, 3};
    case PS_ALTERNATE: return {1, 1};
    }
    return {};
}

// The pixels of a GDI line from a to b, b left out.
void LinePixels(QPoint a, QPoint b, std::vector<QPoint>& out)
{
    // Bresenham's method with dy kept negative, so one error value serves both axes. From (0, 0)
    // to (3, 1), dx is 3, dy is -1 and err starts at 2; the pixels are (0, 0), (1, 0) and (2, 1).
    // Equal ends give no pixel.
    int dx = std::abs(b.x() - a.x()), sx = a.x() < b.x() ? 1 : -1;
    int dy = -std::abs(b.y() - a.y()), sy = a.y() < b.y() ? 1 : -1;
    int err = dx + dy;
    QPoint cur = a;
    while (cur != b) {
        out.push_back(cur);
        // Taken before err changes, because both tests must see the same value. Both can pass in
        // one round, which makes a diagonal step.
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            cur.rx() += sx;
        }
        if (e2 <= dx) {
            err += dx;
            cur.ry() += sy;
        }
    }
}

// Only geometric pens choose their caps; others get round ones. Styles other than square and flat
// also end up round.
Qt::PenCapStyle CapOf(const Pen& pen)
{
    if (!pen.geometric)
        return Qt::RoundCap;
    switch (pen.endCap) {
    case PS_ENDCAP_SQUARE: return Qt::SquareCap;
    case PS_ENDCAP_FLAT: return Qt::FlatCap;
    }
    return Qt::RoundCap;
}

Qt::PenJoinStyle JoinOf(const Pen& pen)
{
    if (!pen.geometric)
        return Qt::RoundJoin;
    switch (pen.join) {
    case PS_JOIN_BEVEL: return Qt::BevelJoin;
    case PS_JOIN_MITER: return Qt::MiterJoin;
    }
    return Qt::RoundJoin;
}

// A region from rows of spans: row y covers [left(y), right(y)).
QRegion RowRegion(int top, int bottom, const std::function<std::pair<int, int>(int)>& span)
{
    QList<QRect> rects;
    for (int y = top; y < bottom; ++y) {
        auto [l, r] = span(y);
        // A row whose span is empty or reversed adds nothing, so the region may have gaps between
        // rows.
        if (r <= l)
            continue;
        // A row with the same span, directly below the last rectangle, makes that one taller
        // instead of starting a new one. The test uses r - 1 because QRect::right() is the last
        // pixel inside.
        if (!rects.isEmpty() && rects.back().left() == l && rects.back().right() == r - 1 &&
            rects.back().bottom() == y - 1)
            rects.back().setBottom(y);
        else
            rects.push_back(QRect(l, y, r - l, 1));
    }
    QRegion out;
    // setRects wants rectangles sorted from top to bottom and free of overlap. Walking down with
    // at most one span per row guarantees that; a span function giving several pieces would not
    // fit here.
    out.setRects(rects.constData(), int(rects.size()));
    return out;
}

// Common frame of the drawing calls: it finds the DC and its surface, runs fn with a painter, and
// reports the rectangle that fn returns, in surface coordinates, as changed. FALSE means that no
// DC or surface was found; an fn that draws nothing returns an empty rectangle and the call still
// gives TRUE.
template <typename Fn>
BOOL Draw(HDC hdc, Fn&& fn)
{
    auto dc = FindDc(hdc);
    Surface s;
    if (!dc || !Resolve(*dc, s))
        return FALSE;
    QRect touched;
    {
        // The block closes the Painter before Touched reports the change.
        Painter p(*dc, s);
        touched = fn(*dc, s, *p);
    }
    if (!touched.isEmpty())
        Touched(s, touched);
    return TRUE;
}

// The corners are sorted in logical units first and once more after mapping, since a negative
// extent can swap them again.
QRect Normalized(const Dc& dc, const Surface& s, int l, int t, int r, int b)
{
    if (l > r)
        std::swap(l, r);
    if (t > b)
        std::swap(t, b);
    return ToDevice(dc, s, RECT{l, t, r, b}).normalized();
}

// Fills the region with the DC's brush and frames it with a thin pen, pixel for pixel
// as the same region would be filled and framed.
QRect FillAndFrame(const Dc& dc, const Surface& s, QPainter& p, const QRegion& shape)
{
    auto pen = CurrentPen(dc);
    auto brush = CurrentBrush(dc);
    QColor c = SurfaceColor(s, PenColor(dc, *pen));
    // When SetupRop2 declines, neither fill nor frame is drawn, and the empty rectangle tells Draw
    // that nothing changed.
    if (!SetupRop2(p, dc, c))
        return {};
    // A null pen counts as width 0: the ring is empty and the brush fills the shape right up to
    // its edge.
    int pw = pen->style == PS_NULL ? 0 : pen->width;
    QRegion ring = pw ? RegionRing(shape, pw, pw) : QRegion();
    if (!brush->null) {
        // The fill leaves out the ring, so no pixel is painted by both brush and pen. With a mix
        // mode such as XOR, a second pass would alter the frame's colour.
        QRegion inside = shape - ring;
        for (const QRect& r : inside)
            p.fillRect(r, ToQBrush(dc, s, *brush));
    }
    if (pw)
        for (const QRect& r : ring)
            p.fillRect(r, c);
    return shape.boundingRect();
}

} // namespace

// What a w x h inset of the region's edge leaves: the region minus its erosion.
QRegion RegionRing(const QRegion& r, int w, int h)
{
    // A pixel stays in inner if its neighbours up to w to the left and right, and up to h above
    // and below, belong to r as well. For a 10 x 10 box with w and h of 1, inner is 8 x 8 and the
    // ring has 100 - 64 = 36 pixels.
    QRegion inner = r;
    for (int i = 1; i <= w; ++i)
        inner &= r.translated(i, 0) & r.translated(-i, 0);
    // Shifts the original r, not the shrunken inner, so the two directions do not add up and their
    // order makes no difference.
    for (int i = 1; i <= h; ++i)
        inner &= r.translated(0, i) & r.translated(0, -i);
    return r - inner;
}

QRegion RoundRectRegion(const QRect& box, int w, int h)
{
    // w and h are full widths of the corner ellipse: their sign is dropped, they are limited to
    // the box, and then halved to radii. Limiting them keeps opposite corners from overlapping.
    double rx = std::min(std::abs(w), box.width()) / 2.0, ry = std::min(std::abs(h), box.height()) / 2.0;
    // A radius under half a pixel rounds nothing, so the plain box is returned. This also keeps a
    // zero ry out of the division below.
    if (rx < 0.5 || ry < 0.5)
        return QRegion(box);
    int top = box.top(), bottom = box.top() + box.height();
    return RowRegion(top, bottom, [&](int y) {
        // Measured to the nearer of the top and bottom edges, which makes the lower half a mirror
        // image of the upper one.
        double fromEdge = std::min(y - top, bottom - 1 - y) + 0.5;  // pixel centre
        int inset = 0;
        if (fromEdge < ry) {
            double dy = (ry - fromEdge) / ry;
            // The ellipse equation gives how far the row is pulled in. With both radii 5, the top
            // row has fromEdge 0.5 and dy 0.9, so the inset is 5 - 5 * 0.436 = 2.8, rounded to 3;
            // the next row gets 1.
            inset = int(std::lround(rx - rx * std::sqrt(std::max(0.0, 1 - dy * dy))));
        }
        return std::pair{box.left() + inset, box.left() + box.width() - inset};
    });
}

// Expects points already in surface pixels. Thin cosmetic lines are plotted pixel by pixel, and
// other pens are left to QPainter. Polygon and polyline calls both end here, told apart by closed.
void StrokePolyline(const Dc& dc, const Surface& s, QPainter& p, const QPolygon& pts, bool closed)
{
    auto pen = CurrentPen(dc);
    if (pen->style == PS_NULL || pts.size() < 2)
        return;
    QColor c = SurfaceColor(s, PenColor(dc, *pen));
    if (!SetupRop2(p, dc, c))
        return;
    // A geometric pen goes to QPainter even at width 1, because its caps and joins count.
    bool thin = !pen->geometric ? pen->width <= 1 : false;
    if (thin) {
        std::vector<QPoint> pixels;
        // Each segment leaves out its end, which the next segment draws as its start, so a joint
        // is plotted once. An open line therefore stops short of its last point.
        for (int i = 0; i + 1 < pts.size(); ++i)
            LinePixels(pts[i], pts[i + 1], pixels);
        // The way back to the first point also plots the last one, which the loop left out.
        if (closed)
            LinePixels(pts.back(), pts.front(), pixels);
        auto pattern = PatternOf(pen->style);
        if (pattern.empty()) {
            p.setPen(QPen(c, 1));
            p.drawPoints(pixels.data(), int(pixels.size()));
            return;
        }
        std::vector<QPoint> on, off;
        // part is the current pattern entry and left the pixels it still has. The count runs on
        // across corners, as all segments share one list. For PS_DASH, pixels 0 to 17 are on, 18
        // to 23 off, and pixel 24 starts the next dash.
        size_t part = 0;
        int left = pattern[0];
        for (const QPoint& px : pixels) {
            (part % 2 == 0 ? on : off).push_back(px);
            if (--left == 0) {
                part = (part + 1) % pattern.size();
                left = pattern[part];
            }
        }
        p.setPen(QPen(c, 1));
        p.drawPoints(on.data(), int(on.size()));
        // The gaps take the background colour in OPAQUE mode; otherwise, and for PS_ALTERNATE,
        // what lies beneath stays visible.
        if (dc.s.bkMode == OPAQUE && pen->style != PS_ALTERNATE) {
            p.setPen(QPen(SurfaceColor(s, dc.s.bk), 1));
            p.drawPoints(off.data(), int(off.size()));
        }
        return;
    }
    // Qt measures its dash styles in pen widths, so here the dashes grow with the pen, unlike the
    // fixed pixel patterns above.
    QPen qp(c, pen->width);
    switch (pen->style) {
    case PS_DASH: qp.setStyle(Qt::DashLine); break;
    case PS_DOT: qp.setStyle(Qt::DotLine); break;
    case PS_DASHDOT: qp.setStyle(Qt::DashDotLine); break;
    case PS_DASHDOTDOT: qp.setStyle(Qt::DashDotDotLine); break;
    default: break;
    }
    qp.setCapStyle(CapOf(*pen));
    qp.setJoinStyle(JoinOf(*pen));
    p.setPen(qp);
    // drawPolygon would also fill with the painter's current brush; the filling is the caller's
    // business.
    p.setBrush(Qt::NoBrush);
    if (closed)
        p.drawPolygon(pts);
    else
        p.drawPolyline(pts);
}

} // namespace vl::mfc::gdi

using namespace vl::mfc::gdi;

// --- attributes ---------------------------------------------------------------------------------------

namespace {

// Sets one field of the DC's state and returns its former value, or failed for an unknown DC. The
// setters check their value first, since nothing is checked here. Field, value and failed must
// agree on T.
template <typename T>
T Exchange(HDC hdc, T DcState::*field, T value, T failed)
{
    auto dc = FindDc(hdc);
    return dc ? std::exchange(dc->s.*field, value) : failed;
}

template <typename T>
T Read(HDC hdc, T DcState::*field, T failed)
{
    auto dc = FindDc(hdc);
    return dc ? dc->s.*field : failed;
}

} // namespace

// 0 can stand for failure because the valid modes begin with R2_BLACK, which is 1.
int SetROP2(HDC hdc, int rop2)
{
    if (rop2 < R2_BLACK || rop2 > R2_WHITE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return Exchange(hdc, &DcState::rop2, rop2, 0);
}

int GetROP2(HDC hdc)
{
    return Read(hdc, &DcState::rop2, 0);
}

int SetPolyFillMode(HDC hdc, int mode)
{
    if (mode != ALTERNATE && mode != WINDING)
        return 0;
    return Exchange(hdc, &DcState::polyFillMode, mode, 0);
}

int GetPolyFillMode(HDC hdc)
{
    return Read(hdc, &DcState::polyFillMode, 0);
}

int SetStretchBltMode(HDC hdc, int mode)
{
    if (mode < BLACKONWHITE || mode > HALFTONE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return Exchange(hdc, &DcState::stretchMode, mode, 0);
}

int GetStretchBltMode(HDC hdc)
{
    return Read(hdc, &DcState::stretchMode, 0);
}

// Failure is CLR_INVALID and not 0, because 0 is black and so a possible former colour.
COLORREF SetDCBrushColor(HDC hdc, COLORREF color)
{
    return Exchange(hdc, &DcState::dcBrushColor, color, CLR_INVALID);
}

COLORREF SetDCPenColor(HDC hdc, COLORREF color)
{
    return Exchange(hdc, &DcState::dcPenColor, color, CLR_INVALID);
}

BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT old)
{
    auto dc = FindDc(hdc);
    if (!dc)
        return FALSE;
    // The old origin must be handed out before the new one overwrites it. Callers that do not need
    // it pass null.
    if (old)
        *old = dc->s.brushOrg;
    dc->s.brushOrg = POINT{x, y};
    return TRUE;
}

BOOL GetBrushOrgEx(HDC hdc, LPPOINT p)
{
    auto dc = FindDc(hdc);
    if (!dc || !p)
        return FALSE;
    *p = dc->s.brushOrg;
    return TRUE;
}

int SetMapMode(HDC hdc, int mode)
{
    auto dc = FindDc(hdc);
    if (!dc)
        return 0;
    // Other modes are refused and the present one stays in force.
    if (mode != MM_TEXT && mode != MM_ISOTROPIC && mode != MM_ANISOTROPIC) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    int old = std::exchange(dc->s.mapMode, mode);
    // Back in MM_TEXT the extents are reset to 1:1, so a later change to a scaled mode starts at
    // one unit per pixel and not with old extents.
    if (mode == MM_TEXT) {
        dc->s.windowExt = SIZE{1, 1};
        dc->s.viewportExt = SIZE{1, 1};
    }
    return old;
}

int GetMapMode(HDC hdc)
{
    return Read(hdc, &DcState::mapMode, 0);
}

namespace {

// Sets the window or the viewport extent, as field says. A zero on either axis is refused because
// the extents are used as divisors, both below and in DPtoLP.
BOOL SetExtent(HDC hdc, SIZE DcState::*field, int x, int y, LPSIZE old)
{
    auto dc = FindDc(hdc);
    if (!dc || x == 0 || y == 0)
        return FALSE;
    // Handed out before the MM_TEXT test, so the caller gets the old extent even when nothing is
    // set.
    if (old)
        *old = dc->s.*field;
    // Extents mean nothing in MM_TEXT, as on Windows.
    if (dc->s.mapMode == MM_TEXT)
        return TRUE;
    dc->s.*field = SIZE{x, y};
    if (dc->s.mapMode == MM_ISOTROPIC) {
        // One unit is as long on both axes: the viewport extent shrinks to match.
        SIZE& v = dc->s.viewportExt;
        const SIZE& w = dc->s.windowExt;
        // With a window of 100 x 100 and a viewport of 200 x 50 the scales are 2 and 0.5; the
        // smaller wins and the viewport becomes 50 x 50. Signs are kept, so an axis that points
        // upwards still does. The shrunken value replaces the stored one, so set the window extent
        // before the viewport extent.
        double sx = double(v.cx) / w.cx, sy = double(v.cy) / w.cy;
        if (std::abs(sx) < std::abs(sy))
            v.cy = int(std::lround(w.cy * std::abs(sx) * (sy < 0 ? -1 : 1)));
        else
            v.cx = int(std::lround(w.cx * std::abs(sy) * (sx < 0 ? -1 : 1)));
    }
    return TRUE;
}

BOOL GetExtent(HDC hdc, SIZE DcState::*field, LPSIZE out)
{
    auto dc = FindDc(hdc);
    if (!dc || !out)
        return FALSE;
    *out = dc->s.*field;
    return TRUE;
}

} // namespace

BOOL SetWindowExtEx(HDC hdc, int x, int y, LPSIZE old)
{
    return SetExtent(hdc, &DcState::windowExt, x, y, old);
}

BOOL GetWindowExtEx(HDC hdc, LPSIZE s)
{
    return GetExtent(hdc, &DcState::windowExt, s);
}

BOOL SetViewportExtEx(HDC hdc, int x, int y, LPSIZE old)
{
    return SetExtent(hdc, &DcState::viewportExt, x, y, old);
}

BOOL GetViewportExtEx(HDC hdc, LPSIZE s)
{
    return GetExtent(hdc, &DcState::viewportExt, s);
}

BOOL OffsetWindowOrgEx(HDC hdc, int x, int y, LPPOINT old)
{
    auto dc = FindDc(hdc);
    if (!dc)
        return FALSE;
    if (old)
        *old = dc->s.windowOrg;
    // The window origin is the logical point at the viewport origin, so moving it to the right
    // shifts later drawing to the left.
    dc->s.windowOrg.x += x;
    dc->s.windowOrg.y += y;
    return TRUE;
}

BOOL LPtoDP(HDC hdc, LPPOINT pts, int c)
{
    auto dc = FindDc(hdc);
    // A null array is accepted as long as there are no points to convert.
    if (!dc || (!pts && c > 0))
        return FALSE;
    Surface none;  // logical -> DC device units, without the surface's own offset
    for (int i = 0; i < c; ++i) {
        QPoint d = ToDevice(*dc, none, pts[i].x, pts[i].y);
        pts[i] = POINT{d.x(), d.y()};
    }
    return TRUE;
}

BOOL DPtoLP(HDC hdc, LPPOINT pts, int c)
{
    auto dc = FindDc(hdc);
    if (!dc || (!pts && c > 0))
        return FALSE;
    const DcState& st = dc->s;
    // With a zero viewport extent the points are shifted without scaling, which avoids a division
    // by zero.
    bool scaled = st.mapMode != MM_TEXT && st.viewportExt.cx && st.viewportExt.cy;
    for (int i = 0; i < c; ++i) {
        // Reverses the mapping step by step: take off the viewport origin, scale, then add the
        // window origin. With viewport origin 10, window extent 100 and viewport extent 50, device
        // x 30 becomes 20 * 100 / 50 = 40 plus the window origin.
        double x = pts[i].x - st.viewportOrg.x, y = pts[i].y - st.viewportOrg.y;
        if (scaled) {
            x = x * st.windowExt.cx / st.viewportExt.cx;
            y = y * st.windowExt.cy / st.viewportExt.cy;
        }
        pts[i] = POINT{int(std::lround(x)) + st.windowOrg.x, int(std::lround(y)) + st.windowOrg.y};
    }
    return TRUE;
}

BOOL GetCurrentPositionEx(HDC hdc, LPPOINT p)
{
    auto dc = FindDc(hdc);
    if (!dc || !p)
        return FALSE;
    *p = dc->s.pos;
    return TRUE;
}

// --- shapes ---------------------------------------------------------------------------------------------

BOOL RoundRect(HDC hdc, int l, int t, int r, int b, int w, int h)
{
    return Draw(hdc, [&](const Dc& dc, const Surface& s, QPainter& p) {
        return FillAndFrame(dc, s, p, RoundRectRegion(Normalized(dc, s, l, t, r, b), w, h));
    });
}

BOOL Ellipse(HDC hdc, int l, int t, int r, int b)
{
    return Draw(hdc, [&](const Dc& dc, const Surface& s, QPainter& p) {
        QRect box = Normalized(dc, s, l, t, r, b);
        // The corner ellipse takes its size from the mapped box, so the ellipse fills it under a
        // scaled mapping too.
        return FillAndFrame(dc, s, p, RoundRectRegion(box, box.width(), box.height()));
    });
}

namespace {

enum class ArcKind { Arc, Pie, Chord };

// Draws the part of the box's ellipse that runs counter-clockwise from the ray through (x3, y3) to
// the ray through (x4, y4). Those two points give a direction and need not lie on the ellipse.
BOOL ArcShape(HDC hdc, ArcKind kind, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4)
{
    return Draw(hdc, [&](const Dc& dc, const Surface& s, QPainter& p) -> QRect {
        QRect box = Normalized(dc, s, x1, y1, x2, y2);
        // The path below uses a box one pixel smaller, which would have no width or height left
        // here.
        if (box.width() < 2 || box.height() < 2)
            return {};
        QPointF centre = QRectF(box).center();
        QPoint a = ToDevice(dc, s, x3, y3), b = ToDevice(dc, s, x4, y4);
        auto angle = [&](QPoint q) {
            // y is negated because device y grows downwards, while Qt's arc angles grow
            // counter-clockwise.
            return std::atan2(-(q.y() - centre.y()), q.x() - centre.x()) * 180 / std::numbers::pi;
        };
        double start = angle(a), end = angle(b);
        double span = end - start;
        // Keeps the sweep counter-clockwise: from 90 to 0 degrees the difference is -90, which
        // becomes 270. Equal directions give 360, the full ellipse.
        while (span <= 0)
            span += 360;
        // One pixel smaller because a pen line at the far edge lands on that coordinate: a box 10
        // wide starting at 0 ends at pixel 9.
        QRectF inner(box.left(), box.top(), box.width() - 1, box.height() - 1);
        QPainterPath path;
        // Moves to the start of the arc first, so that arcTo adds no line leading there from the
        // path's origin.
        path.arcMoveTo(inner, start);
        path.arcTo(inner, start, span);
        auto pen = CurrentPen(dc);
        auto brush = CurrentBrush(dc);
        QColor c = SurfaceColor(s, PenColor(dc, *pen));
        if (!SetupRop2(p, dc, c))
            return {};
        // A pie goes through the centre and closes with two radii; a chord closes straight from
        // end to start. A plain arc stays open and is not filled.
        if (kind != ArcKind::Arc) {
            if (kind == ArcKind::Pie)
                path.lineTo(centre);
            path.closeSubpath();
            if (!brush->null)
                p.fillPath(path, ToQBrush(dc, s, *brush));
        }
        if (pen->style != PS_NULL) {
            QPen qp(c, pen->width);
            // Flat caps stop a wide pen from running on past the two ends of the arc.
            qp.setCapStyle(Qt::FlatCap);
            p.strokePath(path, qp);
        }
        return box;
    });
}

} // namespace

BOOL Arc(HDC hdc, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4)
{
    return ArcShape(hdc, ArcKind::Arc, x1, y1, x2, y2, x3, y3, x4, y4);
}

BOOL Pie(HDC hdc, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4)
{
    return ArcShape(hdc, ArcKind::Pie, x1, y1, x2, y2, x3, y3, x4, y4);
}

BOOL Chord(HDC hdc, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4)
{
    return ArcShape(hdc, ArcKind::Chord, x1, y1, x2, y2, x3, y3, x4, y4);
}

BOOL PolyPolygon(HDC hdc, const POINT* apt, const INT* asz, int csz)
{
    if (!apt || !asz || csz <= 0)
        return FALSE;
    return Draw(hdc, [&](const Dc& dc, const Surface& s, QPainter& p) -> QRect {
        // The polygons are all converted before anything is drawn, so one with fewer than two
        // points stops the call without leaving half a picture.
        std::vector<QPolygon> polys;
        QRect bounds;
        const POINT* at = apt;
        for (int i = 0; i < csz; ++i) {
            if (asz[i] < 2)
                return {};
            QPolygon poly;
            for (int k = 0; k < asz[i]; ++k)
                poly << ToDevice(dc, s, at[k].x, at[k].y);
            // apt is one flat array, so the next polygon starts right after this one's points.
            at += asz[i];
            bounds |= poly.boundingRect();
            polys.push_back(poly);
        }
        auto brush = CurrentBrush(dc);
        if (!brush->null) {
            // One path holds all the polygons because the fill rule has to work across them: with
            // ALTERNATE, a polygon inside another leaves a hole.
            QPainterPath path;
            path.setFillRule(dc.s.polyFillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
            for (auto& poly : polys)
                path.addPolygon(QPolygonF(poly)), path.closeSubpath();
            // SetupRop2 wants a colour to work on, but the fill gets its own from ToQBrush.
            QColor unused;
            if (SetupRop2(p, dc, unused))
                p.fillPath(path, ToQBrush(dc, s, *brush));
            // Ends the mix mode set for the fill. StrokePolyline sets up its own for the pen.
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
        for (auto& poly : polys)
            StrokePolyline(dc, s, p, poly, true);
        // Strokes lie partly outside the points, so the reported area gets a margin of 8 pixels on
        // each side.
        return bounds.adjusted(-8, -8, 8, 8);
    });
}

BOOL Polygon(HDC hdc, const POINT* apt, int cpt)
{
    INT n = cpt;
    return PolyPolygon(hdc, apt, &n, 1);
}

BOOL Polyline(HDC hdc, const POINT* apt, int cpt)
{
    if (!apt || cpt < 2)
        return FALSE;
    return Draw(hdc, [&](const Dc& dc, const Surface& s, QPainter& p) {
        QPolygon poly;
        for (int k = 0; k < cpt; ++k)
            poly << ToDevice(dc, s, apt[k].x, apt[k].y);
        StrokePolyline(dc, s, p, poly, false);
        return poly.boundingRect().adjusted(-8, -8, 8, 8);
    });
}

BOOL PolylineTo(HDC hdc, const POINT* apt, int cpt)
{
    auto dc = FindDc(hdc);
    if (!dc || !apt || cpt < 1)
        return FALSE;
    // The current position becomes the first point, so a single given point is enough for a line.
    std::vector<POINT> all{dc->s.pos};
    all.insert(all.end(), apt, apt + cpt);
    BOOL ok = Polyline(hdc, all.data(), int(all.size()));
    // The position moves on only after a successful draw, and it stays in logical units, as the
    // points were given.
    if (ok)
        dc->s.pos = apt[cpt - 1];
    return ok;
}

BOOL InvertRect(HDC hdc, const RECT* r)
{
    if (!r)
        return FALSE;
    return Draw(hdc, [&](const Dc& dc, const Surface& s, QPainter& p) {
        QRect d = ToDevice(dc, s, *r).normalized();
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.fillRect(d, Qt::white);
        return d;
    });
}

BOOL DrawFocusRect(HDC hdc, const RECT* r)
{
    if (!r)
        return FALSE;
    return Draw(hdc, [&](const Dc& dc, const Surface& s, QPainter& p) -> QRect {
        QRect d = ToDevice(dc, s, *r).normalized();
        if (d.width() < 1 || d.height() < 1)
            return {};
        // Every other pixel of the frame, XOR: drawn twice it is gone.
        std::vector<QPoint> pts;
        auto dot = [&](int x, int y) {
            // Counted from the rectangle's own corner, so the same rectangle gives the same dots
            // at each call, as the XOR needs. A frame 5 wide and 3 high has dots 0, 2 and 4 in the
            // top and bottom rows and none between them.
            if (((x - d.left()) + (y - d.top())) % 2 == 0)
                pts.emplace_back(x, y);
        };
        for (int x = d.left(); x <= d.right(); ++x) {
            dot(x, d.top());
            // In a frame one pixel high both rows are the same; plotting a dot twice would cancel
            // it under XOR.
            if (d.bottom() != d.top())
                dot(x, d.bottom());
        }
        // The corners belong to the rows above, so the columns leave out the first and last line.
        for (int y = d.top() + 1; y < d.bottom(); ++y) {
            dot(d.left(), y);
            if (d.right() != d.left())
                dot(d.right(), y);
        }
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.setPen(QPen(Qt::white, 1));
        p.drawPoints(pts.data(), int(pts.size()));
        return d;
    });
}

BOOL DrawEdge(HDC hdc, LPRECT qrc, UINT edge, UINT flags)
{
    if (!qrc)
        return FALSE;
    // The work is done on a copy; the caller's rectangle changes at the end, and then only with
    // BF_ADJUST.
    RECT rc = *qrc;
    BOOL ok = Draw(hdc, [&](const Dc& dc, const Surface& s, QPainter& p) -> QRect {
        QRect d = ToDevice(dc, s, rc).normalized();
        // d shrinks with each ring, while all keeps the full rectangle to report as changed.
        QRect all = d;
        auto sys = [&](int i) { return SurfaceColor(s, GetSysColor(i)); };
        // One ring: top-left colour, bottom-right colour.
        auto ring = [&](QColor tl, QColor br) {
            if (d.width() <= 0 || d.height() <= 0)
                return;
            if (flags & BF_TOP)
                p.fillRect(QRect(d.left(), d.top(), d.width(), 1), tl);
            if (flags & BF_LEFT)
                p.fillRect(QRect(d.left(), d.top(), 1, d.height()), tl);
            // Bottom and right come after top and left and so win the corners they share, at the
            // top right and bottom left.
            if (flags & BF_BOTTOM)
                p.fillRect(QRect(d.left(), d.bottom(), d.width(), 1), br);
            if (flags & BF_RIGHT)
                p.fillRect(QRect(d.right(), d.top(), 1, d.height()), br);
            // Moves in just the sides that were drawn, so the next ring lies directly inside. Two
            // rings with BF_RECT turn 20 x 20 into 16 x 16.
            d.adjust((flags & BF_LEFT) ? 1 : 0, (flags & BF_TOP) ? 1 : 0, (flags & BF_RIGHT) ? -1 : 0,
                     (flags & BF_BOTTOM) ? -1 : 0);
        };
        // BF_MONO takes precedence over BF_FLAT, and both replace the 3-D colours. In these two
        // looks the second ring needs an inner and an outer edge bit together.
        if (flags & BF_MONO) {
            ring(sys(COLOR_WINDOWFRAME), sys(COLOR_WINDOWFRAME));
            if ((edge & BDR_INNER) && (edge & BDR_OUTER))
                ring(sys(COLOR_WINDOW), sys(COLOR_WINDOW));
        } else if (flags & BF_FLAT) {
            ring(sys(COLOR_BTNSHADOW), sys(COLOR_BTNSHADOW));
            if ((edge & BDR_INNER) && (edge & BDR_OUTER))
                ring(sys(COLOR_BTNFACE), sys(COLOR_BTNFACE));
        } else {
            // The outer edge has to come before the inner one, as the position of a ring depends
            // on the rings drawn before it. BF_SOFT swaps the two light colours between the raised
            // rings.
            if (edge & BDR_RAISEDOUTER)
                ring(sys((flags & BF_SOFT) ? COLOR_BTNHIGHLIGHT : COLOR_3DLIGHT), sys(COLOR_3DDKSHADOW));
            else if (edge & BDR_SUNKENOUTER)
                ring(sys(COLOR_BTNSHADOW), sys(COLOR_BTNHIGHLIGHT));
            if (edge & BDR_RAISEDINNER)
                ring(sys((flags & BF_SOFT) ? COLOR_3DLIGHT : COLOR_BTNHIGHLIGHT), sys(COLOR_BTNSHADOW));
            else if (edge & BDR_SUNKENINNER)
                ring(sys(COLOR_3DDKSHADOW), sys(COLOR_3DLIGHT));
        }
        // Fills what the rings have left, which may be nothing in a small rectangle.
        if ((flags & BF_MIDDLE) && d.width() > 0 && d.height() > 0)
            p.fillRect(d, sys((flags & BF_MONO) || (flags & BF_FLAT) ? COLOR_WINDOW : COLOR_BTNFACE));
        // Takes off the place where logical (0, 0) lands, which brings the inner rectangle back
        // from the surface to the caller's coordinates in an unscaled mapping.
        QPoint shift = ToDevice(dc, s, 0, 0);
        rc = RECT{d.left() - shift.x(), d.top() - shift.y(), d.left() + d.width() - shift.x(),
                  d.top() + d.height() - shift.y()};
        return all;
    });
    if (ok && (flags & BF_ADJUST))
        *qrc = rc;
    return ok;
}

namespace {

// A filled triangle pointing `dir` (0 up, 1 down, 2 left, 3 right) centred in r.
void Arrow(QPainter& p, const QRect& r, int dir, QColor c)
{
    // A third of the shorter side, but at least 2 so that a shape remains: a 16 x 16 box gives 5
    // lines.
    int size = std::max(2, std::min(r.width(), r.height()) / 3);
    QPoint mid = r.center();
    for (int i = 0; i < size; ++i) {
        // Up and left start at the tip and widen; down and right start wide and end at the tip.
        // With size 5, half runs from 0 to 4 and the lines are 1, 3, 5, 7 and 9 pixels long, the
        // odd lengths giving a one-pixel tip.
        int half = (dir == 0 || dir == 2) ? i : size - 1 - i;
        if (dir < 2)
            p.fillRect(QRect(mid.x() - half, mid.y() - size / 2 + i, half * 2 + 1, 1), c);
        else
            p.fillRect(QRect(mid.x() - size / 2 + i, mid.y() - half, 1, half * 2 + 1), c);
    }
}

} // namespace

BOOL DrawFrameControl(HDC hdc, LPRECT r, UINT type, UINT state)
{
    if (!r)
        return FALSE;
    RECT face = *r;
    bool pushed = state & DFCS_PUSHED;
    bool flat = state & DFCS_FLAT;
    // The low byte tells which part is meant; flags such as DFCS_PUSHED lie above it.
    UINT part = state & 0xFF;
    // A push button is nothing but an edge with a filled middle, so DrawEdge does all of it and
    // the caller draws the label.
    if (type == DFC_BUTTON && (part & DFCS_BUTTONPUSH)) {
        UINT edge = pushed ? EDGE_SUNKEN : EDGE_RAISED;
        return DrawEdge(hdc, &face, edge, BF_RECT | BF_MIDDLE | BF_SOFT | (flat ? BF_FLAT : 0u) |
                                              ((state & DFCS_ADJUSTRECT) ? BF_ADJUST : 0u));
    }
    if (type == DFC_SCROLL || type == DFC_CAPTION || type == DFC_BUTTON) {
        if (type != DFC_SCROLL || part != DFCS_SCROLLSIZEGRIP) {
            UINT edge = pushed ? (flat ? BDR_SUNKENOUTER : EDGE_SUNKEN) : EDGE_RAISED;
            // Check boxes and radio buttons look sunken whether they are pushed or not.
            if (type == DFC_BUTTON)
                edge = EDGE_SUNKEN;
            // BF_ADJUST shrinks face to the inside of the edge, so the background and glyph drawn
            // next do not cover it.
            DrawEdge(hdc, &face, edge, BF_RECT | BF_ADJUST | (flat ? BF_FLAT : 0u));
        }
        return Draw(hdc, [&](const Dc& dc, const Surface& s, QPainter& p) {
            QRect d = ToDevice(dc, s, face).normalized();
            bool inactive = state & DFCS_INACTIVE;
            QColor glyph = SurfaceColor(s, GetSysColor(inactive ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
            if (type == DFC_BUTTON) {
                p.fillRect(d, SurfaceColor(s, GetSysColor(inactive ? COLOR_BTNFACE : COLOR_WINDOW)));
            } else if (!(type == DFC_SCROLL && part == DFCS_SCROLLSIZEGRIP)) {
                p.fillRect(d, SurfaceColor(s, GetSysColor(COLOR_BTNFACE)));
            }
            // The glyph of a pushed control moves one pixel right and down; the background stays
            // in place.
            QRect g = pushed ? d.translated(1, 1) : d;
            auto arrow = [&](int dir) {
                // The light copy, one pixel off, must be drawn before the grey glyph that lies
                // over it, which gives the engraved look.
                if (inactive)
                    Arrow(p, g.translated(1, 1), dir, SurfaceColor(s, GetSysColor(COLOR_BTNHIGHLIGHT)));
                Arrow(p, g, dir, glyph);
            };
            if (type == DFC_SCROLL) {
                switch (part) {
                case DFCS_SCROLLUP: arrow(0); break;
                case DFCS_SCROLLDOWN:
                case DFCS_SCROLLCOMBOBOX: arrow(1); break;
                case DFCS_SCROLLLEFT: arrow(2); break;
                case DFCS_SCROLLRIGHT: arrow(3); break;
                case DFCS_SCROLLSIZEGRIP:
                    // Diagonal stripes from the bottom right corner, four pixels apart: one light
                    // line and two dark ones, then a gap. In a 16 x 16 area i takes the values 0,
                    // 4, 8 and 12.
                    for (int i = 0; i < std::min(d.width(), d.height()) - 2; i += 4) {
                        p.setPen(SurfaceColor(s, GetSysColor(COLOR_BTNHIGHLIGHT)));
                        p.drawLine(d.right() - i - 3, d.bottom(), d.right(), d.bottom() - i - 3);
                        p.setPen(SurfaceColor(s, GetSysColor(COLOR_BTNSHADOW)));
                        p.drawLine(d.right() - i - 2, d.bottom(), d.right(), d.bottom() - i - 2);
                        p.drawLine(d.right() - i - 1, d.bottom(), d.right(), d.bottom() - i - 1);
                    }
                    break;
                }
            } else if (type == DFC_CAPTION) {
                // Leaves a quarter free on each side, so a face 16 wide has a glyph box 8 wide.
                QRect box = g.adjusted(g.width() / 4, g.height() / 4, -g.width() / 4, -g.height() / 4);
                p.setPen(QPen(glyph, 2));
                switch (part) {
                case DFCS_CAPTIONCLOSE:
                    p.drawLine(box.topLeft(), box.bottomRight());
                    p.drawLine(box.topRight(), box.bottomLeft());
                    break;
                case DFCS_CAPTIONMIN: p.fillRect(QRect(box.left(), box.bottom() - 1, box.width(), 2), glyph); break;
                // Caption parts other than close and minimize get a plain frame.
                default: p.setPen(QPen(glyph, 1)); p.drawRect(box); break;
                }
            } else if (state & DFCS_CHECKED) {
                QRect box = d.adjusted(2, 2, -2, -2);
                if ((part & DFCS_BUTTONRADIO)) {
                    p.setBrush(glyph);
                    p.setPen(Qt::NoPen);
                    p.drawEllipse(box.adjusted(1, 1, -1, -1));
                } else {
                    p.setPen(QPen(glyph, 2));
                    // The two strokes of the tick meet near the bottom centre of the box.
                    p.drawLine(box.left(), box.center().y(), box.center().x() - 1, box.bottom() - 1);
                    p.drawLine(box.center().x() - 1, box.bottom() - 1, box.right(), box.top());
                }
            }
            // Reports the caller's rectangle and not face, which no longer includes the edge.
            return QRect(ToDevice(dc, s, *r)).normalized();
        });
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

// Without a special look, render draws straight to the DC in its text colour. Otherwise render
// draws once, in black, on a white bitmap; the pixels that are not white form a mask, which is
// then filled in the colours of the chosen look.
BOOL vl::mfc::gdi::DrawStateLook(HDC hdc, HBRUSH hbrFore, int x, int y, int cx, int cy, UINT flags,
                                  const StateRender& render)
{
    if (!(flags & (DSS_DISABLED | DSS_MONO | DSS_UNION)))
        return render(hdc, x, y, GetTextColor(hdc));

    // The image's shape: whatever it leaves not white on white.
    HDC mem = CreateCompatibleDC(hdc);
    HBITMAP bmp = CreateCompatibleBitmap(hdc, cx, cy);
    HGDIOBJ oldBmp = SelectObject(mem, bmp);
    // The memory DC needs the target's font, or text would be drawn with other shapes and sizes
    // than the caller measured.
    SelectObject(mem, GetCurrentObject(hdc, OBJ_FONT));
    RECT all{0, 0, cx, cy};
    // The white ground must be there before render runs, since the mask is made of the pixels that
    // differ from it.
    FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    render(mem, 0, 0, RGB(0, 0, 0));
    QImage shape;
    // The pixels are copied out because the bitmap is deleted before the mask is made.
    if (auto b = Find<Bitmap>(bmp))
        shape = b->image.copy();
    // The former bitmap goes back in first: a bitmap should not be deleted while it is selected
    // into a DC.
    SelectObject(mem, oldBmp);
    DeleteDC(mem);
    DeleteObject(bmp);
    return Draw(hdc, [&](const Dc& dcRef, const Surface& s, QPainter& p) {
        // Alpha is masked off before comparing. The grey edge pixels of smoothed text count as
        // shape too, and white parts of the image drop out.
        QRegion mask = RegionWhere(shape, [](QRgb v) { return (v & 0xFFFFFF) != 0xFFFFFF; });
        QPoint at = ToDevice(dcRef, s, x, y);
        auto paint = [&](QPoint where, QBrush b) {
            p.save();
            // Intersecting keeps the DC's own clip in force. The save and restore around it matter
            // for the disabled look, where a second call must not be cut by the first call's mask.
            p.setClipRegion(mask.translated(where), Qt::IntersectClip);
            p.fillRect(QRect(where, QSize(cx, cy)), b);
            p.restore();
        };
        if (flags & DSS_DISABLED) {
            // The highlight, one pixel right and down, goes first so that the shadow copy covers
            // it and just a light rim shows.
            paint(at + QPoint(1, 1), SurfaceColor(s, GetSysColor(COLOR_BTNHIGHLIGHT)));
            paint(at, SurfaceColor(s, GetSysColor(COLOR_BTNSHADOW)));
        } else if (flags & DSS_MONO) {
            auto fore = BrushOf(hbrFore);
            // Without a usable brush the shape is filled in black.
            paint(at, fore ? ToQBrush(dcRef, s, *fore) : QBrush(SurfaceColor(s, 0)));
        } else {
            // DSS_UNION: dithered with the highlight colour.
            QImage dither(2, 2, QImage::Format_ARGB32_Premultiplied);
            // Two of the four pixels stay transparent, so the highlight covers half of the shape
            // like a chessboard and the background shows through the rest.
            dither.fill(Qt::transparent);
            QRgb hl = SurfaceColor(s, GetSysColor(COLOR_HIGHLIGHT)).rgb();
            dither.setPixel(0, 0, hl);
            dither.setPixel(1, 1, hl);
            paint(at, QBrush(dither));
        }
        // One pixel larger both ways to include the shifted highlight of the disabled look.
        return QRect(at, QSize(cx + 1, cy + 1));
    });
}

BOOL GradientFill(HDC hdc, TRIVERTEX* v, ULONG nv, PVOID mesh, ULONG nm, ULONG mode)
{
    if (!v || !mesh || mode > GRADIENT_FILL_TRIANGLE)
        return FALSE;
    return Draw(hdc, [&](const Dc& dc, const Surface& s, QPainter& p) -> QRect {
        QRect touched;
        auto colour = [&](const TRIVERTEX& a, const TRIVERTEX& b, double t) {
            // Mixes in floating point so that channels may fall as well as rise, then drops the
            // low byte: the 16-bit value 0xFF00 becomes 255.
            auto mix = [t](COLOR16 x, COLOR16 y) { return int((x + (double(y) - x) * t)) >> 8; };
            return SurfaceColor(s, RGB(mix(a.Red, b.Red), mix(a.Green, b.Green), mix(a.Blue, b.Blue)));
        };
        for (ULONG m = 0; m < nm; ++m) {
            if (mode == GRADIENT_FILL_TRIANGLE) {
                auto& t = static_cast<GRADIENT_TRIANGLE*>(mesh)[m];
                // A vertex index out of range ends the fill. What earlier mesh entries drew stays
                // and is still reported.
                if (t.Vertex1 >= nv || t.Vertex2 >= nv || t.Vertex3 >= nv)
                    return touched;
                const TRIVERTEX* tv[3] = {&v[t.Vertex1], &v[t.Vertex2], &v[t.Vertex3]};
                QPoint q[3];
                for (int i = 0; i < 3; ++i)
                    q[i] = ToDevice(dc, s, tv[i]->x, tv[i]->y);
                // Cut to the image, so a triangle reaching far outside costs no time on pixels
                // that cannot be seen.
                QRect box = QPolygon({q[0], q[1], q[2]}).boundingRect() & s.image->rect();
                double den = double(q[1].y() - q[2].y()) * (q[0].x() - q[2].x()) +
                             double(q[2].x() - q[1].x()) * (q[0].y() - q[2].y());
                // den is twice the signed area of the triangle; at zero its corners lie on one
                // line and there is nothing to divide by.
                if (den == 0)
                    continue;
                for (int y = box.top(); y <= box.bottom(); ++y)
                    for (int x = box.left(); x <= box.right(); ++x) {
                        // l1, l2 and l3 are the weights of the corners: 1 at the own corner, 0
                        // along the opposite side, and together 1. For (0, 0), (10, 0) and (0,
                        // 10), den is 100 and the pixel (5, 0) gets 0.5, 0.5 and 0. A negative
                        // weight means outside; pixels on a side are included.
                        double l1 = ((q[1].y() - q[2].y()) * (x - q[2].x()) + (q[2].x() - q[1].x()) * (y - q[2].y())) / den;
                        double l2 = ((q[2].y() - q[0].y()) * (x - q[2].x()) + (q[0].x() - q[2].x()) * (y - q[2].y())) / den;
                        double l3 = 1 - l1 - l2;
                        if (l1 < 0 || l2 < 0 || l3 < 0)
                            continue;
                        auto ch = [&](COLOR16 TRIVERTEX::*f) {
                            return int(l1 * (tv[0]->*f) + l2 * (tv[1]->*f) + l3 * (tv[2]->*f)) >> 8;
                        };
                        p.fillRect(QRect(x, y, 1, 1), SurfaceColor(s, RGB(ch(&TRIVERTEX::Red), ch(&TRIVERTEX::Green),
                                                                          ch(&TRIVERTEX::Blue))));
                    }
                touched |= box;
                continue;
            }
            auto& g = static_cast<GRADIENT_RECT*>(mesh)[m];
            if (g.UpperLeft >= nv || g.LowerRight >= nv)
                return touched;
            const TRIVERTEX& a = v[g.UpperLeft];
            const TRIVERTEX& b = v[g.LowerRight];
            QRect d = ToDevice(dc, s, RECT{a.x, a.y, b.x, b.y}).normalized();
            bool horizontal = mode == GRADIENT_FILL_RECT_H;
            int steps = horizontal ? d.width() : d.height();
            for (int i = 0; i < steps; ++i) {
                // Runs from 0 to 1 inclusive, so the first strip has exactly a's colour and the
                // last one b's: five strips give 0, 0.25, 0.5, 0.75 and 1. A single strip takes
                // a's colour and avoids dividing by zero.
                double t = steps > 1 ? double(i) / (steps - 1) : 0;
                QRect line = horizontal ? QRect(d.left() + i, d.top(), 1, d.height())
                                        : QRect(d.left(), d.top() + i, d.width(), 1);
                p.fillRect(line, colour(a, b, t));
            }
            touched |= d;
        }
        return touched;
    });
}

BOOL ExtFloodFill(HDC hdc, int x, int y, COLORREF color, UINT type)
{
    auto dc = FindDc(hdc);
    Surface s;
    if (!dc || !Resolve(*dc, s) || (type != FLOODFILLBORDER && type != FLOODFILLSURFACE))
        return FALSE;
    // Limited to the image as well, so that each pixel read below lies inside it.
    QRegion clip = ClipFor(*dc, s) & s.image->rect();
    QPoint start = ToDevice(*dc, s, x, y);
    if (!clip.contains(start))
        return FALSE;
    QRgb key = SurfaceColor(s, color).rgb() & 0xFFFFFF;
    const QImage& img = *s.image;
    auto fillable = [&](int px, int py) {
        bool same = (img.pixel(px, py) & 0xFFFFFF) == key;
        // FLOODFILLSURFACE spreads over pixels of the given colour; FLOODFILLBORDER spreads over
        // all others and stops at that colour. A start pixel that fails this test ends the call
        // with FALSE.
        return type == FLOODFILLSURFACE ? same : !same;
    };
    if (!fillable(start.x(), start.y()))
        return FALSE;
    // Four-connected scan-line fill over the clip's bounding box, clip respected.
    QRect box = clip.boundingRect();
    // One mark per pixel of the box. The image stays unpainted during the search, so its colours
    // cannot tell which pixels were visited.
    std::vector<uint8_t> seen(size_t(box.width()) * size_t(box.height()), 0);
    auto idx = [&](int px, int py) { return size_t(py - box.top()) * size_t(box.width()) + size_t(px - box.left()); };
    QList<QRect> runs;
    std::deque<QPoint> todo{start};
    while (!todo.empty()) {
        QPoint q = todo.front();
        todo.pop_front();
        // The same pixel can be queued from several neighbours, and it is queued without a look at
        // colour or clip, so everything is tested when it is taken out.
        if (seen[idx(q.x(), q.y())] || !fillable(q.x(), q.y()) || !clip.contains(q))
            continue;
        int l = q.x(), r = q.x();
        // The test against the box edge must stay first, because idx is valid for pixels inside
        // the box only.
        while (l - 1 >= box.left() && !seen[idx(l - 1, q.y())] && fillable(l - 1, q.y()) && clip.contains(QPoint(l - 1, q.y())))
            --l;
        while (r + 1 <= box.right() && !seen[idx(r + 1, q.y())] && fillable(r + 1, q.y()) && clip.contains(QPoint(r + 1, q.y())))
            ++r;
        for (int i = l; i <= r; ++i) {
            seen[idx(i, q.y())] = 1;
            for (int dy : {-1, 1}) {
                int ny = q.y() + dy;
                // Above and below are queued, diagonals are not, so the fill does not slip through
                // a border whose pixels touch at corners.
                if (ny >= box.top() && ny <= box.bottom() && !seen[idx(i, ny)])
                    todo.emplace_back(i, ny);
            }
        }
        runs.push_back(QRect(l, q.y(), r - l + 1, 1));
    }
    // Built for its bounding box, which is what gets reported; the painting uses the runs
    // themselves.
    QRegion filled;
    for (const QRect& run : runs)
        filled += run;
    auto brush = CurrentBrush(*dc);
    {
        // Painting starts after the search is complete, as new colours in the image would change
        // what fillable answers. With a null brush nothing is painted, yet the call succeeds.
        Painter p(*dc, s);
        if (!brush->null)
            for (const QRect& run : runs)
                p->fillRect(run, ToQBrush(*dc, s, *brush));
    }
    Touched(s, filled.boundingRect());
    return TRUE;
}

BOOL FloodFill(HDC hdc, int x, int y, COLORREF color)
{
    return ExtFloodFill(hdc, x, y, color, FLOODFILLBORDER);
}
