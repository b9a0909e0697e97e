// Inside GDI: the objects behind HPEN, HBRUSH, HFONT, HBITMAP and HDC, and how a DC finds
// the pixels it draws on. Not for callers outside platform/mfc.
#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRegion>

#include "mfc/wingdi.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vl::mfc::gdi {

struct Object {
    virtual ~Object() = default;
    DWORD type = 0;
    bool stock = false;
};

struct Brush : Object {
    bool null = false;
    COLORREF color = 0;
};

struct Pen : Object {
    int style = PS_SOLID;
    int width = 1;
    COLORREF color = 0;
};

// The resolved face and its metrics, made once per font on first use (text.cpp).
struct FontCache;

struct Font : Object {
    LOGFONTW lf;
    QFont ToQFont() const;
    mutable std::once_flag cacheOnce;
    mutable std::shared_ptr<const FontCache> cache;
};

struct Bitmap : Object {
    QImage image;
    int bitsPixel = 32;
    HDC selectedInto = nullptr;
};

struct DcState {
    HPEN pen = nullptr;
    HBRUSH brush = nullptr;
    HFONT font = nullptr;
    COLORREF text = 0;
    COLORREF bk = 0x00FFFFFF;
    int bkMode = OPAQUE;
    UINT align = TA_LEFT | TA_TOP | TA_NOUPDATECP;
    POINT pos;
    POINT viewportOrg;
    POINT windowOrg;
    // In device coordinates; none means the whole surface the DC may draw on.
    std::optional<QRegion> clip;
};

struct Dc : Object {
    enum class Target { Client, Window, Memory };
    Target target = Target::Memory;
    HWND hwnd = nullptr;
    bool paint = false;
    QRegion paintRegion;  // client coordinates, for BeginPaint's DC
    HBITMAP bitmap = nullptr;
    HBITMAP initialBitmap = nullptr;  // a memory DC's own 1 x 1 bitmap
    DcState s;
    std::vector<DcState> saved;
};

// Where a DC's drawing goes now.
struct Surface {
    QImage* image = nullptr;
    QPoint origin;      // device position of logical (0, 0) before the mapping origins
    QRegion clip;       // in image coordinates
    HWND hwnd = nullptr;  // window surfaces only: the host to refresh
};

HGDIOBJ Add(std::shared_ptr<Object> object);
std::shared_ptr<Object> Find(HGDIOBJ h);
template <typename T>
std::shared_ptr<T> Find(HGDIOBJ h)
{
    return std::dynamic_pointer_cast<T>(Find(h));
}
std::shared_ptr<Dc> FindDc(HDC hdc);

// The DC's current objects, stock ones when its own are gone.
std::shared_ptr<Pen> CurrentPen(const Dc& dc);
std::shared_ptr<Brush> CurrentBrush(const Dc& dc);
std::shared_ptr<Font> CurrentFont(const Dc& dc);
// A brush handle that may be a system colour index + 1, as window classes use.
std::shared_ptr<Brush> BrushOf(HBRUSH h);

bool Resolve(const Dc& dc, Surface& out);
// Logical -> device (image) coordinates.
QPoint ToDevice(const Dc& dc, const Surface& s, int x, int y);
QRect ToDevice(const Dc& dc, const Surface& s, const RECT& r);
// The window's host repaints the part of its surface that changed.
void Touched(const Surface& s, const QRect& deviceRect);

// A painter on the DC's surface with its clip, already translated to device space.
class Painter {
public:
    Painter(const Dc& dc, const Surface& s);
    QPainter& operator*() { return m_p; }
    QPainter* operator->() { return &m_p; }

private:
    QPainter m_p;
};

QColor ToQColor(COLORREF c);
COLORREF FromQRgb(QRgb rgb);

// A DC on a window's surface (GetDC, GetWindowDC, BeginPaint).
HDC NewWindowDc(HWND hwnd, Dc::Target target, bool paint, const QRegion& paintRegion);
void FreeDc(HDC hdc);

} // namespace vl::mfc::gdi
