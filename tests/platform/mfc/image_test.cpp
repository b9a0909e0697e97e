// Pictures: each file format decoded to exact pixels from tiny files written here, bad
// files refused, LoadImage of bitmaps, icons (size choice) and cursors, icons drawn and
// taken apart, image lists drawn with masks.
#include "image_fixtures.h"
#include "image_test_util.h"

#include "mfc/image_codec.h"

#include <gtest/gtest.h>

using namespace imgfix;
using namespace imgtest;
namespace img = vl::mfc::image;

namespace {

// Colours are written 0xAARRGGBB, all eight with alpha 0xFF. A picture built from them alone is
// opaque, so the decoder should report it as not transparent.
constexpr uint32_t R = 0xFFFF0000, G = 0xFF00FF00, B = 0xFF0000FF, W = 0xFFFFFFFF, K = 0xFF000000,
                   Y = 0xFFFFFF00, C = 0xFF00FFFF, M = 0xFFFF00FF;

// Fills argb with palette indexes, not colours. The remainder keeps each value below colours: with
// four colours, x = 2, y = 1 gives 6 + 5 + 2 = 13, and 13 % 4 = 1. The x * y term makes the step
// along a row differ from row to row, so swapped or shifted rows show up.
Pixels Indexes(int w, int h, int colours)
{
    Pixels p{w, h, {}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.argb.push_back(uint32_t((x * 3 + y * 5 + x * y) % colours));
    return p;
}

// Turns a picture of indexes into the colours a decoder should give back. The lookup is unchecked,
// so the palette needs at least as many entries as the colours count passed to Indexes.
Pixels FromPalette(const Pixels& idx, const std::vector<uint32_t>& palette)
{
    Pixels p = idx;
    for (auto& v : p.argb)
        v = palette[v];
    return p;
}

// Narrows each stored value to one byte, which is what the Gif writer takes. It keeps the values
// intact for index pictures of up to 256 colours; on real ARGB values it would leave just the blue
// byte.
std::vector<uint8_t> Bytes8(const Pixels& p)
{
    return std::vector<uint8_t>(p.argb.begin(), p.argb.end());
}

// Exact pixels; where the expectation is fully transparent only the alpha counts.
void ExpectPixels(const img::Picture& pic, const Pixels& want)
{
    // A failed ASSERT leaves this helper, not the test that called it. Checking both sizes first
    // keeps the loops from reading pixels outside a picture that came out smaller than wanted.
    ASSERT_EQ(pic.pixels.width(), want.w);
    ASSERT_EQ(pic.pixels.height(), want.h);
    for (int y = 0; y < want.h; ++y)
        for (int x = 0; x < want.w; ++x) {
            uint32_t got = pic.pixels.pixel(x, y), exp = want.At(x, y);
            // The colour under a zero alpha is not compared: for a wanted 0x00000000, a decoded
            // 0x00FF00FF passes. With alpha above zero, all 32 bits must match.
            if ((exp >> 24) == 0)
                EXPECT_EQ(got >> 24, 0u) << "at " << x << "," << y;
            else
                EXPECT_EQ(got, exp) << std::hex << "at " << std::dec << x << "," << y;
        }
}

} // namespace

TEST(PictureDecodeTest, EachFormatGivesItsExactPixels)
{
    const std::vector<uint32_t> four = {R, G, B, W};
    const std::vector<uint32_t> sixteen = {K, R, G, B, W, Y, C, M, 0xFF808080, 0xFF800000, 0xFF008000,
                                           0xFF000080, 0xFF808000, 0xFF008080, 0xFF800080, 0xFFC0C0C0};
    // The odd widths make rows end off a 4-byte boundary, so the BMP cases exercise padding: 9
    // pixels at 1 bit need 2 bytes padded to 4, and 3 pixels at 24 bits need 9 bytes padded to 12.
    Pixels idx4 = Indexes(7, 5, 4);
    Pixels idx16 = Indexes(5, 3, 16);
    Pixels idx2 = Indexes(9, 2, 2);
    Pixels colours = Pattern(3, 2, {R, G, B, W, Y, C});
    // Colours for the 5-5-5 case have channels of 0 or 255 alone, which five bits hold without
    // loss as 0 and 31. A middle value such as 0x80 would not come back exactly.
    Pixels pure = Pattern(5, 3, {R, G, B, W, K});
    Pixels withAlpha = Pattern(3, 3, {0x80FF0000, 0xFF00FF00, 0x00000000, 0x40102030});

    // Transparent where the index is 2.
    Pixels gifClear = FromPalette(idx4, four);
    for (size_t i = 0; i < idx4.argb.size(); ++i)
        if (idx4.argb[i] == 2)
            gifClear.argb[i] = 0;
    // Eleven rows give each of the four GIF interlace passes something to carry: rows 0 and 8,
    // then 4, then 2, 6 and 10, then the odd rows 1 to 9. A picture of four rows would leave the
    // second pass empty.
    Pixels tall = Indexes(3, 11, 4);

    // A 32-bit icon of one colour with its left column masked out.
    Pixels iconWant{4, 4, std::vector<uint32_t>(16, C)};
    // In a picture four pixels wide, y * 4 is the index of column 0 in row y.
    for (int y = 0; y < 4; ++y)
        iconWant.argb[size_t(y) * 4] = 0;

    // Format_ARGB32 stores colours not multiplied by alpha, so a value such as 0x40102030 reaches
    // the PNG unchanged. A premultiplied format would round it and break the exact comparison.
    QImage alphaPng(3, 3, QImage::Format_ARGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            alphaPng.setPixel(x, y, withAlpha.At(x, y));

    Pixels grey = Pattern(4, 3, {0xFF000000, 0xFF404040, 0xFFFFFFFF, 0xFF7F7F7F});
    // The 8-bit writer is given bare grey levels: 0xFF404040 & 0xFF leaves 0x40. The decoder must
    // spread that level over red, green and blue again and make it opaque, giving back grey.
    Pixels greyBytes = grey;
    for (auto& v : greyBytes.argb)
        v &= 0xFF;
    // The same colours with their alpha byte cleared. The decoder is expected to take a 32-bit BMP
    // whose alpha bytes are zero throughout as opaque, so the wanted picture is still colours.
    Pixels noAlphaBytes = colours;
    for (auto& v : noAlphaBytes.argb)
        v &= 0xFFFFFF;
    // Runs of four R and three G sit beside single pixels, and the G at the end of the first row
    // continues at the start of the second. The blue pixel is 0x800000FF, half transparent, and
    // one pixel is fully clear.
    Pixels tgaAlpha{6, 2, {R, R, R, R, 0x80000000 | (B & 0xFFFFFF), G, G, 0x00000000, G, G, G, W}};

    struct Case {
        const char* name;
        Bytes bytes;
        Pixels want;
        img::Format format;
        // True in the cases where a wanted pixel has an alpha below 255, whether it comes from
        // alpha bytes, a GIF transparent index or an icon mask.
        bool transparent;
    };
    const Case cases[] = {
        {"BMP 24-bit, padded rows, bottom-up", Bmp(colours, 24), colours, img::Format::Bmp, false},
        {"BMP 24-bit top-down", Bmp(colours, 24, {}, true), colours, img::Format::Bmp, false},
        {"BMP 32-bit opaque", Bmp(colours, 32), colours, img::Format::Bmp, false},
        {"BMP 32-bit with zero alpha bytes is opaque", Bmp(noAlphaBytes, 32), colours, img::Format::Bmp, false},
        {"BMP 32-bit with alpha bytes", Bmp(withAlpha, 32), withAlpha, img::Format::Bmp, true},
        {"BMP 16-bit 5-5-5", Bmp(pure, 16), pure, img::Format::Bmp, false},
        {"BMP 8-bit palette", Bmp(idx16, 8, sixteen), FromPalette(idx16, sixteen), img::Format::Bmp, false},
        {"BMP 4-bit palette", Bmp(idx16, 4, sixteen), FromPalette(idx16, sixteen), img::Format::Bmp, false},
        {"BMP 1-bit palette", Bmp(idx2, 1, {Y, B}), FromPalette(idx2, {Y, B}), img::Format::Bmp, false},
        {"GIF four colours", Gif(7, 5, Bytes8(idx4), four), FromPalette(idx4, four), img::Format::Gif, false},
        {"GIF interlaced", Gif(3, 11, Bytes8(tall), four, -1, true), FromPalette(tall, four), img::Format::Gif, false},
        {"GIF transparent index", Gif(7, 5, Bytes8(idx4), four, 2), gifClear, img::Format::Gif, true},
        {"GIF many colours", Gif(5, 3, Bytes8(idx16), sixteen), FromPalette(idx16, sixteen), img::Format::Gif, false},
        {"PNG with alpha", PngOf(alphaPng), withAlpha, img::Format::Png, true},
        {"ICO 32-bit with mask", IconFile({SolidIcon(4, C)}), iconWant, img::Format::Ico, true},
        {"ICO 4-bit with mask", IconFile({SolidIcon(4, C, 4)}), iconWant, img::Format::Ico, true},
        {"TGA 24-bit bottom origin", Tga(colours, 24, false, false), colours, img::Format::Tga, false},
        {"TGA 32-bit run-length top origin", Tga(tgaAlpha, 32, true, true), tgaAlpha, img::Format::Tga, true},
        {"TGA 8-bit grey run-length", Tga(greyBytes, 8, true, false), grey, img::Format::Tga, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        img::Picture pic;
        std::string why;
        // Decode gets bytes and a length but no file name, so the format checked below has to be
        // found from the content. A failure here ends the whole test and the remaining cases do
        // not run; the trace names the case.
        ASSERT_TRUE(img::Decode(c.bytes.data(), c.bytes.size(), pic, why)) << why;
        EXPECT_EQ(pic.format, c.format);
        EXPECT_EQ(pic.transparent, c.transparent);
        ExpectPixels(pic, c.want);
    }
}

TEST(PictureDecodeTest, AGifFrameOnAScreenFarLargerOrApartIsTakenAlone)
{
    // Two rows, red blue and blue red. The pixels at (1, 0) and (0, 1) are both blue, so a frame
    // moved or cut by the screen handling would show.
    Bytes gif = Gif(2, 2, {0, 1, 1, 0}, {0xFFFF0000, 0xFF0000FF});
    // Bytes 6 and 8 of a GIF hold the screen's width and height as 16-bit values. A 60000 x 60000
    // screen would be 3.6 billion pixels for a 2 x 2 frame, so the result takes the frame's size
    // instead.
    Set16(gif, 6, 60000);
    Set16(gif, 8, 60000);
    img::Picture pic;
    std::string why;
    ASSERT_TRUE(img::Decode(gif.data(), gif.size(), pic, why)) << why;
    EXPECT_EQ(pic.pixels.size(), QSize(2, 2));
    EXPECT_EQ(pic.pixels.pixel(1, 0), 0xFF0000FFu);

    // A screen a little larger keeps its transparent margin.
    Set16(gif, 6, 2);
    Set16(gif, 8, 3);
    ASSERT_TRUE(img::Decode(gif.data(), gif.size(), pic, why)) << why;
    EXPECT_EQ(pic.pixels.size(), QSize(2, 3));
    EXPECT_EQ(qAlpha(pic.pixels.pixel(0, 2)), 0);
    EXPECT_TRUE(pic.transparent);

    // A frame placed far outside its screen is taken alone.
    Set16(gif, 20, 3840);  // left, after a 2-colour table
    Set16(gif, 22, 65000);  // top
    ASSERT_TRUE(img::Decode(gif.data(), gif.size(), pic, why)) << why;
    EXPECT_EQ(pic.pixels.size(), QSize(2, 2));
    EXPECT_EQ(pic.pixels.pixel(0, 1), 0xFF0000FFu);
}

TEST(PictureDecodeTest, JpegComesThroughWithinItsLoss)
{
    // One solid colour leaves no edges for JPEG to blur, so a tolerance of 3 per channel covers
    // what the colour conversion and rounding change.
    QImage solid(8, 8, QImage::Format_RGB32);
    solid.fill(QColor(200, 40, 90));
    Bytes jpeg = PngOf(solid, "JPEG");
    img::Picture pic;
    std::string why;
    ASSERT_TRUE(img::Decode(jpeg.data(), jpeg.size(), pic, why)) << why;
    EXPECT_EQ(pic.format, img::Format::Jpeg);
    QRgb c = pic.pixels.pixel(4, 4);
    EXPECT_NEAR(qRed(c), 200, 3);
    EXPECT_NEAR(qGreen(c), 40, 3);
    EXPECT_NEAR(qBlue(c), 90, 3);
    EXPECT_FALSE(pic.transparent);
}

TEST(PictureDecodeTest, MalformedFilesFailCleanly)
{
    Pixels small = Pattern(4, 4, {R, G, B});
    Bytes bmp = Bmp(small, 24);
    Bytes gif = Gif(4, 4, Bytes8(Indexes(4, 4, 4)), {R, G, B, W});
    Bytes ico = IconFile({SolidIcon(4, C)});
    Bytes tga = Tga(small, 24, false, false);
    Bytes tgaRle = Tga(small, 24, true, false);
    Bytes png = PngOf(QImage(4, 4, QImage::Format_RGB32));

    // Takes the bytes by value, so a case edits its own copy and the shared valid file stays whole
    // for the cases after it.
    auto with = [](Bytes b, auto change) {
        change(b);
        return b;
    };
    // Keeps the first n bytes. The min guards the iterator: an n past the end gives the whole
    // file.
    auto cut = [](const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + long(std::min(n, b.size()))); };

    struct Case {
        const char* name;
        Bytes bytes;
    };
    // Each entry spoils a valid file at a known offset. In the BMP, 14 is the header size, 18 and
    // 22 width and height, 26 planes, 28 bits per pixel, 30 compression and 46 the colour count.
    // The four-colour GIF has its frame descriptor at 25, so width is at 30, the LZW code size at
    // 35 and the first block's length at 36. The icon's image starts at 22, after 6 + 16 bytes.
    // For the size limit, 20000 x 20000 is 400,000,000, above 2^28 = 268,435,456.
    const Case cases[] = {
        {"empty", {}},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'}},
        {"BMP: file header only", cut(bmp, 14)},
        {"BMP: cut in the pixels", cut(bmp, bmp.size() - 5)},
        {"BMP: pixel offset past the end", with(bmp, [](Bytes& b) { Set32(b, 10, 100000); })},
        {"BMP: height lies", with(bmp, [](Bytes& b) { Set32(b, 22, 4000); })},
        {"BMP: 2^28 pixels and more", with(bmp, [](Bytes& b) { Set32(b, 18, 20000), Set32(b, 22, 20000); })},
        {"BMP: negative width", with(bmp, [](Bytes& b) { Set32(b, 18, uint32_t(-4)); })},
        {"BMP: 7 bits per pixel", with(bmp, [](Bytes& b) { Set16(b, 28, 7); })},
        {"BMP: two planes", with(bmp, [](Bytes& b) { Set16(b, 26, 2); })},
        {"BMP: unknown header size", with(bmp, [](Bytes& b) { Set32(b, 14, 99); })},
        {"BMP: colour table past the end", with(bmp, [](Bytes& b) { Set16(b, 28, 8), Set32(b, 46, 256); })},
        {"BMP: run-length compression", with(bmp, [](Bytes& b) { Set16(b, 28, 8), Set32(b, 30, 1); })},
        {"GIF: header only", cut(gif, 13)},
        {"GIF: colour table cut", cut(gif, 20)},
        {"GIF: data block past the end", cut(gif, gif.size() - 4)},
        {"GIF: block size lies", with(gif, [](Bytes& b) { b[36] = 0xFF; })},
        {"GIF: trailer before any image", with(cut(gif, 25), [](Bytes& b) { b.push_back(0x3B); })},
        {"GIF: unknown block", with(cut(gif, 25), [](Bytes& b) { b.push_back(0x99); })},
        {"GIF: zero-sized image", with(gif, [](Bytes& b) { Set16(b, 30, 0); })},
        {"GIF: 2^28 pixels and more", with(gif, [](Bytes& b) { Set16(b, 6, 65535), Set16(b, 8, 65535), Set16(b, 30, 65535), Set16(b, 32, 65535); })},
        {"GIF: LZW code size 0", with(gif, [](Bytes& b) { b[35] = 0; })},
        {"GIF: data ends before the last pixel", with(gif, [](Bytes& b) { Set16(b, 8, 400), Set16(b, 32, 400); })},
        {"ICO: no entries", with(cut(ico, 6), [](Bytes& b) { Set16(b, 4, 0); })},
        {"ICO: directory past the end", with(ico, [](Bytes& b) { Set16(b, 4, 9); })},
        {"ICO: entry past the end", with(ico, [](Bytes& b) { Set32(b, 18, 100000); })},
        {"ICO: entry size past the end", with(ico, [](Bytes& b) { Set32(b, 14, 100000); })},
        {"ICO: entry of four bytes", with(ico, [](Bytes& b) { Set32(b, 14, 4); })},
        {"ICO: bad entry header", with(ico, [](Bytes& b) { Set32(b, 22, 77); })},
        {"ICO: mask missing", cut(ico, ico.size() - 8)},
        {"CUR: cut directory", with(cut(ico, 12), [](Bytes& b) { b[2] = 2; })},
        {"TGA: too short", cut(tga, 10)},
        {"TGA: pixels cut", cut(tga, tga.size() - 1)},
        {"TGA: run-length cut", cut(tgaRle, tgaRle.size() - 2)},
        {"TGA: runs too few for the size", with(tgaRle, [](Bytes& b) { Set16(b, 12, 4000), Set16(b, 14, 4000); })},
        {"TGA: colour map of 2-bit entries", with(tga, [](Bytes& b) { b[1] = 1, Set16(b, 5, 4), b[7] = 2; })},
        {"TGA: 2^28 pixels and more", with(tga, [](Bytes& b) { Set16(b, 12, 65535), Set16(b, 14, 65535); })},
        {"PNG: cut", cut(png, 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh picture and message per case, so the checks below see what this Decode call left
        // and nothing from the one before.
        img::Picture pic;
        std::string why;
        // The checks are EXPECT, so one wrongly accepted file does not hide the rest. A refusal
        // has two further duties: it gives a reason, and it leaves no half-decoded pixels in the
        // picture.
        EXPECT_FALSE(img::Decode(c.bytes.data(), c.bytes.size(), pic, why));
        EXPECT_FALSE(why.empty());
        EXPECT_TRUE(pic.pixels.isNull());
    }
}

// A BMP is measured from its first bytes and the size of the whole file, as it measures whole;
// what the headers promise must still fit in that size.
TEST(PictureDecodeTest, ABmpIsMeasuredFromItsHeadersAndItsFileSize)
{
    // The file takes 154 bytes: 54 of headers, then 5 rows of 18 bytes padded to 20. A stated size
    // of 153 must therefore be refused, while 54 given bytes with the true size are enough to
    // measure.
    const Bytes deep = Bmp(Pattern(6, 5, {R, G, B}), 24);
    // The 8-bit file has 16 table entries of 4 bytes after the 54 header bytes. The table must lie
    // within the bytes given: 54 + 64 is accepted, 54 + 32 is refused even though the stated file
    // size is right.
    const Bytes paletted = Bmp(Indexes(7, 3, 16), 8, std::vector<uint32_t>(16, Y));
    auto head = [](const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + long(std::min(n, b.size()))); };
    struct Case {
        const char* name;
        Bytes given;
        uint64_t fileSize;  // 0: the bytes given are the file
        QSize size;         // empty: refused
    };
    const Case cases[] = {
        {"24-bit, whole", deep, 0, {6, 5}},
        {"24-bit, headers and the file's size", head(deep, 54), deep.size(), {6, 5}},
        {"24-bit, the first kilobytes of a larger file", deep, deep.size() + 4096, {6, 5}},
        {"24-bit, a file one byte short of its rows", head(deep, 54), deep.size() - 1, {}},
        {"24-bit, headers alone as the file", head(deep, 54), 0, {}},
        {"24-bit, cut inside the bitmap header", head(deep, 30), deep.size(), {}},
        {"8-bit, headers and colour table", head(paletted, 54 + 16 * 4), paletted.size(), {7, 3}},
        {"8-bit, colour table beyond the bytes given", head(paletted, 54 + 8 * 4), paletted.size(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSize size;
        // A default QSize is empty, so the {} in a case means that MeasureBmp should return false;
        // the size is then not looked at.
        EXPECT_EQ(img::MeasureBmp(c.given.data(), c.given.size(), size, c.fileSize), !c.size.isEmpty());
        if (!c.size.isEmpty())
            EXPECT_EQ(size, c.size);
    }
}

TEST(LoadImageTest, IconAtAChosenSizePicksItsEntry)
{
    TempFolder dir;
    // The entries have different colours, so the drawn colour tells which one was picked. The two
    // of 32 x 32 differ in depth as well, 4 bits in green and 32 bits in blue.
    std::wstring path = dir.Write(L"sizes.ico", IconFile({SolidIcon(16, R, 8), SolidIcon(32, G, 4), SolidIcon(32, B, 32),
                                                         SolidIcon(48, Y, 32)}));
    struct Case {
        int cx, cy;
        UINT flags;
        uint32_t colour;
        int size;
    };
    // An exact size wins; otherwise the smallest larger entry is shrunk; with none larger, the
    // largest is grown. So 17 takes the 32 entry although 16 is nearer, and 44 takes 48.
    const Case cases[] = {
        {16, 16, 0, R, 16},
        {32, 32, 0, B, 32},  // of two 32 x 32 entries, the deeper one
        {48, 48, 0, Y, 48},
        {24, 24, 0, B, 24},  // the smallest larger entry, shrunk to 24
        {17, 17, 0, B, 17},
        {44, 44, 0, Y, 44},
        {64, 64, 0, Y, 64},  // none larger: the largest, grown
        {0, 0, 0, B, 32},    // no size: 32 x 32 at its own size
        {0, 0, LR_DEFAULTSIZE, B, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cx << "x" << c.cy << " flags " << c.flags);
        HICON icon = static_cast<HICON>(LoadImageW(nullptr, path.c_str(), IMAGE_ICON, c.cx, c.cy, LR_LOADFROMFILE | c.flags));
        ASSERT_NE(icon, nullptr);
        ICONINFO ii;
        // GetIconInfo hands out new bitmaps that the caller owns, hence the two DeleteObject calls
        // at the end of each round.
        ASSERT_TRUE(GetIconInfo(icon, &ii));
        BITMAP bm;
        GetObject(ii.hbmColor, sizeof bm, &bm);
        EXPECT_EQ(bm.bmWidth, c.size);
        EXPECT_EQ(bm.bmHeight, c.size);
        EXPECT_TRUE(ii.fIcon);
        EXPECT_EQ(int(ii.xHotspot), c.size / 2);  // the callers' "size = 2 x hot spot"
        MemSurface s(64, 64, RGB(0, 0, 0));
        // Width and height of 0 without DI_DEFAULTSIZE draw the icon at its own size. The surface
        // is 64 x 64 to hold the largest case, and the centre pixel read next is clear of the
        // masked left column.
        DrawIconEx(s.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL);
        EXPECT_EQ(GetPixel(s.dc, c.size / 2, c.size / 2), ToColorref(c.colour));
        DeleteObject(ii.hbmColor);
        DeleteObject(ii.hbmMask);
        EXPECT_TRUE(DestroyIcon(icon));
    }
}

TEST(LoadImageTest, CursorKeepsItsHotSpotAtAnySize)
{
    TempFolder dir;
    IconEntry e = SolidIcon(16, W);
    e.hotX = 3, e.hotY = 5;
    std::wstring path = dir.Write(L"hand.cur", IconFile({e}, true));
    HCURSOR cur = LoadCursorFromFileW(path.c_str());
    ASSERT_NE(cur, nullptr);
    ICONINFO ii;
    ASSERT_TRUE(GetIconInfo(cur, &ii));
    EXPECT_FALSE(ii.fIcon);
    EXPECT_EQ(ii.xHotspot, 3u);
    EXPECT_EQ(ii.yHotspot, 5u);
    DeleteObject(ii.hbmColor);
    DeleteObject(ii.hbmMask);
    // Loading at 32 doubles the 16 x 16 cursor, and the hot spot has to scale with it: (3, 5)
    // becomes (6, 10).
    HCURSOR big = static_cast<HCURSOR>(LoadImageW(nullptr, path.c_str(), IMAGE_CURSOR, 32, 32, LR_LOADFROMFILE));
    ASSERT_TRUE(GetIconInfo(big, &ii));
    EXPECT_EQ(ii.xHotspot, 6u);
    EXPECT_EQ(ii.yHotspot, 10u);
    DeleteObject(ii.hbmColor);
    DeleteObject(ii.hbmMask);
    // Shown over a window it becomes the pointer; the system ids stay themselves.
    HCURSOR before = GetCursor();
    EXPECT_EQ(SetCursor(big), before);
    EXPECT_EQ(GetCursor(), big);
    // The arrow replaces big before big is destroyed, because a cursor must not be destroyed while
    // it is the current one. The arrow is a shared system cursor and is not destroyed here.
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    EXPECT_TRUE(DestroyCursor(cur));
    EXPECT_TRUE(DestroyCursor(big));
}

TEST(LoadImageTest, BitmapFromFileAndTheFailures)
{
    TempFolder dir;
    // Both classic greys are in the strip, so the same file serves the plain load, where they must
    // stay as they are, and the load that maps them.
    Pixels p = Pattern(5, 3, {R, G, B, 0xFF808080, 0xFFC0C0C0});
    std::wstring bmp = dir.Write(L"strip.bmp", Bmp(p, 24));
    std::wstring png = dir.Write(L"strip.png", PngOf(QImage(4, 4, QImage::Format_RGB32)));
    // The signature is right but the file ends after five bytes, so it is recognised as a BMP and
    // must fail on its missing headers.
    std::wstring junk = dir.Write(L"junk.bmp", Bytes{'B', 'M', 1, 2, 3});

    HBITMAP hbm = static_cast<HBITMAP>(LoadImageW(nullptr, bmp.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    ASSERT_NE(hbm, nullptr);
    BITMAP bm;
    ASSERT_EQ(GetObject(hbm, sizeof bm, &bm), int(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 5);
    EXPECT_EQ(bm.bmHeight, 3);
    {
        MemSurface s(5, 3, RGB(0, 0, 0));
        HDC src = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(src, hbm);
        BitBlt(s.dc, 0, 0, 5, 3, src, 0, 0, SRCCOPY);
        // The old bitmap goes back first: a bitmap still selected into a DC cannot be deleted, and
        // hbm is deleted after this block.
        SelectObject(src, old);
        DeleteDC(src);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(GetPixel(s.dc, x, y), ToColorref(p.At(x, y))) << x << "," << y;
    }
    DeleteObject(hbm);

    // The classic greys become the 3-D system colours on request.
    hbm = static_cast<HBITMAP>(LoadImageW(nullptr, bmp.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_LOADMAP3DCOLORS));
    {
        MemSurface s(5, 3, RGB(0, 0, 0));
        HDC src = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(src, hbm);
        BitBlt(s.dc, 0, 0, 5, 3, src, 0, 0, SRCCOPY);
        SelectObject(src, old);
        DeleteDC(src);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                // The wanted colours are read from the system at run time, so the test does not
                // depend on particular values for shadow and face. Pixels of other colours must
                // come through unchanged.
                COLORREF want = p.At(x, y) == 0xFF808080 ? GetSysColor(COLOR_3DSHADOW)
                                : p.At(x, y) == 0xFFC0C0C0 ? GetSysColor(COLOR_3DFACE)
                                                           : ToColorref(p.At(x, y));
                EXPECT_EQ(GetPixel(s.dc, x, y), want);
            }
    }
    DeleteObject(hbm);

    struct Case {
        const char* name;
        std::wstring path;
        UINT type;
    };
    const Case failures[] = {
        {"missing file", dir.Path(L"none.bmp"), IMAGE_BITMAP},
        {"PNG asked as a bitmap", png, IMAGE_BITMAP},
        {"broken BMP", junk, IMAGE_BITMAP},
        {"BMP asked as an icon", bmp, IMAGE_ICON},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadImageW(nullptr, c.path.c_str(), c.type, 0, 0, LR_LOADFROMFILE), nullptr);
    }
}

TEST(IconTest, CreatedIconsDrawCopyAndComeApart)
{
    // 3 x 2: the left column transparent by the mask.
    const uint32_t colour[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000, 0xFF808080};
    HBITMAP color = CreateBitmap(3, 2, 1, 32, colour);
    // The top bit is the leftmost pixel, so 0x80 sets column 0 and leaves columns 1 and 2 clear.
    // Three pixels still fill a 16-bit row, which makes 2 bytes a row and 4 in all.
    const uint8_t maskBits[] = {0x80, 0, 0x80, 0};  // rows of 16 bits, 1 = transparent
    HBITMAP mask = CreateBitmap(3, 2, 1, 1, maskBits);
    // The hot spot fields are left unset because fIcon is TRUE: an icon's hot spot is its centre,
    // read back below as 3 / 2 = 1 and 2 / 2 = 1.
    ICONINFO ii;
    ii.fIcon = TRUE;
    ii.hbmColor = color;
    ii.hbmMask = mask;
    HICON icon = CreateIconIndirect(&ii);
    ASSERT_NE(icon, nullptr);
    // CreateIconIndirect copies both bitmaps, so the originals can go at once and the drawing
    // below works from the icon's own copies.
    DeleteObject(color);
    DeleteObject(mask);

    const COLORREF green = RGB(0, 128, 0);
    struct Case {
        const char* name;
        UINT flags;
        COLORREF left, middle;  // at (0, 0) and (1, 0)
    };
    // The source pixel at (0, 0) is red, yet DI_IMAGE expects black there: the icon does not keep
    // the colour of a masked pixel. With DI_MASK the background is ANDed with white where the mask
    // is 1, which keeps green, and with black where it is 0.
    const Case cases[] = {
        {"normal: the mask lets the background through", DI_NORMAL, green, RGB(0, 255, 0)},
        {"image: the colours, opaque", DI_IMAGE, RGB(0, 0, 0), RGB(0, 255, 0)},
        {"mask: ANDed", DI_MASK, green, RGB(0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemSurface s(8, 8, green);
        ASSERT_TRUE(DrawIconEx(s.dc, 0, 0, icon, 0, 0, 0, nullptr, c.flags));
        EXPECT_EQ(GetPixel(s.dc, 0, 0), c.left);
        EXPECT_EQ(GetPixel(s.dc, 1, 0), c.middle);
        EXPECT_EQ(GetPixel(s.dc, 3, 0), green);  // nothing right of the icon
    }
    {
        // Drawn at twice its size.
        MemSurface s(8, 8, green);
        // At 6 x 4 from (1, 1), each source pixel covers 2 x 2. Surface (6, 4) maps to source ((6
        // - 1) / 2, (4 - 1) / 2) = (2, 1), the grey one, and x = 7 is the first column past the
        // icon.
        ASSERT_TRUE(DrawIconEx(s.dc, 1, 1, icon, 6, 4, 0, nullptr, DI_NORMAL));
        EXPECT_EQ(GetPixel(s.dc, 1, 1), green);
        EXPECT_EQ(GetPixel(s.dc, 6, 4), RGB(128, 128, 128));
        EXPECT_EQ(GetPixel(s.dc, 7, 1), green);
    }

    ICONINFO back;
    ASSERT_TRUE(GetIconInfo(icon, &back));
    EXPECT_TRUE(back.fIcon);
    EXPECT_EQ(back.xHotspot, 1u);
    EXPECT_EQ(back.yHotspot, 1u);
    {
        // The fill is a colour found in neither the mask nor the image, so a copy that did nothing
        // would fail the checks.
        MemSurface s(3, 2, RGB(1, 2, 3));
        HDC src = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(src, back.hbmMask);
        BitBlt(s.dc, 0, 0, 3, 2, src, 0, 0, SRCCOPY);
        // Copied to a colour surface with default DC colours, a mask bit of 1 comes out white and
        // 0 black. Column 0 is the transparent one.
        EXPECT_EQ(GetPixel(s.dc, 0, 1), RGB(255, 255, 255));
        EXPECT_EQ(GetPixel(s.dc, 2, 1), RGB(0, 0, 0));
        // Selecting the colour bitmap releases the mask from the DC. The return value is dropped
        // because old already holds the DC's first bitmap, which goes back before the deletes.
        SelectObject(src, back.hbmColor);
        BitBlt(s.dc, 0, 0, 3, 2, src, 0, 0, SRCCOPY);
        EXPECT_EQ(GetPixel(s.dc, 2, 0), RGB(0, 0, 255));
        SelectObject(src, old);
        DeleteDC(src);
    }
    DeleteObject(back.hbmColor);
    DeleteObject(back.hbmMask);

    // The copy must stand on its own: it still draws after the original is destroyed. The stale
    // handle is refused by both a second DestroyIcon and DrawIcon.
    HICON copy = CopyIcon(icon);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(DestroyIcon(icon));
    EXPECT_FALSE(DestroyIcon(icon));
    MemSurface s(4, 4, green);
    EXPECT_TRUE(DrawIcon(s.dc, 0, 0, copy));
    EXPECT_EQ(GetPixel(s.dc, 2, 1), RGB(128, 128, 128));
    EXPECT_FALSE(DrawIcon(s.dc, 0, 0, icon));
    EXPECT_TRUE(DestroyIcon(copy));
}

TEST(ImageListTest, MaskedImagesDrawOverTheBackgroundOrTheirColour)
{
    // Two 3 x 2 images side by side; magenta is transparent.
    const uint32_t strip[] = {0xFFFF00FF, 0xFFFF0000, 0xFFFF0000, 0xFF0000FF, 0xFF0000FF, 0xFFFF00FF,
                              0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF};
    HBITMAP bmp = CreateBitmap(6, 2, 1, 32, strip);
    CImageList list;
    ASSERT_TRUE(list.Create(3, 2, ILC_COLORDDB | ILC_MASK, 2, 0));
    CBitmap wrapper;
    // The wrapper takes over the bitmap and deletes it when it goes out of scope, so there is no
    // DeleteObject for bmp.
    wrapper.Attach(bmp);
    // Add cuts the 6-pixel strip into 6 / 3 = 2 images and returns the index of the first. Magenta
    // pixels go into the mask.
    EXPECT_EQ(list.Add(&wrapper, RGB(255, 0, 255)), 0);
    EXPECT_EQ(list.GetImageCount(), 2);
    int cx = 0, cy = 0;
    ASSERT_TRUE(ImageList_GetIconSize(list, &cx, &cy));
    EXPECT_EQ(cx, 3);
    EXPECT_EQ(cy, 2);

    const COLORREF green = RGB(0, 128, 0), red = RGB(255, 0, 0), blue = RGB(0, 0, 255), white = RGB(255, 255, 255);
    struct Case {
        const char* name;
        int image;
        COLORREF bk;
        UINT style;
        COLORREF keyPixel, otherPixel;  // image 0: (0, 0) is magenta, (1, 0) red
    };
    const Case cases[] = {
        {"transparent", 0, CLR_NONE, ILD_TRANSPARENT, green, red},
        {"normal without a background colour", 0, CLR_NONE, ILD_NORMAL, green, red},
        {"normal over the list's background colour", 0, white, ILD_NORMAL, white, red},
        {"transparent ignores the background colour", 0, white, ILD_TRANSPARENT, green, red},
        {"the mask itself", 0, CLR_NONE, ILD_MASK, white, RGB(0, 0, 0)},
        {"the image alone: masked pixels black", 0, CLR_NONE, ILD_IMAGE, RGB(0, 0, 0), red},
        {"second image", 1, CLR_NONE, ILD_TRANSPARENT, blue, blue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The background colour stays on the list between draws, so it is set for each case,
        // CLR_NONE included.
        list.SetBkColor(c.bk);
        MemSurface s(6, 4, green);
        // Drawn at (1, 1), image pixels (0, 0) and (1, 0) land on (1, 1) and (2, 1). The image
        // ends at 1 + 3 and 1 + 2, so (4, 3) lies just outside and must keep the fill.
        ASSERT_TRUE(list.Draw(CDC::FromHandle(s.dc), c.image, POINT{1, 1}, c.style));
        EXPECT_EQ(GetPixel(s.dc, 1, 1), c.keyPixel);
        EXPECT_EQ(GetPixel(s.dc, 2, 1), c.otherPixel);
        EXPECT_EQ(GetPixel(s.dc, 0, 0), green);
        EXPECT_EQ(GetPixel(s.dc, 4, 3), green);
    }
    list.SetBkColor(CLR_NONE);

    IMAGEINFO info;
    // The images lie side by side in one bitmap, so image 1 starts at 1 * 3 = 3 and ends at 6.
    // Both bitmaps belong to the list and are not deleted here.
    ASSERT_TRUE(list.GetImageInfo(1, &info));
    EXPECT_EQ(info.rcImage.left, 3);
    EXPECT_EQ(info.rcImage.right, 6);
    ASSERT_NE(info.hbmImage, nullptr);
    ASSERT_NE(info.hbmMask, nullptr);

    // Replacing image 0 with an opaque one and appending an icon.
    const uint32_t plain[] = {0xFFFFFF00, 0xFFFFFF00, 0xFFFFFF00, 0xFFFFFF00, 0xFFFFFF00, 0xFFFFFF00};
    HBITMAP yellow = CreateBitmap(3, 2, 1, 32, plain);
    // Without a mask bitmap the new image is opaque throughout, so the pixel at (0, 0), clear
    // before, must now draw yellow.
    EXPECT_TRUE(ImageList_Replace(list, 0, yellow, nullptr));
    DeleteObject(yellow);
    // The extracted icon belongs to the caller. Adding it back copies it in as image 2, after
    // which it is destroyed.
    HICON extracted = list.ExtractIcon(1);
    ASSERT_NE(extracted, nullptr);
    EXPECT_EQ(list.Add(extracted), 2);
    DestroyIcon(extracted);
    {
        // Image 2 is drawn at x = 4, so its clear pixel (2, 0) falls on x = 6 and shows the green
        // fill.
        MemSurface s(12, 4, green);
        list.Draw(CDC::FromHandle(s.dc), 0, POINT{0, 0}, ILD_TRANSPARENT);
        list.Draw(CDC::FromHandle(s.dc), 2, POINT{4, 0}, ILD_TRANSPARENT);
        EXPECT_EQ(GetPixel(s.dc, 0, 0), RGB(255, 255, 0));
        EXPECT_EQ(GetPixel(s.dc, 4, 0), blue);
        EXPECT_EQ(GetPixel(s.dc, 6, 0), green);  // the icon kept image 1's mask
    }
    // Failing calls must return FALSE: first a null DC, then index 7 in a list of three images.
    EXPECT_FALSE(list.Draw(CDC::FromHandle(nullptr), 0, POINT{0, 0}, 0));
    EXPECT_FALSE(ImageList_Draw(list, 7, nullptr, 0, 0, 0));
    // Three images were in the list, the replaced one, the second and the added icon, so two
    // remain.
    EXPECT_TRUE(list.Remove(0));
    EXPECT_EQ(list.GetImageCount(), 2);
    EXPECT_TRUE(list.DeleteImageList());
    // A handle value that no call here returned must be answered with a count of 0.
    EXPECT_EQ(ImageList_GetImageCount(reinterpret_cast<HIMAGELIST>(uintptr_t(0x50000001))), 0);
}
