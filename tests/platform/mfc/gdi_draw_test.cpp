// Drawing: raster operations, stretching, key-colour and alpha blits, monochrome
// conversions, DIB sections, regions, window shapes, layered windows, the screen DC and
// the life of GDI objects selected into DCs.
#include "mfc_test_util.h"

#include "mfc/gdi_object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

using namespace vl::mfc::test;

namespace {

const COLORREF kKey = RGB(255, 0, 255);

// A memory DC with a bitmap of its own selected.
struct Canvas {
    HDC dc = nullptr;
    HBITMAP bmp = nullptr;
    HGDIOBJ old = nullptr;
    Canvas(int w, int h, int bits = 32)
    {
        dc = CreateCompatibleDC(nullptr);
        bmp = bits == 1 ? CreateBitmap(w, h, 1, 1, nullptr) : CreateCompatibleBitmap(nullptr, w, h);
        old = SelectObject(dc, bmp);
    }
    explicit Canvas(HBITMAP b)
    {
        dc = CreateCompatibleDC(nullptr);
        bmp = b;
        old = SelectObject(dc, bmp);
    }
    ~Canvas()
    {
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bmp);
    }
    void Fill(COLORREF c, int x = 0, int y = 0, int w = 10000, int h = 10000)
    {
        HBRUSH b = CreateSolidBrush(c);
        RECT r{x, y, x + w, y + h};
        FillRect(dc, &r, b);
        DeleteObject(b);
    }
    COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
};

int Channel(COLORREF c, int i)
{
    return int((c >> (8 * i)) & 0xFF);
}

// --- raster operations and monochrome rules ------------------------------------------------------------

TEST(GdiDrawTest, TernaryRasterOperationsMixPatternSourceAndDestination)
{
    const COLORREF P = RGB(0xF0, 0x0F, 0x33), S = RGB(0xCC, 0xAA, 0x55), D = RGB(0x96, 0x3C, 0x5A);
    struct Case {
        DWORD rop;
        std::function<uint32_t(uint32_t p, uint32_t s, uint32_t d)> expect;
    };
    const Case cases[] = {
        {SRCCOPY, [](auto, auto s, auto) { return s; }},
        {SRCAND, [](auto, auto s, auto d) { return s & d; }},
        {SRCPAINT, [](auto, auto s, auto d) { return s | d; }},
        {SRCINVERT, [](auto, auto s, auto d) { return s ^ d; }},
        {SRCERASE, [](auto, auto s, auto d) { return s & ~d; }},
        {NOTSRCCOPY, [](auto, auto s, auto) { return ~s; }},
        {NOTSRCERASE, [](auto, auto s, auto d) { return ~(s | d); }},
        {MERGECOPY, [](auto p, auto s, auto) { return p & s; }},
        {MERGEPAINT, [](auto, auto s, auto d) { return ~s | d; }},
        {PATCOPY, [](auto p, auto, auto) { return p; }},
        {PATINVERT, [](auto p, auto, auto d) { return p ^ d; }},
        {PATPAINT, [](auto p, auto s, auto d) { return p | ~s | d; }},
        {DSTINVERT, [](auto, auto, auto d) { return ~d; }},
        {BLACKNESS, [](auto, auto, auto) { return 0u; }},
        {WHITENESS, [](auto, auto, auto) { return ~0u; }},
        // Where the source is 1 the pattern, elsewhere the destination (mask blits).
        {0x00E20746u, [](auto p, auto s, auto d) { return (s & p) | (~s & d); }},
    };
    Canvas src(4, 4), dst(4, 4);
    src.Fill(S);
    HBRUSH brush = CreateSolidBrush(P);
    HGDIOBJ oldBrush = SelectObject(dst.dc, brush);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.rop);
        dst.Fill(D);
        ASSERT_TRUE(BitBlt(dst.dc, 1, 1, 2, 2, src.dc, 0, 0, c.rop));
        EXPECT_EQ(dst.At(1, 1), c.expect(P, S, D) & 0xFFFFFF);
        EXPECT_EQ(dst.At(2, 2), c.expect(P, S, D) & 0xFFFFFF);
        EXPECT_EQ(dst.At(0, 0), D);  // outside the rectangle
        EXPECT_EQ(dst.At(3, 3), D);
    }
    SelectObject(dst.dc, oldBrush);
    DeleteObject(brush);
}

