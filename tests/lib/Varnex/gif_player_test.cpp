// The GIF player: its block walker over written pictures (whole, cut and broken), frame
// pacing, disposal, still pictures, play and stop, and the link.
#include "GifPlayer.h"
#include "gif_fixture.h"
#include "mfc/desktop.h"
#include "res/picture_ids.h"
#include "common/skin_fake.h"

#include <gtest/gtest.h>

using namespace vxtest;
namespace vg = varnex::gif;
namespace fx = vxtest::gif;

namespace {

// The pointer is a view into the string, so the string has to outlive its use and must not change
// meanwhile.
const uint8_t* Bytes(const std::string& s)
{
    return reinterpret_cast<const uint8_t*>(s.data());
}

// Expected colours come from the table that the fixture writes into the pictures, so a change to
// that table carries over to the pixel checks.
COLORREF PaletteColour(int index)
{
    return RGB(fx::kPalette[index][0], fx::kPalette[index][1], fx::kPalette[index][2]);
}

// Three 10 x 10 frames on a 30 x 10 screen, side by side.
std::vector<fx::FrameSpec> ThreeFrames(int delay = 10, int disposal = 0)
{
    // The frames use colour indexes 0, 1 and 2 from left to right, so the pixels at x = 5, 15 and
    // 25 tell which frames have been drawn. The default delay of 10 hundredths gives 100 ms a
    // frame.
    return {{0, 0, 10, 10, 0, delay, disposal}, {10, 0, 10, 10, 1, delay, disposal}, {20, 0, 10, 10, 2, delay, disposal}};
}

// The block is movable, so its handle is not an address and the bytes can be copied only between
// lock and unlock. The caller frees the block.
HGLOBAL Block(const std::string& bytes)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    return block;
}

// The block is freed as soon as Load returns. Tests that play the picture afterwards therefore
// also check that the player does not go on reading the caller's memory.
BOOL LoadBytes(CGifPalyer& player, const std::string& bytes)
{
    HGLOBAL block = Block(bytes);
    const BOOL ok = player.Load(block, DWORD(bytes.size()));
    GlobalFree(block);
    return ok;
}

// A player as a child of a spy window.
struct Hosted {
    // Members are destroyed in reverse order, so the player goes before the spy whose window is
    // its parent. Keep the spy declared first.
    Spy spy;
    CGifPalyer player;
    Hosted()
    {
        player.Create(L"", WS_CHILD | WS_VISIBLE | SS_NOTIFY, CRect(5, 5, 50, 50), spy.wnd(), 300);
        kit::PumpMessages(10);
    }
    // This reads the player's own frame surface and not the window. GetFrameDC gives null while no
    // picture is loaded, so call it only after a successful load.
    COLORREF Frame(int x, int y) { return player.GetFrameDC()->GetPixel(x, y); }
};

} // namespace

TEST(GifWalker, ReadsFramesDelaysAndDisposals)
{
    // The middle frame has delay -1, so the fixture writes no control extension for it. Its delay
    // must then read as kNoDelay and its disposal as 0, and neither may be carried over from the
    // frame before.
    const std::string gif = fx::Make(30, 10, {{0, 0, 10, 10, 0, 7, 2}, {10, 2, 5, 4, 1, -1, 0}, {20, 0, 10, 10, 2, 50, 3}});
    vg::Layout layout;
    std::string why;
    ASSERT_TRUE(vg::Walk(Bytes(gif), gif.size(), layout, why)) << why;
    EXPECT_EQ(layout.width, 30);
    EXPECT_EQ(layout.height, 10);
    // Four colours of three bytes each make 12.
    EXPECT_EQ(layout.tableLength, 12u);
    ASSERT_EQ(layout.frames.size(), 3u);
    EXPECT_EQ(layout.frames[0].delay, 7u);
    EXPECT_EQ(layout.frames[0].disposal, 2);
    EXPECT_EQ(layout.frames[1].delay, vg::kNoDelay);
    EXPECT_EQ(layout.frames[1].disposal, 0);
    EXPECT_EQ((std::vector<int>{layout.frames[1].x, layout.frames[1].y, layout.frames[1].cx, layout.frames[1].cy}),
              (std::vector<int>{10, 2, 5, 4}));
    EXPECT_EQ(layout.frames[2].disposal, 3);
}

