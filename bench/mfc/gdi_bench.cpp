// The drawing layer beside plain QPainter doing the same work: a double-buffer BitBlt of
// a 1000 x 700 memory DC to a window surface, and TransparentBlt of a 243 x 24 strip with
// a magenta key (10,000 of them per iteration).
#include <QApplication>
#include <QImage>
#include <QPainter>

#include "mfc/afx.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

// Sets the layer's blits against QPainter drawing images of the same size. App creates the one
// QApplication on its first call and keeps it for the life of the process; its arguments are
// static because QApplication holds on to them. A platform already chosen in the environment wins,
// since setenv is told not to overwrite. PaintStrip gives both keyed benchmarks the same pixels,
// and all set-up and conversion is done before the timed loops.
QApplication& App()
{
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "GdiBench";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *app;
}

// COLORREF keeps red in its lowest byte and QRgb keeps blue there, but magenta has equal red and
// blue, so the key has the same low 24 bits in both.
const COLORREF kKey = RGB(255, 0, 255);

// A strip of 243 x 24 with key-coloured holes, as skin image strips have.
void PaintStrip(QImage& img)
{
    // The holes are 6 x 6 cells along diagonals: (0,0) and (12,6) take the key, (6,0) a colour.
    // Blue stays at 90 elsewhere, so no coloured pixel can match the key. Green falls by 8 a row
    // to 71 at row 23; an image taller than 32 rows would take it below zero.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, (x / 6 + y / 6) % 3 == 0 ? qRgb(255, 0, 255) : qRgb(x, 255 - y * 8, 90));
}

void BM_BitBltToWindow(benchmark::State& state)
{
    App();
    HWND hwnd = CreateWindowExW(0, AfxRegisterWndClass(0), L"bench", WS_POPUP | WS_VISIBLE, 0, 0, 1000, 700, nullptr,
                                nullptr, nullptr, nullptr);
    HDC window = GetDC(hwnd);
    HDC mem = CreateCompatibleDC(window);
    HBITMAP bmp = CreateCompatibleBitmap(window, 1000, 700);
    HGDIOBJ old = SelectObject(mem, bmp);
    RECT all{0, 0, 1000, 700};
    FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    for (auto _ : state)
        BitBlt(window, 0, 0, 1000, 700, mem, 0, 0, SRCCOPY);
    // GDI does not delete a bitmap that is still selected, so the old one goes back in first.
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(hwnd, window);
    DestroyWindow(hwnd);
}
BENCHMARK(BM_BitBltToWindow)->Unit(benchmark::kMicrosecond);

void BM_QPainterDrawImage(benchmark::State& state)
{
    QImage surface(1000, 700, QImage::Format_RGB32);
    surface.fill(Qt::white);
    QImage buffer(1000, 700, QImage::Format_RGB32);
    buffer.fill(Qt::gray);
    for (auto _ : state) {
        QPainter p(&surface);
        // Source mode replaces the pixels without blending, as SRCCOPY does, and both images share
        // one format, so nothing is converted.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(0, 0, buffer);
    }
}
BENCHMARK(BM_QPainterDrawImage)->Unit(benchmark::kMicrosecond);

void BM_TransparentBlt10k(benchmark::State& state)
{
    HDC dst = CreateCompatibleDC(nullptr);
    HBITMAP dstBmp = CreateCompatibleBitmap(nullptr, 400, 100);
    HGDIOBJ oldDst = SelectObject(dst, dstBmp);
    HDC src = CreateCompatibleDC(nullptr);
    HBITMAP srcBmp = CreateCompatibleBitmap(nullptr, 243, 24);
    HGDIOBJ oldSrc = SelectObject(src, srcBmp);
    QImage strip(243, 24, QImage::Format_RGB32);
    PaintStrip(strip);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 243; ++x) {
            // The channels are taken apart and repacked because the two colour types order them
            // differently; passing the raw value would swap red and blue.
            QRgb v = strip.pixel(x, y);
            SetPixel(src, x, y, RGB(qRed(v), qGreen(v), qBlue(v)));
        }
    // The offsets keep every blit inside the 400 x 100 target: the furthest edges are 99 + 243 =
    // 342 and 69 + 24 = 93. Draw 250 lands at (50, 40).
    for (auto _ : state)
        for (int i = 0; i < 10000; ++i)
            TransparentBlt(dst, i % 100, i % 70, 243, 24, src, 0, 0, 243, 24, kKey);
    SelectObject(src, oldSrc);
    SelectObject(dst, oldDst);
    DeleteObject(srcBmp);
    DeleteObject(dstBmp);
    DeleteDC(src);
    DeleteDC(dst);
}
BENCHMARK(BM_TransparentBlt10k)->Unit(benchmark::kMillisecond);

// The same with QPainter: the strip's key made transparent once, then drawn over.
void BM_QPainterKeyedDraw10k(benchmark::State& state)
{
    QImage surface(400, 100, QImage::Format_RGB32);
    surface.fill(Qt::white);
    QImage strip(243, 24, QImage::Format_RGB32);
    PaintStrip(strip);
    // The strip's own format has no alpha, so it is converted before the holes are cleared. A
    // pixel of 0 is fully transparent and leaves the surface as it was.
    QImage keyed = strip.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < keyed.height(); ++y)
        for (int x = 0; x < keyed.width(); ++x)
            if ((keyed.pixel(x, y) & 0xFFFFFF) == 0xFF00FF)
                keyed.setPixel(x, y, 0);
    for (auto _ : state) {
        // One painter serves all 10,000 draws, so its set-up is spread over them.
        QPainter p(&surface);
        for (int i = 0; i < 10000; ++i)
            p.drawImage(i % 100, i % 70, keyed);
    }
}
BENCHMARK(BM_QPainterKeyedDraw10k)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// What one call costs beside its pixels: a 1 x 1 TransparentBlt.
void BM_TransparentBltOnePixel(benchmark::State& state)
{
    HDC dst = CreateCompatibleDC(nullptr);
    HBITMAP dstBmp = CreateCompatibleBitmap(nullptr, 4, 4);
    HGDIOBJ oldDst = SelectObject(dst, dstBmp);
    HDC src = CreateCompatibleDC(nullptr);
    HBITMAP srcBmp = CreateCompatibleBitmap(nullptr, 4, 4);
    HGDIOBJ oldSrc = SelectObject(src, srcBmp);
    for (auto _ : state)
        TransparentBlt(dst, 1, 1, 1, 1, src, 0, 0, 1, 1, kKey);
    SelectObject(src, oldSrc);
    SelectObject(dst, oldDst);
    DeleteObject(srcBmp);
    DeleteObject(dstBmp);
    DeleteDC(src);
    DeleteDC(dst);
}
// With no unit given, the result is shown in the library's default, nanoseconds.
BENCHMARK(BM_TransparentBltOnePixel);

} // namespace
