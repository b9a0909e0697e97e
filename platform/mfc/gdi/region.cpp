// Regions (HRGN over QRegion) and the clip regions of DCs. A window's shape, update region
// and layering are the window core's (core/window_shape.cpp).

#include "mfc/gdi_object.h"

#include <cstring>

namespace vl::mfc::gdi {

// Judges the shape as it is stored now, not the way it was built: two boxes that unite into one
// rectangle report SIMPLEREGION.
int RegionKind(const QRegion& r)
{
    // Must come first: an empty region has a rectCount() of 0 and would otherwise come out as
    // COMPLEXREGION.
    if (r.isEmpty())
        return NULLREGION;
    return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

namespace {

// Stores a copy of the shape in a new Region and returns the handle that Add gives for it. Calls
// that later edit that Region through Find change it in place, so the handle stays the same.
HRGN AddRegion(const QRegion& r)
{
    auto o = std::make_shared<Region>();
    o->type = OBJ_REGION;
    o->rgn = r;
    return static_cast<HRGN>(Add(o));
}

// Takes corners in either order and sorts them before measuring: Box(10, 0, 4, 5) starts at x 4
// with width 6 and height 5. Right and bottom are exclusive, so a plain difference is the size.
QRect Box(int l, int t, int r, int b)
{
    if (l > r)
        std::swap(l, r);
    if (t > b)
        std::swap(t, b);
    return QRect(l, t, r - l, b - t);
}

RECT ToRect(const QRect& q)
{
    // Uses left() + width() because QRect::right() names the last pixel, one less than a RECT's
    // right edge: a QRect at 4 with width 6 gives right 10. An empty rectangle turns into all
    // zeros, wherever it lay.
    return q.isEmpty() ? RECT{} : RECT{q.left(), q.top(), q.left() + q.width(), q.top() + q.height()};
}

// The offset of logical (0, 0) on the DC's surface, for regions given in logical units.
bool RegionOnDc(HDC hdc, HRGN hrgn, std::shared_ptr<Dc>& dc, Surface& s, QRegion& out)
{
    // dc and s are filled for the caller, so PaintRegion can go on with the same DC and surface
    // without looking them up again.
    dc = FindDc(hdc);
    auto r = Find<Region>(hrgn);
    if (!dc || !r || !Resolve(*dc, s))
        return false;
    // The region moves as a whole by this one offset and keeps its size: if logical (0, 0) lands
    // on (5, 7), a box from 0 to 10 covers 5 to 15 across and 7 to 17 down.
    QPoint o = ToDevice(*dc, s, 0, 0);
    out = r->rgn.translated(o);
    return true;
}

} // namespace

// Cuts each row into runs of passing pixels and unites the runs. A row where pixels 2, 3 and 5
// pass gives a run at 2 of width 2 and one at 5 of width 1. An image without rows gives an empty
// region.
QRegion RegionWhere(const QImage& img, const std::function<bool(QRgb)>& pass)
{
    QList<QRect> rects;
    for (int y = 0; y < img.height(); ++y) {
        // Reads the row as QRgb values, so the image must have 32 bits per pixel. The test gets
        // the stored value with its alpha byte and has to mask that off if it should not count.
        const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        int x = 0;
        while (x < img.width()) {
            while (x < img.width() && !pass(row[x]))
                ++x;
            int start = x;
            while (x < img.width() && pass(row[x]))
                ++x;
            // When the row ends in failing pixels, start is already the image width and there is
            // no run to add.
            if (x > start)
                rects.push_back(QRect(start, y, x - start, 1));
        }
    }
    QRegion out;
    for (const QRect& r : rects)
        out += r;
    return out;
}

} // namespace vl::mfc::gdi

using namespace vl::mfc::gdi;

// --- regions -----------------------------------------------------------------------------------------------

HRGN CreateRectRgn(int x1, int y1, int x2, int y2)
{
    return AddRegion(QRegion(Box(x1, y1, x2, y2)));
}

HRGN CreateRectRgnIndirect(const RECT* r)
{
    if (!r) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreateRectRgn(r->left, r->top, r->right, r->bottom);
}

HRGN CreateRoundRectRgn(int x1, int y1, int x2, int y2, int w, int h)
{
    return AddRegion(RoundRectRegion(Box(x1, y1, x2, y2), w, h));
}

// An ellipse is a round rectangle whose corner ellipse is as large as the box, so no straight edge
// remains. The size is read after Box has sorted the corners and so fits swapped ones too.
HRGN CreateEllipticRgn(int x1, int y1, int x2, int y2)
{
    QRect box = Box(x1, y1, x2, y2);
    return AddRegion(RoundRectRegion(box, box.width(), box.height()));
}

HRGN CreateEllipticRgnIndirect(const RECT* r)
{
    if (!r) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreateEllipticRgn(r->left, r->top, r->right, r->bottom);
}

// pts holds the polygons one after the other, and counts tells how many points belong to each. The
// handle is made at the very end, so a refused count leaves no region behind.
HRGN CreatePolyPolygonRgn(const POINT* pts, const INT* counts, int polys, int mode)
{
    if (!pts || !counts || polys <= 0 || (mode != ALTERNATE && mode != WINDING)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    QRegion out;
    const POINT* at = pts;
    for (int i = 0; i < polys; ++i) {
        // A negative count would move the read position backwards. Zero is accepted and adds an
        // empty part.
        if (counts[i] < 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        QPolygon poly;
        for (int k = 0; k < counts[i]; ++k)
            poly << QPoint(at[k].x, at[k].y);
        at += counts[i];
        QRegion part(poly, mode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
        // With ALTERNATE, ground covered by two polygons drops out, so a square inside another
        // becomes a hole. With WINDING the two are united and the inner square stays filled.
        out = mode == WINDING ? out.united(part) : out.xored(part);
    }
    return AddRegion(out);
}

HRGN CreatePolygonRgn(const POINT* pts, int count, int mode)
{
    INT n = count;
    return CreatePolyPolygonRgn(pts, &n, 1, mode);
}

HRGN ExtCreateRegion(const void* xform, DWORD nCount, const RGNDATA* data)
{
    // Only the identity transform is taken (none is passed in practice).
    if (xform || !data || nCount < sizeof(RGNDATAHEADER) || data->rdh.dwSize < sizeof(RGNDATAHEADER) ||
        data->rdh.iType != RDH_RECTANGLES || data->rdh.nCount > (nCount - data->rdh.dwSize) / sizeof(RECT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The rectangles begin where the header says it ends, which can be later than
    // sizeof(RGNDATAHEADER).
    const auto* bytes = reinterpret_cast<const char*>(data) + data->rdh.dwSize;
    QRegion out;
    for (DWORD i = 0; i < data->rdh.nCount; ++i) {
        RECT r;
        // Copied as bytes because dwSize comes from the caller and may leave the rectangles
        // unaligned for a RECT.
        std::memcpy(&r, bytes + i * sizeof(RECT), sizeof(RECT));
        // Rectangles without area, or with swapped edges, are left out here; they are not sorted
        // as Box would do.
        if (r.right > r.left && r.bottom > r.top)
            out += QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
    return AddRegion(out);
}

// Meant to be called twice: with a null buffer it returns the size needed, then it fills a buffer
// of that size. With a 32-byte header and 16-byte rectangles, a region of three rectangles needs
// 32 + 3 * 16 = 80 bytes.
DWORD GetRegionData(HRGN hrgn, DWORD nCount, LPRGNDATA data)
{
    auto r = Find<Region>(hrgn);
    if (!r) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    DWORD rects = DWORD(r->rgn.rectCount());
    DWORD need = DWORD(sizeof(RGNDATAHEADER) + rects * sizeof(RECT));
    if (!data)
        return need;
    // A buffer that is too small is left untouched.
    if (nCount < need)
        return 0;
    data->rdh.dwSize = sizeof(RGNDATAHEADER);
    data->rdh.iType = RDH_RECTANGLES;
    data->rdh.nCount = rects;
    data->rdh.nRgnSize = rects * sizeof(RECT);
    data->rdh.rcBound = ToRect(r->rgn.boundingRect());
    auto* out = reinterpret_cast<char*>(data) + sizeof(RGNDATAHEADER);
    for (const QRect& q : r->rgn) {
        RECT rc = ToRect(q);
        std::memcpy(out, &rc, sizeof(RECT));
        out += sizeof(RECT);
    }
    return need;
}

// dst must be an existing region, and its old content is replaced. It may be the same handle as a
// source, since the result is worked out in full before it is assigned.
int CombineRgn(HRGN dst, HRGN src1, HRGN src2, int mode)
{
    auto d = Find<Region>(dst);
    auto a = Find<Region>(src1);
    auto b = Find<Region>(src2);
    // src2 may be missing for RGN_COPY alone. The range test relies on RGN_AND being the lowest
    // mode and RGN_COPY the highest, and a failed test leaves dst as it was.
    if (!d || !a || (mode != RGN_COPY && !b) || mode < RGN_AND || mode > RGN_COPY) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return ERROR;
    }
    switch (mode) {
    case RGN_AND: d->rgn = a->rgn & b->rgn; break;
    case RGN_OR: d->rgn = a->rgn | b->rgn; break;
    case RGN_XOR: d->rgn = a->rgn ^ b->rgn; break;
    case RGN_DIFF: d->rgn = a->rgn - b->rgn; break;
    case RGN_COPY: d->rgn = a->rgn; break;
    }
    return RegionKind(d->rgn);
}

int OffsetRgn(HRGN hrgn, int x, int y)
{
    auto r = Find<Region>(hrgn);
    if (!r)
        return ERROR;
    r->rgn.translate(x, y);
    return RegionKind(r->rgn);
}

BOOL SetRectRgn(HRGN hrgn, int l, int t, int r, int b)
{
    auto o = Find<Region>(hrgn);
    if (!o)
        return FALSE;
    o->rgn = QRegion(Box(l, t, r, b));
    return TRUE;
}

// Right and bottom edges are outside: a region from 0 to 10 contains (9, 9) but not (10, 10).
BOOL PtInRegion(HRGN hrgn, int x, int y)
{
    auto r = Find<Region>(hrgn);
    return r && r->rgn.contains(QPoint(x, y));
}

BOOL RectInRegion(HRGN hrgn, const RECT* rc)
{
    auto r = Find<Region>(hrgn);
    return r && rc && r->rgn.intersects(Box(rc->left, rc->top, rc->right, rc->bottom));
}

// An empty region gives NULLREGION and a rectangle of zeros, which differs from the ERROR of an
// unknown handle.
int GetRgnBox(HRGN hrgn, LPRECT rc)
{
    auto r = Find<Region>(hrgn);
    if (!r || !rc)
        return ERROR;
    *rc = ToRect(r->rgn.boundingRect());
    return RegionKind(r->rgn);
}

BOOL EqualRgn(HRGN a, HRGN b)
{
    auto ra = Find<Region>(a);
    auto rb = Find<Region>(b);
    if (!ra || !rb)
        return ERROR;
    return ra->rgn == rb->rgn;
}

namespace {

// The common frame of FillRgn, FrameRgn and InvertRgn: it finds the surface, moves the region onto
// it, lets fn paint, and reports the region's bounding box as changed. fn gets the region in
// surface coordinates.
BOOL PaintRegion(HDC hdc, HRGN hrgn, const std::function<void(const Dc&, const Surface&, QPainter&, const QRegion&)>& fn)
{
    std::shared_ptr<Dc> dc;
    Surface s;
    QRegion r;
    if (!RegionOnDc(hdc, hrgn, dc, s, r))
        return FALSE;
    {
        // The inner block ends the Painter before Touched is called, so the drawing is finished
        // when the change is reported.
        Painter p(*dc, s);
        fn(*dc, s, *p, r);
    }
    Touched(s, r.boundingRect());
    return TRUE;
}

} // namespace

BOOL FillRgn(HDC hdc, HRGN hrgn, HBRUSH hbr)
{
    auto brush = BrushOf(hbr);
    if (!brush)
        return FALSE;
    return PaintRegion(hdc, hrgn, [&](const Dc& dc, const Surface& s, QPainter& p, const QRegion& r) {
        // A null brush counts as success: nothing is painted and the call still returns TRUE.
        if (brush->null)
            return;
        QBrush b = ToQBrush(dc, s, *brush);
        for (const QRect& q : r)
            p.fillRect(q, b);
    });
}

BOOL PaintRgn(HDC hdc, HRGN hrgn)
{
    auto dc = FindDc(hdc);
    return dc && FillRgn(hdc, hrgn, dc->s.brush);
}

// w is the thickness of the upright sides and h that of the level ones, both in device pixels
// because the ring is cut from the region already on the surface. With both at 0 the ring is
// empty.
BOOL FrameRgn(HDC hdc, HRGN hrgn, HBRUSH hbr, int w, int h)
{
    auto brush = BrushOf(hbr);
    if (!brush || w < 0 || h < 0)
        return FALSE;
    return PaintRegion(hdc, hrgn, [&](const Dc& dc, const Surface& s, QPainter& p, const QRegion& r) {
        if (brush->null)
            return;
        QBrush b = ToQBrush(dc, s, *brush);
        for (const QRect& q : RegionRing(r, w, h))
            p.fillRect(q, b);
    });
}

BOOL InvertRgn(HDC hdc, HRGN hrgn)
{
    return PaintRegion(hdc, hrgn, [&](const Dc&, const Surface&, QPainter& p, const QRegion& r) {
        // XOR with white flips the colour bits, so a second call with the same region brings the
        // old picture back.
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        for (const QRect& q : r)
            p.fillRect(q, Qt::white);
    });
}

// --- clip regions ----------------------------------------------------------------------------------------

int ExtSelectClipRgn(HDC hdc, HRGN hrgn, int mode)
{
    auto dc = FindDc(hdc);
    Surface s;
    if (!dc || !Resolve(*dc, s) || mode < RGN_AND || mode > RGN_COPY)
        return ERROR;
    // No region with RGN_COPY removes the DC's own clip, which leaves the surface's clip in force.
    // The other modes need a region to combine with.
    if (!hrgn) {
        if (mode != RGN_COPY)
            return ERROR;
        dc->s.clip.reset();
        return RegionKind(s.clip);
    }
    auto r = Find<Region>(hrgn);
    if (!r)
        return ERROR;
    // Clip regions are in device units, from the DC's own origin.
    QRegion given = r->rgn.translated(s.origin);
    // A DC without a clip of its own starts from the surface's clip, so RGN_DIFF cuts a hole into
    // the whole visible area.
    QRegion now = dc->s.clip ? *dc->s.clip : s.clip;
    switch (mode) {
    case RGN_AND: now &= given; break;
    case RGN_OR: now |= given; break;
    case RGN_XOR: now ^= given; break;
    case RGN_DIFF: now -= given; break;
    case RGN_COPY: now = given; break;
    }
    dc->s.clip = now;
    // The stored clip may reach beyond the surface's clip; the returned kind describes the part
    // inside it.
    return RegionKind(now & s.clip);
}

int SelectClipRgn(HDC hdc, HRGN hrgn)
{
    return ExtSelectClipRgn(hdc, hrgn, RGN_COPY);
}

// Returns -1 on failure, 0 if the DC has no clip of its own, in which case hrgn keeps its content,
// and 1 after a copy.
int GetClipRgn(HDC hdc, HRGN hrgn)
{
    auto dc = FindDc(hdc);
    auto r = Find<Region>(hrgn);
    Surface s;
    if (!dc || !r || !Resolve(*dc, s))
        return -1;
    if (!dc->s.clip)
        return 0;
    // Undoes the shift made by ExtSelectClipRgn: with the origin at (30, 40), a box selected at
    // (0, 0) is stored at (30, 40) and read back at (0, 0).
    r->rgn = dc->s.clip->translated(-s.origin);
    return 1;
}

int OffsetClipRgn(HDC hdc, int x, int y)
{
    auto dc = FindDc(hdc);
    Surface s;
    if (!dc || !Resolve(*dc, s))
        return ERROR;
    // Without a clip of its own the DC has nothing to move, and the call just reports the current
    // kind.
    if (dc->s.clip)
        dc->s.clip->translate(x, y);
    return RegionKind(ClipFor(*dc, s));
}

BOOL PtVisible(HDC hdc, int x, int y)
{
    auto dc = FindDc(hdc);
    Surface s;
    if (!dc || !Resolve(*dc, s))
        return FALSE;
    return ClipFor(*dc, s).contains(ToDevice(*dc, s, x, y));
}

BOOL RectVisible(HDC hdc, const RECT* r)
{
    auto dc = FindDc(hdc);
    Surface s;
    if (!dc || !r || !Resolve(*dc, s))
        return FALSE;
    // A mapping with a negative extent turns the rectangle round, so it is normalized before the
    // test.
    return ClipFor(*dc, s).intersects(ToDevice(*dc, s, *r).normalized());
}