TEST(GdiDrawTest, MonochromeConversionsFollowTheBackgroundAndTextColours)
{
    // Colour to mono: the source DC's background colour gives 1 (white), the rest 0.
    Canvas colour(3, 1), mono(3, 1, 1);
    SetPixel(colour.dc, 0, 0, kKey);
    SetPixel(colour.dc, 1, 0, RGB(255, 255, 255));
    SetPixel(colour.dc, 2, 0, RGB(254, 0, 255));
    SetBkColor(colour.dc, kKey);
    ASSERT_TRUE(BitBlt(mono.dc, 0, 0, 3, 1, colour.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(mono.At(0, 0), RGB(255, 255, 255));
    EXPECT_EQ(mono.At(1, 0), RGB(0, 0, 0));  // white is not the key
    EXPECT_EQ(mono.At(2, 0), RGB(0, 0, 0));  // near the key is not the key

    // Mono to colour: 0 takes the destination's text colour, 1 its background colour.
    Canvas out(3, 1);
    SetTextColor(out.dc, RGB(10, 20, 30));
    SetBkColor(out.dc, RGB(200, 100, 50));
    ASSERT_TRUE(BitBlt(out.dc, 0, 0, 3, 1, mono.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(out.At(0, 0), RGB(200, 100, 50));
    EXPECT_EQ(out.At(1, 0), RGB(10, 20, 30));

    // Colours drawn on a monochrome bitmap become black or white.
    SetPixel(mono.dc, 0, 0, RGB(200, 200, 200));
    SetPixel(mono.dc, 1, 0, RGB(60, 60, 60));
    EXPECT_EQ(mono.At(0, 0), RGB(255, 255, 255));
    EXPECT_EQ(mono.At(1, 0), RGB(0, 0, 0));
}

// A strip with key-colour holes over a destination of distinct pixels.
struct KeyedStrip {
    Canvas src{6, 3};
    KeyedStrip()
    {
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 6; ++x)
                SetPixel(src.dc, x, y, (x + y) % 3 == 0 ? kKey : RGB(40 * x, 70 * y, 200 - 20 * x));
    }
    static void Backdrop(Canvas& c)
    {
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 8; ++x)
                SetPixel(c.dc, x, y, RGB(17 * x + 3, 29 * y + 5, 90));
    }
};

TEST(GdiDrawTest, TransparentBltKeepsTheDestinationUnderTheKeyAndCopiesTheRestExactly)
{
    KeyedStrip strip;
    Canvas dst(8, 5), before(8, 5);
    KeyedStrip::Backdrop(dst);
    KeyedStrip::Backdrop(before);
    ASSERT_TRUE(TransparentBlt(dst.dc, 1, 1, 6, 3, strip.src.dc, 0, 0, 6, 3, kKey));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 8; ++x) {
            bool inside = x >= 1 && x < 7 && y >= 1 && y < 4;
            COLORREF s = inside ? strip.src.At(x - 1, y - 1) : kKey;
            EXPECT_EQ(dst.At(x, y), s == kKey ? before.At(x, y) : s) << x << "," << y;
        }

    // Stretched twice as wide: each source pixel covers two.
    Canvas wide(12, 3);
    wide.Fill(RGB(1, 2, 3));
    ASSERT_TRUE(TransparentBlt(wide.dc, 0, 0, 12, 3, strip.src.dc, 0, 0, 6, 3, kKey));
    for (int x = 0; x < 12; ++x) {
        COLORREF s = strip.src.At(x / 2, 1);
        EXPECT_EQ(wide.At(x, 1), s == kKey ? RGB(1, 2, 3) : s) << x;
    }
}

TEST(GdiDrawTest, AKeyMaskWithSrcAndAndSrcInvertGivesTheSamePixelsAsTransparentBlt)
{
    KeyedStrip strip;
    Canvas viaBlt(8, 5), viaMask(8, 5);
    KeyedStrip::Backdrop(viaBlt);
    KeyedStrip::Backdrop(viaMask);
    ASSERT_TRUE(TransparentBlt(viaBlt.dc, 1, 1, 6, 3, strip.src.dc, 0, 0, 6, 3, kKey));

    // The mask: 1 where the strip has the key.
    Canvas mask(6, 3, 1);
    SetBkColor(strip.src.dc, kKey);
    ASSERT_TRUE(BitBlt(mask.dc, 0, 0, 6, 3, strip.src.dc, 0, 0, SRCCOPY));
    // The image with black where the key was.
    Canvas image(6, 3);
    BitBlt(image.dc, 0, 0, 6, 3, strip.src.dc, 0, 0, SRCCOPY);
    SetBkColor(image.dc, RGB(0, 0, 0));
    SetTextColor(image.dc, RGB(255, 255, 255));
    ASSERT_TRUE(BitBlt(image.dc, 0, 0, 6, 3, mask.dc, 0, 0, SRCAND));
    // The destination with black where the image shows, then the image XORed in.
    SetBkColor(viaMask.dc, RGB(255, 255, 255));
    SetTextColor(viaMask.dc, RGB(0, 0, 0));
    ASSERT_TRUE(BitBlt(viaMask.dc, 1, 1, 6, 3, mask.dc, 0, 0, SRCAND));
    ASSERT_TRUE(BitBlt(viaMask.dc, 1, 1, 6, 3, image.dc, 0, 0, SRCINVERT));

    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(viaMask.At(x, y), viaBlt.At(x, y)) << x << "," << y;
}

// --- stretching and alpha ------------------------------------------------------------------------------------

TEST(GdiDrawTest, StretchModesOnATwoByTwoChecker)
{
    const COLORREF a = RGB(0, 0, 0), b = RGB(255, 255, 255);
    Canvas checker(2, 2);
    SetPixel(checker.dc, 0, 0, a);
    SetPixel(checker.dc, 1, 1, a);
    SetPixel(checker.dc, 1, 0, b);
    SetPixel(checker.dc, 0, 1, b);
    auto isGrey = [](COLORREF c) { return Channel(c, 0) > 8 && Channel(c, 0) < 247; };

    Canvas coloron(8, 8), halftone(8, 8);
    EXPECT_EQ(SetStretchBltMode(coloron.dc, COLORONCOLOR), BLACKONWHITE);  // the default
    SetStretchBltMode(halftone.dc, HALFTONE);
    ASSERT_TRUE(StretchBlt(coloron.dc, 0, 0, 8, 8, checker.dc, 0, 0, 2, 2, SRCCOPY));
    ASSERT_TRUE(StretchBlt(halftone.dc, 0, 0, 8, 8, checker.dc, 0, 0, 2, 2, SRCCOPY));
    int greys = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // COLORONCOLOR repeats pixels: four 4 x 4 blocks of the two colours only.
            EXPECT_EQ(coloron.At(x, y), ((x / 4) + (y / 4)) % 2 == 0 ? a : b) << x << "," << y;
            greys += isGrey(halftone.At(x, y)) ? 1 : 0;
        }
    // HALFTONE blends where the blocks meet, keeps the corners.
    EXPECT_GT(greys, 0);
    EXPECT_EQ(halftone.At(0, 0), a);
    EXPECT_EQ(halftone.At(7, 0), b);

    // Shrunk to one pixel: COLORONCOLOR picks one of them, HALFTONE averages, and
    // BLACKONWHITE keeps black.
    struct Case {
        int mode;
        std::function<bool(COLORREF)> ok;
    };
    const Case shrink[] = {
        {COLORONCOLOR, [&](COLORREF c) { return c == a || c == b; }},
        {HALFTONE, isGrey},
        {BLACKONWHITE, [&](COLORREF c) { return c == a; }},
        {WHITEONBLACK, [&](COLORREF c) { return c == b; }},
    };
    for (const Case& c : shrink) {
        Canvas one(1, 1);
        SetStretchBltMode(one.dc, c.mode);
        ASSERT_TRUE(StretchBlt(one.dc, 0, 0, 1, 1, checker.dc, 0, 0, 2, 2, SRCCOPY));
        EXPECT_TRUE(c.ok(one.At(0, 0))) << "mode " << c.mode << " gave " << std::hex << one.At(0, 0);
    }

    // Stretched half off the bitmap into a clip region with a hole: every pixel inside the
    // region comes from its own block of the source, every pixel outside is left alone.
    const COLORREF grey = RGB(128, 128, 128);
    Canvas clipped(8, 8);
    clipped.Fill(grey);
    HRGN area = CreateRectRgn(1, 1, 7, 7);
    HRGN hole = CreateRectRgn(3, 3, 5, 5);
    CombineRgn(area, area, hole, RGN_DIFF);
    SelectClipRgn(clipped.dc, area);
    ASSERT_TRUE(StretchBlt(clipped.dc, -1, -1, 8, 8, checker.dc, 0, 0, 2, 2, SRCCOPY));
    SelectClipRgn(clipped.dc, nullptr);  // GetPixel answers only inside the clip
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool inside = x >= 1 && x < 7 && y >= 1 && y < 7 && !(x >= 3 && x < 5 && y >= 3 && y < 5);
            const COLORREF want = !inside ? grey : ((x + 1) / 4 + (y + 1) / 4) % 2 == 0 ? a : b;
            EXPECT_EQ(clipped.At(x, y), want) << x << "," << y;
        }
    DeleteObject(hole);
    DeleteObject(area);

    // A negative width mirrors.
    Canvas mirrored(2, 1);
    ASSERT_TRUE(StretchBlt(mirrored.dc, 1, 0, -2, 1, checker.dc, 0, 0, 2, 1, SRCCOPY));
    EXPECT_EQ(mirrored.At(0, 0), b);
    EXPECT_EQ(mirrored.At(1, 0), a);
}

