// A window's DCs: GDI draws on the pixels the window core lends it, and CPaintDC,
// CClientDC and CWindowDC take their DCs from the window calls.

#include <QPainter>

#include "mfc/core/core.h"
#include "mfc/dc.h"
#include "mfc/gdi_object.h"
#include "mfc/window_dc.h"
#include "mfc/wnd.h"

#include <algorithm>

namespace vl::mfc::core {

namespace {

using gdi::Dc;
using gdi::Surface;

bool ResolveWindowDc(const Dc& dc, Surface& out)
{
    auto w = Peek(dc.hwnd);
    if (!w)
        return false;
    EnsureSurface(w);
    out.image = &w->surface;
    out.keep = w;
    out.hwnd = dc.hwnd;
    if (dc.target == Dc::Target::Window) {
        out.origin = QPoint(0, 0);
        out.clip = QRegion(w->surface.rect());
    } else {
        out.origin = QPoint(w->client.left, w->client.top);
        QRect client(out.origin, QSize(w->ClientWidth(), w->ClientHeight()));
        out.clip = QRegion(client & w->surface.rect());
        if (dc.paint)
            out.clip &= dc.paintRegion.translated(out.origin);
    }
    if (w->shape)
        out.clip &= *w->shape;
    return true;
}

void ShowTouched(HWND hwnd, const QRect& deviceRect)
{
    if (auto w = Peek(hwnd))
        UpdateHost(w, deviceRect);
}

// The client's own top-level windows where they stand, bottom of the z-order first, on
// the desktop colour: made when the screen DC is first drawn on or read, as most screen
// DCs only answer questions about the device.
QImage ComposeScreen()
{
    QRect desk(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    for (HWND h : TopLevelOrder())
        if (auto w = Peek(h); w && (w->style & WS_VISIBLE))
            desk |= QRect(w->rect.left, w->rect.top, w->Width(), w->Height());
    int width = std::clamp(desk.right() + 1, 1, 16384), height = std::clamp(desk.bottom() + 1, 1, 16384);
    QImage screen(width, height, QImage::Format_RGB32);
    screen.fill(gdi::ToQColor(GetSysColor(COLOR_DESKTOP)));
    QPainter p(&screen);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    auto order = TopLevelOrder();
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        auto w = Peek(*it);
        if (!w || !(w->style & WS_VISIBLE) || w->minimized)
            continue;
        EnsureSurface(w);
        QPoint at(w->rect.left, w->rect.top);
        QRegion shown(QRect(at, w->surface.size()));
        if (w->shape)
            shown &= w->shape->translated(at);
        if (w->layerShape)
            shown &= w->layerShape->translated(at);
        p.setClipRegion(shown);
        p.drawImage(at, w->surface);
    }
    return screen;
}

// Lent to GDI as the library loads, before anything can draw.
const bool g_lent = [] {
    gdi::WindowSide side;
    side.resolve = ResolveWindowDc;
    side.touched = ShowTouched;
    side.screen = ComposeScreen;
    side.tempObjects = []() -> auto& { return Here().tempObjects; };
    side.tempDcs = []() -> auto& { return Here().tempDcs; };
    side.freeTemporaries = [] { Here().FreeTemporaries(); };
    gdi::LendWindowSide(side);
    return true;
}();

} // namespace

} // namespace vl::mfc::core

// --- the DCs of a window -------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CPaintDC, CDC)
IMPLEMENT_DYNAMIC(CClientDC, CDC)
IMPLEMENT_DYNAMIC(CWindowDC, CDC)

CWnd* CDC::GetWindow() const
{
    return CWnd::FromHandle(::WindowFromDC(m_hDC));
}

CPaintDC::CPaintDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->m_hWnd : nullptr)
{
    Attach(::BeginPaint(m_hWnd, &m_ps));
}

CPaintDC::~CPaintDC()
{
    if (m_hDC) {
        Detach();
        ::EndPaint(m_hWnd, &m_ps);
    }
}

CClientDC::CClientDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->m_hWnd : nullptr)
{
    Attach(::GetDC(m_hWnd));
}

CClientDC::~CClientDC()
{
    if (m_hDC)
        ::ReleaseDC(m_hWnd, Detach());
}

CWindowDC::CWindowDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->m_hWnd : nullptr)
{
    Attach(::GetWindowDC(m_hWnd));
}

CWindowDC::~CWindowDC()
{
    if (m_hDC)
        ::ReleaseDC(m_hWnd, Detach());
}