TEST(GifWalker, FrameDelays)
{
    // Delays come in hundredths of a second. Values below 5, and a missing delay, become 100 ms,
    // while 5 is the first one taken as it stands: 4 gives 100 but 5 gives 50.
    const struct {
        DWORD delay;
        DWORD ms;
    } cases[] = {{0, 100}, {1, 100}, {4, 100}, {5, 50}, {10, 100}, {50, 500}, {vg::kNoDelay, 100}};
    for (const auto& c : cases)
        EXPECT_EQ(vg::FrameDelayMs(c.delay), c.ms) << c.delay;
}

TEST(GifWalker, AnyVersionAndCommentsBetweenFrames)
{
    // The version "xy!" is neither 87a nor 89a and must not stop the walk. The comment blocks are
    // to be stepped over without counting as frames.
    std::string gif = fx::Header(10, 10, "xy!") + fx::Comment("hello") + fx::Frame({0, 0, 10, 10, 0, 5}) +
                      fx::Comment("between") + fx::Frame({0, 0, 10, 10, 1, 5}) + "\x3B";
    vg::Layout layout;
    std::string why;
    ASSERT_TRUE(vg::Walk(Bytes(gif), gif.size(), layout, why));
    EXPECT_EQ(layout.frames.size(), 2u);
}

TEST(GifWalker, BrokenPicturesEndTheWalkCleanly)
{
    // The cuts below follow the layout of this picture: 13 bytes of header, a colour table up to
    // byte 25, 19 bytes of looping extension, three frames of 97 bytes and a one-byte trailer.
    // Taking 30 bytes off the end therefore lands in the third frame and leaves two whole ones.
    const std::string good = fx::Make(30, 10, ThreeFrames());
    const struct {
        const char* name;
        std::string bytes;
        bool header;  // the header is read
        size_t frames;
    } cases[] = {
        {"signature only", "GIF", false, 0},
        {"header cut", good.substr(0, 12), false, 0},
        {"colour table cut", good.substr(0, 20), false, 0},
        {"no blocks", good.substr(0, 25), true, 0},
        {"unknown block", fx::Header(4, 4) + "\x99\x21\xF9", true, 0},
        {"unknown extension", fx::Header(4, 4) + "\x21\x77\x00", true, 0},
        {"image without terminator", fx::Header(4, 4) + fx::Frame({0, 0, 2, 2, 0, 5}).substr(0, 24), true, 0},
        {"sub-block past the end", fx::Header(4, 4) + std::string("\x2C\0\0\0\0\x02\0\x02\0\0\x02\xFF\x01", 13), true, 0},
        {"second frame cut", good.substr(0, good.size() - 30), true, 2},
        {"no trailer", good.substr(0, good.size() - 1), true, 3},
    };
    for (const auto& c : cases) {
        vg::Layout layout;
        std::string why;
        // The result tells only whether the header and colour table could be read. A walk that
        // breaks off later still returns true and keeps the frames completed so far, so callers
        // have to look at the frame count as well.
        EXPECT_EQ(vg::Walk(Bytes(c.bytes), c.bytes.size(), layout, why), c.header) << c.name;
        EXPECT_EQ(layout.frames.size(), c.frames) << c.name;
    }
    // Every cut of a good picture reads without a fault and keeps only whole frames.
    for (size_t cut = 0; cut <= good.size(); ++cut) {
        // The copy holds exactly the bytes up to the cut, so a read past the end would leave its
        // allocation instead of landing on the rest of the good picture.
        std::vector<uint8_t> copy(good.begin(), good.begin() + long(cut));
        vg::Layout layout;
        std::string why;
        vg::Walk(copy.data(), copy.size(), layout, why);
        for (const vg::Frame& f : layout.frames)
            EXPECT_LE(f.start + f.length, cut);
    }
}

