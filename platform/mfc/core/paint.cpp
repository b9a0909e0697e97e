// Invalidation and WM_PAINT over the retained surfaces.
//
// A window's update region collects what needs painting; when the queue has no posted
// messages left, every visible window with a pending update gets WM_NCPAINT / WM_PAINT,
// parents before their children (so a child's erase sees its parent's fresh pixels).
// BeginPaint validates, and when the invalidation asked for erasing, fills the area with
// the parent's pixels beneath and sends WM_ERASEBKGND with that DC.

#include <QPainter>

#include "mfc/core/caret.h"
#include "mfc/core/core.h"
#include "mfc/gdi_object.h"

namespace vl::mfc::core {

namespace {

HWND g_locked = nullptr;  // LockWindowUpdate

QRect ClientRectOf(const WindowPtr& w)
{
    return QRect(0, 0, w->ClientWidth(), w->ClientHeight());
}

// The update region is kept in client coordinates; when the client shrinks (a scroll bar
// comes, the frame thickens) what was waiting for the wider client lies partly in the
// non-client area now, which an erase must not paint over.
void KeepInClient(const WindowPtr& w)
{
    QRect client = ClientRectOf(w);
    if (!w->update.isEmpty() && !client.contains(w->update.boundingRect())) {
        w->update &= client;
        if (w->update.isEmpty())
            w->erase = false;
    }
    if (!w->staleBackdrop.isEmpty() && !client.contains(w->staleBackdrop.boundingRect()))
        w->staleBackdrop &= client;
}

bool Pending(const WindowPtr& w)
{
    KeepInClient(w);
    return !w->update.isEmpty() || w->ncUpdate || w->internalPaint;
}

// Painting is held for a window with redraw off, the locked window, and what they hold.
bool Held(const WindowPtr& w)
{
    for (WindowPtr c = w; c; c = c->IsChild() ? Peek(c->parent) : nullptr)
        if (c->noRedraw || (g_locked && c->hwnd == g_locked))
            return true;
    return false;
}

bool ChildrenFollow(const WindowPtr& w, UINT flags)
{
    if (flags & RDW_ALLCHILDREN)
        return true;
    if (flags & RDW_NOCHILDREN)
        return false;
    return !(w->style & WS_CLIPCHILDREN);
}

void Validate(const WindowPtr& w, const QRegion& region, bool children)
{
    w->update -= region;
    if (w->update.isEmpty())
        w->erase = false;
    if (!children)
        return;
    for (HWND c : w->children)
        if (auto cw = Peek(c)) {
            QRect r(cw->rect.left, cw->rect.top, cw->Width(), cw->Height());
            QRegion part = region & r;
            if (!part.isEmpty())
                Validate(cw, part.translated(-cw->rect.left - cw->client.left, -cw->rect.top - cw->client.top),
                         children);
        }
}

void PaintWindow(const WindowPtr& w)
{
    HWND hwnd = w->hwnd;
    if (RootOf(w)->layerUpdated) {
        // The layered window shows the pixels it was given; nothing is painted over them.
        w->update = QRegion();
        w->erase = false;
        w->ncUpdate = false;
        w->internalPaint = false;
        return;
    }
    if (w->ncUpdate) {
        w->ncUpdate = false;
        CallProc(w, WM_NCPAINT, 1, 0, false);
        if (!Peek(hwnd))
            return;
    }
    if (w->update.isEmpty() && !w->internalPaint)
        return;
    w->internalPaint = false;
    MSG m;
    m.hwnd = hwnd;
    m.message = WM_PAINT;
    PumpOne(m, w->thread);
    // A colour-keyed layered window's holes follow what it painted.
    if (auto live = Peek(hwnd); live && (live->layerFlags & LWA_COLORKEY))
        ApplyWindowShape(hwnd);
    // A window that never calls BeginPaint would be asked again and again; Windows
    // would spin, the layer takes the hint.
    if (auto live = Peek(hwnd)) {
        live->update = QRegion();
        live->erase = false;
    }
}

void PaintTree(const WindowPtr& w)
{
    if (!IsVisibleTree(w) || w->noRedraw || (g_locked && w->hwnd == g_locked))
        return;
    if (Pending(w))
        PaintWindow(w);
    auto children = w->children;
    // Bottom of the z-order first, so that windows above paint last.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (auto cw = Peek(*it))
            PaintTree(cw);
}

bool AnyPending()
{
    for (auto& w : AllWindows())
        if (Pending(w) && IsVisibleTree(w) && !Held(w))
            return true;
    return false;
}

void UpdateNow(const WindowPtr& w, bool children)
{
    HWND hwnd = w->hwnd;
    if (Held(w))
        return;
    if (IsVisibleTree(w) && Pending(w))
        PaintWindow(w);
    if (!children || !Peek(hwnd))
        return;
    auto kids = w->children;
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
        if (auto cw = Peek(*it))
            UpdateNow(cw, true);
}

} // namespace

void ResizeSurface(const WindowPtr& w)
{
    if (w->surface.isNull() && !IsVisibleTree(w))
        return;
    EnsureSurface(w);
}

void EnsureSurface(const WindowPtr& w)
{
    QSize size(std::max(w->Width(), 1), std::max(w->Height(), 1));
    if (w->surface.size() == size)
        return;
    vl::mfc::gdi::EndPainting(&w->surface);
    QImage next(size, QImage::Format_RGB32);
    next.fill(Qt::white);
    if (!w->surface.isNull()) {
        QPainter p(&next);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(0, 0, w->surface);
    }
    w->surface = std::move(next);
}

void Invalidate(const WindowPtr& w, const QRegion& clientRegion, bool erase, bool children)
{
    QRegion r = clientRegion & ClientRectOf(w);
    if (!r.isEmpty()) {
        w->update |= r;
        if (erase)
            w->erase = true;
    }
    if (children) {
        for (HWND c : w->children) {
            auto cw = Peek(c);
            if (!cw || !(cw->style & WS_VISIBLE))
                continue;
            QRect cr(cw->rect.left, cw->rect.top, cw->Width(), cw->Height());
            QRegion part = clientRegion & cr;
            if (part.isEmpty())
                continue;
            QRect clientInParent(cw->rect.left + cw->client.left, cw->rect.top + cw->client.top,
                                 cw->ClientWidth(), cw->ClientHeight());
            if (!part.subtracted(QRegion(clientInParent)).isEmpty())
                cw->ncUpdate = true;
            QRegion inChild = part.translated(-cw->rect.left - cw->client.left, -cw->rect.top - cw->client.top);
            // The parent paints there anew; the child, painted after it, lies on those pixels.
            if (!r.isEmpty())
                cw->staleBackdrop |= inChild & ClientRectOf(cw);
            Invalidate(cw, inChild, erase, !(cw->style & WS_CLIPCHILDREN));
        }
    }
    if (!r.isEmpty() || children)
        SchedulePaint();
}

void InvalidateAll(const WindowPtr& w, bool erase)
{
    w->ncUpdate = true;
    Invalidate(w, ClientRectOf(w), erase, false);
    for (HWND c : w->children)
        if (auto cw = Peek(c))
            InvalidateAll(cw, erase);
    SchedulePaint();
}

void PaintPending()
{
    for (int pass = 0; pass < 8; ++pass) {
        auto order = TopLevelOrder();
        for (auto it = order.rbegin(); it != order.rend(); ++it)
            if (auto w = Peek(*it))
                PaintTree(w);
        if (!AnyPending())
            return;
    }
    SchedulePaint();
}

QImage AncestorBackdrop(const WindowPtr& w, const QRect& clientRect)
{
    QImage out(clientRect.size(), QImage::Format_RGB32);
    out.fill(Qt::white);
    auto parent = w->IsChild() ? Peek(w->parent) : nullptr;
    if (!parent)
        return out;
    EnsureSurface(parent);
    QPoint inParent(parent->client.left + w->rect.left + w->client.left + clientRect.x(),
                    parent->client.top + w->rect.top + w->client.top + clientRect.y());
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QPoint(0, 0), parent->surface, QRect(inParent, clientRect.size()));
    return out;
}

} // namespace vl::mfc::core

