// Global memory, streams on it, OLE pictures (HIMETRIC sizes, rendering, handles) and
// registered clipboard formats.
#include "image_fixtures.h"
#include "image_test_util.h"
#include "mfc_test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using namespace imgfix;
using namespace imgtest;

namespace {

// Checks global memory blocks, streams over them, pictures loaded from those streams and
// registered format numbers. The picture tests build file bytes in memory, wrap them in a stream,
// load them and compare sizes, drawn pixels and handles. Streams and pictures are counted
// references, which the code that obtained them releases. Picture sizes and source rectangles are
// in HIMETRIC, measured from the bottom up, so an upright drawing starts at the full height and
// runs by the negative height. The constants here are alpha, red, green, blue from the top byte
// down, unlike the COLORREF values read back from a DC.
constexpr uint32_t R = 0xFFFF0000, G = 0xFF00FF00, B = 0xFF0000FF, W = 0xFFFFFFFF;

// A stream over a copy of the bytes that frees its block when released.
IStream* StreamOf(const Bytes& bytes)
{
    // The block belongs to this function until the stream is made with TRUE, which hands it over;
    // after that only the stream may free it.
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(mem), bytes.data(), bytes.size());
    GlobalUnlock(mem);
    IStream* s = nullptr;
    EXPECT_EQ(CreateStreamOnHGlobal(mem, TRUE, &s), S_OK);
    return s;
}

// A size of 0 stands for the full length of the bytes; another value lets a test announce fewer
// bytes than there are.
HRESULT Load(const Bytes& bytes, IPicture** out, LONG size = 0)
{
    IStream* s = StreamOf(bytes);
    HRESULT hr = OleLoadPicture(s, size ? size : LONG(bytes.size()), FALSE, __uuidof(IPicture),
                                reinterpret_cast<void**>(out));
    // Released whether or not loading worked. A loaded picture therefore has to live on without
    // its stream.
    s->Release();
    return hr;
}

// As the callers turn HIMETRIC back into pixels at 96 dots per inch.
int Pixels96(LONG himetric)
{
    // An inch is 2540 HIMETRIC units, and adding half of that rounds to the nearest pixel: 265 *
    // 96 + 1270 = 26710, divided by 2540 gives 10. The product is formed in 64 bits so that a
    // large size does not overflow.
    return int((int64_t(himetric) * 96 + 1270) / 2540);
}

} // namespace

TEST(GlobalMemoryTest, MovableAndFixedBlocks)
{
    // GHND asks for a movable block filled with zeros, which the check of its last byte relies on.
    HGLOBAL mem = GlobalAlloc(GHND, 16);
    ASSERT_NE(mem, nullptr);
    EXPECT_EQ(GlobalSize(mem), 16u);
    auto* p = static_cast<uint8_t*>(GlobalLock(mem));
    ASSERT_NE(p, nullptr);
    // The handle of a movable block is not its address; the bytes are reached through GlobalLock.
    EXPECT_NE(static_cast<void*>(p), mem);
    EXPECT_EQ(p[15], 0);
    // Seven letters and the terminator, so the block can be read back as a string later.
    std::memcpy(p, "picture", 8);
    // Locks nest: a second lock gives the same address and raises the count to two, so two unlocks
    // are needed.
    EXPECT_EQ(GlobalLock(mem), p);
    EXPECT_TRUE(GlobalUnlock(mem));   // still locked once
    EXPECT_FALSE(GlobalUnlock(mem));  // now unlocked
    // Growing happens with the count at zero. The handle stays the same and the contents are kept,
    // but the address has to be asked for again.
    EXPECT_EQ(GlobalReAlloc(mem, 4096, GMEM_MOVEABLE), mem);
    EXPECT_EQ(GlobalSize(mem), 4096u);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(mem)), "picture");
    GlobalUnlock(mem);
    EXPECT_EQ(GlobalFree(mem), nullptr);
    // GlobalFree returns null on success and the handle on failure. A handle already freed is
    // recognised: it cannot be freed again, locked or measured.
    EXPECT_EQ(GlobalFree(mem), mem);
    EXPECT_EQ(GlobalLock(mem), nullptr);
    EXPECT_EQ(GlobalSize(mem), 0u);

    HGLOBAL fixed = GlobalAlloc(GPTR, 8);
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(GlobalLock(fixed), fixed);  // a fixed block's handle is its address
    EXPECT_EQ(GlobalFree(fixed), nullptr);
}

