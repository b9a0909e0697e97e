// Pending actions, the frame picture's checks, the layered image and the pulse.
#include "ActionList.h"
#include "LayeredImage.h"
#include "ShadowWnd.h"

#include "mfc/testkit/testkit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace qpui;

namespace {

TEST(PendingActions, OnePerSessionAndKindUntilAnswerOrExpiry)
{
    time_t now = 1000;
    CActionTimeoutList list;
    list.m_now = [&] { return now; };
    EXPECT_EQ(1, list.AddAction(eActionCallInHangUp, 7));
    EXPECT_EQ(0, list.AddAction(eActionCallInHangUp, 7));
    EXPECT_EQ(1, list.AddAction(eActionCallInHangUp, 8)); // another session
    EXPECT_EQ(1, list.AddAction(eActionDial, 7));         // another kind
    EXPECT_EQ(3u, list.Count());

    now = 1009;
    EXPECT_EQ(-1, list.FirstExpired());
    now = 1010;
    EXPECT_EQ(7, list.FirstExpired());
    EXPECT_EQ(0, list.TakeAction(eActionCallInHangUp, 7));
    EXPECT_EQ(8, list.FirstExpired());
    list.RemoveSession(8);
    list.RemoveSession(7);
    EXPECT_FALSE(list.HasSession(7));
    EXPECT_EQ(-1, list.FirstExpired());
    EXPECT_EQ(0, list.TakeAction(eActionDial, 99));
}

TEST(Pulse, RunsBetween30And255InStepsOf3)
{
    tagPulse pulse;
    std::vector<int> seen;
    for (int i = 0; i < 200; ++i) {
        pulse.Step();
        seen.push_back(pulse.alpha);
    }
    EXPECT_EQ(103, seen[0]);
    EXPECT_EQ(106, seen[1]);
    // 100 + 3 * 51 = 253, then 256 is capped and the fall starts in the same tick.
    EXPECT_EQ(253, seen[50]);
    EXPECT_EQ(252, seen[51]);
    EXPECT_EQ(249, seen[52]);
    // Down to 33, then 27 is raised to 30 and held for one more tick before climbing.
    const size_t at33 = 51 + (252 - 33) / 3;
    EXPECT_EQ(33, seen.at(at33));
    EXPECT_EQ(30, seen.at(at33 + 1));
    EXPECT_EQ(30, seen.at(at33 + 2));
    EXPECT_EQ(33, seen.at(at33 + 3));
}

// A TGA file as bytes: header, then the given pixel data.
std::vector<uint8_t> Tga(uint8_t type, uint8_t bits, int w, int h, const std::vector<uint8_t>& data,
    uint8_t mapType = 0, uint8_t descriptor = 0x28)
{
    std::vector<uint8_t> b(18, 0);
    b[1] = mapType;
    b[2] = type;
    b[12] = uint8_t(w);
    b[13] = uint8_t(w >> 8);
    b[14] = uint8_t(h);
    b[15] = uint8_t(h >> 8);
    b[16] = bits;
    b[17] = descriptor;
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

TEST(ShadowImage, ReadsTrueColourWithAlphaOnly)
{
    // One row of five: a run-length packet of 5 copies of one pixel.
    const std::vector<uint8_t> run {0x84, 0x10, 0x20, 0x30, 0x80};
    std::string why;
    auto image = CShadowImage::Read(Tga(10, 32, 5, 1, run), why);
    ASSERT_NE(nullptr, image) << why;
    ASSERT_EQ(5u, image->argb.size());
    for (uint32_t px : image->argb)
        EXPECT_EQ(0x80302010u, px);

    std::vector<uint8_t> two(2 * 2 * 4, 0xFF);
    const struct {
        const char* what;
        std::vector<uint8_t> file;
    } refused[] = {
        {"colour-mapped", Tga(1, 8, 2, 2, std::vector<uint8_t>(4 + 3 * 256, 0), 1)},
        {"24 bits", Tga(2, 24, 2, 2, std::vector<uint8_t>(12, 0xFF))},
        {"truncated pixels", Tga(2, 32, 2, 2, std::vector<uint8_t>(two.begin(), two.end() - 1))},
        {"header only", Tga(2, 32, 2, 2, {})},
        {"short header", std::vector<uint8_t>(10, 0)},
        {"size far beyond the file", Tga(2, 32, 65535, 65535, two)},
        {"no pixels", Tga(2, 32, 0, 2, two)},
    };
    for (const auto& c : refused) {
        why.clear();
        EXPECT_EQ(nullptr, CShadowImage::Read(c.file, why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }
    EXPECT_NE(nullptr, CShadowImage::Read(Tga(2, 32, 2, 2, two), why)) << why;
}

TEST(ShadowImage, AMissingFileGivesNoFrameAndIsAskedOnce)
{
    EXPECT_EQ(nullptr, CShadowImage::Load("/nonexistent/QPSUIDlg.tga"));
    EXPECT_EQ(nullptr, CShadowImage::Load("/nonexistent/QPSUIDlg.tga"));
}

TEST(LayeredImage, KeepsRowsBottomUpAndMakesWhatWasDrawnOverOpaque)
{
    CLayeredImage image;
    EXPECT_EQ(255, image.m_alpha);
    EXPECT_TRUE(image.m_fixOpaque && image.m_fixTransparent);
    EXPECT_FALSE(image.Fill(0, 4, 0));
    EXPECT_EQ(nullptr, image.CreateDib()) << "nothing to show yet";
    EXPECT_FALSE(image.LoadTga("/nonexistent/QPSUIDlg.tga", 1));
    EXPECT_FALSE(image.LoadTga("/nonexistent/QPSUIDlg.tga", 2)) << "only kind 1 is read";

    // Top row clear, bottom row half alpha: the buffer holds the bottom row first.
    ASSERT_TRUE(image.SetPixels(2, 2, {0u, 0u, 0x80102030u, 0x80102030u}));
    EXPECT_EQ(0x80102030u, image.m_buffer[0]);
    EXPECT_EQ(0u, image.m_buffer[3]);
    HDC dc = image.CreateDib();
    ASSERT_NE(nullptr, dc);

    // Drawing over one pixel of each kind leaves alpha 0, as GDI does; a pixel is made
    // opaque only when the flag for its source alpha is set.
    struct Case {
        const char* name;
        BOOL fixOpaque, fixTransparent;
        uint32_t bottom, top;  // alpha after the fix-up
    };
    const Case cases[] = {
        {"both flags", TRUE, TRUE, 0xFFu, 0xFFu},
        {"source alpha not 0 only", TRUE, FALSE, 0xFFu, 0x00u},
        {"source alpha 0 only", FALSE, TRUE, 0x00u, 0xFFu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(nullptr, dc = image.CreateDib());
        uint32_t* bits = image.DibBits();  // bottom-up
        ASSERT_NE(nullptr, bits);
        bits[0] = 0x00FFFFFFu;  // bottom-left: its source alpha is 0x80
        bits[2] = 0x00FFFFFFu;  // top-left: its source alpha is 0
        image.m_fixOpaque = c.fixOpaque;
        image.m_fixTransparent = c.fixTransparent;
        image.FixAlpha();
        EXPECT_EQ(c.bottom, bits[0] >> 24);
        EXPECT_EQ(c.top, bits[2] >> 24);
        EXPECT_EQ(0x80u, bits[1] >> 24) << "pixels nothing drew over keep their alpha";
    }
    image.Release();
    EXPECT_TRUE(image.m_buffer.empty());
    EXPECT_FALSE(image.Present(255)) << "released";
}

TEST(ShadowWindow, FramesTheWindowAndPulsesOnlyItsAlpha)
{
    auto image = std::make_shared<tagShadowImage>();
    image->width = 290;
    image->height = 206;
    image->argb.assign(size_t(290 * 206), 0x40000000u);
    CWnd target;
    ASSERT_TRUE(target.CreateEx(0, AfxRegisterWndClass(0), L"call", WS_POPUP | WS_VISIBLE, 100, 80, 280, 196, nullptr,
        nullptr));
    CShadowWnd shadow;
    ASSERT_TRUE(shadow.Create(image));
    shadow.Follow(&target, TRUE);
    CRect rc;
    shadow.GetWindowRect(&rc);
    EXPECT_EQ(CRect(95, 75, 385, 281), rc);
    shadow.StartPulse();
    ASSERT_TRUE(vl::mfc::test::PumpUntil([&] { return shadow.Alpha() > 110; }));
    shadow.StopPulse();
    shadow.DestroyWindow();
    target.DestroyWindow();
}

} // namespace

namespace {

TEST(ShadowImage, TheSampleSkinsFramePictureIsRead)
{
    const char* bin = getenv("VELMOR_BIN_DIR");
    ASSERT_NE(nullptr, bin);
    auto image = CShadowImage::Load(std::string(bin) + "/skin/Phonestyle/QPSUIDlg.tga");
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(290, image->width);
    EXPECT_EQ(206, image->height);
    EXPECT_EQ(0u, image->argb[size_t(100 * 290 + 145)] >> 24); // clear where the window is
    EXPECT_GT(image->argb[size_t(100 * 290 + 0)] >> 24, 0u);   // glowing at the edge
}

} // namespace
