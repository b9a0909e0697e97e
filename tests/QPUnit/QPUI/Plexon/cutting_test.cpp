// Cutting strips into state images and choosing the image: the toggle, split and state
// buttons, and the colour ramp's clamps.
#include "ImageButtons.h"
#include "ImageStateButton.h"
#include "PlexonDefs.h"
#include "plexon_test_util.h"

#include <gtest/gtest.h>

#include <climits>

using namespace pxtest;

namespace {

// The parent window is declared before the button, so it exists when the button's window is
// created and outlives the button object. The button takes over an existing child window instead
// of creating its own.
template <class Button>
struct Hosted {
    Spy spy;
    Button button;
    explicit Hosted(int w = 60, int h = 20, LPCWSTR caption = L"", DWORD style = BS_PUSHBUTTON)
    {
        // The id 101 is what the parent sees in the button's commands. The window sits at (10, 10)
        // in the parent, while the mouse points in the tests are in the button's own coordinates.
        button.SubclassWindow(spy.Child(L"BUTTON", style, 10, 10, w, h, 101, caption));
        kit::PumpMessages(20);
    }
    HWND hwnd() const { return button.GetSafeHwnd(); }
};

} // namespace

TEST(StripCut, ToggleAndSplitButtonsCutEqualImagesOrChangeNothing)
{
    struct Case {
        const char* name;
        UINT id;
        int count, initial;
        int width;    // image width afterwards
        int current;  // current image afterwards
    };
    // Three images from 90 pixels are 30 wide each. A count that is zero or negative, a negative
    // initial image, a missing bitmap, or 91 images from 90 pixels, which would be less than a
    // pixel wide, all leave width 0 and image 0.
    const Case cases[] = {
        {"three of 90", kStrip90, 3, 0, 30, 0},
        {"initial image kept", kStrip90, 3, 2, 30, 2},
        {"negative count", kStrip90, -3, 0, 0, 0},
        {"no images", kStrip90, 0, 0, 0, 0},
        {"negative initial", kStrip90, 3, -1, 0, 0},
        {"id 0", 0, 3, 1, 0, 0},
        {"missing bitmap", 2999, 3, 1, 0, 0},
        {"more images than pixels", kStrip90, 91, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Two new buttons per case, so width 0 means that this call cut nothing. Both classes have
        // to follow the same rule.
        CButtonDown down;
        down.SetBkgndImage(c.id, c.count, c.initial, kKey);
        EXPECT_EQ(down.GetImageWidth(), c.width) << c.name;
        EXPECT_EQ(down.GetCurrentImage(), c.current) << c.name;
        plexon::CButtonEx split;
        split.SetBkgndImage(c.id, c.count, c.initial, kKey);
        EXPECT_EQ(split.GetImageWidth(), c.width) << c.name;
        EXPECT_EQ(split.GetCurrentImage(), c.current) << c.name;
    }
    // A refused call leaves an earlier strip as it was.
    CButtonDown down;
    down.SetBkgndImage(kStrip90, 3, 1, kKey);
    // The count of -1 is refused before anything is replaced, so the width of 30 and the current
    // image 1 from the first call remain.
    down.SetBkgndImage(kStrip6x91, -1, 0, kKey);
    EXPECT_EQ(down.GetImageWidth(), 30);
    EXPECT_EQ(down.GetCurrentImage(), 1);
}

TEST(StripCut, StateButtonStripAndGrid)
{
    plexon::CButtonBase button;
    button.SetBkgndImage(IDB_PX_SMALL_BUTTON, 4, 1);
    // With one separator pixel the images are 19 wide and start every 20 pixels, so image 3 runs
    // from 60 to 79.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(button.GetImageRect(i).left, 20 * i) << i;
        EXPECT_EQ(button.GetImageRect(i).Width(), 19) << i;
        EXPECT_EQ(button.GetImageRect(i).Height(), 19) << i;
    }
    // Count 0 or a missing resource leaves the table unchanged.
    button.SetBkgndImage(kStrip90, 0, 1);
    button.SetBkgndImage(2999u, 2, 0);
    EXPECT_EQ(button.GetImageRect(1), CRect(20, 0, 39, 19));
    EXPECT_EQ(button.GetImageSize(), CSize(19, 19));

    // A grid of one row of four: entries 4 to 7.
    button.SetBkgndImage(kStrip79, 1, 4, 1);
    // The grid fills its own entries with the same step of 20: entry 4 starts at 0 and entry 7 at
    // 60. They are 20 high, where the entries of the strip above are 19.
    EXPECT_EQ(button.GetImageRect(4), CRect(0, 0, 19, 20));
    EXPECT_EQ(button.GetImageRect(7), CRect(60, 0, 79, 20));
    EXPECT_EQ(button.GetImageRect(1), CRect(20, 0, 39, 19)) << "the strip entries stay";
}