TEST(StreamTest, ReadsWritesSeeksAndOwnsItsBlock)
{
    IStream* s = nullptr;
    // With a null handle the stream allocates a block of its own, and TRUE makes it free that
    // block on its last release.
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK);
    ULONG n = 0;
    EXPECT_EQ(s->Write("0123456789", 10, &n), S_OK);
    EXPECT_EQ(n, 10u);
    LARGE_INTEGER at{};
    at.QuadPart = 4;
    ULARGE_INTEGER pos{};
    EXPECT_EQ(s->Seek(at, STREAM_SEEK_SET, &pos), S_OK);
    EXPECT_EQ(pos.QuadPart, 4u);
    char buf[16] = {};
    // Reads from 4 to 7. The buffer started as zeros, so the three characters are already
    // terminated.
    EXPECT_EQ(s->Read(buf, 3, &n), S_OK);
    EXPECT_STREQ(buf, "456");
    // Only 7, 8 and 9 are left, so 16 requested bytes yield 3, and S_FALSE tells a short read from
    // a full one.
    EXPECT_EQ(s->Read(buf, 16, &n), S_FALSE);  // short read at the end
    EXPECT_EQ(n, 3u);
    at.QuadPart = -2;
    EXPECT_EQ(s->Seek(at, STREAM_SEEK_END, &pos), S_OK);
    EXPECT_EQ(pos.QuadPart, 8u);
    // The position is 8 after the last seek, so this would land at -12, before the start, and is
    // refused.
    at.QuadPart = -20;
    EXPECT_EQ(s->Seek(at, STREAM_SEEK_CUR, &pos), STG_E_INVALIDFUNCTION);
    STATSTG st;
    EXPECT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(st.cbSize.QuadPart, 10u);
    ULARGE_INTEGER size{};
    size.QuadPart = 4;
    // Shortens the stream, not the memory: the block checked further down still has its ten bytes.
    EXPECT_EQ(s->SetSize(size), S_OK);
    EXPECT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(st.cbSize.QuadPart, 4u);

    ISequentialStream* seq = nullptr;
    EXPECT_EQ(s->QueryInterface(__uuidof(ISequentialStream), reinterpret_cast<void**>(&seq)), S_OK);
    // QueryInterface added a reference. Without this release the final count below would be 1 and
    // the block would not be freed.
    seq->Release();
    HGLOBAL mem = nullptr;
    // The handle is only lent. It has to be used before the stream's last release frees the block.
    EXPECT_EQ(GetHGlobalFromStream(s, &mem), S_OK);
    EXPECT_GE(GlobalSize(mem), 10u);
    EXPECT_EQ(std::memcmp(GlobalLock(mem), "0123456789", 10), 0);
    GlobalUnlock(mem);
    EXPECT_EQ(s->Release(), 0u);
    // Getting the handle back means that the call failed, because the block was already gone.
    EXPECT_EQ(GlobalFree(mem), mem);  // the stream freed it

    // A stream that leaves its block alone, over bytes already there.
    HGLOBAL kept = GlobalAlloc(GMEM_MOVEABLE, 3);
    std::memcpy(GlobalLock(kept), "abc", 3);
    GlobalUnlock(kept);
    ASSERT_EQ(CreateStreamOnHGlobal(kept, FALSE, &s), S_OK);
    // Clears what the earlier reads left, so the string compared next comes from this read alone
    // and is terminated.
    std::memset(buf, 0, sizeof buf);
    EXPECT_EQ(s->Read(buf, 3, &n), S_OK);
    EXPECT_STREQ(buf, "abc");
    s->Release();
    // Null means success: the block outlived its stream and was still the test's to free.
    EXPECT_EQ(GlobalFree(kept), nullptr);
    EXPECT_EQ(CreateStreamOnHGlobal(kept, FALSE, &s), E_INVALIDARG);
}

