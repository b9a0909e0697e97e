// The skinned push buttons: the strip cut, the state taken from owner-draw requests, the
// face drawn from the own strip or a skin record, hover tracking and the hover tip.
#include "ButtonBase.h"
#include "hosted_button.h"

#include <gtest/gtest.h>

using namespace vxtest;

namespace {

// The four cell colours all differ, so one pixel is enough to tell which cell was drawn.
constexpr COLORREF kNormal = RGB(10, 200, 10);
constexpr COLORREF kHover = RGB(200, 10, 10);
constexpr COLORREF kPressed = RGB(10, 10, 200);
constexpr COLORREF kDisabled = RGB(200, 200, 10);
// The caption colour of a disabled button. It matches no cell colour, so counting it finds caption
// pixels only.
constexpr COLORREF kGrey = RGB(158, 158, 158);

// The button with its first paint run.
template <class Button>
struct Hosted : HostedButton<Button> {
    explicit Hosted(LPCWSTR caption = L"", int w = 60, int h = 20) : HostedButton<Button>(caption, w, h)
    {
        kit::PumpMessages(20);
    }
    // Counts exact matches over the whole client area; pixels blended at the edge of a letter are
    // left out. The this-> is needed because the base class depends on the template parameter.
    int Count(COLORREF c) const
    {
        CRect rc;
        ::GetClientRect(this->hwnd(), &rc);
        int n = 0;
        for (int y = 0; y < rc.bottom; ++y)
            for (int x = 0; x < rc.right; ++x)
                n += this->At(x, y) == c ? 1 : 0;
        return n;
    }
};

std::wstring SaveStrip(Folder& folder, const std::wstring& name, const std::vector<COLORREF>& cells)
{
    HBITMAP bmp = MakeStrip(cells, 60, 1, 20);
    // Cells are 60 wide with one separator column between neighbours and none after the last: four
    // cells give 4 * 61 - 1 = 243 pixels.
    QImage img(int(cells.size()) * 61 - 1, 20, QImage::Format_RGB32);
    for (int i = 0; i < int(cells.size()); ++i)
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 60; ++x)
                img.setPixel(i * 61 + x, y, ToQRgb(cells[i]));
    // The separators fall on columns 60, 121 and 182. They carry the key colour, so a cut that is
    // off by one would pick up a foreign column.
    for (int i = 1; i < int(cells.size()); ++i)
        for (int y = 0; y < 20; ++y)
            img.setPixel(i * 61 - 1, y, ToQRgb(kKey));
    ::DeleteObject(bmp);
    return folder.Save(name + L".bmp", img);
}

} // namespace

TEST(StripCut, CellsFollowTheCountAndTheSeparator)
{
    // One cut: the strip's width, the count and the separator asked for, then the left edge of
    // each expected cell and their common width.
    struct Case {
        int width, count, separator;
        std::vector<int> lefts;
        int cellWidth;
    };
    // The width is (width - separator * (count - 1)) / count, rounded down: (243 - 3) / 4 = 60,
    // and 243 / 4 = 60 without separators. For twelve cells it is (1200 - 11) / 12 = 99, so the
    // count of twelve sets the width and only afterwards is the number of cells cut to eight. With
    // (3 - 3) / 4 = 0 there is no cell at all.
    const Case cases[] = {
        {243, 4, 1, {0, 61, 122, 183}, 60},
        {182, 3, 1, {0, 61, 122}, 60},
        {243, 4, 0, {0, 60, 120, 180}, 60},
        {60, 1, 1, {0}, 60},
        // More cells than the holder keeps: clamped to its eight.
        {1200, 12, 1, {0, 100, 200, 300, 400, 500, 600, 700}, 99},
        // No count, or cells of no width: nothing is cut.
        {243, 0, 1, {}, 0},
        {243, -2, 1, {}, 0},
        {3, 4, 1, {}, 0},
    };
    for (const Case& c : cases) {
        CRect cells[8];
        const int n = CutStrip(c.width, 20, c.count, c.separator, cells, 8);
        // Fatal on a mismatch, because the loop below indexes lefts by the returned count.
        ASSERT_EQ(n, int(c.lefts.size())) << c.width << "/" << c.count;
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(cells[i], CRect(c.lefts[i], 0, c.lefts[i] + c.cellWidth, 20)) << c.count << " cell " << i;
        }
    }
}

