// The drawing layer's gallery: one window with a cell for each primitive, blit, region and
// layered-window case, each captioned. It saves a PNG of the window and closes.
//
//   vlmfc_gdi_gallery [out.png]     (examples/gdi_gallery/run-xvfb.sh runs it under Xvfb)

#include "mfc/afx.h"
#include "mfc/memdc.h"
#include "mfc/testkit/testkit.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// Paints a grid of captioned cells, each showing one group of GDI calls, then saves the window as
// a PNG and closes. Cells builds the list of captions and drawing functions; InitInstance uses its
// length to size the window, and CGallery::OnPaint lays the cells out and runs each function
// inside its own clip and saved DC state. A timer started once the window stands gives painting
// time to finish before OnTimer takes the picture. Each drawing function must take its own pens,
// brushes and bitmaps out of the DC before they go out of scope, since OnPaint restores the DC
// only afterwards.
constexpr UINT_PTR kScriptTimer = 1;
// Cells repeat every 158 pixels across (150 + 8) and every 136 down (110 + 26). The 26 is 20 more
// for the caption and a gap of 6.
constexpr int kCellW = 150, kCellH = 110, kColumns = 6;
// Marks the see-through pixels of KeyedImage. It is matched exactly, so the image itself must not
// use this colour.
const COLORREF kKey = RGB(255, 0, 255);
const COLORREF kInk = RGB(0x1F, 0x2A, 0x44);

struct Cell {
    const wchar_t* caption;
    std::function<void(CDC& dc, const CRect& area)> draw;
};

// A 24 x 24 icon-like strip cell with a magenta background and a disc.
void KeyedImage(CDC& mem, int size)
{
    // The key colour covers the square first, so the corners around the disc stay keyed.
    mem.FillSolidRect(0, 0, size, size, kKey);
    CBrush disc(RGB(0xE0, 0x60, 0x20));
    CBrush* old = mem.SelectObject(&disc);
    // Without an outline the image holds just two colours, key and disc. The null pen may stay
    // selected because it is a stock object; the brush may not, as it dies on return.
    mem.SelectStockObject(NULL_PEN);
    mem.Ellipse(2, 2, size - 2, size - 2);
    mem.SelectObject(old);
}

