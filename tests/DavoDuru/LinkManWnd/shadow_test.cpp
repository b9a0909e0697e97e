// The shadow picture: TGA files made here, read into DIB order; the refused kinds and the
// malformed files fall back to 500 x 500 opaque black; the shadow window's bitmap.
#include "LinkManWnd/ShadowImage.h"
#include "LinkManWnd/ShadowWnd.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <unistd.h>

using namespace shell;

namespace {

// The four channels follow different rules, so swapped channels, columns or rows show up as wrong
// values. Each channel wraps at 256: Pixel(150, 100) has alpha (1050 + 100) & 0xFF = 126, red 150,
// green 100 and blue 250, which is 0x7E9664FA.
uint32_t Pixel(int x, int y)
{
    return (uint32_t((x * 7 + y) & 0xFF) << 24) | (uint32_t(x & 0xFF) << 16) | (uint32_t(y & 0xFF) << 8) |
        uint32_t((x + y) & 0xFF);
}

// The low byte goes first, so on a little-endian machine four file bytes read back as the same
// 0xAARRGGBB value that the tests compare.
void Put32(std::vector<uint8_t>& out, uint32_t argb)
{
    out.push_back(uint8_t(argb));       // blue
    out.push_back(uint8_t(argb >> 8));  // green
    out.push_back(uint8_t(argb >> 16)); // red
    out.push_back(uint8_t(argb >> 24)); // alpha
}

// The defaults describe an acceptable 32-bit file, so a test changes just the field it is about.
// Width and height are stored low byte first: 303 becomes 0x2F, 0x01. The identification text
// follows the 18 fixed bytes and its length must fit in byte 0.
std::vector<uint8_t> Header(int kind, int w, int h, int depth = 32, uint8_t descriptor = 0, int mapType = 0,
    std::string id = {})
{
    std::vector<uint8_t> out(18, 0);
    out[0] = uint8_t(id.size());
    out[1] = uint8_t(mapType);
    out[2] = uint8_t(kind);
    out[12] = uint8_t(w);
    out[13] = uint8_t(w >> 8);
    out[14] = uint8_t(h);
    out[15] = uint8_t(h >> 8);
    out[16] = uint8_t(depth);
    out[17] = descriptor;
    out.insert(out.end(), id.begin(), id.end());
    return out;
}

// Stored rows in file order: row i of the file is picture row i (the bottom row first).
std::vector<uint8_t> Plain(int w, int h, uint8_t descriptor = 0)
{
    // The six-byte identification pushes the first pixel to offset 24, so a reader that ignores
    // byte 0 would start in the wrong place.
    auto out = Header(2, w, h, 32, descriptor, 0, "shadow");
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            Put32(out, Pixel(x, y));
    return out;
}

// The same pixels as run packets: a run for each row's first two pixels (made equal), then
// raw packets of at most 128 pixels ending at the row's end.
std::vector<uint8_t> RunLength(int w, int h, bool runs = true)
{
    auto out = Header(10, w, h);
    for (int y = 0; y < h; ++y) {
        int x = 0;
        if (runs && w >= 2) {
            // The top bit marks a run and the low seven bits hold the count less one, so 0x81
            // repeats the next pixel twice.
            out.push_back(0x80 | 1);
            Put32(out, Pixel(0, y));
            x = 2;
        }
        while (x < w) {
            // Seven bits of count less one limit a packet to 128 pixels. A row of 303 without a
            // run becomes packets of 128, 128 and 47, whose lead bytes 127, 127 and 46 leave the
            // run bit clear.
            int n = std::min(128, w - x);
            out.push_back(uint8_t(n - 1));
            for (int i = 0; i < n; ++i)
                Put32(out, Pixel(x + i, y));
            x += n;
        }
    }
    return out;
}

// A run stores one pixel for columns 0 and 1, so column 1 reads back as column 0. The other
// columns come from raw packets and keep their own values.
uint32_t Expected(int x, int y, bool runs)
{
    return runs && x == 1 ? Pixel(0, y) : Pixel(x, y);
}

TEST(ShadowPicture, PlainAndRunLengthReadAlike)
{
    tagShadowImage plain, packed;
    std::string why;
    // Both Plain calls build the same bytes. The first result stays alive until the reader
    // returns, so its data pointer holds for the whole call; the second supplies just the length.
    ASSERT_TRUE(ReadShadowTga(Plain(303, 198).data(), Plain(303, 198).size(), plain, why)) << why;
    EXPECT_EQ(plain.width, 303);
    EXPECT_EQ(plain.height, 198);
    ASSERT_EQ(plain.argb.size(), 303u * 198u);
    for (int y : {0, 1, 100, 197})
        for (int x : {0, 1, 150, 302})
            EXPECT_EQ(plain.argb[size_t(y) * 303 + x], Pixel(x, y)) << x << "," << y;

    // Without runs no pixel is altered, so the whole array can be compared with the plain picture.
    auto twin = RunLength(303, 198, false);
    ASSERT_TRUE(ReadShadowTga(twin.data(), twin.size(), packed, why)) << why;
    EXPECT_EQ(packed.argb, plain.argb) << "the run-length twin";

    // Here each row is a run of two followed by a raw packet of 38, so the reader has to switch
    // between packet kinds within a row. The target still holds the 303 x 198 picture from the
    // read before.
    auto withRuns = RunLength(40, 3);
    ASSERT_TRUE(ReadShadowTga(withRuns.data(), withRuns.size(), packed, why)) << why;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 40; ++x)
            EXPECT_EQ(packed.argb[size_t(y) * 40 + x], Expected(x, y, true));
}