TEST(ButtonBase, StripFromAFileGivesEachStateItsImage)
{
    Folder folder;
    Hosted<CButtonBase> h(L"Go");
    h.button.SetOwnerDraw(true);
    h.button.SetBkgndImage(CString(SaveStrip(folder, L"four", {kNormal, kHover, kPressed, kDisabled}).c_str()), 4,
                           1);
    ASSERT_EQ(h.button.GetImageCount(), 4);
    // Starts at a value no image can have, so an output that was never written shows up.
    CSize size(-1, -1);
    h.button.BkgndImageSize(size);
    EXPECT_EQ(size, CSize(60, 20));
    const int lefts[] = {0, 61, 122, 183};
    // The state values 0 to 3 double as cell indices, so their order has to match the strip's:
    // normal, hover, pressed, disabled.
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(h.button.NeedDrawSurImageRect(EBTNSTATUS(s)), CRect(lefts[s], 0, lefts[s] + 60, 20));

    // A missing file lets the strip go: no size, the background colour shows.
    h.button.SetBkgndColor(RGB(1, 2, 3));
    h.button.SetBkgndImage(CString(L"/nonexistent/strip.bmp"), 4, 1);
    EXPECT_EQ(h.button.GetImageCount(), 0);
    // Reset so the next check proves that BkgndImageSize leaves its argument alone when there is
    // no image.
    size = CSize(-1, -1);
    h.button.BkgndImageSize(size);
    EXPECT_EQ(size, CSize(-1, -1));
    // Without the caption, nothing but the background can colour the pixel read below.
    h.button.EnableDrawText(FALSE);
    h.Request(0);
    EXPECT_TRUE(h.Shows(2, 2, RGB(1, 2, 3)));
}

TEST(ButtonBase, ThreeImagesShowImageZeroAndAGreyCaptionWhenDisabled)
{
    Folder folder;
    Hosted<CButtonBase> h(L"WWWW", 80, 30);
    // Strokes thick enough to have pixels wholly in the caption colour.
    LOGFONTW lf{};
    lf.lfHeight = 24;
    lf.lfWeight = FW_HEAVY;
    wcscpy(lf.lfFaceName, L"DejaVu Sans");
    h.button.SetOwnerFont(lf);
    // The window is 80 by 30 and a cell 60 by 20. Unstretched, the image still covers the pixel at
    // (1, 1).
    h.button.EnableDrawStretchBkgnd(FALSE);
    h.button.SetBkgndImage(CString(SaveStrip(folder, L"three", {kNormal, kHover, kPressed}).c_str()), 3, 1);
    // Black is neither the disabled grey nor a cell colour, so the two captions can be told apart
    // by counting.
    h.button.SetTextColor(RGB(0, 0, 0));
    h.Request(ODS_DISABLED);
    EXPECT_EQ(h.button.GetState(), eBtnDisabled);
    // Three images hold no disabled cell, so image 0 is drawn and only the grey caption tells that
    // the button is disabled.
    EXPECT_TRUE(h.Shows(1, 1, kNormal));
    EXPECT_GT(h.Count(kGrey), 0);
    EXPECT_EQ(h.Count(RGB(0, 0, 0)), 0);

    // Enabled again, the caption takes its own colour.
    h.Request(0);
    EXPECT_TRUE(h.Shows(1, 1, kNormal));
    EXPECT_GT(h.Count(RGB(0, 0, 0)), 0);
}

TEST(ButtonBase, OwnerDrawRequestsDecideTheState)
{
    Folder folder;
    Hosted<CButtonBase> h;
    h.button.SetBkgndImage(CString(SaveStrip(folder, L"four", {kNormal, kHover, kPressed, kDisabled}).c_str()), 4,
                           1);
    kit::MouseMove(h.hwnd(), 30, 10);
    // The hover has to be in place before the table runs: each case below assumes the mouse over
    // the button.
    ASSERT_TRUE(kit::PumpUntil([&] { return h.button.IsHovering(); }));
    struct Case {
        UINT itemState;
        EBTNSTATUS state;
        COLORREF shows;
    };
    // With the hover held on, the flags alone decide. ODS_DISABLED beats the others; ODS_SELECTED
    // counts only together with ODS_FOCUS, so a selected button without the focus is drawn as
    // normal.
    const Case cases[] = {
        {ODS_FOCUS | ODS_SELECTED, eBtnPressed, kPressed},
        {ODS_FOCUS, eBtnHover, kHover},
        // Under the mouse but without the focus: the normal face.
        {0, eBtnNormal, kNormal},
        {ODS_SELECTED, eBtnNormal, kNormal},
        {ODS_DISABLED, eBtnDisabled, kDisabled},
        {ODS_FOCUS | ODS_SELECTED | ODS_DISABLED, eBtnDisabled, kDisabled},
    };
    for (const Case& c : cases) {
        h.Request(c.itemState);
        // The state is worked out while the request is handled, so it can be read straight
        // afterwards.
        EXPECT_EQ(h.button.GetState(), c.state) << std::hex << c.itemState;
        EXPECT_TRUE(h.Shows(5, 5, c.shows)) << std::hex << c.itemState;
    }
}

