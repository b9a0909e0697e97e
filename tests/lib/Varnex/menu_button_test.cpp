// The drop-down menu button: the arrow's place and pixels, shown only while the mouse is over
// the button or holds it down, its three styles, and the face from a skin record.
#include "MenuButton.h"
#include "common/skin_fake.h"

#include <gtest/gtest.h>

using namespace vxtest;

namespace {

constexpr COLORREF kFace = RGB(240, 240, 240);

// The arrow's pixels at (x, y): rows of 7, 5, 3 and 1 pixels, each one further right.
bool ArrowPixel(int x, int y, int left, int top)
{
    static constexpr int rows[4] = {7, 5, 3, 1};
    const int i = y - top;
    return i >= 0 && i < 4 && x >= left + i && x < left + i + rows[i];
}

// A menu button 100 x 24 on a spy: created as a window of its own, or attached to a
// dialog's button.
struct Hosted {
    Spy spy;
    CMenuButton button;
    explicit Hosted(bool attached)
    {
        if (attached) {
            button.SubclassWindow(spy.Child(L"BUTTON", BS_PUSHBUTTON, 10, 10, 100, 24, 101, L"菜单"));
        } else {
            button.Create(L"菜单", WS_CHILD | WS_VISIBLE, CRect(10, 10, 110, 34), spy.wnd(), 101);
        }
        button.SetBkgndColor(kFace);
        kit::PumpMessages(20);
    }
    HWND hwnd() const { return button.GetSafeHwnd(); }
    COLORREF At(int x, int y) const { return kit::SurfacePixel(hwnd(), x, y); }
    // Whether the arrow shows, pixel for pixel, at the arrow rectangle.
    bool ShowsArrow() const
    {
        for (int y = 8; y < 16; ++y)
            for (int x = 84; x < 96; ++x)
                if ((At(x, y) == CMenuButton::kArrowColor) != ArrowPixel(x, y, 86, 10))
                    return false;
        return true;
    }
};

} // namespace

TEST(MenuButton, TheArrowShowsWhileHovered)
{
    for (bool attached : {true, false}) {
        SCOPED_TRACE(attached ? "attached to a dialog's button" : "created");
        Hosted h(attached);
        EXPECT_EQ(h.button.GetArrowRect(), CRect(86, 10, 93, 14));
        EXPECT_TRUE(h.button.GetStyle() & BS_OWNERDRAW);
        EXPECT_EQ(h.button.m_hSkinWnd, h.hwnd());
        h.button.DrawButton();
        EXPECT_NE(h.At(86, 10), CMenuButton::kArrowColor);
        EXPECT_EQ(h.At(50, 3), kFace);

        kit::MouseMove(h.hwnd(), 30, 12);
        ASSERT_TRUE(kit::PumpUntil([&] { return h.button.GetState() == eBtnHover; }, 1000));
        EXPECT_TRUE(kit::PumpUntil([&] { return h.ShowsArrow(); }, 1000));

        h.button.SendMessage(WM_MOUSELEAVE);
        ASSERT_TRUE(kit::PumpUntil([&] { return h.button.GetState() == eBtnNormal; }, 1000));
        EXPECT_TRUE(kit::PumpUntil([&] { return h.At(86, 10) == kFace; }, 1000));
    }
}

TEST(MenuButton, ArrowStyles)
{
    Hosted h(false);
    struct Case {
        int style;
        CPoint arrowAt;     // (-1, -1): no arrow
        bool gradient;
    } cases[] = {
        {CMenuButton::kArrowPlain, {3, 3}, false},
        {CMenuButton::kArrowRaised, {3, 3}, true},
        {CMenuButton::kArrowPressed, {5, 5}, true},
        {0, {-1, -1}, false},
        {17, {-1, -1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        Surface s(20, 20, RGB(255, 255, 255));
        h.button.DrawArrow(&s.dc, CRect(3, 3, 13, 13), c.style);
        int arrow = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) {
                const bool expected = c.arrowAt.x >= 0 && ArrowPixel(x, y, c.arrowAt.x, c.arrowAt.y);
                arrow += s.At(x, y) == CMenuButton::kArrowColor ? 1 : 0;
                if (expected)
                    EXPECT_EQ(s.At(x, y), CMenuButton::kArrowColor) << x << "," << y;
            }
        EXPECT_EQ(arrow, c.arrowAt.x >= 0 ? 16 : 0);
        // The gradient fills the rectangle less a pixel all round.
        EXPECT_EQ(s.At(10, 11) != RGB(255, 255, 255), c.gradient);
        EXPECT_EQ(s.At(3, 12), RGB(255, 255, 255));
    }
}

TEST(MenuButton, FaceFromTheSkinRecord)
{
    Hosted h(false);
    FakeSkin skin;
    const COLORREF normal = RGB(10, 200, 10), hover = RGB(200, 10, 10);
    tagButtonResource* rec = skin.Button({normal, hover, RGB(10, 10, 200), RGB(200, 200, 10)}, 60, 1, 20);
    FakeSkin::Install(h.button, eSRT_Button, rec);
    h.button.DrawButton();
    EXPECT_TRUE(kit::PumpUntil([&] { return h.At(25, 6) == normal; }, 1000)) << std::hex << h.At(25, 6);
    CSize size;
    h.button.BkgndImageSize(size);
    EXPECT_EQ(size, CSize(60, 20));
    kit::MouseMove(h.hwnd(), 30, 12);
    EXPECT_TRUE(kit::PumpUntil([&] { return h.At(25, 6) == hover; }, 1000));
    EXPECT_TRUE(kit::PumpUntil([&] { return h.ShowsArrow(); }, 1000));
    FakeSkin::Install(h.button, eSRT_Button, nullptr);
}