TEST(GifWalker, CutFrameIsAPictureOfTheFrameAlone)
{
    const std::string gif = fx::Make(30, 10, {{0, 0, 10, 10, 0, 5}, {12, 3, 6, 4, 3, 5}});
    vg::Layout layout;
    std::string why;
    ASSERT_TRUE(vg::Walk(Bytes(gif), gif.size(), layout, why));
    // The frame stood at (12, 3) on a 30 x 10 screen. Cut out, it becomes a complete picture with
    // a 6 x 4 screen of its own, its offset moved to 0 and a trailer at the end, which the same
    // walker can read again.
    const std::vector<uint8_t> cut = vg::CutFrame(Bytes(gif), layout, layout.frames[1]);
    vg::Layout alone;
    ASSERT_TRUE(vg::Walk(cut.data(), cut.size(), alone, why));
    EXPECT_EQ(alone.width, 6);
    EXPECT_EQ(alone.height, 4);
    ASSERT_EQ(alone.frames.size(), 1u);
    EXPECT_EQ(alone.frames[0].x, 0);
    EXPECT_EQ(cut.back(), 0x3B);
}

TEST(GifPlayer, LoadsAnimatedStillAndOtherPictures)
{
    Folder folder;
    const std::wstring bmp = folder.Save(L"still.bmp", Solid(7, 5, RGB(1, 2, 3)));
    const struct {
        const char* name;
        std::string bytes;
        // A GIF with a single frame is a GIF but not an animated one, and its frame count is
        // reported as 0, not 1.
        bool gif, animated;
        int frames;
        CSize size;
    } cases[] = {
        {"three frames", fx::Make(30, 10, ThreeFrames()), true, true, 3, CSize(30, 10)},
        {"one frame", fx::Make(12, 8, {{0, 0, 12, 8, 1, 10}}), true, false, 0, CSize(12, 8)},
        {"version 87a", fx::Make(30, 10, ThreeFrames(), "87a"), true, true, 3, CSize(30, 10)},
    };
    for (const auto& c : cases) {
        CGifPalyer player;
        ASSERT_TRUE(LoadBytes(player, c.bytes)) << c.name;
        EXPECT_EQ(!!player.IsGIF(), c.gif) << c.name;
        EXPECT_EQ(!!player.IsAnimatedGIF(), c.animated) << c.name;
        EXPECT_EQ(player.GetFrameCount(), c.frames) << c.name;
        EXPECT_EQ(player.GetSize(), c.size) << c.name;
    }
    CGifPalyer still;
    ASSERT_TRUE(still.Load(bmp.c_str()));
    EXPECT_FALSE(still.IsGIF());
    EXPECT_EQ(still.GetSize(), CSize(7, 5));
    // Play succeeds for a still picture too, and the frame surface then holds its pixels.
    EXPECT_TRUE(still.Play());
    EXPECT_EQ(still.GetFrameDC()->GetPixel(3, 3), RGB(1, 2, 3));
}

TEST(GifPlayer, LoadsFromAResource)
{
    CGifPalyer player;
    ASSERT_TRUE(player.Load(MAKEINTRESOURCEW(IDG_VX_ANIM), L"GIF"));
    EXPECT_EQ(player.GetFrameCount(), 2);
    EXPECT_EQ(player.GetSize(), CSize(16, 8));
    // A missing resource leaves the player as it was.
    EXPECT_FALSE(player.Load(MAKEINTRESOURCEW(9999), L"GIF"));
    EXPECT_EQ(player.GetFrameCount(), 2);
}

TEST(GifPlayer, RefusesBrokenAndHugePictures)
{
    std::string huge = fx::Make(30, 10, ThreeFrames());
    // Bytes 6 to 9 follow the six-byte signature and version and hold the screen's width and
    // height, two bytes each.
    huge[6] = huge[7] = huge[8] = huge[9] = char(0xFF);  // a 65535 x 65535 screen
    std::string hugeFrames = fx::Header(8, 8);
    for (int i = 0; i < 3; ++i)  // each frame claims 65535 x 65535 but holds 4 pixels
        hugeFrames += fx::Frame({0, 0, 2, 2, i, 5}).replace(15, 4, "\xFF\xFF\xFF\xFF");
    hugeFrames += "\x3B";
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"not a picture", "hello, this is text"},
        {"header only", fx::Header(10, 10) + "\x3B"},
        {"cut header", fx::Header(10, 10).substr(0, 11)},
        {"huge screen", huge},
        {"huge frames", hugeFrames},
        {"zero size", fx::Make(0, 0, {{0, 0, 1, 1, 0, 5}, {0, 0, 1, 1, 1, 5}})},
    };
    for (const auto& c : cases) {
        CGifPalyer player;
        // A refused load on a fresh player leaves it without a frame surface, and Play reports
        // failure instead of starting a run.
        EXPECT_FALSE(LoadBytes(player, c.bytes)) << c.name;
        EXPECT_EQ(player.GetFrameDC(), nullptr) << c.name;
        EXPECT_FALSE(player.Play()) << c.name;
    }
    CGifPalyer player;
    EXPECT_FALSE(player.Load(static_cast<HGLOBAL>(nullptr), 10));
    EXPECT_FALSE(player.Load(L"/no/such/picture.gif"));
}