TEST(GdiDrawTest, AlphaBlendFollowsThePremultipliedFormula)
{
    struct Px {
        int r, g, b, a;
    };
    // Premultiplied source pixels.
    const std::vector<Px> pixels = {{0, 0, 0, 0},     {1, 1, 0, 1},       {64, 32, 0, 64},
                                    {128, 0, 90, 128}, {200, 150, 10, 200}, {255, 40, 7, 255}};
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = int(pixels.size());
    bmi.bmiHeader.biHeight = -1;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_TRUE(dib && bits);
    auto* raw = static_cast<uint8_t*>(bits);
    for (size_t i = 0; i < pixels.size(); ++i) {
        raw[i * 4] = uint8_t(pixels[i].b);
        raw[i * 4 + 1] = uint8_t(pixels[i].g);
        raw[i * 4 + 2] = uint8_t(pixels[i].r);
        raw[i * 4 + 3] = uint8_t(pixels[i].a);
    }
    Canvas src(dib);
    const COLORREF back = RGB(90, 150, 210);
    for (int sca : {255, 127, 0}) {
        for (bool perPixel : {true, false}) {
            SCOPED_TRACE(testing::Message() << "constant " << sca << (perPixel ? " per pixel" : ""));
            Canvas dst(int(pixels.size()), 1);
            dst.Fill(back);
            BLENDFUNCTION bf{AC_SRC_OVER, 0, BYTE(sca), BYTE(perPixel ? AC_SRC_ALPHA : 0)};
            ASSERT_TRUE(AlphaBlend(dst.dc, 0, 0, int(pixels.size()), 1, src.dc, 0, 0, int(pixels.size()), 1, bf));
            for (size_t i = 0; i < pixels.size(); ++i) {
                const int s[3] = {pixels[i].r, pixels[i].g, pixels[i].b};
                for (int c = 0; c < 3; ++c) {
                    double d = Channel(back, c);
                    double expect = perPixel ? s[c] * sca / 255.0 + d * (1 - pixels[i].a * sca / 255.0 / 255.0)
                                             : s[c] * sca / 255.0 + d * (1 - sca / 255.0);
                    EXPECT_NEAR(Channel(dst.At(int(i), 0), c), expect, 1.0) << "pixel " << i << " channel " << c;
                }
            }
        }
    }
    BLENDFUNCTION bad{1, 0, 255, 0};
    Canvas dst(1, 1);
    EXPECT_FALSE(AlphaBlend(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, 1, 1, bad));
}

// --- bounds ----------------------------------------------------------------------------------------------------

TEST(GdiDrawTest, BlitsClipSourceRectanglesToTheBitmap)
{
    Canvas src(4, 4);
    src.Fill(RGB(0, 200, 0));
    struct Case {
        const char* what;
        std::function<BOOL(HDC dst)> blit;
        RECT copied;  // in the destination
    };
    const Case cases[] = {
        {"BitBlt past the right and bottom", [&](HDC d) { return BitBlt(d, 0, 0, 8, 8, src.dc, 2, 2, SRCCOPY); },
         {0, 0, 2, 2}},
        {"BitBlt from before the left", [&](HDC d) { return BitBlt(d, 0, 0, 4, 4, src.dc, -2, 0, SRCCOPY); },
         {2, 0, 4, 4}},
        {"StretchBlt half outside",
         [&](HDC d) { return StretchBlt(d, 0, 0, 8, 8, src.dc, 2, 0, 4, 4, SRCCOPY); }, {0, 0, 4, 8}},
        {"TransparentBlt past the end",
         [&](HDC d) { return TransparentBlt(d, 0, 0, 8, 4, src.dc, 0, 0, 8, 4, kKey); }, {0, 0, 4, 4}},
        {"entirely outside", [&](HDC d) { return BitBlt(d, 0, 0, 4, 4, src.dc, 100, 100, SRCCOPY); }, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Canvas dst(8, 8);
        dst.Fill(RGB(9, 9, 9));
        EXPECT_TRUE(c.blit(dst.dc));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                POINT p{x, y};
                EXPECT_EQ(dst.At(x, y), PtInRect(&c.copied, p) ? RGB(0, 200, 0) : RGB(9, 9, 9)) << x << "," << y;
            }
    }
    EXPECT_EQ(CreateCompatibleBitmap(nullptr, 1 << 15, 1 << 14), nullptr);  // 2^29 pixels
}

// --- DIB sections ------------------------------------------------------------------------------------------------