TEST(OlePictureTest, SizesInHimetricAndRenderingUpright)
{
    // Four colours, one to a corner: red and green above, blue and white below. A picture drawn
    // mirrored or upside down puts a wrong colour in at least one corner.
    Pixels quad{10, 7, {}};
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 10; ++x)
            quad.argb.push_back(y < 3 ? (x < 5 ? R : G) : (x < 5 ? B : W));
    // The GIF stores palette positions, so these numbers must follow the order of the palette
    // given to it below: red, green, blue, white.
    std::vector<uint8_t> idx;
    for (uint32_t c : quad.argb)
        idx.push_back(uint8_t(c == R ? 0 : c == G ? 1 : c == B ? 2 : 3));
    QImage qimg(10, 7, QImage::Format_RGB32);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 10; ++x)
            qimg.setPixel(x, y, quad.At(x, y));

    struct Case {
        const char* name;
        Bytes bytes;
        SHORT type;
        int w, h;
        LONG hmW, hmH;
    };
    // The HIMETRIC sizes are pixels * 2540 / 96, rounded: 10 gives 265, 7 gives 185 and 16 gives
    // 423.
    const Case cases[] = {
        {"BMP", Bmp(quad, 24), PICTYPE_BITMAP, 10, 7, 265, 185},
        {"GIF", Gif(10, 7, idx, {R, G, B, W}), PICTYPE_BITMAP, 10, 7, 265, 185},
        {"PNG", PngOf(qimg), PICTYPE_BITMAP, 10, 7, 265, 185},
        {"ICO", IconFile({SolidIcon(16, G)}), PICTYPE_ICON, 16, 16, 423, 423},
        {"TGA", Tga(quad, 24, false, false), PICTYPE_BITMAP, 10, 7, 265, 185},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IPicture* pic = nullptr;
        ASSERT_EQ(Load(c.bytes, &pic), S_OK);
        SHORT type = 0;
        LONG hmW = 0, hmH = 0;
        pic->get_Type(&type);
        pic->get_Width(&hmW);
        pic->get_Height(&hmH);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(hmW, c.hmW);
        EXPECT_EQ(hmH, c.hmH);
        // Converting back has to give the exact pixel size in spite of the rounding on the way
        // there.
        EXPECT_EQ(Pixels96(hmW), c.w);
        EXPECT_EQ(Pixels96(hmH), c.h);

        // Rendered the way the skin code does: the whole picture from its bottom up.
        MemSurface s(c.w + 2, c.h + 2, RGB(9, 9, 9));
        RECT bounds{0, 0, c.w, c.h};
        ASSERT_EQ(pic->Render(s.dc, 1, 1, c.w, c.h, 0, hmH, hmW, -hmH, &bounds), S_OK);
        EXPECT_EQ(GetPixel(s.dc, 0, 0), RGB(9, 9, 9));
        if (c.type == PICTYPE_BITMAP) {
            // The four corners of the picture, shifted by one: its last column 9 lies at 10 and
            // its last row 6 at 7.
            EXPECT_EQ(GetPixel(s.dc, 1, 1), RGB(255, 0, 0));
            EXPECT_EQ(GetPixel(s.dc, 10, 1), RGB(0, 255, 0));
            EXPECT_EQ(GetPixel(s.dc, 1, 7), RGB(0, 0, 255));
            EXPECT_EQ(GetPixel(s.dc, 10, 7), RGB(255, 255, 255));
        } else {
            EXPECT_EQ(GetPixel(s.dc, 1, 1), RGB(9, 9, 9));  // the icon's masked column
            EXPECT_EQ(GetPixel(s.dc, 2, 1), RGB(0, 255, 0));
        }

        // The handle still belongs to the picture, so it is inspected here but not deleted.
        OLE_HANDLE handle = 0;
        ASSERT_EQ(pic->get_Handle(&handle), S_OK);
        if (c.type == PICTYPE_BITMAP) {
            BITMAP bm;
            ASSERT_EQ(GetObject(reinterpret_cast<HGDIOBJ>(uintptr_t(handle)), sizeof bm, &bm), int(sizeof bm));
            EXPECT_EQ(bm.bmWidth, c.w);
            EXPECT_EQ(bm.bmHeight, c.h);
        } else {
            ICONINFO ii;
            ASSERT_TRUE(GetIconInfo(reinterpret_cast<HICON>(uintptr_t(handle)), &ii));
            // Half of the icon's width of 16.
            EXPECT_EQ(ii.xHotspot, 8u);
            // GetIconInfo makes new bitmaps for the caller, who has to delete both.
            DeleteObject(ii.hbmColor);
            DeleteObject(ii.hbmMask);
        }
        EXPECT_EQ(pic->Release(), 0u);
    }
}