TEST(ButtonBase, StripCutWithNoCountDrawsNothing)
{
    Folder folder;
    Hosted<CButtonBase> h;
    h.button.SetBkgndColor(RGB(7, 7, 7));
    h.button.SetBkgndImage(CString(SaveStrip(folder, L"four", {kNormal, kHover, kPressed, kDisabled}).c_str()), 0,
                           1);
    EXPECT_EQ(h.button.GetImageCount(), 0);
    // The file itself is good, but with a count of 0 there are no cells, so the normal state has
    // no source rectangle either.
    EXPECT_TRUE(h.button.NeedDrawSurImageRect(eBtnNormal).IsRectEmpty());
    h.Request(0);
    EXPECT_TRUE(h.Shows(30, 10, RGB(7, 7, 7)));
    EXPECT_EQ(h.Count(kNormal), 0);
}

TEST(ButtonBase, ColourMinusOneIsIgnoredAndABackgroundColourEndsTransparency)
{
    Hosted<CButtonBase> h;
    h.button.EnableDrawText(FALSE);
    h.button.SetBkgndColor(RGB(9, 8, 7));
    // COLORREF(-1) is 0xFFFFFFFF, which RGB() cannot produce. The setter must drop it and keep the
    // colour set before.
    h.button.SetBkgndColor(COLORREF(-1));
    h.button.SetDrawFrame(TRUE);
    h.button.SetDrawFrameColor(RGB(1, 1, 1));
    h.button.SetDrawFrameColor(COLORREF(-1));
    h.Request(0);
    EXPECT_TRUE(h.Shows(30, 10, RGB(9, 8, 7)));
    EXPECT_EQ(h.At(0, 0), RGB(1, 1, 1));
    // (59, 19) is the last pixel of a 60 by 20 button, so the frame has to reach the right and
    // bottom edges as well.
    EXPECT_EQ(h.At(59, 19), RGB(1, 1, 1));
}

TEST(ButtonEx, SkinRecordGivesTheHoverCellAndTheHoverIcon)
{
    // Declared before the button and so destroyed after it: the button keeps a pointer to the
    // record made here.
    FakeSkin skin;
    tagButtonResource* rec = skin.Button({kNormal, kHover, kPressed, kDisabled});
    // Only the hover and normal icons are filled in; the record gets no icon for the pressed
    // state.
    rec->IconHover.AttachEx(MakeIcon(8, 8, RGB(1, 250, 1)));
    rec->IconNormal.AttachEx(MakeIcon(8, 8, RGB(250, 1, 250)));
    Hosted<CButtonEx> h;
    // Owner drawing switched on by the button itself, the window noted in the skin part.
    EXPECT_EQ(GetWindowLongW(h.hwnd(), GWL_STYLE) & 0xF, LONG(BS_OWNERDRAW));
    EXPECT_EQ(h.button.m_hSkinWnd, h.hwnd());
    FakeSkin::Install(h.button, eSRT_Button, rec);
    EXPECT_EQ(h.button.m_pButtonResource, rec);
    CSize size;
    h.button.BkgndImageSize(size);
    EXPECT_EQ(size, CSize(60, 20));

    kit::MouseMove(h.hwnd(), 50, 15);
    // No request is made here: the mouse move alone must bring the button into the hover state.
    ASSERT_TRUE(kit::PumpUntil([&] { return h.button.GetState() == eBtnHover; }));
    EXPECT_TRUE(h.Shows(2, 2, kHover));
    // The centre of the button. An 8 by 8 icon centred on 60 by 20 covers x 26 to 33 and y 6 to
    // 13, while (2, 2) stays outside it and shows the cell.
    EXPECT_EQ(h.At(30, 10), RGB(1, 250, 1));

    h.Request(ODS_FOCUS | ODS_SELECTED);
    EXPECT_TRUE(h.Shows(2, 2, kPressed));
    // Pressed has no icon of its own in this record, so the normal one is drawn over the pressed
    // cell.
    EXPECT_EQ(h.At(30, 10), RGB(250, 1, 250));
}

TEST(ButtonEx, RecordWithoutAnImageFallsBackToTheOwnStrip)
{
    Folder folder;
    FakeSkin skin;
    tagButtonResource* rec = skin.Button({kNormal});
    // Both images are emptied so the record has none to offer. The own strip's first cell is a
    // different green from the record's, so the pixel shows which source was used.
    rec->BkImageInUse.DeleteObject();
    rec->BkImage.DeleteObject();
    Hosted<CButtonEx> h;
    h.button.SetBkgndImage(CString(SaveStrip(folder, L"own", {RGB(3, 90, 3), kHover}).c_str()), 2, 1);
    FakeSkin::Install(h.button, eSRT_Button, rec);
    h.Request(0);
    EXPECT_TRUE(h.Shows(5, 5, RGB(3, 90, 3)));
}