TEST(GdiDrawTest, DibSectionsShareTheirPixelsWithTheCaller)
{
    struct Case {
        int bits;
        bool topDown;
    };
    for (Case c : {Case{32, true}, Case{32, false}, Case{24, true}, Case{24, false}}) {
        SCOPED_TRACE(testing::Message() << c.bits << (c.topDown ? " top-down" : " bottom-up"));
        const int w = 5, h = 3;
        BITMAPINFO bmi{};
        bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bmi.bmiHeader.biWidth = w;
        bmi.bmiHeader.biHeight = c.topDown ? -h : h;
        bmi.bmiHeader.biPlanes = 1;
        bmi.bmiHeader.biBitCount = WORD(c.bits);
        void* bits = nullptr;
        HBITMAP dib = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
        ASSERT_TRUE(dib && bits);
        const int stride = ((w * c.bits + 31) / 32) * 4;
        auto* raw = static_cast<uint8_t*>(bits);
        auto rowOf = [&](int y) { return raw + size_t(c.topDown ? y : h - 1 - y) * size_t(stride); };
        const int bpp = c.bits / 8;

        DIBSECTION ds{};
        ASSERT_EQ(GetObject(dib, sizeof ds, &ds), int(sizeof ds));
        EXPECT_EQ(ds.dsBm.bmWidth, w);
        EXPECT_EQ(ds.dsBm.bmHeight, h);
        EXPECT_EQ(ds.dsBm.bmWidthBytes, stride);
        EXPECT_EQ(ds.dsBm.bmBits, bits);
        EXPECT_EQ(ds.dsBmih.biBitCount, c.bits);

        // The caller writes the top row's second pixel; GDI reads it there.
        uint8_t* p = rowOf(0) + 1 * bpp;
        p[0] = 30, p[1] = 20, p[2] = 10;  // B, G, R
        Canvas canvas(dib);
        EXPECT_EQ(canvas.At(1, 0), RGB(10, 20, 30));
        // GDI draws the bottom row's fourth pixel; the caller sees it in its memory.
        canvas.Fill(RGB(200, 100, 50), 3, 2, 1, 1);
        const uint8_t* q = rowOf(2) + 3 * bpp;
        EXPECT_EQ(q[0], 50);
        EXPECT_EQ(q[1], 100);
        EXPECT_EQ(q[2], 200);

        // GetDIBits gives the rows back in the layout asked for.
        BITMAPINFO get{};
        get.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        get.bmiHeader.biWidth = w;
        get.bmiHeader.biHeight = -h;
        get.bmiHeader.biPlanes = 1;
        get.bmiHeader.biBitCount = 32;
        std::vector<uint32_t> out(size_t(w * h));
        ASSERT_EQ(GetDIBits(canvas.dc, dib, 0, h, out.data(), &get, DIB_RGB_COLORS), h);
        EXPECT_EQ(out[1] & 0xFFFFFF, 0x0A141Eu);
        EXPECT_EQ(out[size_t(2 * w + 3)] & 0xFFFFFF, 0xC86432u);
    }

    BITMAPINFO huge{};
    huge.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    huge.bmiHeader.biWidth = 1 << 15;
    huge.bmiHeader.biHeight = 1 << 14;
    huge.bmiHeader.biPlanes = 1;
    huge.bmiHeader.biBitCount = 32;
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateDIBSection(nullptr, &huge, DIB_RGB_COLORS, &none, nullptr, 0), nullptr);
    EXPECT_EQ(none, nullptr);
    huge.bmiHeader.biWidth = 4;
    huge.bmiHeader.biHeight = 4;
    huge.bmiHeader.biBitCount = 8;  // palettes are not made
    EXPECT_EQ(CreateDIBSection(nullptr, &huge, DIB_RGB_COLORS, &none, nullptr, 0), nullptr);
}

TEST(GdiDrawTest, SetDIBitsWritesBottomUpRowsFromTheBottom)
{
    Canvas c(2, 2);
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = 2;
    bmi.bmiHeader.biHeight = 2;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 24;
    // Two rows of 8 bytes (6 of pixels + padding), bottom row first.
    const uint8_t rows[16] = {255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0};
    ASSERT_EQ(SetDIBits(c.dc, c.bmp, 0, 2, rows, &bmi, DIB_RGB_COLORS), 2);
    EXPECT_EQ(c.At(0, 1), RGB(0, 0, 255));  // blue at the bottom
    EXPECT_EQ(c.At(1, 0), RGB(255, 0, 0));  // red on top
}

// --- regions ----------------------------------------------------------------------------------------------------

// A bitmap painted on first use: its size is known at once, its painter runs once, when the
// bitmap is first selected, read or drawn from, and never for one deleted before that.
TEST(GdiDrawTest, ABitmapPaintedOnFirstUseIsPaintedOnceWhenFirstUsed)
{
    int paints = 0;
    auto make = [&paints] {
        return vl::mfc::CreateBitmapPaintedOnFirstUse(4, 3, [&paints](HDC dc) {
            ++paints;
            HBRUSH b = CreateSolidBrush(RGB(10, 200, 30));
            RECT r{1, 0, 4, 3};
            FillRect(dc, &r, b);
            DeleteObject(b);
        });
    };
    const COLORREF painted[] = {RGB(0, 0, 0), RGB(10, 200, 30), RGB(10, 200, 30), RGB(10, 200, 30)};
    // The pixel at (1, 0) after the first use: written bits land on the painted ones.
    const struct {
        const char* name;
        std::function<void(HBITMAP)> firstUse;
        COLORREF at1;
    } uses[] = {
        {"selected", [](HBITMAP h) { Canvas c(h); c.bmp = nullptr; }, RGB(10, 200, 30)},
        {"its bits read", [](HBITMAP h) { std::vector<uint32_t> bits(12); GetBitmapBits(h, 48, bits.data()); },
         RGB(10, 200, 30)},
        {"its first row written",
         [](HBITMAP h) { const uint32_t white[4] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF}; SetBitmapBits(h, 16, white); },
         RGB(255, 255, 255)},
    };
    for (const auto& use : uses) {
        SCOPED_TRACE(use.name);
        paints = 0;
        HBITMAP h = make();
        ASSERT_NE(h, nullptr);
        BITMAP bm{};
        ASSERT_EQ(GetObject(h, sizeof bm, &bm), int(sizeof bm));
        EXPECT_EQ(bm.bmWidth, 4);
        EXPECT_EQ(bm.bmHeight, 3);
        EXPECT_EQ(paints, 0) << "its size asked";
        use.firstUse(h);
        EXPECT_EQ(paints, 1);
        {
            Canvas target(4, 3);
            Canvas source(h);
            BitBlt(target.dc, 0, 0, 4, 3, source.dc, 0, 0, SRCCOPY);
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(target.At(x, 2), painted[x]) << x;
            EXPECT_EQ(target.At(1, 0), use.at1);
            source.bmp = nullptr;
        }
        EXPECT_EQ(paints, 1) << "painted once";
        DeleteObject(h);
    }
    paints = 0;
    DeleteObject(make());
    EXPECT_EQ(paints, 0) << "deleted before it was used";
    EXPECT_EQ(vl::mfc::CreateBitmapPaintedOnFirstUse(0, 3, [](HDC) {}), nullptr);
    EXPECT_EQ(vl::mfc::CreateBitmapPaintedOnFirstUse(4, 3, nullptr), nullptr);
}