TEST(GifPlayer, BackgroundColourOnlyAfterLoad)
{
    CGifPalyer player;
    // With nothing loaded the colour is ignored and the getter answers white. A load sets the
    // button face colour, so a colour of one's own has to be set after each load.
    player.SetBkColor(RGB(9, 9, 9));
    EXPECT_EQ(player.GetBkColor(), RGB(255, 255, 255));
    ASSERT_TRUE(LoadBytes(player, fx::Make(30, 10, ThreeFrames())));
    EXPECT_EQ(player.GetBkColor(), GetSysColor(COLOR_BTNFACE));
    player.SetBkColor(RGB(9, 9, 9));
    // The frame surface takes the new colour at once, before Play has drawn a frame on it.
    EXPECT_EQ(player.GetFrameDC()->GetPixel(5, 5), RGB(9, 9, 9));
    player.UnLoad();
    EXPECT_EQ(player.GetBkColor(), RGB(255, 255, 255));
    EXPECT_EQ(player.GetSize(), CSize(30, 10));  // the size outlives UnLoad
}

TEST(GifPlayer, PlaysFramesInTurnAndStops)
{
    Hosted h;
    ASSERT_TRUE(LoadBytes(h.player, fx::Make(30, 10, ThreeFrames())));
    CRect rc;
    h.player.GetWindowRect(&rc);
    EXPECT_EQ(rc.Size(), CSize(30, 10));  // the window takes the picture's size
    ASSERT_TRUE(h.player.Play());
    // The wait pumps messages, which the player's window needs in order to move on. The third
    // frame's colour at x = 25 shows that the run got that far.
    EXPECT_TRUE(kit::PumpUntil([&] { return h.Frame(25, 5) == PaletteColour(2); }));
    EXPECT_TRUE(h.player.IsPlaying());
    // Disposal 0 leaves earlier frames standing.
    EXPECT_EQ(h.Frame(5, 5), PaletteColour(0));
    h.player.Stop();
    EXPECT_FALSE(h.player.IsPlaying());
    // Stopped, the window shows nothing of the picture.
    h.player.Invalidate();
    kit::PumpMessages(20);
    // The pixel is read from the window here, not from the frame surface used above.
    EXPECT_NE(kit::SurfacePixel(h.player.GetSafeHwnd(), 25, 5), PaletteColour(2));
}

TEST(GifPlayer, DisposalClearsOrRestoresTheFrameArea)
{
    // Frame 0 fills the screen; frame 1 covers the left half with disposal 2 or 3; frame 2
    // is elsewhere, so after frame 1 the left half shows what the disposal left.
    for (int disposal : {2, 3}) {
        Hosted h;
        // The point (5, 5) is covered by frames 0 and 1. After disposal 2 it shows the background
        // RGB(1, 1, 1), after disposal 3 it shows frame 0's colour again. The one-pixel last frame
        // at (19, 9) signals that frame 1 has been disposed of, and its delay of one second leaves
        // time to look.
        const std::string gif = fx::Make(20, 10, {{0, 0, 20, 10, 0, 10}, {0, 0, 10, 10, 1, 10, disposal}, {19, 9, 1, 1, 2, 100}});
        ASSERT_TRUE(LoadBytes(h.player, gif));
        // This has to come after the load, which would reset the colour.
        h.player.SetBkColor(RGB(1, 1, 1));
        h.player.EnableCirclePlay(FALSE);
        ASSERT_TRUE(h.player.Play());
        ASSERT_TRUE(kit::PumpUntil([&] { return h.Frame(19, 9) == PaletteColour(2); })) << disposal;
        EXPECT_EQ(h.Frame(5, 5), disposal == 2 ? RGB(1, 1, 1) : PaletteColour(0)) << disposal;
        // Frame 1 never reaches x = 15, so its disposal must leave this half alone.
        EXPECT_EQ(h.Frame(15, 5), PaletteColour(0)) << disposal;
        h.player.Stop();
    }
}