TEST(OlePictureTest, TransparencyShowsTheBackgroundAndPartsRenderScaledOrFlipped)
{
    // 4 x 2: the top row red, the bottom row blue; index 2 (the right half of the top row)
    // transparent.
    Bytes gif = Gif(4, 2, {0, 0, 2, 2, 1, 1, 1, 1}, {R, B, G, W}, 2);
    IPicture* pic = nullptr;
    ASSERT_EQ(Load(gif, &pic), S_OK);
    LONG hmW = 0, hmH = 0;
    pic->get_Width(&hmW);
    pic->get_Height(&hmH);
    DWORD attributes = 0;
    pic->get_Attributes(&attributes);
    EXPECT_TRUE(attributes & PICTURE_TRANSPARENT);

    // The destination x, y, cx, cy is in pixels; the source xs, ys, cxs, cys is in HIMETRIC.
    struct Case {
        const char* name;
        COLORREF background;
        LONG x, y, cx, cy, xs, ys, cxs, cys;
        POINT at;
        COLORREF want;
    };
    const COLORREF red = RGB(255, 0, 0), blue = RGB(0, 0, 255), black = 0, white = RGB(255, 255, 255);
    // In the doubled case each source pixel covers two by two, so the point 1, 3 falls in the
    // first column of the bottom row, which is blue. With a positive source height starting at 0
    // the bottom row comes out on top.
    const Case cases[] = {
        {"transparent over black", black, 0, 0, 4, 2, 0, hmH, hmW, -hmH, {3, 0}, black},
        {"transparent over white", white, 0, 0, 4, 2, 0, hmH, hmW, -hmH, {3, 0}, white},
        {"opaque part", white, 0, 0, 4, 2, 0, hmH, hmW, -hmH, {0, 0}, red},
        {"twice the size", white, 0, 0, 8, 4, 0, hmH, hmW, -hmH, {1, 3}, blue},
        {"positive source height turns it over", white, 0, 0, 4, 2, 0, 0, hmW, hmH, {0, 0}, blue},
        {"the left half only", white, 0, 0, 2, 2, 0, hmH, hmW / 2, -hmH, {1, 0}, red},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Large enough for the doubled case, the biggest of them.
        MemSurface s(8, 4, c.background);
        ASSERT_EQ(pic->Render(s.dc, c.x, c.y, c.cx, c.cy, c.xs, c.ys, c.cxs, c.cys, nullptr), S_OK);
        EXPECT_EQ(GetPixel(s.dc, c.at.x, c.at.y), c.want);
    }
    EXPECT_EQ(pic->Render(nullptr, 0, 0, 4, 2, 0, hmH, hmW, -hmH, nullptr), E_INVALIDARG);
    pic->Release();
}

