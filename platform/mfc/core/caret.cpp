// The caret: one per GUI thread, owned by a window. It is inverted onto the owner's surface
// (so it shows over whatever lies there and a second inversion takes it off), blinks on a
// timer of the owner's, and is taken off while the owner paints so that painting never
// captures it. Moving it or showing it starts a blink period lit. As on the desktops, it stops
// blinking, lit, after a while without input, and the next key, button or move of the caret
// starts it blinking again: a window left alone does not wake the program (and the X server)
// twice a second for ever.

#include <cstdint>

#include <QGuiApplication>
#include <QInputMethod>
#include <QPainter>

#include "mfc/core/caret.h"
#include "mfc/core/core.h"
#include "mfc/core/host_widget.h"
#include "mfc/gdi_object.h"

namespace vl::mfc::core {

namespace {

constexpr UINT_PTR kBlinkTimer = 0xCA7E;  // among the owner's timers, with a procedure of its own
UINT g_blinkTime = 530;
// How long the caret blinks after the last input or caret move: the desktop's own default
// caret time-out, so a panel left alone goes quiet soon.
constexpr UINT kBlinkFor = 5000;

struct Caret {
    HWND owner = nullptr;
    QRect rect;        // client coordinates
    bool grey = false;
    int hidden = 1;    // HideCaret count; shown at 0
    bool lit = false;  // inverted on the surface now
    UINT blinks = 0;   // blink steps since the blinking last started
};
Caret g_caret;

WindowPtr Owner()
{
    if (!g_caret.owner)
        return nullptr;
    auto w = Peek(g_caret.owner);
    if (!w)
        g_caret = Caret{};  // its window went, and the caret with it
    return w;
}

// Inverts the caret's pixels on the owner's surface (inside the client area). A blink puts
// them on the screen at once: through a repaint of the host, each blink cost a round trip to
// the X server (Qt waits for its shared-memory picture of the spot before painting it again)
// and a pass through Qt's painting for a few pixels.
void Invert(const WindowPtr& w, bool blink)
{
    EnsureSurface(w);
    QRect client(w->client.left, w->client.top, w->ClientWidth(), w->ClientHeight());
    QRect r = g_caret.rect.translated(w->client.left, w->client.top) & client & w->surface.rect();
    if (r.isEmpty())
        return;
    vl::mfc::gdi::EndPainting(&w->surface);
    for (int y = r.top(); y <= r.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(w->surface.scanLine(y));
        for (int x = r.left(); x <= r.right(); ++x) {
            // A grey caret inverts every other pixel.
            if (g_caret.grey && ((x + y) & 1))
                continue;
            line[x] ^= 0x00FFFFFFu;
        }
    }
    if (!blink || !ShowOnHostNow(w, r))
        UpdateHost(w, r);
}

void SetLit(bool lit, bool blink = false)
{
    auto w = Owner();
    if (!w || g_caret.lit == lit)
        return;
    Invert(w, blink);
    g_caret.lit = lit;
}

void CALLBACK BlinkTimer(HWND, UINT, UINT_PTR, DWORD)
{
    BlinkCaret();
    // Long enough without input: it stays lit until the next one.
    if (g_caret.owner && ++g_caret.blinks * uint64_t(g_blinkTime) >= kBlinkFor && g_caret.lit)
        KillTimer(g_caret.owner, kBlinkTimer);
}

void RestartBlink()
{
    auto w = Owner();
    if (!w)
        return;
    g_caret.blinks = 0;
    if (g_caret.hidden == 0 && g_blinkTime != UINT(-1))
        SetTimer(g_caret.owner, kBlinkTimer, g_blinkTime, BlinkTimer);
    else
        KillTimer(g_caret.owner, kBlinkTimer);
}

} // namespace

void CaretOffForPaint(HWND hwnd)
{
    if (g_caret.owner == hwnd && g_caret.lit)
        SetLit(false);
}

void CaretBackAfterPaint(HWND hwnd)
{
    if (g_caret.owner == hwnd && g_caret.hidden == 0 && !g_caret.lit)
        SetLit(true);
}

void CaretInput()
{
    if (!Owner() || g_caret.hidden != 0)
        return;
    // A caret that stopped blinking turns lit and blinks again; one blinking goes on.
    if (g_caret.blinks > 0 || !g_caret.lit) {
        SetLit(true);
        RestartBlink();
    }
}

bool CaretLit()
{
    return Owner() && g_caret.lit;
}

bool CaretRect(HWND hwnd, QRect& windowRect)
{
    auto w = Owner();
    if (!w || g_caret.owner != hwnd)
        return false;
    windowRect = g_caret.rect.translated(w->client.left, w->client.top);
    return true;
}

void BlinkCaret()
{
    if (!Owner() || g_caret.hidden != 0)
        return;
    SetLit(!g_caret.lit, true);
}

} // namespace vl::mfc::core

using namespace vl::mfc::core;

BOOL CreateCaret(HWND hWnd, HBITMAP hBitmap, int nWidth, int nHeight)
{
    if (!RequireGuiThread() || !Get(hWnd))
        return FALSE;
    DestroyCaret();
    g_caret.owner = hWnd;
    g_caret.grey = hBitmap == reinterpret_cast<HBITMAP>(1);
    if (hBitmap && !g_caret.grey) {
        BITMAP bm{};
        if (GetObjectW(hBitmap, sizeof bm, &bm)) {
            nWidth = bm.bmWidth;
            nHeight = bm.bmHeight;
        }
    }
    // A zero width is one pixel; a zero height, a line of the default font.
    g_caret.rect = QRect(0, 0, nWidth > 0 ? nWidth : 1, nHeight > 0 ? nHeight : 16);
    g_caret.hidden = 1;
    g_caret.lit = false;
    return TRUE;
}

BOOL DestroyCaret()
{
    if (!Owner())
        return FALSE;
    SetLit(false);
    KillTimer(g_caret.owner, kBlinkTimer);
    g_caret = Caret{};
    return TRUE;
}

BOOL ShowCaret(HWND hWnd)
{
    if (!Owner() || (hWnd && hWnd != g_caret.owner))
        return FALSE;
    if (g_caret.hidden == 0)
        return TRUE;
    if (--g_caret.hidden == 0) {
        SetLit(true);
        RestartBlink();
    }
    return TRUE;
}

BOOL HideCaret(HWND hWnd)
{
    if (!Owner() || (hWnd && hWnd != g_caret.owner))
        return FALSE;
    if (g_caret.hidden++ == 0) {
        SetLit(false);
        RestartBlink();
    }
    return TRUE;
}

BOOL SetCaretPos(int X, int Y)
{
    if (!Owner())
        return FALSE;
    if (g_caret.rect.topLeft() == QPoint(X, Y))
        return TRUE;
    bool shown = g_caret.hidden == 0;
    SetLit(false);
    g_caret.rect.moveTo(X, Y);
    if (shown) {
        SetLit(true);
        RestartBlink();
    }
    // An input method composing at the caret follows it.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
    return TRUE;
}

BOOL GetCaretPos(LPPOINT lpPoint)
{
    if (!lpPoint || !Owner())
        return FALSE;
    *lpPoint = POINT{g_caret.rect.x(), g_caret.rect.y()};
    return TRUE;
}

UINT GetCaretBlinkTime()
{
    return g_blinkTime;
}

BOOL SetCaretBlinkTime(UINT uMSeconds)
{
    if (uMSeconds == 0)
        return FALSE;
    g_blinkTime = uMSeconds;
    RestartBlink();
    return TRUE;
}