using namespace vl::mfc::core;
using namespace vl::mfc::gdi;

HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT ps)
{
    if (!RequireGuiThread())
        return nullptr;
    auto w = Get(hWnd);
    if (!w || !ps)
        return nullptr;
    KeepInClient(w);
    EnsureSurface(w);
    CaretOffForPaint(hWnd);
    QRegion region = w->update;
    bool erase = w->erase;
    w->update = QRegion();
    w->erase = false;
    HDC hdc = NewWindowDc(hWnd, Dc::Target::Client, true, region, w->font);
    QRegion stale = erase ? QRegion() : (w->staleBackdrop & region);
    w->staleBackdrop -= region;
    EndPainting(&w->surface);
    // A top-level window's backdrop is its own pixels, where they already are.
    const bool underParent = w->IsChild() && Peek(w->parent);
    if (!stale.isEmpty() && underParent) {
        // Painted without erase over a parent that has painted anew: its fresh pixels
        // are what the child draws on, as on a shared screen.
        QRect bounds = stale.boundingRect();
        QImage backdrop = AncestorBackdrop(w, bounds);
        QPainter p(&w->surface);
        p.setClipRegion(stale.translated(w->client.left, w->client.top));
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(bounds.topLeft() + QPoint(w->client.left, w->client.top), backdrop);
    }
    if (erase && !region.isEmpty()) {
        if (underParent) {
            QRect bounds = region.boundingRect();
            QImage backdrop = AncestorBackdrop(w, bounds);
            QPainter p(&w->surface);
            p.setClipRegion(region.translated(w->client.left, w->client.top));
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(bounds.topLeft() + QPoint(w->client.left, w->client.top), backdrop);
        }
        ps->fErase = CallProc(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) ? FALSE : TRUE;
    } else {
        ps->fErase = FALSE;
    }
    QRect b = region.boundingRect();
    ps->hdc = hdc;
    ps->rcPaint = RECT{b.left(), b.top(), b.left() + b.width(), b.top() + b.height()};
    if (auto live = Peek(hWnd))
        UpdateHost(live, b.translated(live->client.left, live->client.top));
    return hdc;
}

BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* ps)
{
    if (!ps)
        return FALSE;
    FreeDc(ps->hdc);
    CaretBackAfterPaint(hWnd);
    return TRUE;
}

HDC GetDC(HWND hWnd)
{
    if (!hWnd)
        return NewScreenDc();
    if (!RequireGuiThread())
        return nullptr;
    auto w = Get(hWnd);
    return w ? NewWindowDc(hWnd, Dc::Target::Client, false, QRegion(), w->font) : nullptr;
}

HDC GetWindowDC(HWND hWnd)
{
    if (!hWnd)
        return NewScreenDc();
    if (!RequireGuiThread())
        return nullptr;
    auto w = Get(hWnd);
    return w ? NewWindowDc(hWnd, Dc::Target::Window, false, QRegion(), w->font) : nullptr;
}

int ReleaseDC(HWND, HDC hDC)
{
    if (!Find<Dc>(hDC))
        return 0;
    FreeDc(hDC);
    return 1;
}

HWND WindowFromDC(HDC hDC)
{
    auto dc = Find<Dc>(hDC);
    return dc ? dc->hwnd : nullptr;
}

BOOL RedrawWindow(HWND hWnd, const RECT* rc, HRGN hrgn, UINT flags)
{
    if (!RequireGuiThread())
        return FALSE;
    if (!hWnd) {
        for (HWND h : TopLevelOrder())
            RedrawWindow(h, nullptr, nullptr, flags | RDW_ALLCHILDREN);
        return TRUE;
    }
    auto w = Get(hWnd);
    if (!w)
        return FALSE;
    QRegion region = rc ? QRegion(QRect(rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top))
                        : QRegion(ClientRectOf(w));
    if (hrgn) {
        auto r = Find<Region>(hrgn);
        if (!r)
            return FALSE;
        region = r->rgn;
    }
    bool children = ChildrenFollow(w, flags);
    if (flags & RDW_INVALIDATE) {
        Invalidate(w, region, (flags & RDW_ERASE) != 0, children);
        if (flags & RDW_FRAME)
            w->ncUpdate = true;
    }
    if (flags & RDW_VALIDATE) {
        Validate(w, region, children);
        if (flags & RDW_NOFRAME)
            w->ncUpdate = false;
    }
    if (flags & RDW_NOERASE)
        w->erase = false;
    if (flags & RDW_INTERNALPAINT) {
        w->internalPaint = true;
        SchedulePaint();
    }
    if (flags & RDW_NOINTERNALPAINT)
        w->internalPaint = false;
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW))
        UpdateNow(w, children);
    return TRUE;
}

BOOL InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase)
{
    return RedrawWindow(hWnd, lpRect, nullptr, RDW_INVALIDATE | (bErase ? RDW_ERASE : 0));
}

BOOL ValidateRect(HWND hWnd, const RECT* lpRect)
{
    return RedrawWindow(hWnd, lpRect, nullptr, RDW_VALIDATE | RDW_NOCHILDREN);
}

BOOL GetUpdateRect(HWND hWnd, LPRECT lpRect, BOOL)
{
    auto w = Get(hWnd);
    if (!w)
        return FALSE;
    KeepInClient(w);
    QRect b = w->update.boundingRect();
    if (lpRect)
        *lpRect = w->update.isEmpty() ? RECT{} : RECT{b.left(), b.top(), b.left() + b.width(), b.top() + b.height()};
    return w->update.isEmpty() ? FALSE : TRUE;
}

BOOL UpdateWindow(HWND hWnd)
{
    auto w = GuiWindow(hWnd);
    if (!w)
        return FALSE;
    if (IsVisibleTree(w) && Pending(w) && !Held(w)) {
        if (w->ncUpdate) {
            w->ncUpdate = false;
            CallProc(w, WM_NCPAINT, 1, 0, false);
        }
        if (Peek(hWnd) && !w->update.isEmpty()) {
            CallProc(w, WM_PAINT, 0, 0, false);
            if (auto live = Peek(hWnd)) {
                live->update = QRegion();
                live->erase = false;
            }
        }
    }
    return TRUE;
}

BOOL LockWindowUpdate(HWND hWndLock)
{
    if (!RequireGuiThread())
        return FALSE;
    if (!hWndLock) {
        HWND was = g_locked;
        g_locked = nullptr;
        // What it missed is painted now, as Windows repaints the unlocked window.
        if (auto w = Peek(was))
            InvalidateAll(w, true);
        return TRUE;
    }
    // One window at a time.
    if (g_locked && g_locked != hWndLock)
        return FALSE;
    if (!Get(hWndLock))
        return FALSE;
    g_locked = hWndLock;
    return TRUE;
}