// The skin gives the separator: one far beyond the picture puts the later images at the int
// range's edge instead of wrapping to the left.
TEST(StripCut, AHugeSeparatorClampsTheImagesInsteadOfWrapping)
{
    plexon::CButtonBase button;
    // One step is the image width plus INT_MAX, which no int can hold. Image 0 is unaffected, and
    // image 3 has both edges held at INT_MAX, which makes it empty.
    button.SetBkgndImage(IDB_PX_SMALL_BUTTON, 4, INT_MAX);
    EXPECT_EQ(button.GetImageRect(0), CRect(0, 0, 19, 19));
    EXPECT_EQ(button.GetImageRect(3), CRect(INT_MAX, 0, INT_MAX, 19));
    button.SetBkgndImage(kStrip79, 1, 4, INT_MAX);
    // Only the order is checked for the grid: a later image has to lie to the right of an earlier
    // one, which a wrapped, negative position would break.
    EXPECT_GT(button.GetImageRect(5).left, button.GetImageRect(4).left);
    EXPECT_GT(button.GetImageRect(7).left, button.GetImageRect(5).left);
}

TEST(StateButton, HoverShowsTheHoverImageAtOnceAndARepaintWithoutFocusTheNormalOne)
{
    Hosted<plexon::CButtonBase> h(40, 20, L"");
    h.button.SetBkgndImage(kStrip79, 4, 1);
    // Without stretching, the image keeps its 19 pixels at the left of the 40 pixel button, so x 5
    // reads the image and x 30 the background.
    h.button.EnableDrawStretchBkgnd(FALSE);
    h.button.EnableToolTipEx(FALSE);
    h.button.Invalidate();
    EXPECT_TRUE(Shows(h.hwnd(), 5, 5, kCells[0]));
    kit::MouseMove(h.hwnd(), 5, 5);
    // No messages are pumped between the move and this reading, so the hover image has to appear
    // at once.
    EXPECT_TRUE(Shows(h.hwnd(), 5, 5, kCells[1]));
    EXPECT_TRUE(h.button.IsHover());
    // The button is still hovered, yet the repaint returns to image 0: the hover look is drawn by
    // the mouse move, and an ordinary repaint without the focus does not bring it back.
    h.button.Invalidate();
    EXPECT_TRUE(Shows(h.hwnd(), 5, 5, kCells[0]));
    // Beyond the image the background colour shows; -1 changes no colour.
    h.button.SetBkgndColor(RGB(1, 99, 1));
    // Both calls with -1 must be ignored, so the colour set just before is the one found beside
    // the image.
    h.button.SetBkgndColor(COLORREF(-1));
    h.button.SetTextColor(COLORREF(-1));
    h.button.Invalidate();
    EXPECT_TRUE(Shows(h.hwnd(), 30, 5, RGB(1, 99, 1)));
    // Disabling is enough to bring up image 3; no Invalidate is called here.
    h.button.EnableWindow(FALSE);
    EXPECT_TRUE(Shows(h.hwnd(), 5, 5, kCells[3]));
}

TEST(StateButton, HoverTipTakesTheWindowText)
{
    Hosted<plexon::CButtonBase> h(40, 20, L"挂断");
    // This text is set before the hover, and the hover replaces it with the window text.
    h.button.SetToolTipText(L"ignored");
    kit::MouseMove(h.hwnd(), 5, 5);
    kit::PumpMessages(20);
    EXPECT_EQ(h.button.GetToolTipText(), CString(L"挂断"));
    // The tip window has to exist before its tools and its delay can be asked for, so this check
    // stops the test if it does not.
    ASSERT_TRUE(h.button.GetToolTip().GetSafeHwnd());
    EXPECT_EQ(h.button.GetToolTip().GetToolCount(), 1);
    EXPECT_EQ(h.button.GetToolTip().GetDelayTime(TTDT_INITIAL), 1000);
}

TEST(SplitButton, LeftPartLightsForXBelowTheSplit)
{
    Hosted<plexon::CButtonEx> h(91, 20, L"", BS_OWNERDRAW);
    h.button.SetBkgndImage(kStrip6x91, 6, 0, kKey);
    struct Case {
        int x;
        int hover, pressed;
    };
    // The split lies between x 61 and x 62. The left part uses image 2 for hover and 1 for
    // pressed, the right part 5 and 4.
    for (const Case& c : {Case{0, 2, 1}, Case{61, 2, 1}, Case{62, 5, 4}, Case{90, 5, 4}}) {
        // The image of the part is current until the next owner-draw request.
        kit::MouseMove(h.hwnd(), c.x, 10);
        // Read straight after the move, with no pump in between, because painting would change the
        // current image.
        EXPECT_EQ(h.button.GetCurrentImage(), c.hover) << c.x;
        kit::MouseDown(h.hwnd(), c.x, 10);
        EXPECT_EQ(h.button.GetCurrentImage(), c.pressed) << c.x;
        kit::MouseUp(h.hwnd(), c.x, 10);
        kit::PumpMessages(10);
    }
    // Four clicks give four commands with the same id, whichever part was hit; the command alone
    // does not tell the parts apart.
    EXPECT_EQ(h.spy.Commands(101), 4);
}