TEST(GdiDrawTest, CombineRgnModes)
{
    // A = (0,0)-(10,10), B = (5,5)-(15,15).
    struct Case {
        int mode;
        int kind;
        RECT box;
        std::vector<POINT> in, out;
    };
    const Case cases[] = {
        {RGN_AND, SIMPLEREGION, {5, 5, 10, 10}, {{5, 5}, {9, 9}}, {{4, 4}, {10, 10}}},
        {RGN_OR, COMPLEXREGION, {0, 0, 15, 15}, {{0, 0}, {14, 14}, {7, 7}}, {{14, 0}, {0, 14}}},
        {RGN_XOR, COMPLEXREGION, {0, 0, 15, 15}, {{0, 0}, {14, 14}}, {{7, 7}, {14, 0}}},
        {RGN_DIFF, COMPLEXREGION, {0, 0, 10, 10}, {{0, 0}, {9, 4}}, {{7, 7}, {12, 12}}},
        {RGN_COPY, SIMPLEREGION, {0, 0, 10, 10}, {{0, 0}, {9, 9}}, {{10, 10}}},
    };
    HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(5, 5, 15, 15), out = CreateRectRgn(0, 0, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(CombineRgn(out, a, b, c.mode), c.kind);
        RECT box;
        EXPECT_EQ(GetRgnBox(out, &box), c.kind);
        EXPECT_TRUE(EqualRect(&box, &c.box));
        for (POINT p : c.in)
            EXPECT_TRUE(PtInRegion(out, p.x, p.y)) << p.x << "," << p.y;
        for (POINT p : c.out)
            EXPECT_FALSE(PtInRegion(out, p.x, p.y)) << p.x << "," << p.y;
    }
    // Disjoint AND is empty; a region combined into itself works.
    HRGN far = CreateRectRgn(100, 100, 110, 110);
    EXPECT_EQ(CombineRgn(out, a, far, RGN_AND), NULLREGION);
    EXPECT_EQ(CombineRgn(a, a, b, RGN_OR), COMPLEXREGION);
    EXPECT_EQ(CombineRgn(out, a, nullptr, RGN_OR), ERROR);
    for (HRGN r : {a, b, out, far})
        DeleteObject(r);
}

TEST(GdiDrawTest, RegionShapesDataAndOffsets)
{
    HRGN round = CreateRoundRectRgn(0, 0, 40, 20, 10, 10);
    EXPECT_FALSE(PtInRegion(round, 0, 0));    // cut corner
    EXPECT_TRUE(PtInRegion(round, 20, 0));    // straight edge
    EXPECT_FALSE(PtInRegion(round, 40, 10));  // right edge excluded
    HRGN ellipse = CreateEllipticRgn(0, 0, 20, 10);
    EXPECT_TRUE(PtInRegion(ellipse, 10, 5));
    EXPECT_FALSE(PtInRegion(ellipse, 1, 1));
    const POINT tri[] = {{0, 0}, {20, 0}, {0, 20}};
    HRGN poly = CreatePolygonRgn(tri, 3, ALTERNATE);
    EXPECT_TRUE(PtInRegion(poly, 2, 2));
    EXPECT_FALSE(PtInRegion(poly, 18, 18));

    // Through RGNDATA and back.
    DWORD size = GetRegionData(round, 0, nullptr);
    ASSERT_GT(size, sizeof(RGNDATAHEADER));
    std::vector<char> data(size);
    auto* rd = reinterpret_cast<RGNDATA*>(data.data());
    ASSERT_EQ(GetRegionData(round, size, rd), size);
    EXPECT_EQ(GetRegionData(round, size - 1, rd), 0u);
    HRGN copy = ExtCreateRegion(nullptr, size, rd);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(EqualRgn(copy, round));
    // A header that claims more rectangles than the bytes hold is refused.
    rd->rdh.nCount += 1;
    EXPECT_EQ(ExtCreateRegion(nullptr, size, rd), nullptr);

    EXPECT_EQ(OffsetRgn(copy, 100, 50), COMPLEXREGION);
    RECT box;
    GetRgnBox(copy, &box);
    EXPECT_EQ(box.left, 100);
    EXPECT_EQ(box.top, 50);
    EXPECT_FALSE(EqualRgn(copy, round));
    for (HRGN r : {round, ellipse, poly, copy})
        DeleteObject(r);
}

TEST(GdiDrawTest, ClipRegionsLimitDrawing)
{
    Canvas c(10, 10);
    c.Fill(RGB(255, 255, 255));
    HRGN clip = CreateRectRgn(2, 2, 5, 5);
    EXPECT_EQ(SelectClipRgn(c.dc, clip), SIMPLEREGION);
    c.Fill(RGB(255, 0, 0));
    EXPECT_EQ(c.At(3, 3), RGB(255, 0, 0));
    EXPECT_EQ(ExtSelectClipRgn(c.dc, nullptr, RGN_COPY), SIMPLEREGION);
    EXPECT_EQ(c.At(1, 1), RGB(255, 255, 255));
    HRGN got = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetClipRgn(c.dc, got), 0);  // none any more
    SelectClipRgn(c.dc, clip);
    EXPECT_EQ(GetClipRgn(c.dc, got), 1);
    EXPECT_TRUE(EqualRgn(got, clip));
    EXPECT_TRUE(PtVisible(c.dc, 3, 3));
    EXPECT_FALSE(PtVisible(c.dc, 6, 6));
    // FillRgn and FrameRgn in logical units.
    SelectClipRgn(c.dc, nullptr);
    c.Fill(RGB(255, 255, 255));
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    ASSERT_TRUE(FrameRgn(c.dc, clip, blue, 1, 1));
    EXPECT_EQ(c.At(2, 2), RGB(0, 0, 255));
    EXPECT_EQ(c.At(4, 4), RGB(0, 0, 255));
    EXPECT_EQ(c.At(3, 3), RGB(255, 255, 255));
    DeleteObject(blue);
    DeleteObject(clip);
    DeleteObject(got);
}