// Makes a fresh list on each call, from OnPaint for each paint and from InitInstance for the
// count. The order here is the order on screen, left to right and then down, so a new cell at the
// end leaves the others where they are.
std::vector<Cell> Cells()
{
    std::vector<Cell> cells;
    cells.push_back({L"Lines, PS_DOT, wide", [](CDC& dc, const CRect& a) {
                         const int styles[] = {PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT};
                         for (int i = 0; i < 4; ++i) {
                             // The dash styles need a width of 1. The gaps show the white cell,
                             // since OnPaint has set the background mode to TRANSPARENT.
                             CPen pen(styles[i], 1, kInk);
                             CPen* old = dc.SelectObject(&pen);
                             dc.MoveTo(a.left, a.top + 6 + i * 10);
                             dc.LineTo(a.right, a.top + 6 + i * 10);
                             dc.SelectObject(old);
                         }
                         LOGBRUSH lb{BS_SOLID, RGB(0x2D, 0x6C, 0xDF), 0};
                         CPen wide;
                         // Square caps add half the pen width, so the line reaches 3 pixels past
                         // each end.
                         wide.CreatePen(PS_GEOMETRIC | PS_ENDCAP_SQUARE, 6, &lb);
                         CPen* old = dc.SelectObject(&wide);
                         dc.MoveTo(a.left + 10, a.bottom - 12);
                         dc.LineTo(a.right - 10, a.bottom - 30);
                         dc.SelectObject(old);
                     }});
    cells.push_back({L"Rectangle, RoundRect", [](CDC& dc, const CRect& a) {
                         CBrush fill(RGB(0xC8, 0xDC, 0xF5));
                         CBrush* old = dc.SelectObject(&fill);
                         dc.Rectangle(a.left, a.top, a.left + 60, a.top + 40);
                         // The last two numbers are the full width and height of the corner
                         // ellipse: 8 gives a corner radius of 4. The next two calls try very
                         // small corners.
                         dc.RoundRect(a.left + 70, a.top, a.right, a.top + 40, 8, 8);
                         dc.RoundRect(a.left, a.top + 48, a.left + 60, a.bottom, 3, 3);
                         dc.RoundRect(a.left + 70, a.top + 48, a.right, a.bottom, 2, 2);
                         dc.SelectObject(old);
                     }});
    cells.push_back({L"Ellipse, Arc, Pie, Chord", [](CDC& dc, const CRect& a) {
                         CBrush fill(RGB(0xF5, 0xD0, 0x80));
                         CBrush* old = dc.SelectObject(&fill);
                         dc.Ellipse(a.left, a.top, a.left + 60, a.top + 40);
                         // Arcs run counter-clockwise by default, from the first radial point to
                         // the second. Here that is from the upper right over the top to the lower
                         // left, and an arc is not filled.
                         dc.Arc(a.left + 70, a.top, a.right, a.top + 40, a.right, a.top, a.left + 70, a.top + 40);
                         // From upper right to upper left, so the pie is a wedge at the top of the
                         // ellipse, closed through its centre.
                         dc.Pie(a.left, a.top + 44, a.left + 60, a.bottom, a.left + 60, a.top + 44, a.left, a.top + 44);
                         // From lower right to upper left, so the upper right half is drawn,
                         // closed by a straight line.
                         dc.Chord(a.left + 70, a.top + 44, a.right, a.bottom, a.right, a.bottom, a.left + 70,
                                  a.top + 44);
                         dc.SelectObject(old);
                     }});
    cells.push_back({L"Polygon, Polyline", [](CDC& dc, const CRect& a) {
                         CBrush fill(RGB(0x9C, 0xD8, 0x9C));
                         CBrush* old = dc.SelectObject(&fill);
                         POINT star[5];
                         for (int i = 0; i < 5; ++i) {
                             // Starts at the top, as y grows downwards, and steps by 144 degrees,
                             // two corners at a time, which makes the edges cross into a star.
                             // int() cuts towards zero: for i = 0 the sine is a hair short of -1,
                             // so y is a.top + 36 - 29 = a.top + 7.
                             double t = -1.5708 + i * 4 * 3.14159265 / 5;
                             star[i] = POINT{a.left + 35 + int(30 * std::cos(t)), a.top + 36 + int(30 * std::sin(t))};
                         }
                         // WINDING fills the pentagon in the middle too; the default ALTERNATE
                         // mode would leave it open.
                         dc.SetPolyFillMode(WINDING);
                         dc.Polygon(star, 5);
                         POINT zig[] = {{a.left + 80, a.bottom}, {a.left + 95, a.top + 10}, {a.left + 110, a.bottom},
                                        {a.left + 125, a.top + 10}, {a.right, a.bottom}};
                         dc.Polyline(zig, 5);
                         dc.SelectObject(old);
                     }});
    cells.push_back({L"Brushes: hatch, pattern", [](CDC& dc, const CRect& a) {
                         const int hatches[] = {HS_HORIZONTAL, HS_VERTICAL, HS_FDIAGONAL, HS_CROSS, HS_DIAGCROSS,
                                                HS_BDIAGONAL};
                         for (int i = 0; i < 6; ++i) {
                             CBrush b;
                             b.CreateHatchBrush(hatches[i], kInk);
                             // Three patches of 42 by 22 to a row, at steps of 46 and 26. Patch 4
                             // falls in column 1 of row 1, at a.left + 46, a.top + 26.
                             CRect r(a.left + (i % 3) * 46, a.top + (i / 3) * 26, a.left + (i % 3) * 46 + 42,
                                     a.top + (i / 3) * 26 + 22);
                             dc.FillRect(&r, &b);
                         }
                         CBitmap tile;
                         // CreateBitmap wants each row padded to 16 bits, hence a WORD per row
                         // although 8 pixels fill only its low byte.
                         const WORD bits[8] = {0xAA, 0x55, 0xAA, 0x55, 0xF0, 0xF0, 0x0F, 0x0F};
                         tile.CreateBitmap(8, 8, 1, 1, bits);
                         CBrush pattern;
                         pattern.CreatePatternBrush(&tile);
                         // A monochrome pattern has no colours of its own: 0 bits take the text
                         // colour and 1 bits the background colour of the DC when it is filled, so
                         // both are set before FillRect.
                         dc.SetTextColor(RGB(0xC0, 0x30, 0x30));
                         dc.SetBkColor(RGB(0xFF, 0xF0, 0xD0));
                         CRect r(a.left, a.top + 56, a.right, a.bottom);
                         dc.FillRect(&r, &pattern);
                         dc.SetTextColor(0);
                         dc.SetBkColor(RGB(255, 255, 255));
                     }});
    cells.push_back({L"ROP2: XOR pen, R2_NOT", [](CDC& dc, const CRect& a) {
                         // Only the left half is filled, so both lines below cross blue and then
                         // white and show two results each.
                         dc.FillSolidRect(a.left, a.top, a.Width() / 2, a.Height(), RGB(0x30, 0x60, 0xA0));
                         CPen pen(PS_SOLID, 5, RGB(0xFF, 0xFF, 0x00));
                         CPen* old = dc.SelectObject(&pen);
                         // Yellow FFFF00 over white gives 0000FF, and over the fill 3060A0 gives
                         // CF9FA0.
                         dc.SetROP2(R2_XORPEN);
                         dc.MoveTo(a.left, a.top + 20);
                         dc.LineTo(a.right, a.top + 20);
                         // R2_NOT ignores the pen's colour and inverts what is there: white turns
                         // black and 3060A0 turns CF9F5F.
                         dc.SetROP2(R2_NOT);
                         dc.MoveTo(a.left, a.top + 50);
                         dc.LineTo(a.right, a.top + 50);
                         dc.SetROP2(R2_COPYPEN);
                         dc.SelectObject(old);
                     }});
    cells.push_back({L"BitBlt ROPs", [](CDC& dc, const CRect& a) {
                         CDC mem;
                         mem.CreateCompatibleDC(&dc);
                         CBitmap bmp;
                         // Made to match dc, not mem: a new memory DC holds a monochrome bitmap,
                         // and one compatible with that would lose the colours.
                         bmp.CreateCompatibleBitmap(&dc, 40, 40);
                         CBitmap* old = mem.SelectObject(&bmp);
                         mem.FillSolidRect(0, 0, 40, 40, RGB(0x20, 0xA0, 0x60));
                         mem.FillSolidRect(10, 10, 20, 20, RGB(0xF0, 0xF0, 0x40));
                         const DWORD rops[] = {SRCCOPY, SRCAND, SRCINVERT, NOTSRCCOPY, SRCPAINT, DSTINVERT};
                         for (int i = 0; i < 6; ++i) {
                             int x = a.left + (i % 3) * 48, y = a.top + (i / 3) * 44;
                             // Each operation starts from the same red. For the green border
                             // 20A060 over D04040, SRCAND gives 000040, SRCPAINT F0E060 and
                             // SRCINVERT F0E020; DSTINVERT ignores the source and gives 2FBFBF.
                             dc.FillSolidRect(x, y, 40, 40, RGB(0xD0, 0x40, 0x40));
                             dc.BitBlt(x, y, 40, 40, &mem, 0, 0, rops[i]);
                         }
                         mem.SelectObject(old);
                     }});
    cells.push_back({L"StretchBlt: COLORONCOLOR | HALFTONE", [](CDC& dc, const CRect& a) {
                         CDC mem;
                         mem.CreateCompatibleDC(&dc);
                         CBitmap bmp;
                         bmp.CreateCompatibleBitmap(&dc, 2, 2);
                         CBitmap* old = mem.SelectObject(&bmp);
                         // The four pixels make a 2 by 2 chequerboard. Stretched to 64 with
                         // COLORONCOLOR, each becomes a plain block of 32 by 32; the second copy
                         // puts the same source through the averaging mode.
                         mem.SetPixel(0, 0, RGB(0, 0, 0));
                         mem.SetPixel(1, 1, RGB(0, 0, 0));
                         mem.SetPixel(1, 0, RGB(255, 255, 255));
                         mem.SetPixel(0, 1, RGB(255, 255, 255));
                         dc.SetStretchBltMode(COLORONCOLOR);
                         dc.StretchBlt(a.left, a.top, 64, 64, &mem, 0, 0, 2, 2, SRCCOPY);
                         dc.SetStretchBltMode(HALFTONE);
                         dc.StretchBlt(a.left + 72, a.top, 64, 64, &mem, 0, 0, 2, 2, SRCCOPY);
                         dc.SetStretchBltMode(BLACKONWHITE);
                         mem.SelectObject(old);
                     }});
    cells.push_back({L"TransparentBlt, key mask", [](CDC& dc, const CRect& a) {
                         dc.FillSolidRect(&a, RGB(0xDD, 0xE6, 0xF0));
                         CDC mem;
                         mem.CreateCompatibleDC(&dc);
                         CBitmap bmp;
                         bmp.CreateCompatibleBitmap(&dc, 24, 24);
                         CBitmap* old = mem.SelectObject(&bmp);
                         KeyedImage(mem, 24);
                         // Drawn before the image, so the band shows through where pixels are
                         // keyed out.
                         dc.FillSolidRect(a.left, a.top + 30, a.Width(), 8, RGB(0x40, 0x40, 0x90));
                         // Stretches 24 pixels to 48 while leaving out those equal to kKey.
                         dc.TransparentBlt(a.left + 4, a.top + 20, 48, 48, &mem, 0, 0, 24, 24, kKey);
                         // The same through a monochrome mask, SRCAND then SRCINVERT.
                         CDC maskDc;
                         maskDc.CreateCompatibleDC(&dc);
                         CBitmap mask;
                         mask.CreateBitmap(24, 24, 1, 1, nullptr);
                         CBitmap* oldMask = maskDc.SelectObject(&mask);
                         // When a colour bitmap is copied to a monochrome one, pixels equal to the
                         // source DC's background colour become 1 and the rest 0. The mask is
                         // therefore 1 around the disc and 0 on it.
                         mem.SetBkColor(kKey);
                         maskDc.BitBlt(0, 0, 24, 24, &mem, 0, 0, SRCCOPY);
                         // Going from monochrome to colour, the target's text colour stands for 0
                         // and its background colour for 1. With white and black in those places,
                         // SRCAND keeps the disc and blackens its surroundings. This changes mem,
                         // so it has to follow both the TransparentBlt and the making of the mask.
                         mem.SetBkColor(RGB(0, 0, 0));
                         mem.SetTextColor(RGB(255, 255, 255));
                         mem.BitBlt(0, 0, 24, 24, &maskDc, 0, 0, SRCAND);
                         // The colours are now the other way round: SRCAND keeps the cell around
                         // the disc and cuts a black hole for it. SRCINVERT then fills the hole,
                         // since 0 XOR colour is the colour, and leaves the rest alone, since
                         // anything XOR 0 is unchanged.
                         dc.SetBkColor(RGB(255, 255, 255));
                         dc.SetTextColor(RGB(0, 0, 0));
                         dc.BitBlt(a.left + 80, a.top + 20, 24, 24, &maskDc, 0, 0, SRCAND);
                         dc.BitBlt(a.left + 80, a.top + 20, 24, 24, &mem, 0, 0, SRCINVERT);
                         maskDc.SelectObject(oldMask);
                         mem.SelectObject(old);
                     }});
    cells.push_back({L"AlphaBlend: 127, per pixel", [](CDC& dc, const CRect& a) {
                         dc.FillSolidRect(a.left, a.top, a.Width(), a.Height() / 2, RGB(0x30, 0x30, 0x30));
                         dc.FillSolidRect(a.left, a.top + a.Height() / 2, a.Width(), a.Height() / 2,
                                          RGB(0xF0, 0xF0, 0xF0));
                         BITMAPINFO bmi{};
                         bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
                         bmi.bmiHeader.biWidth = 64;
                         // A negative height stores the top row first, so px[y * 64 + x] is row y
                         // from the top.
                         bmi.bmiHeader.biHeight = -64;
                         bmi.bmiHeader.biPlanes = 1;
                         bmi.bmiHeader.biBitCount = 32;
                         void* bits = nullptr;
                         HBITMAP dib = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
                         auto* px = static_cast<uint32_t*>(bits);
                         for (int y = 0; y < 64; ++y)
                             for (int x = 0; x < 64; ++x) {
                                 // Alpha rises from 0 at the left to 252 at the right.
                                 // AC_SRC_ALPHA expects colours already multiplied by alpha: at x
                                 // = 32 alpha is 128, and 20 80 F0 (hex) is stored as 16, 64, 120
                                 // (decimal).
                                 uint32_t al = uint32_t(x * 4);
                                 px[y * 64 + x] = (al << 24) | ((0x20 * al / 255) << 16) | ((0x80 * al / 255) << 8) |
                                                  (0xF0 * al / 255);
                             }
                         CDC mem;
                         mem.CreateCompatibleDC(&dc);
                         HGDIOBJ old = mem.SelectObject(dib);
                         // With a last field of 0 the alpha byte of the pixels is ignored and the
                         // whole square is laid on at 127/255, about half.
                         BLENDFUNCTION constant{AC_SRC_OVER, 0, 127, 0};
                         dc.AlphaBlend(a.left, a.top + 12, 64, 64, &mem, 0, 0, 64, 64, constant);
                         BLENDFUNCTION perPixel{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
                         dc.AlphaBlend(a.left + 72, a.top + 12, 64, 64, &mem, 0, 0, 64, 64, perPixel);
                         // The bitmap is a bare handle with no wrapper to free it, and it cannot
                         // be deleted while selected in a DC, so it is taken out first.
                         mem.SelectObject(old);
                         DeleteObject(dib);
                     }});
    cells.push_back({L"GradientFill H | V", [](CDC& dc, const CRect& a) {
                         // Colour channels are 16 bits wide with the usual 8-bit value in the high
                         // byte, so 0x2D00 stands for 0x2D.
                         TRIVERTEX v[4] = {{a.left, a.top, 0xFF00, 0xFF00, 0xFF00, 0},
                                           {a.left + 64, a.bottom, 0x2D00, 0x6C00, 0xDF00, 0},
                                           {a.left + 72, a.top, 0xFF00, 0xFF00, 0xFF00, 0},
                                           {a.right, a.bottom, 0xE700, 0xF500, 0xFA00, 0}};
                         // Each pair gives the indexes of the upper left and lower right vertices
                         // in v: 0 and 1 for the left box, 2 and 3 for the right.
                         GRADIENT_RECT h{0, 1}, vv{2, 3};
                         dc.GradientFill(v, 4, &h, 1, GRADIENT_FILL_RECT_H);
                         dc.GradientFill(v, 4, &vv, 1, GRADIENT_FILL_RECT_V);
                     }});
    cells.push_back({L"DrawEdge, Draw3dRect, focus", [](CDC& dc, const CRect& a) {
                         dc.FillSolidRect(&a, GetSysColor(COLOR_BTNFACE));
                         CRect r(a.left, a.top, a.left + 64, a.top + 30);
                         dc.DrawEdge(&r, EDGE_RAISED, BF_RECT);
                         // One rectangle is moved round a two by two grid: 72 right, then back and
                         // 38 down, then 72 right again.
                         r.OffsetRect(72, 0);
                         dc.DrawEdge(&r, EDGE_SUNKEN, BF_RECT);
                         r.OffsetRect(-72, 38);
                         dc.DrawEdge(&r, EDGE_ETCHED, BF_RECT);
                         r.OffsetRect(72, 0);
                         dc.Draw3dRect(&r, RGB(255, 255, 255), RGB(0x80, 0x80, 0x80));
                         CRect focus(a.left + 4, a.bottom - 20, a.right - 4, a.bottom - 4);
                         dc.DrawFocusRect(&focus);
                     }});
    cells.push_back({L"DrawFrameControl", [](CDC& dc, const CRect& a) {
                         dc.FillSolidRect(&a, GetSysColor(COLOR_BTNFACE));
                         const UINT states[] = {DFCS_SCROLLUP, DFCS_SCROLLDOWN, DFCS_SCROLLLEFT, DFCS_SCROLLRIGHT,
                                                DFCS_SCROLLCOMBOBOX, DFCS_SCROLLDOWN | DFCS_INACTIVE};
                         for (int i = 0; i < 6; ++i) {
                             // Six boxes of 18 at steps of 22 end at 5 * 22 + 18 = 128, inside the
                             // 138 available.
                             CRect r(a.left + i * 22, a.top, a.left + i * 22 + 18, a.top + 18);
                             dc.DrawFrameControl(&r, DFC_SCROLL, states[i]);
                         }
                         CRect push(a.left, a.top + 28, a.left + 60, a.top + 52);
                         dc.DrawFrameControl(&push, DFC_BUTTON, DFCS_BUTTONPUSH);
                         push.OffsetRect(70, 0);
                         dc.DrawFrameControl(&push, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_PUSHED);
                         CRect check(a.left, a.top + 60, a.left + 14, a.top + 74);
                         dc.DrawFrameControl(&check, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED);
                         CRect grip(a.right - 18, a.bottom - 18, a.right, a.bottom);
                         dc.DrawFrameControl(&grip, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
                     }});
    cells.push_back({L"DrawState disabled", [](CDC& dc, const CRect& a) {
                         dc.FillSolidRect(&a, GetSysColor(COLOR_BTNFACE));
                         CDC mem;
                         mem.CreateCompatibleDC(&dc);
                         CBitmap bmp;
                         bmp.CreateCompatibleBitmap(&dc, 32, 32);
                         CBitmap* old = mem.SelectObject(&bmp);
                         mem.FillSolidRect(0, 0, 32, 32, RGB(255, 255, 255));
                         CBrush b(RGB(0x20, 0x50, 0xC0));
                         CBrush* ob = mem.SelectObject(&b);
                         mem.SelectStockObject(NULL_PEN);
                         mem.Ellipse(0, 0, 32, 32);
                         mem.SelectObject(ob);
                         // A bitmap can be selected into only one DC at a time, so it must leave
                         // mem before DrawState is given it.
                         mem.SelectObject(old);
                         dc.DrawState(CPoint(a.left, a.top), CSize(32, 32), &bmp, DSS_NORMAL);
                         dc.DrawState(CPoint(a.left + 48, a.top), CSize(32, 32), &bmp, DSS_DISABLED);
                         // Text cases of DrawState come with the font work.
                     }});
    cells.push_back({L"Flood fill, SetPixel", [](CDC& dc, const CRect& a) {
                         CBrush frame(RGB(0, 0, 0));
                         CRect box(a.left, a.top, a.left + 60, a.top + 60);
                         dc.FrameRect(&box, &frame);
                         dc.MoveTo(a.left, a.top);
                         dc.LineTo(a.left + 60, a.top + 60);
                         CBrush fill(RGB(0x60, 0xC0, 0xE0));
                         CBrush* old = dc.SelectObject(&fill);
                         // The start point lies above the diagonal, so only the upper right
                         // triangle fills. FLOODFILLBORDER spreads until it meets black, which the
                         // frame and the diagonal both supply.
                         dc.ExtFloodFill(a.left + 40, a.top + 10, RGB(0, 0, 0), FLOODFILLBORDER);
                         dc.SelectObject(old);
                         // An arrow of single pixels, as skinned controls draw them.
                         for (int row = 0; row < 5; ++row)
                             for (int x = -row; x <= row; ++x)
                                 dc.SetPixel(a.left + 100 + x, a.top + 20 + row, RGB(0x20, 0x20, 0x20));
                     }});
    cells.push_back({L"Regions: OR, XOR, DIFF", [](CDC& dc, const CRect& a) {
                         const int modes[] = {RGN_OR, RGN_XOR, RGN_DIFF};
                         const COLORREF colours[] = {RGB(0x2D, 0x6C, 0xDF), RGB(0xE0, 0x60, 0x20),
                                                     RGB(0x1E, 0x9E, 0x5A)};
                         for (int i = 0; i < 3; ++i) {
                             int x = a.left + i * 48;
                             CRgn r1, r2, out;
                             r1.CreateEllipticRgn(x, a.top + 10, x + 34, a.top + 44);
                             r2.CreateRectRgn(x + 14, a.top + 24, x + 44, a.top + 60);
                             // CombineRgn needs a target region that already exists, so an empty
                             // one is made first and then overwritten.
                             out.CreateRectRgn(0, 0, 0, 0);
                             out.CombineRgn(&r1, &r2, modes[i]);
                             CBrush b(colours[i]);
                             dc.FillRgn(&out, &b);
                             CBrush black(RGB(0, 0, 0));
                             dc.FrameRgn(&out, &black, 1, 1);
                         }
                     }});
    cells.push_back({L"Round-rect region, clip", [](CDC& dc, const CRect& a) {
                         CRgn round;
                         round.CreateRoundRectRgn(a.left, a.top, a.right, a.bottom, 30, 30);
                         CPoint org = dc.GetViewportOrg();
                         // Clip regions are in device units while the area is in logical ones. The
                         // viewport origin makes up the difference, in case the buffer DC is
                         // shifted.
                         round.OffsetRgn(org);
                         // Replaces the rectangular clip set by OnPaint, so the stripes are held
                         // in by the region alone.
                         dc.SelectClipRgn(&round);
                         for (int i = 0; i < a.Width(); i += 10)
                             dc.FillSolidRect(a.left + i, a.top, 5, a.Height(), RGB(0xC0, 0x30, 0x60));
                         // Removes clipping altogether; the RestoreDC in OnPaint brings back the
                         // clip that was there before the cell.
                         dc.SelectClipRgn(nullptr);
                     }});
    cells.push_back({L"Text (fonts to come)", [](CDC& dc, const CRect& a) {
                         // The place for the font and DrawText cases.
                         CBrush dashed;
                         dashed.CreateHatchBrush(HS_BDIAGONAL, RGB(0xC0, 0xC0, 0xC0));
                         dc.FillRect(&a, &dashed);
                         // Lets the hatching show between the letters instead of a filled text
                         // box.
                         dc.SetBkMode(TRANSPARENT);
                         dc.TextOut(a.left + 4, a.top + 4, CString(L"宋体 Tahoma Arial"));
                     }});
    return cells;
}

class CGallery : public CWnd {
public:
    std::string m_png;
    // Ticks counted by OnTimer, which acts on the third.
    int m_script = 0;

protected:
    void OnPaint()
    {
        CPaintDC paint(this);
        CRect client;
        GetClientRect(&client);
        // Drawn off screen in one go, as the client's windows double-buffer.
        CMemDC dc(&paint, client);
        // Covers the whole client area first, because the cells leave gaps between them.
        dc.FillSolidRect(&client, RGB(0xF4, 0xF6, 0xFA));
        auto cells = Cells();
        for (size_t i = 0; i < cells.size(); ++i) {
            int col = int(i) % kColumns, row = int(i) / kColumns;
            // For i = 7 the column and row are both 1, so the cell runs from 166, 144 to 316, 274.
            CRect cell(8 + col * (kCellW + 8), 8 + row * (kCellH + 26), 8 + col * (kCellW + 8) + kCellW,
                       8 + row * (kCellH + 26) + kCellH + 20);
            dc.FillSolidRect(&cell, RGB(255, 255, 255));
            CBrush frame(RGB(0xB8, 0xC0, 0xD0));
            dc.FrameRect(&cell, &frame);
            dc.SetBkMode(TRANSPARENT);
            dc.SetTextColor(kInk);
            CRect caption(cell.left + 4, cell.bottom - 18, cell.right - 4, cell.bottom - 2);
            dc.DrawText(CString(cells[i].caption), &caption, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
            // Six pixels of padding, and 24 at the bottom to stay clear of the caption, which
            // starts 18 above the edge.
            CRect area(cell.left + 6, cell.top + 6, cell.right - 6, cell.bottom - 24);
            // Saved before the clip is narrowed, so RestoreDC undoes the clip along with the
            // modes, colours and raster operation the cell has set. Without it each cell would be
            // clipped to the one before as well.
            int saved = dc.SaveDC();
            dc.IntersectClipRect(&area);
            cells[i].draw(dc, area);
            dc.RestoreDC(saved);
        }
    }
    void OnTimer(UINT_PTR)
    {
        // The first two ticks only wait; at 300 ms apiece the picture is taken after about 0.9
        // seconds.
        if (++m_script < 3)
            return;
        // Stopped before the slower work of saving, so that no further tick can start a second
        // save.
        KillTimer(kScriptTimer);
        bool saved = vl::mfc::test::SaveWindowPng(m_hWnd, m_png);
        std::printf("%s %s\n", saved ? "saved" : "could not save", m_png.c_str());
        PostMessage(WM_CLOSE);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CGallery, CWnd)
ON_WM_PAINT()
ON_WM_TIMER()
END_MESSAGE_MAP()

class CGalleryApp : public CWinApp {
public:
    std::string m_png = "vlmfc-gdi-gallery.png";
    CGallery m_window;

    BOOL InitInstance() override
    {
        m_window.m_png = m_png;
        LPCWSTR cls = AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW));
        // Rounds up so that a part-filled row still gets its space: 18 cells give (18 + 5) / 6 = 3
        // rows and a window 416 high.
        int rows = (int(Cells().size()) + kColumns - 1) / kColumns;
        if (!m_window.CreateEx(0, cls, L"Velmor GDI", WS_POPUP | WS_VISIBLE, 20, 20, 8 + kColumns * (kCellW + 8),
                               8 + rows * (kCellH + 26), nullptr, nullptr))
            return FALSE;
        // The window's own corners are rounded by a region.
        CRect r;
        m_window.GetWindowRect(&r);
        // The system owns the region after this call, so the handle must not be deleted or used
        // again here. The 1 is added because the region leaves out its right and bottom edges.
        m_window.SetWindowRgn(CreateRoundRectRgn(0, 0, r.Width() + 1, r.Height() + 1, 16, 16), TRUE);
        // Started after the window is ready, which is why this window needs no create handler.
        m_window.SetTimer(kScriptTimer, 300, nullptr);
        // Closing the main window is what ends the message loop, so the WM_CLOSE posted by OnTimer
        // also ends the program.
        m_pMainWnd = &m_window;
        return TRUE;
    }
};

} // namespace

int main(int argc, char** argv)
{
    // Built before AfxWinMain, which finds the application object by itself. Without an argument
    // the default file name stays.
    CGalleryApp app;
    if (argc > 1)
        app.m_png = argv[1];
    return AfxWinMain(argc, argv);
}
