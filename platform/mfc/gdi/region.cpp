// Regions (HRGN over QRegion), clip regions of DCs, window shapes (SetWindowRgn), update
// regions and layered windows.
//
// A window's shape clips what its DCs draw, what its host shows and where the pointer
// finds it; a point outside falls through to whatever lies beneath.

#include "mfc/gdi_object.h"

#include "mfc/core/core.h"
#include "mfc/core/host_widget.h"

#include <cstring>

namespace vl::mfc::gdi {

namespace {

HRGN AddRegion(const QRegion& r)
{
    auto o = std::make_shared<Region>();
    o->type = OBJ_REGION;
    o->rgn = r;
    return static_cast<HRGN>(Add(o));
}

int Kind(const QRegion& r)
{
    if (r.isEmpty())
        return NULLREGION;
    return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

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
    return q.isEmpty() ? RECT{} : RECT{q.left(), q.top(), q.left() + q.width(), q.top() + q.height()};
}

// The offset of logical (0, 0) on the DC's surface, for regions given in logical units.
bool RegionOnDc(HDC hdc, HRGN hrgn, std::shared_ptr<Dc>& dc, Surface& s, QRegion& out)
{
    dc = FindDc(hdc);
    auto r = Find<Region>(hrgn);
    if (!dc || !r || !Resolve(*dc, s))
        return false;
    QPoint o = ToDevice(*dc, s, 0, 0);
    out = r->rgn.translated(o);
    return true;
}

} // namespace

QRegion RegionWhere(const QImage& img, const std::function<bool(QRgb)>& pass)
{
    QList<QRect> rects;
    for (int y = 0; y < img.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        int x = 0;
        while (x < img.width()) {
            while (x < img.width() && !pass(row[x]))
                ++x;
            int start = x;
            while (x < img.width() && pass(row[x]))
                ++x;
            if (x > start)
                rects.push_back(QRect(start, y, x - start, 1));
        }
    }
    QRegion out;
    for (const QRect& r : rects)
        out += r;
    return out;
}

bool InWindowShape(HWND hwnd, POINT screen)
{
    auto w = vl::mfc::core::Peek(hwnd);
    if (!w || (!w->shape && !w->layerShape))
        return true;
    RECT r = vl::mfc::core::WindowRectOnScreen(w);
    QPoint at(screen.x - r.left, screen.y - r.top);
    return (!w->shape || w->shape->contains(at)) && (!w->layerShape || w->layerShape->contains(at));
}

void ApplyWindowShape(HWND hwnd)
{
    auto w = vl::mfc::core::Peek(hwnd);
    if (!w)
        return;
    if ((w->exStyle & WS_EX_LAYERED) && (w->layerFlags & LWA_COLORKEY) && !w->surface.isNull()) {
        QRgb key = ToQColor(w->layerKey).rgb() & 0xFFFFFF;
        w->layerShape = RegionWhere(w->surface, [key](QRgb v) { return (v & 0xFFFFFF) != key; });
    }
    if (!w->host)
        return;
    std::optional<QRegion> mask = w->shape;
    if (w->layerShape)
        mask = mask ? (*mask & *w->layerShape) : *w->layerShape;
    if (!mask)
        w->host->clearMask();
    else if (mask->isEmpty())
        w->host->setMask(QRegion(-1, -1, 1, 1));  // nothing of the window shows
    else
        w->host->setMask(*mask);
}

} // namespace vl::mfc::gdi

using namespace vl::mfc::gdi;
using vl::mfc::core::Peek;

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