// --- shapes ------------------------------------------------------------------------------------------------------

TEST(GdiDrawTest, ShapesFillWhatTheirRegionsHold)
{
    Canvas c(40, 30);
    c.Fill(RGB(255, 255, 255));
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ oldBrush = SelectObject(c.dc, red);
    HGDIOBJ oldPen = SelectObject(c.dc, GetStockObject(NULL_PEN));
    ASSERT_TRUE(RoundRect(c.dc, 0, 0, 40, 30, 12, 12));
    HRGN same = CreateRoundRectRgn(0, 0, 40, 30, 12, 12);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(c.At(x, y) == RGB(255, 0, 0), bool(PtInRegion(same, x, y))) << x << "," << y;
    DeleteObject(same);
    // A pen frames inside the shape.
    SelectObject(c.dc, GetStockObject(BLACK_PEN));
    c.Fill(RGB(255, 255, 255));
    ASSERT_TRUE(Ellipse(c.dc, 0, 0, 40, 30));
    EXPECT_EQ(c.At(20, 0), RGB(0, 0, 0));
    EXPECT_EQ(c.At(20, 15), RGB(255, 0, 0));
    EXPECT_EQ(c.At(0, 0), RGB(255, 255, 255));
    SelectObject(c.dc, oldPen);
    SelectObject(c.dc, oldBrush);
    DeleteObject(red);

    // The focus rectangle is XOR: twice leaves nothing.
    c.Fill(RGB(10, 20, 30));
    RECT r{2, 2, 12, 9};
    DrawFocusRect(c.dc, &r);
    EXPECT_EQ(c.At(2, 2), RGB(245, 235, 225));
    EXPECT_EQ(c.At(3, 2), RGB(10, 20, 30));
    DrawFocusRect(c.dc, &r);
    EXPECT_EQ(c.At(2, 2), RGB(10, 20, 30));

    // A flood fill stops at the border colour.
    c.Fill(RGB(255, 255, 255));
    HBRUSH green = CreateSolidBrush(RGB(0, 128, 0));
    HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
    RECT frame{5, 5, 15, 15};
    FrameRect(c.dc, &frame, black);
    oldBrush = SelectObject(c.dc, green);
    ASSERT_TRUE(ExtFloodFill(c.dc, 8, 8, RGB(0, 0, 0), FLOODFILLBORDER));
    EXPECT_EQ(c.At(8, 8), RGB(0, 128, 0));
    EXPECT_EQ(c.At(5, 5), RGB(0, 0, 0));
    EXPECT_EQ(c.At(20, 20), RGB(255, 255, 255));
    EXPECT_FALSE(ExtFloodFill(c.dc, 5, 5, RGB(0, 0, 0), FLOODFILLBORDER));  // starts on the border
    SelectObject(c.dc, oldBrush);
    DeleteObject(green);
    DeleteObject(black);

    // Cosmetic PS_ALTERNATE: every other pixel.
    c.Fill(RGB(255, 255, 255));
    LOGBRUSH lb{BS_SOLID, RGB(0, 0, 0), 0};
    HPEN alt = ExtCreatePen(PS_COSMETIC | PS_ALTERNATE, 1, &lb, 0, nullptr);
    oldPen = SelectObject(c.dc, alt);
    MoveToEx(c.dc, 0, 20, nullptr);
    LineTo(c.dc, 10, 20);
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(c.At(x, 20), x % 2 == 0 ? RGB(0, 0, 0) : RGB(255, 255, 255)) << x;
    EXPECT_EQ(c.At(10, 20), RGB(255, 255, 255));
    SelectObject(c.dc, oldPen);
    DeleteObject(alt);
}