TEST(OlePictureTest, WhatIsNotAPictureIsRefused)
{
    Bytes bmp = Bmp(Pattern(4, 4, {R, G}), 24);
    const struct {
        const char* name;
        Bytes bytes;
        // Passed on to Load, where 0 means all the bytes. The pixels of the 4 x 4 bitmap alone
        // take 48 bytes, so an announced 30 cannot hold it.
        LONG size;
    } cases[] = {
        {"text", Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'}, 0},
        {"a size shorter than the picture", bmp, 30},
        {"a broken GIF", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as a value other than null, so finding null afterwards proves that the failing
        // call cleared it.
        IPicture* pic = reinterpret_cast<IPicture*>(uintptr_t(1));
        EXPECT_EQ(Load(c.bytes, &pic, c.size), CTL_E_INVALIDPICTURE);
        EXPECT_EQ(pic, nullptr);
    }
    IPicture* pic = nullptr;
    // A missing stream gets a different error from a stream whose bytes are no picture.
    EXPECT_EQ(OleLoadPicture(nullptr, 0, FALSE, __uuidof(IPicture), reinterpret_cast<void**>(&pic)), E_POINTER);
}

// Pictures in one block are read where they lie, each leaving the stream at the next.
TEST(OlePictureTest, PicturesInOneBlockLoadOneAfterTheOther)
{
    // The two differ in size and depth, so reading the first one twice would show in the sizes
    // expected below.
    const Bytes first = Bmp(Pattern(4, 3, {R, G}), 24), second = Bmp(Pattern(6, 5, {B, W}), 32);
    Bytes both = first;
    both.insert(both.end(), second.begin(), second.end());
    IStream* s = StreamOf(both);
    const struct {
        const Bytes& bytes;
        LONG hmW, hmH;
    } pictures[] = {{first, 106, 79}, {second, 159, 132}};
    for (const auto& p : pictures) {
        IPicture* pic = nullptr;
        // The stream is not rewound between the calls. Each picture has to consume exactly its own
        // bytes, or the next one would start in the wrong place.
        ASSERT_EQ(OleLoadPicture(s, LONG(p.bytes.size()), FALSE, __uuidof(IPicture), reinterpret_cast<void**>(&pic)),
                  S_OK);
        OLE_XSIZE_HIMETRIC w = 0;
        OLE_YSIZE_HIMETRIC h = 0;
        pic->get_Width(&w);
        pic->get_Height(&h);
        EXPECT_EQ(w, p.hmW);
        EXPECT_EQ(h, p.hmH);
        pic->Release();
    }
    ULARGE_INTEGER at {};
    // Moving by zero from the current position only reports where the stream stands, here the end
    // of both pictures.
    ASSERT_EQ(s->Seek(LARGE_INTEGER {}, STREAM_SEEK_CUR, &at), S_OK);
    EXPECT_EQ(at.QuadPart, both.size());
    // Nothing is left to read: the stream's end is no picture.
    IPicture* none = nullptr;
    EXPECT_EQ(OleLoadPicture(s, 0, FALSE, __uuidof(IPicture), reinterpret_cast<void**>(&none)), CTL_E_INVALIDPICTURE);
    EXPECT_EQ(none, nullptr);
    s->Release();
}

namespace {

// Tall pictures, opaque and with partial alpha, as the skin's strips are: each drawn over a
// grey background, the colours blended by alpha.
void RenderTallPictures()
{
    constexpr int kW = 4, kH = 120;  // more rows than Qt draws on one thread
    // The colours are stored without being multiplied by their alpha, so drawing has to do the
    // blending.
    QImage straight(kW, kH, QImage::Format_ARGB32);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            straight.setPixel(x, y, x == 0 ? 0x80FF0000u : x == 1 ? 0xFF00FF00u : x == 2 ? 0x00000000u : 0x400000FFu);
    // Each row is the same four colours, so each column has one colour from top to bottom.
    Pixels columns{kW, kH, {}};
    for (int y = 0; y < kH; ++y)
        columns.argb.insert(columns.argb.end(), {R, G, B, W});
    // Expected channels are colour * alpha + 100 * (1 - alpha). For red at 128 of 255 that is 128
    // + 50 = 178, with 50 in the other two; for blue at 64 of 255 it is 64 + 75 = 139, with 75 in
    // the others.
    const struct {
        const char* name;
        Bytes bytes;
        COLORREF want[kW];
    } cases[] = {
        {"opaque", Bmp(columns, 24),
         {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 255)}},
        // Over grey 100: red at half strength, clear, a quarter of blue.
        {"partial alpha", PngOf(straight), {RGB(178, 50, 50), RGB(0, 255, 0), RGB(100, 100, 100), RGB(75, 75, 139)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IPicture* pic = nullptr;
        ASSERT_EQ(Load(c.bytes, &pic), S_OK);
        LONG hmW = 0, hmH = 0;
        pic->get_Width(&hmW);
        pic->get_Height(&hmH);
        MemSurface s(kW, kH, RGB(100, 100, 100));
        ASSERT_EQ(pic->Render(s.dc, 0, 0, kW, kH, 0, hmH, hmW, -hmH, nullptr), S_OK);
        // Looks at the first and last rows of each column and allows a difference of one for
        // rounding in the blend.
        for (int x = 0; x < kW; ++x)
            for (int y : {0, kH - 1}) {
                const COLORREF got = GetPixel(s.dc, x, y);
                EXPECT_NEAR(GetRValue(got), GetRValue(c.want[x]), 1) << x << "," << y;
                EXPECT_NEAR(GetGValue(got), GetGValue(c.want[x]), 1) << x << "," << y;
                EXPECT_NEAR(GetBValue(got), GetBValue(c.want[x]), 1) << x << "," << y;
            }
        pic->Release();
    }
}

} // namespace

TEST(OlePictureTest, TallPicturesBlendByAlpha)
{
    RenderTallPictures();
}

// On the drawing thread: Qt hands straight-alpha pictures of more than a hundred rows to a pool
// of threads, and the first paint of a start waited while the pool's threads were made. In a
// process of its own, where no other test has made them.
TEST(OlePictureDeathTest, TallPicturesAreDrawnWithoutAPoolOfThreads)
{
    // In this style the child process starts the test program anew and runs just this test, so
    // threads made by earlier tests are not counted.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A failed check inside the child reaches the parent only through the exit code, so drawing
    // errors count as failure along with pool threads.
    EXPECT_EXIT(
        {
            RenderTallPictures();
            std::exit(mfctest::PooledThreads() == 0 && !testing::Test::HasFailure() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(ClipboardFormatTest, NamesShareTheRegisteredMessageNumbers)
{
    // The number is looked up by name in the table that window messages use too, so one name gives
    // one number through either function.
    UINT f = RegisterClipboardFormat(L"2BA3C38D-1040-4a80-A802-AE7A5D099778");
    EXPECT_GE(f, 0xC000u);
    EXPECT_EQ(RegisterClipboardFormat(L"2ba3c38d-1040-4A80-a802-ae7a5d099778"), f);
    EXPECT_EQ(RegisterWindowMessage(L"2BA3C38D-1040-4a80-A802-AE7A5D099778"), f);
    EXPECT_NE(RegisterClipboardFormat(L"another format"), f);
    EXPECT_EQ(RegisterClipboardFormat(L""), 0u);
    EXPECT_EQ(RegisterClipboardFormat(nullptr), 0u);
}
