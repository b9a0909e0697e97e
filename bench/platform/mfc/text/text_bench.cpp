// DrawText of short CJK lines through the layer beside the same work in plain QPainter:
// one font, 1,000 strings a round, each in its own row rectangle, single line, vertically
// centred, end ellipsis (the list and caption case). Also the text extent alone.

#include "mfc/afx.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Draws and measures the same 1,000 lines through the layer's GDI calls and through Qt. Strings
// builds the lines once, LayerDc holds a memory DC with its bitmap and font, and ResolvedFont asks
// the layer for the face it selected so that the Qt runs use it too. Each benchmark calls
// EnsureApp first, because Qt's fonts need an application object. That object is made once and
// never deleted, and its arguments are static because it refers to them afterwards.
void EnsureApp()
{
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "MfcTextBench";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    (void)app;
}

const std::vector<std::wstring>& Strings()
{
    static const std::vector<std::wstring> all = [] {
        const wchar_t* names[] = {L"张三", L"李四", L"王五", L"赵六", L"市场部", L"技术支持", L"呼叫转移", L"未接来电"};
        std::vector<std::wstring> v;
        for (int i = 0; i < 1000; ++i)
            v.push_back(std::wstring(names[i % 8]) + L" " + std::to_wstring(13800000000LL + i));
        return v;
    }();
    return all;
}

// The target is 160 x 640 pixels. The 1,000 lines wrap round its 40 rows, so each row is drawn 25
// times a round with no erasing between.
constexpr int kWidth = 160, kRow = 16, kRows = 40;

struct LayerDc {
    HDC dc;
    HBITMAP bmp;
    HFONT font;
    LayerDc()
    {
        dc = CreateCompatibleDC(nullptr);
        bmp = CreateCompatibleBitmap(dc, kWidth, kRow * kRows);
        SelectObject(dc, bmp);
        // A negative height asks for the character height in pixels, so -12 corresponds to the
        // pixel size of 12 set in ResolvedFont.
        font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, L"宋体");
        SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
    }
    ~LayerDc()
    {
        // The DC goes first, so the bitmap and font are no longer selected when they are deleted.
        DeleteDC(dc);
        DeleteObject(bmp);
        DeleteObject(font);
    }
};

void BM_LayerDrawText(benchmark::State& state)
{
    EnsureApp();
    LayerDc d;
    const auto& strings = Strings();
    for (auto _ : state) {
        for (size_t i = 0; i < strings.size(); ++i) {
            int row = int(i % kRows);
            RECT r{0, row * kRow, kWidth, (row + 1) * kRow};
            // DrawText centres vertically only together with DT_SINGLELINE. The -1 makes it find
            // the length from the terminating null.
            DrawTextW(d.dc, strings[i].c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(strings.size()));
}
BENCHMARK(BM_LayerDrawText)->Unit(benchmark::kMicrosecond);

// The same lines with Qt alone: the resolved font, elision and drawing, with a painter per
// line (as each GDI call stands alone) and with one painter for the round.
QFont ResolvedFont()
{
    LayerDc d;
    wchar_t face[64];
    GetTextFaceW(d.dc, 64, face);
    QFont f(QString::fromWCharArray(face));
    f.setPixelSize(12);
    // QFont has kerning on by default; with it off, widths do not depend on letter pairs.
    f.setKerning(false);
    return f;
}

// The flag picks the painter's lifetime at compile time. With true, shared is never begun and each
// line pays for its own painter; with false, one painter is open for the whole round.
template <bool PainterPerLine>
void PlainQPainter(benchmark::State& state)
{
    EnsureApp();
    QImage image(kWidth, kRow * kRows, QImage::Format_RGB32);
    QFont font = ResolvedFont();
    std::vector<QString> strings;
    // Conversion to QString happens before the timing starts.
    for (const auto& s : Strings())
        strings.push_back(QString::fromStdWString(s));
    for (auto _ : state) {
        QFontMetrics fm(font);
        QPainter shared;
        if (!PainterPerLine) {
            shared.begin(&image);
            shared.setFont(font);
        }
        for (size_t i = 0; i < strings.size(); ++i) {
            int row = int(i % kRows);
            QRect r(0, row * kRow, kWidth, kRow);
            const QString& s = strings[i];
            // Every line is measured, but only one wider than 160 pixels is measured again and
            // shortened.
            QString line = fm.horizontalAdvance(s) > kWidth ? fm.elidedText(s, Qt::ElideRight, kWidth) : s;
            if (PainterPerLine) {
                QPainter p(&image);
                p.setClipRect(r);
                p.setFont(font);
                p.setPen(Qt::black);
                // drawText takes the baseline, not the top. With a font height of 14 and an ascent
                // of 12, it lies (16 - 14) / 2 + 12 = 13 pixels below the row's top.
                p.drawText(QPoint(0, r.top() + (kRow - fm.height()) / 2 + fm.ascent()), line);
            } else {
                // Each call replaces the previous clip, so the rows do not narrow one another.
                shared.setClipRect(r);
                shared.setPen(Qt::black);
                shared.drawText(QPoint(0, r.top() + (kRow - fm.height()) / 2 + fm.ascent()), line);
            }
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(strings.size()));
}
void BM_QPainterPerLine(benchmark::State& state)
{
    PlainQPainter<true>(state);
}
void BM_QPainterShared(benchmark::State& state)
{
    PlainQPainter<false>(state);
}
BENCHMARK(BM_QPainterPerLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QPainterShared)->Unit(benchmark::kMicrosecond);

void BM_LayerTextExtent(benchmark::State& state)
{
    EnsureApp();
    LayerDc d;
    const auto& strings = Strings();
    for (auto _ : state) {
        for (const auto& s : strings) {
            SIZE sz;
            GetTextExtentPoint32W(d.dc, s.c_str(), int(s.size()), &sz);
            // The size is not used otherwise; this keeps the compiler from dropping the work.
            benchmark::DoNotOptimize(sz);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(strings.size()));
}
BENCHMARK(BM_LayerTextExtent)->Unit(benchmark::kMicrosecond);

void BM_QFontMetricsExtent(benchmark::State& state)
{
    EnsureApp();
    QFont font = ResolvedFont();
    std::vector<QString> strings;
    for (const auto& s : Strings())
        strings.push_back(QString::fromStdWString(s));
    for (auto _ : state) {
        // The metrics object is made anew each round, so its cost is counted, spread over 1,000
        // lines.
        QFontMetrics fm(font);
        for (const auto& s : strings)
            benchmark::DoNotOptimize(fm.horizontalAdvance(s));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(strings.size()));
}
BENCHMARK(BM_QFontMetricsExtent)->Unit(benchmark::kMicrosecond);

} // namespace