TEST(ShadowPicture, DescriptorBitFourStoresTheLastRowFirst)
{
    tagShadowImage normal, reversed;
    std::string why;
    auto a = Plain(5, 4), b = Plain(5, 4, 0x10);
    ASSERT_TRUE(ReadShadowTga(a.data(), a.size(), normal, why));
    ASSERT_TRUE(ReadShadowTga(b.data(), b.size(), reversed, why));
    // Both files hold identical pixel bytes and differ in the descriptor alone. File row 0 lands
    // in row 0 of one picture and row 3 of the other, while the column order stays the same.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(reversed.argb[size_t(3 - y) * 5 + x], normal.argb[size_t(y) * 5 + x]);
}

TEST(ShadowPicture, RefusedFilesGiveNoPixels)
{
    auto truncatedRun = RunLength(10, 2);
    // Three bytes less leaves the last raw pixel with one of its four bytes.
    truncatedRun.resize(truncatedRun.size() - 3);
    auto crossing = Header(10, 4, 1);
    crossing.push_back(0x80 | 4); // five pixels in a picture of four
    Put32(crossing, 0xFF102030);
    auto rawCrossing = Header(10, 2, 2);
    rawCrossing.push_back(5); // six raw pixels in a picture of four
    for (int i = 0; i < 6; ++i)
        Put32(rawCrossing, 0xFF000000u + i);
    auto plainShort = Plain(8, 8);
    plainShort.resize(plainShort.size() - 1);
    auto idPastEnd = Header(2, 1, 1);
    // The file ends after its 18 header bytes, so an identification of 200 bytes cannot fit.
    idPastEnd[0] = 200;
    auto mapped = Header(2, 2, 2, 32, 0, 1);
    // The four pixels are complete, which leaves the colour map flag as the reason for refusal.
    for (int i = 0; i < 4; ++i)
        Put32(mapped, 0xFFFFFFFFu);
    auto paletted = Header(1, 2, 2, 8, 0, 1);
    // This header promises 4294836225 pixels, over 17 billion bytes, with nothing behind it. The
    // byte count does not fit in 32 bits.
    auto huge = Header(2, 65535, 65535);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"24 bits a pixel", Header(2, 2, 2, 24)},
        {"colour map present", mapped},
        {"colour-mapped kind", paletted},
        {"grey kind", Header(3, 2, 2, 32)},
        {"width 0", Header(2, 0, 5)},
        {"height 0", Header(2, 5, 0)},
        {"header cut short", std::vector<uint8_t>(17, 0)},
        {"identification past the end", idPastEnd},
        {"plain pixels cut short", plainShort},
        {"run-length data cut short", truncatedRun},
        {"a run crossing the picture's end", crossing},
        {"a raw packet crossing the picture's end", rawCrossing},
        {"65535 x 65535 with no pixels", huge},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        tagShadowImage image;
        // A width set beforehand proves that a refusal resets the picture instead of leaving old
        // values in it.
        image.width = 3;
        std::string why;
        EXPECT_FALSE(ReadShadowTga(c.bytes.data(), c.bytes.size(), image, why)) << c.what;
        EXPECT_TRUE(image.argb.empty()) << c.what;
        EXPECT_EQ(image.width, 0) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }
}