TEST(GifPlayer, WithoutCircularPlayTheLastFrameStays)
{
    Hosted h;
    ASSERT_TRUE(LoadBytes(h.player, fx::Make(30, 10, ThreeFrames())));
    h.player.EnableCirclePlay(FALSE);
    ASSERT_TRUE(h.player.Play());
    ASSERT_TRUE(kit::PumpUntil([&] { return h.player.GetCurrentFrame() == 2; }));
    kit::PumpMessages(350);
    EXPECT_EQ(h.player.GetCurrentFrame(), 2);
    // Standing on the last frame still counts as playing; only Stop ends it here.
    EXPECT_TRUE(h.player.IsPlaying());
    EXPECT_EQ(h.Frame(25, 5), PaletteColour(2));
    h.player.Stop();
    EXPECT_FALSE(h.player.IsPlaying());
}

TEST(GifPlayer, StopThenPlayContinuesFromTheFrameShowing)
{
    Hosted h;
    // A delay of 50 holds each frame for 500 ms. The 100 ms pumped after the second Play are well
    // inside that, so frame 1 must still be current, whereas a restart from the beginning would
    // show frame 0.
    ASSERT_TRUE(LoadBytes(h.player, fx::Make(30, 10, ThreeFrames(50))));
    ASSERT_TRUE(h.player.Play());
    ASSERT_TRUE(kit::PumpUntil([&] { return h.player.GetCurrentFrame() == 1; }));
    h.player.Stop();
    EXPECT_EQ(h.player.GetCurrentFrame(), 1);
    ASSERT_TRUE(h.player.Play());
    kit::PumpMessages(100);
    EXPECT_EQ(h.player.GetCurrentFrame(), 1);
    EXPECT_EQ(h.Frame(15, 5), PaletteColour(1));
    h.player.Stop();
}

TEST(GifPlayer, UnloadAndDestroyWhilePlaying)
{
    for (int round = 0; round < 3; ++round) {
        // The host lives on the heap so that it can be destroyed at a chosen moment with messages
        // still pumped afterwards.
        auto h = std::make_unique<Hosted>();
        ASSERT_TRUE(LoadBytes(h->player, fx::Make(30, 10, ThreeFrames(0))));
        ASSERT_TRUE(h->player.Play());
        // A delay of 0 plays as 100 ms, so 0, 30 and 60 ms all fall within the first frame. Round
        // 0 destroys the host while it plays, round 1 unloads first and round 2 destroys the
        // window first.
        kit::PumpMessages(30 * round);
        if (round == 1)
            h->player.UnLoad();
        if (round == 2)
            h->player.DestroyWindow();
        h.reset();
        kit::PumpMessages(20);  // notices of the ended run find nothing to show
    }
}

TEST(GifPlayer, LinkOpensOnlyWebAddresses)
{
    std::vector<std::vector<std::wstring>> started;
    // The launcher records what would be started, so no browser opens. It refers to a local vector
    // and must be taken out again before the test returns.
    vl::mfc::desktop::SetLauncher([&](const std::vector<std::wstring>& argv) {
        started.push_back(argv);
        return true;
    });
    Hosted h;
    EXPECT_EQ(h.player.GetLinkAddres(), CString(CGifPalyer::kDefaultLink));
    const struct {
        const wchar_t* link;
        bool opens;
    } cases[] = {{L"https://example.com/a", true}, {L"HTTP://example.com", true}, {L"", false},
                 {L"file:///etc/passwd", false}, {L"/usr/bin/xterm", false}, {nullptr, true}};
    for (const auto& c : cases) {
        started.clear();
        h.player.SetLinkAddres(c.link);
        kit::Click(h.player.GetSafeHwnd(), 2, 2);
        kit::PumpMessages(10);
        EXPECT_EQ(started.size(), c.opens ? 1u : 0u) << (c.link ? c.link : L"(null)");
        // The address is the last argument handed to the launcher.
        if (c.opens && !started.empty())
            EXPECT_EQ(started[0].back(), std::wstring(h.player.GetLinkAddres().GetString()));
    }
    vl::mfc::desktop::SetLauncher({});
}
