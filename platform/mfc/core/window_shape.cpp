// A window's shape (SetWindowRgn), its update region as a region, and layered windows.
//
// A window's shape clips what its DCs draw, what its host shows and where the pointer
// finds it; a point outside falls through to whatever lies beneath.

#include "mfc/core/core.h"
#include "mfc/core/host_widget.h"
#include "mfc/dc.h"
#include "mfc/gdi_object.h"
#include "mfc/wnd.h"

namespace vl::mfc::core {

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
    if ((w->exStyle & WS_EX_LAYERED) && (w->layerFlags & LWA_COLORKEY)) {
        vl::mfc::core::EnsureSurface(w);
        QRgb key = gdi::ToQColor(w->layerKey).rgb() & 0xFFFFFF;
        w->layerShape = gdi::RegionWhere(w->surface, [key](QRgb v) { return (v & 0xFFFFFF) != key; });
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

} // namespace vl::mfc::core

using namespace vl::mfc::gdi;
using vl::mfc::core::ApplyWindowShape;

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
    return RegionKind(r->rgn);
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
    return RegionKind(r->rgn);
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
        EnsureSurface(w);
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

// --- CWnd: shapes and update regions ------------------------------------------------------------------------

namespace {

HRGN RgnOf(const CRgn* r)
{
    return r ? static_cast<HRGN>(r->m_hObject) : nullptr;
}

} // namespace

int CWnd::SetWindowRgn(HRGN hRgn, BOOL bRedraw)
{
    return ::SetWindowRgn(m_hWnd, hRgn, bRedraw);
}

int CWnd::GetWindowRgn(HRGN hRgn) const
{
    return ::GetWindowRgn(m_hWnd, hRgn);
}

void CWnd::InvalidateRgn(CRgn* pRgn, BOOL bErase)
{
    ::InvalidateRgn(m_hWnd, RgnOf(pRgn), bErase);
}

void CWnd::ValidateRgn(CRgn* pRgn)
{
    ::ValidateRgn(m_hWnd, RgnOf(pRgn));
}

int CWnd::GetUpdateRgn(CRgn* pRgn, BOOL bErase)
{
    return ::GetUpdateRgn(m_hWnd, RgnOf(pRgn), bErase);
}