TEST(GdiDrawTest, EdgesAndThreeDRectanglesUseTheirColours)
{
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap bmp;
    bmp.CreateCompatibleBitmap(&dc, 20, 20);
    CBitmap* old = dc.SelectObject(&bmp);
    dc.Draw3dRect(0, 0, 10, 10, RGB(255, 0, 0), RGB(0, 0, 255));
    EXPECT_EQ(dc.GetPixel(0, 5), RGB(255, 0, 0));
    EXPECT_EQ(dc.GetPixel(5, 0), RGB(255, 0, 0));
    EXPECT_EQ(dc.GetPixel(9, 5), RGB(0, 0, 255));
    EXPECT_EQ(dc.GetPixel(5, 9), RGB(0, 0, 255));

    CRect r(0, 0, 20, 20);
    ASSERT_TRUE(dc.DrawEdge(&r, EDGE_SUNKEN, BF_RECT | BF_ADJUST));
    EXPECT_EQ(dc.GetPixel(0, 10), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(dc.GetPixel(1, 10), GetSysColor(COLOR_3DDKSHADOW));
    EXPECT_EQ(dc.GetPixel(19, 10), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(dc.GetPixel(18, 10), GetSysColor(COLOR_3DLIGHT));
    EXPECT_EQ(r, CRect(2, 2, 18, 18));
    dc.SelectObject(old);
}

TEST(GdiDrawTest, BrushesPatternsMasksAndGradients)
{
    Canvas c(16, 16);
    // Hatches: the line in the brush colour, the background colour between when opaque.
    HBRUSH hatch = CreateHatchBrush(HS_HORIZONTAL, RGB(200, 0, 0));
    SetBkColor(c.dc, RGB(0, 0, 90));
    RECT all{0, 0, 16, 16};
    FillRect(c.dc, &all, hatch);
    EXPECT_EQ(c.At(3, 7), RGB(200, 0, 0));
    EXPECT_EQ(c.At(3, 15), RGB(200, 0, 0));
    EXPECT_EQ(c.At(3, 3), RGB(0, 0, 90));
    DeleteObject(hatch);

    // A monochrome pattern: 0 bits in the text colour, 1 bits in the background colour.
    const WORD rows[8] = {0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00};  // 1 on even rows
    HBITMAP tile = CreateBitmap(8, 8, 1, 1, rows);
    HBRUSH pattern = CreatePatternBrush(tile);
    SetTextColor(c.dc, RGB(1, 2, 3));
    SetBkColor(c.dc, RGB(250, 240, 230));
    FillRect(c.dc, &all, pattern);
    EXPECT_EQ(c.At(5, 0), RGB(250, 240, 230));
    EXPECT_EQ(c.At(5, 1), RGB(1, 2, 3));
    EXPECT_EQ(c.At(5, 10), RGB(250, 240, 230));
    DeleteObject(pattern);

    // PATINVERT twice leaves the pixels as they were.
    c.Fill(RGB(10, 200, 30));
    HBRUSH brush = CreateSolidBrush(RGB(255, 0, 255));
    HGDIOBJ old = SelectObject(c.dc, brush);
    PatBlt(c.dc, 0, 0, 16, 16, PATINVERT);
    EXPECT_EQ(c.At(8, 8), RGB(10 ^ 255, 200, 30 ^ 255));
    PatBlt(c.dc, 0, 0, 16, 16, PATINVERT);
    EXPECT_EQ(c.At(8, 8), RGB(10, 200, 30));
    SelectObject(c.dc, old);
    DeleteObject(brush);

    // MaskBlt: the source where the mask has 1, the destination left where 0.
    Canvas src(16, 16);
    src.Fill(RGB(0, 0, 255));
    Canvas mask(16, 16, 1);
    mask.Fill(RGB(255, 255, 255), 0, 0, 8, 16);
    c.Fill(RGB(9, 9, 9));
    ASSERT_TRUE(MaskBlt(c.dc, 0, 0, 16, 16, src.dc, 0, 0, mask.bmp, 0, 0, MAKEROP4(SRCCOPY, 0x00AA0029u)));
    EXPECT_EQ(c.At(2, 2), RGB(0, 0, 255));
    EXPECT_EQ(c.At(12, 2), RGB(9, 9, 9));
    DeleteObject(tile);

    // Horizontal gradient: the end colours at the ends.
    TRIVERTEX v[2] = {{0, 0, 0xFF00, 0, 0, 0}, {16, 16, 0, 0, 0xFF00, 0}};
    GRADIENT_RECT g{0, 1};
    ASSERT_TRUE(GradientFill(c.dc, v, 2, &g, 1, GRADIENT_FILL_RECT_H));
    EXPECT_EQ(c.At(0, 5), RGB(255, 0, 0));
    EXPECT_EQ(c.At(15, 5), RGB(0, 0, 255));
    EXPECT_EQ(c.At(8, 0), c.At(8, 15));
    GRADIENT_RECT bad{0, 7};
    GradientFill(c.dc, v, 2, &bad, 1, GRADIENT_FILL_RECT_V);  // a vertex past the end draws nothing
    EXPECT_EQ(c.At(0, 5), RGB(255, 0, 0));
}

TEST(GdiDrawTest, MappingModesScaleLogicalUnits)
{
    Canvas c(40, 40);
    c.Fill(RGB(255, 255, 255));
    EXPECT_EQ(SetMapMode(c.dc, MM_LOMETRIC), 0);  // metric modes are not made
    EXPECT_EQ(SetMapMode(c.dc, MM_ANISOTROPIC), MM_TEXT);
    SetWindowExtEx(c.dc, 100, 100, nullptr);
    SetViewportExtEx(c.dc, 200, 200, nullptr);
    RECT r{0, 0, 10, 10};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(c.dc, &r, red);
    POINT p[2] = {{10, 10}, {5, 0}};
    LPtoDP(c.dc, p, 2);
    EXPECT_EQ(p[0].x, 20);
    EXPECT_EQ(p[1].x, 10);
    DPtoLP(c.dc, p, 2);
    EXPECT_EQ(p[0].x, 10);
    SetMapMode(c.dc, MM_TEXT);
    EXPECT_EQ(c.At(19, 19), RGB(255, 0, 0));
    EXPECT_EQ(c.At(20, 20), RGB(255, 255, 255));
    DeleteObject(red);

    // The disabled look: the shape in the highlight colour one pixel down-right, then in
    // the shadow colour.
    HBITMAP shape = CreateCompatibleBitmap(nullptr, 6, 6);
    {
        // Drawn, then let go: a bitmap is in one DC at a time.
        HDC mem = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(mem, shape);
        RECT all{0, 0, 6, 6}, square{0, 0, 3, 3};
        FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        FillRect(mem, &square, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        SelectObject(mem, old);
        DeleteDC(mem);
    }
    c.Fill(RGB(100, 100, 100));
    ASSERT_TRUE(DrawStateW(c.dc, nullptr, nullptr, reinterpret_cast<LPARAM>(shape), 0, 0, 0, 6, 6,
                           DST_BITMAP | DSS_DISABLED));
    EXPECT_EQ(c.At(1, 1), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(c.At(3, 3), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(c.At(5, 5), RGB(100, 100, 100));
    DeleteObject(shape);
}

// --- objects ------------------------------------------------------------------------------------------------------

TEST(GdiDrawTest, ObjectsSelectedIntoADcAreNotDeletedUnderIt)
{
    size_t before = vl::mfc::gdi::LiveObjectCount();
    struct Case {
        const char* what;
        std::function<HGDIOBJ()> make;
    };
    const Case cases[] = {
        {"pen", [] { return HGDIOBJ(CreatePen(PS_SOLID, 1, 0)); }},
        {"brush", [] { return HGDIOBJ(CreateSolidBrush(0)); }},
        {"hatch brush", [] { return HGDIOBJ(CreateHatchBrush(HS_CROSS, 0)); }},
        {"bitmap", [] { return HGDIOBJ(CreateCompatibleBitmap(nullptr, 4, 4)); }},
        {"font", [] {
             LOGFONTW lf;
             lf.lfHeight = -12;
             return HGDIOBJ(CreateFontIndirectW(&lf));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ h = c.make();
        ASSERT_NE(h, nullptr);
        HGDIOBJ old = SelectObject(dc, h);
        EXPECT_FALSE(DeleteObject(h));
        EXPECT_NE(GetObjectType(h), 0u);  // still there, still the caller's
        SelectObject(dc, old);
        EXPECT_TRUE(DeleteObject(h));
        DeleteDC(dc);
    }
    // A C++ object that goes while its handle is selected: the handle goes with the DC's
    // last use of it instead of leaking.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ pen;
    {
        CPen owned(PS_DOT, 1, 0);
        pen = owned.m_hObject;
        SelectObject(dc, pen);
    }
    EXPECT_NE(GetObjectType(pen), 0u);
    DeleteDC(dc);
    EXPECT_EQ(GetObjectType(pen), 0u);
    // A pattern brush keeps its own pixels.
    HBITMAP bmp = CreateCompatibleBitmap(nullptr, 8, 8);
    HBRUSH pattern = CreatePatternBrush(bmp);
    DeleteObject(bmp);
    DeleteObject(pattern);
    EXPECT_EQ(vl::mfc::gdi::LiveObjectCount(), before);
}

// --- windows ------------------------------------------------------------------------------------------------------

class CRecorder : public CWnd {
public:
    int m_clicks = 0;
    COLORREF m_colour = RGB(255, 0, 0);

protected:
    void OnPaint()
    {
        CPaintDC dc(this);
        CRect r;
        GetClientRect(&r);
        dc.FillSolidRect(&r, m_colour);
    }
    void OnLButtonDown(UINT, CPoint) { ++m_clicks; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CRecorder, CWnd)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

TEST(GdiDrawTest, AWindowRegionShapesPaintingAndThePointer)
{
    CRecorder behind, front;
    behind.m_colour = RGB(0, 0, 255);
    ASSERT_TRUE(behind.CreateEx(0, mfctest::PlainClass(), L"behind", WS_POPUP | WS_VISIBLE, CRect(100, 100, 400, 400),
                                nullptr, 0));
    ASSERT_TRUE(front.CreateEx(0, mfctest::PlainClass(), L"front", WS_POPUP | WS_VISIBLE, CRect(150, 150, 250, 250),
                               nullptr, 0));
    PumpMessages(50);
    ASSERT_EQ(front.SetWindowRgn(CreateRoundRectRgn(0, 0, 100, 100, 40, 40), TRUE), 1);
    front.m_colour = RGB(0, 200, 0);
    PumpMessages(50);

    HRGN got = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(front.GetWindowRgn(got), COMPLEXREGION);
    EXPECT_FALSE(PtInRegion(got, 1, 1));
    EXPECT_TRUE(PtInRegion(got, 50, 50));
    DeleteObject(got);

    // Painted inside only.
    EXPECT_EQ(SurfacePixel(front, 50, 50), RGB(0, 200, 0));
    EXPECT_NE(SurfacePixel(front, 1, 1), RGB(0, 200, 0));
    // The screen shows the window behind through the cut corner.
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(GetPixel(screen, 151, 151), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(screen, 200, 200), RGB(0, 200, 0));
    ReleaseDC(nullptr, screen);
    HDC display = CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
    EXPECT_EQ(GetPixel(display, 300, 300), RGB(0, 0, 255));
    DeleteDC(display);
    EXPECT_EQ(CreateDCW(L"WINSPOOL", nullptr, nullptr, nullptr), nullptr);

    EXPECT_EQ(WindowFromPoint(POINT{151, 151}), behind.m_hWnd);
    EXPECT_EQ(WindowFromPoint(POINT{200, 200}), front.m_hWnd);
    Click(front, 1, 1);  // outside the shape: the window behind
    EXPECT_EQ(front.m_clicks, 0);
    EXPECT_EQ(behind.m_clicks, 1);
    Click(front, 50, 50);
    EXPECT_EQ(front.m_clicks, 1);
    EXPECT_EQ(behind.m_clicks, 1);

    front.SetWindowRgn(nullptr, TRUE);
    EXPECT_EQ(WindowFromPoint(POINT{151, 151}), front.m_hWnd);
    front.DestroyWindow();
    behind.DestroyWindow();
}

TEST(GdiDrawTest, UpdateRegionsFollowInvalidateAndValidate)
{
    mfctest::WindowGuard w(mfctest::TopLevel(10, 10, 100, 100));
    PumpMessages(50);
    HRGN part = CreateRectRgn(10, 10, 30, 20);
    ASSERT_TRUE(InvalidateRgn(w, part, FALSE));
    HRGN update = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetUpdateRgn(w, update, FALSE), SIMPLEREGION);
    EXPECT_TRUE(EqualRgn(update, part));
    HRGN half = CreateRectRgn(10, 10, 20, 20);
    ValidateRgn(w, half);
    EXPECT_EQ(GetUpdateRgn(w, update, FALSE), SIMPLEREGION);
    EXPECT_FALSE(PtInRegion(update, 15, 15));
    EXPECT_TRUE(PtInRegion(update, 25, 15));
    for (HRGN r : {part, update, half})
        DeleteObject(r);
}

TEST(GdiDrawTest, LayeredWindowsShowWhereTheirPixelsAreNotClear)
{
    mfctest::WindowGuard plain(mfctest::TopLevel(300, 300, 40, 40));
    EXPECT_FALSE(SetLayeredWindowAttributes(plain, 0, 128, LWA_ALPHA));  // not layered

    HWND h = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW, mfctest::PlainClass(), L"", WS_POPUP | WS_VISIBLE, 500,
                             300, 40, 40, nullptr, nullptr, nullptr, nullptr);
    mfctest::WindowGuard layered(h);
    ASSERT_TRUE(SetLayeredWindowAttributes(h, 0, 220, LWA_ALPHA));
    COLORREF key;
    BYTE alpha;
    DWORD flags;
    ASSERT_TRUE(GetLayeredWindowAttributes(h, &key, &alpha, &flags));
    EXPECT_EQ(alpha, 220);
    EXPECT_EQ(flags, LWA_ALPHA);

    // Per-pixel alpha from a 32-bit DIB: the left half clear.
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = 40;
    bmi.bmiHeader.biHeight = 40;  // bottom-up, as a shadow would be
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_TRUE(dib);
    auto* px = static_cast<uint32_t*>(bits);
    for (int i = 0; i < 40 * 40; ++i)
        px[i] = (i % 40) < 20 ? 0u : 0x80400000u;  // premultiplied red at half alpha
    Canvas src(dib);
    POINT at{0, 0};
    SIZE size{40, 40};
    BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ASSERT_TRUE(UpdateLayeredWindow(h, nullptr, nullptr, &size, src.dc, &at, 0, &bf, ULW_ALPHA));
    EXPECT_EQ(WindowFromPoint(POINT{505, 320}), nullptr);
    EXPECT_EQ(WindowFromPoint(POINT{530, 320}), h);
    EXPECT_EQ(SurfacePixel(h, 30, 20), RGB(127, 0, 0));  // shown at full strength
}

} // namespace