TEST(ToggleButton, UpStateIgnoresEntryAndAReleaseGoesDown)
{
    Hosted<CButtonDown> h(30, 20, L"", BS_OWNERDRAW);
    h.button.SetBkgndImage(kStrip90, 3, 0, kKey);
    static const wchar_t up[] = L"保持", down[] = L"恢复";
    h.button.SetTooltipText(up, down, 0);
    // The up state shows image 2 and keeps it while the mouse enters.
    h.button.SetBtUpState();
    EXPECT_EQ(h.button.GetButtonState(), BTDOWN_UP);
    EXPECT_EQ(h.button.GetCurrentImage(), 2);
    kit::MouseMove(h.hwnd(), 10, 10);
    kit::PumpMessages(10);
    EXPECT_EQ(h.button.GetCurrentImage(), 2) << "no hover feedback while up";
    CString text;
    h.button.GetNowStateText(text);
    EXPECT_EQ(text, CString(up));
    // The release turns the up state into the down state, and image 1 becomes current.
    kit::Click(h.hwnd(), 10, 10);
    kit::PumpMessages(10);
    EXPECT_EQ(h.button.GetButtonState(), BTDOWN_DOWN);
    EXPECT_EQ(h.button.GetCurrentImage(), 1);
    h.button.GetNowStateText(text);
    EXPECT_EQ(text, CString(down));
    // The two getters differ: the state text follows the present state, while the tip text gives
    // the other one. In the down state the tip therefore reads as the up text.
    h.button.GetToolTipText(text);
    EXPECT_EQ(text, CString(up));
    // The reset also ends in the up state but with image 0, unlike SetBtUpState, which shows image
    // 2. The state alone does not tell which image is current.
    h.button.ReSetBtnState();
    EXPECT_EQ(h.button.GetButtonState(), BTDOWN_UP);
    EXPECT_EQ(h.button.GetCurrentImage(), 0);
}

TEST(CaptionButton, RampClampsAndRefusedStarts)
{
    CMyBtn button;
    // Both values are held to the range of a colour channel, so 300 becomes 255 and -5 becomes 0.
    button.SetBtBeginColor(300, -5);
    EXPECT_EQ(button.GetBeginColor(), 255);
    EXPECT_EQ(button.GetColorSpan(), 0);
    // A start of 0 or above 200 paints nothing at all, so every row of the new white surface must
    // stay white.
    for (UINT start : {0u, 201u, 1000u}) {
        Surface s(20, 20, RGB(255, 255, 255));
        CRect rc(0, 0, 20, 20);
        button.GradientFill(&s.dc, &rc, start, 100, TRUE);
        for (int y = 0; y < 20; ++y)
            ASSERT_EQ(s.At(10, y), RGB(255, 255, 255)) << start << " row " << y;
    }
    Surface s(20, 20, RGB(255, 255, 255));
    CRect rc(0, 0, 20, 20);
    // The start of 100 is accepted. Row 0 and column 0 are left unpainted, which keeps a one-pixel
    // edge at the top and the left.
    button.GradientFill(&s.dc, &rc, 100, 100, TRUE);
    EXPECT_EQ(s.At(10, 0), RGB(255, 255, 255)) << "the ramp starts at row 1";
    EXPECT_NE(s.At(10, 1), RGB(255, 255, 255));
    EXPECT_EQ(s.At(0, 5), RGB(255, 255, 255)) << "and at column 1";
}

TEST(CaptionButton, HoverTextColourComesAndGoes)
{
    Hosted<CMyBtn> h(60, 24, L"", BS_OWNERDRAW);
    // The first two colours are the ones tested: black is the normal text colour and red the one
    // while hovered.
    h.button.SetFontInfo(12, FW_NORMAL, RGB(0, 0, 0), RGB(255, 0, 0), RGB(240, 240, 240), 0, L"Tahoma");
    h.button.SetTextOnButton(L"会议");
    kit::MouseMove(h.hwnd(), 10, 10);
    kit::PumpMessages(10);
    EXPECT_EQ(h.button.GetCurrentTextColor(), RGB(255, 0, 0));
    // The leave message is handled within the call, so the normal colour is back without pumping.
    h.button.SendMessage(WM_MOUSELEAVE);
    EXPECT_EQ(h.button.GetCurrentTextColor(), RGB(0, 0, 0));
}