HRGN CreatePolyPolygonRgn(const POINT* pts, const INT* counts, int polys, int mode)
{
    if (!pts || !counts || polys <= 0 || (mode != ALTERNATE && mode != WINDING)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    QRegion out;
    const POINT* at = pts;
    for (int i = 0; i < polys; ++i) {
        if (counts[i] < 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        QPolygon poly;
        for (int k = 0; k < counts[i]; ++k)
            poly << QPoint(at[k].x, at[k].y);
        at += counts[i];
        QRegion part(poly, mode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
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
    const auto* bytes = reinterpret_cast<const char*>(data) + data->rdh.dwSize;
    QRegion out;
    for (DWORD i = 0; i < data->rdh.nCount; ++i) {
        RECT r;
        std::memcpy(&r, bytes + i * sizeof(RECT), sizeof(RECT));
        if (r.right > r.left && r.bottom > r.top)
            out += QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
    return AddRegion(out);
}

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

int CombineRgn(HRGN dst, HRGN src1, HRGN src2, int mode)
{
    auto d = Find<Region>(dst);
    auto a = Find<Region>(src1);
    auto b = Find<Region>(src2);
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
    return Kind(d->rgn);
}

int OffsetRgn(HRGN hrgn, int x, int y)
{
    auto r = Find<Region>(hrgn);
    if (!r)
        return ERROR;
    r->rgn.translate(x, y);
    return Kind(r->rgn);
}

BOOL SetRectRgn(HRGN hrgn, int l, int t, int r, int b)
{
    auto o = Find<Region>(hrgn);
    if (!o)
        return FALSE;
    o->rgn = QRegion(Box(l, t, r, b));
    return TRUE;
}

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

int GetRgnBox(HRGN hrgn, LPRECT rc)
{
    auto r = Find<Region>(hrgn);
    if (!r || !rc)
        return ERROR;
    *rc = ToRect(r->rgn.boundingRect());
    return Kind(r->rgn);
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

BOOL PaintRegion(HDC hdc, HRGN hrgn, const std::function<void(const Dc&, const Surface&, QPainter&, const QRegion&)>& fn)
{
    std::shared_ptr<Dc> dc;
    Surface s;
    QRegion r;
    if (!RegionOnDc(hdc, hrgn, dc, s, r))
        return FALSE;
    {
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
    if (!hrgn) {
        if (mode != RGN_COPY)
            return ERROR;
        dc->s.clip.reset();
        return Kind(s.clip);
    }
    auto r = Find<Region>(hrgn);
    if (!r)
        return ERROR;
    // Clip regions are in device units, from the DC's own origin.
    QRegion given = r->rgn.translated(s.origin);
    QRegion now = dc->s.clip ? *dc->s.clip : s.clip;
    switch (mode) {
    case RGN_AND: now &= given; break;
    case RGN_OR: now |= given; break;
    case RGN_XOR: now ^= given; break;
    case RGN_DIFF: now -= given; break;
    case RGN_COPY: now = given; break;
    }
    dc->s.clip = now;
    return Kind(now & s.clip);
}

int SelectClipRgn(HDC hdc, HRGN hrgn)
{
    return ExtSelectClipRgn(hdc, hrgn, RGN_COPY);
}

int GetClipRgn(HDC hdc, HRGN hrgn)
{
    auto dc = FindDc(hdc);
    auto r = Find<Region>(hrgn);
    Surface s;
    if (!dc || !r || !Resolve(*dc, s))
        return -1;
    if (!dc->s.clip)
        return 0;
    r->rgn = dc->s.clip->translated(-s.origin);
    return 1;
}

int OffsetClipRgn(HDC hdc, int x, int y)
{
    auto dc = FindDc(hdc);
    Surface s;
    if (!dc || !Resolve(*dc, s))
        return ERROR;
    if (dc->s.clip)
        dc->s.clip->translate(x, y);
    return Kind(ClipFor(*dc, s));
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
    return ClipFor(*dc, s).intersects(ToDevice(*dc, s, *r).normalized());
}

// --- window shapes and update regions ---------------------------------------------------------------------

int SetWindowRgn(HWND hWnd, HRGN hRgn, BOOL bRedraw)
{
    auto w = vl::mfc::core::Get(hWnd);
    if (!w)
        return 0;
    if (hRgn) {
        auto r = Find<Region>(hRgn);
        if (!r) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        w->shape = r->rgn;
        // The window owns the region now: the handle goes.
        DeleteObject(hRgn);
    } else {
        w->shape.reset();
    }
    ApplyWindowShape(hWnd);
    if (bRedraw)
        RedrawWindow(hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    return 1;
}

int GetWindowRgn(HWND hWnd, HRGN hRgn)
{
    auto w = vl::mfc::core::Get(hWnd);
    auto r = Find<Region>(hRgn);
    if (!w || !r || !w->shape)
        return ERROR;
    r->rgn = *w->shape;
    return Kind(r->rgn);
}

BOOL InvalidateRgn(HWND hWnd, HRGN hRgn, BOOL bErase)
{
    return RedrawWindow(hWnd, nullptr, hRgn, RDW_INVALIDATE | (bErase ? RDW_ERASE : 0u));
}

BOOL ValidateRgn(HWND hWnd, HRGN hRgn)
{
    return RedrawWindow(hWnd, nullptr, hRgn, RDW_VALIDATE | RDW_NOCHILDREN);
}

int GetUpdateRgn(HWND hWnd, HRGN hRgn, BOOL)
{
    auto w = vl::mfc::core::Get(hWnd);
    auto r = Find<Region>(hRgn);
    if (!w || !r)
        return ERROR;
    r->rgn = w->update;
    return Kind(r->rgn);
}

// --- layered windows ----------------------------------------------------------------------------------

BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags)
{
    auto w = vl::mfc::core::Get(hwnd);
    if (!w)
        return FALSE;
    if (!(w->exStyle & WS_EX_LAYERED) || w->IsChild()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    w->layerFlags = flags & (LWA_COLORKEY | LWA_ALPHA);
    w->layerKey = key;
    w->layerAlpha = alpha;
    // The window paints itself again, no longer showing pixels given once.
    if (w->layerUpdated) {
        w->layerUpdated = false;
        w->layerPixels = QImage();
        vl::mfc::core::InvalidateAll(w, true);
    }
    if (!(flags & LWA_COLORKEY))
        w->layerShape.reset();
    // Constant alpha needs a compositor; without one the window shows opaque.
    if (w->host)
        w->host->setWindowOpacity((flags & LWA_ALPHA) ? alpha / 255.0 : 1.0);
    ApplyWindowShape(hwnd);
    return TRUE;
}

BOOL GetLayeredWindowAttributes(HWND hwnd, COLORREF* key, BYTE* alpha, DWORD* flags)
{
    auto w = vl::mfc::core::Get(hwnd);
    if (!w || !(w->exStyle & WS_EX_LAYERED))
        return FALSE;
    if (key)
        *key = w->layerKey;
    if (alpha)
        *alpha = w->layerAlpha;
    if (flags)
        *flags = w->layerFlags;
    return TRUE;
}

BOOL UpdateLayeredWindow(HWND hWnd, HDC, POINT* pptDst, SIZE* psize, HDC hdcSrc, POINT* pptSrc, COLORREF crKey,
                         BLENDFUNCTION* pblend, DWORD dwFlags)
{
    auto w = vl::mfc::core::Get(hWnd);
    if (!w)
        return FALSE;
    if (!(w->exStyle & WS_EX_LAYERED) || w->IsChild() || (psize && (psize->cx <= 0 || psize->cy <= 0))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (pptDst || psize) {
        UINT swp = SWP_NOZORDER | SWP_NOACTIVATE | (pptDst ? 0u : SWP_NOMOVE) | (psize ? 0u : SWP_NOSIZE);
        SetWindowPos(hWnd, nullptr, pptDst ? pptDst->x : 0, pptDst ? pptDst->y : 0, psize ? psize->cx : 0,
                     psize ? psize->cy : 0, swp);
        w = vl::mfc::core::Get(hWnd);
        if (!w)
            return FALSE;
    }
    w->layerFlags = 0;
    const bool compositor = vl::mfc::core::CompositorRunning();
    if (hdcSrc) {
        auto src = FindDc(hdcSrc);
        Surface ss;
        if (!src || !Resolve(*src, ss)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        QPoint from = pptSrc ? ToDevice(*src, ss, pptSrc->x, pptSrc->y) : ToDevice(*src, ss, 0, 0);
        QRect part = QRect(from, w->surface.size()) & ss.image->rect();
        bool perPixel = (dwFlags & ULW_ALPHA) && pblend && (pblend->AlphaFormat & AC_SRC_ALPHA);
        // The source's raw bytes as Windows reads them: B, G, R and, for per-pixel alpha,
        // A, the colours premultiplied by it.
        QImage raw = ss.image->copy(QRect(from, w->surface.size()));
        if (raw.depth() != 32)
            raw = raw.convertToFormat(QImage::Format_ARGB32);  // no alpha of its own: opaque
        // The surface keeps the colours at full strength (what a screen without a
        // compositor shows, and what the screen DC reads); the blended pixels keep them
        // premultiplied, as the compositor takes them.
        QImage opaque(raw.size(), QImage::Format_RGB32);
        QImage blended(raw.size(), QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < raw.height(); ++y) {
            const QRgb* in = reinterpret_cast<const QRgb*>(raw.constScanLine(y));
            QRgb* full = reinterpret_cast<QRgb*>(opaque.scanLine(y));
            QRgb* pre = reinterpret_cast<QRgb*>(blended.scanLine(y));
            for (int x = 0; x < raw.width(); ++x) {
                uint32_t a = perPixel ? in[x] >> 24 : 255;
                // A colour above its alpha is not a premultiplied one: held at the alpha.
                uint32_t r = std::min<uint32_t>(qRed(in[x]), a), g = std::min<uint32_t>(qGreen(in[x]), a),
                         b = std::min<uint32_t>(qBlue(in[x]), a);
                pre[x] = qRgba(int(r), int(g), int(b), int(a));
                full[x] = a && a < 255 ? qRgb(int(r * 255 / a), int(g * 255 / a), int(b * 255 / a)) : (in[x] | 0xFF000000u);
            }
        }
        EndPainting(&w->surface);
        {
            QPainter p(&w->surface);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(QPoint(0, 0), opaque);
        }
        // Without a compositor alpha cannot show: the faint pixels (a shadow's) are left
        // out of the window's shape, so what lies under them shows instead of black.
        constexpr uint32_t kShownAlone = 128;
        if (perPixel) {
            const uint32_t least = compositor ? 1 : kShownAlone;
            QRegion shape = RegionWhere(raw, [least](QRgb v) { return (v >> 24) >= least; });
            w->layerShape = shape & QRegion(part.translated(-from));
        } else if (dwFlags & ULW_COLORKEY) {
            QRgb key = ToQColor(crKey).rgb() & 0xFFFFFF;
            w->layerShape = RegionWhere(w->surface, [key](QRgb v) { return (v & 0xFFFFFF) != key; });
        } else {
            w->layerShape.reset();
        }
        w->layerPixels = compositor ? blended : QImage();
        // What the window was about to paint would go over the pixels given here.
        w->layerUpdated = true;
        w->update = QRegion();
        w->erase = false;
        w->ncUpdate = false;
        w->internalPaint = false;
    }
    if (w->host && w->host->testAttribute(Qt::WA_TranslucentBackground) != !w->layerPixels.isNull())
        vl::mfc::core::RecreateHost(w);
    // The constant alpha is the compositor's to apply, to the whole window.
    if (w->host)
        w->host->setWindowOpacity(pblend && (dwFlags & ULW_ALPHA) ? pblend->SourceConstantAlpha / 255.0 : 1.0);
    ApplyWindowShape(hWnd);
    vl::mfc::core::UpdateHost(w);
    return TRUE;
}