// Gives each test a temporary folder of its own with the Phonestyle folder that LoadShadowImage
// looks in. The path ends in a slash because names are appended to it directly.
class ShadowFolder : public ::testing::Test {
protected:
    std::string folder;
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so the template has to be a
        // writable array.
        char tmpl[] = "/tmp/vlshadow-XXXXXX";
        folder = std::string(mkdtemp(tmpl)) + "/";
        mkdir((folder + "Phonestyle").c_str(), 0700);
    }
    void TearDown() override
    {
        // rmdir takes empty folders only, so the file goes first, then the inner folder, then the
        // outer one. A test that wrote no file just makes the first call fail.
        std::remove((folder + "Phonestyle/ShadWndBack.tga").c_str());
        rmdir((folder + "Phonestyle").c_str());
        rmdir(folder.c_str());
    }
    // Opening the stream truncates an earlier file, and leaving the function closes it, so a load
    // that follows sees the complete new bytes.
    void Write(const std::vector<uint8_t>& bytes)
    {
        std::ofstream out(folder + "Phonestyle/ShadWndBack.tga", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
};

TEST_F(ShadowFolder, MissingOrRefusedFilesFallBackToOpaqueBlack)
{
    tagShadowImage missing = LoadShadowImage(folder);
    EXPECT_EQ(missing.width, 500);
    EXPECT_EQ(missing.height, 500);
    ASSERT_EQ(missing.argb.size(), 250000u);
    EXPECT_EQ(missing.argb.front(), 0xFF000000u);
    EXPECT_EQ(missing.argb.back(), 0xFF000000u);

    Write(Header(2, 2, 2, 24));
    EXPECT_EQ(LoadShadowImage(folder).width, 500);
    // A good file after a refused one must be picked up by the next load, so the fallback is not
    // kept.
    Write(Plain(303, 198));
    EXPECT_EQ(LoadShadowImage(folder).width, 303);
}

// Without a compositor the blend is not visible: the window's picture and bitmap are.
TEST_F(ShadowFolder, WindowBuildsItsBitmapFromThePicture)
{
    Write(Plain(303, 198));
    CShadowWnd shadow;
    ASSERT_TRUE(shadow.CreateShadow(folder));
    EXPECT_FALSE(shadow.IsWindowVisible());
    EXPECT_TRUE(shadow.GetExStyle() & WS_EX_LAYERED);
    EXPECT_TRUE(shadow.GetExStyle() & WS_EX_TOOLWINDOW);
    ASSERT_NE(shadow.BitmapBits(), nullptr);
    EXPECT_EQ(shadow.BitmapBits()[0], Pixel(0, 0));
    // Index 303 * 197 + 302 is the last pixel, so the bitmap keeps the picture's row order. The
    // expected value 0x072EC5F3 has colours above its alpha of 7, which means they are stored
    // without being multiplied by alpha.
    EXPECT_EQ(shadow.BitmapBits()[303 * 197 + 302], Pixel(302, 197));
    EXPECT_TRUE(shadow.HasLayeredContent());
    EXPECT_EQ(CShadowWnd::kConstantAlpha, 120);
}

} // namespace

namespace {

// The picture the build draws is the one the hover card finds from the program's skin folder
// (the folder the configuration names, not a theme below it), and this reader takes it.
TEST(ShadowPicture, TheSkinsOwnPictureIsRead)
{
    const char* bin = std::getenv("VELMOR_BIN_DIR");
    // Stops the test here when the variable is unset, since building a string from a null pointer
    // is undefined.
    ASSERT_NE(bin, nullptr);
    const tagShadowImage image = LoadShadowImage(std::string(bin) + "/skin/");
    EXPECT_EQ(image.width, 303);
    EXPECT_EQ(image.height, 198);
    // Integer division makes the expected corner alpha 13, against 150 in the middle.
    EXPECT_EQ(image.argb[0] >> 24, 150u / 11u) << "the corner fades";
    EXPECT_EQ(image.argb[size_t(99) * 303 + 150] >> 24, 150u) << "the middle is the darkest";
}

} // namespace