TEST(ButtonHover, NoHoverWhileDisabledAndALeaveWhileDisabledEndsIt)
{
    Hosted<CButtonEx> h(L"Call");
    // Keeps the tip out of the way, so that only hovering and tracking are at work.
    h.button.EnableToolTipEx(FALSE);
    // Disabled from the start: mouse moves neither hover nor track.
    h.button.EnableWindowEx(FALSE);
    // EnableWindowEx is followed by a request with the matching flag, because the drawn state is
    // taken from the request.
    h.Request(ODS_DISABLED);
    kit::MouseMove(h.hwnd(), 10, 10);
    kit::PumpMessages(30);
    EXPECT_FALSE(h.button.IsHovering());
    EXPECT_FALSE(h.button.IsTracking());

    // Hovering, then disabled, then the mouse leaves.
    h.button.EnableWindowEx(TRUE);
    h.Request(0);
    kit::MouseMove(h.hwnd(), 20, 10);
    ASSERT_TRUE(kit::PumpUntil([&] { return h.button.IsHovering(); }));
    EXPECT_TRUE(h.button.IsTracking());
    h.button.EnableWindowEx(FALSE);
    h.Request(ODS_DISABLED);
    // Sent straight to the window, since a disabled window gets no mouse input of its own.
    h.button.SendMessage(WM_MOUSELEAVE);
    EXPECT_FALSE(h.button.IsHovering());
    EXPECT_FALSE(h.button.IsTracking());
    // The leave ends hovering and tracking but must not turn the state back to normal.
    EXPECT_EQ(h.button.GetState(), eBtnDisabled);

    // Enabled once more, it hovers again.
    h.button.EnableWindowEx(TRUE);
    h.Request(0);
    // A flag left over from the earlier hover would show here, as tracking has to start afresh.
    kit::MouseMove(h.hwnd(), 25, 12);
    EXPECT_TRUE(kit::PumpUntil([&] { return h.button.IsHovering(); }));
}

TEST(ButtonHover, TipTakesTheCaptionOnceAndKeepsItsShortDelay)
{
    Hosted<CButtonEx> h(L"Dial");
    kit::MouseMove(h.hwnd(), 10, 10);
    ASSERT_TRUE(kit::PumpUntil([&] { return h.button.IsHovering(); }));
    ASSERT_NE(h.button.GetToolTip().GetSafeHwnd(), nullptr);
    // No tip text was set, so the first hover took the caption.
    EXPECT_EQ(h.button.GetToolTipText(), CString(L"Dial"));
    EXPECT_EQ(h.button.GetToolTip().GetToolCount(), 1);
    EXPECT_EQ(h.button.GetToolTip().GetDelayTime(TTDT_INITIAL), CToolTipCtrlEx::kInitialDelayMs);

    // The caption changes; the tip keeps its text. The tool is removed and added back.
    h.button.SetWindowText(L"Hang up");
    h.button.SendMessage(WM_MOUSELEAVE);
    // A different delay on purpose: the next hover has to put the short one back.
    h.button.GetToolTip().SetDelayTime(TTDT_INITIAL, 700);
    kit::MouseMove(h.hwnd(), 12, 12);
    ASSERT_TRUE(kit::PumpUntil([&] { return h.button.IsHovering(); }));
    CString tip;
    h.button.GetToolTip().GetText(tip, &h.button, 0);
    EXPECT_EQ(tip, CString(L"Dial"));
    // Still one tool, so each hover replaces it and does not add another.
    EXPECT_EQ(h.button.GetToolTip().GetToolCount(), 1);
    EXPECT_EQ(h.button.GetToolTip().GetDelayTime(TTDT_INITIAL), CToolTipCtrlEx::kInitialDelayMs);
}

TEST(ButtonHover, SpButtonShowsTheArrowTheOthersTheHand)
{
    Hosted<CButtonEx> ex;
    Hosted<CButtonExSp> sp;
    // The message is sent by hand with HTCLIENT as the hit test, so the real mouse position plays
    // no part. GetCursor is read after each send because the next one replaces the cursor.
    ex.button.SendMessage(WM_SETCURSOR, WPARAM(ex.hwnd()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    HCURSOR hand = ::GetCursor();
    sp.button.SendMessage(WM_SETCURSOR, WPARAM(sp.hwnd()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    HCURSOR arrow = ::GetCursor();
    EXPECT_NE(hand, nullptr);
    EXPECT_NE(hand, arrow);
    EXPECT_EQ(arrow, ::LoadCursorW(nullptr, IDC_ARROW));
}
