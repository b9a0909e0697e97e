// The display-object button: its default objects, id ranges, a bitmap-strip image button,
// opaque faces, the split mode's swallowed click, cursors, tips, double clicks and the focus
// hand-over when disabled.
#include "ButtonDPObj.h"
#include "res/picture_ids.h"
#include "common/skin_fake.h"

#include <gtest/gtest.h>

using namespace vxtest;

namespace {

// A button on a spy whose window is also a CWnd, so the button's own notifications come
// back to it before the spy hears them.
struct Hosted {
    // Declared first and so destroyed last: the parent and the button both wrap windows that
    // belong to the spy.
    Spy spy;
    CWnd parent;
    CButtonSEx button;
    explicit Hosted(LPCWSTR caption = L"Call", DWORD style = BS_PUSHBUTTON, int w = 80, int h = 24)
    {
        // Taken over before the button exists, so even the notifications sent while the button
        // attaches pass through the parent.
        parent.SubclassWindow(spy.hwnd());
        button.SubclassWindow(spy.Child(L"BUTTON", style | WS_TABSTOP, 10, 10, w, h, 700, caption));
        kit::PumpMessages(20);
    }
    // The button goes while its parent is still attached. Unsubclassing then gives the window back
    // to the spy, so the CWnd goes out of scope holding no handle.
    ~Hosted()
    {
        button.DestroyWindow();
        parent.UnsubclassWindow();
    }
    HWND hwnd() const { return button.GetSafeHwnd(); }
    COLORREF At(int x, int y) const { return kit::SurfacePixel(hwnd(), x, y); }
    void Repaint()
    {
        ::InvalidateRect(hwnd(), nullptr, TRUE);
        ::UpdateWindow(hwnd());
        kit::PumpMessages(10);
    }
};

// Ids come out in the container's own order, so a comparison with a list checks order as well as
// content.
std::vector<int> Ids(const CButtonDPObj& b)
{
    std::vector<int> out;
    for (const auto& [id, obj] : b.Objects())
        out.push_back(id);
    return out;
}

} // namespace

TEST(ButtonDPObj, FreshButtonHasItsDefaultObjects)
{
    Hosted h;
    // Id 5 is the background colour and 155 the caption text, the first id that each of these
    // kinds hands out.
    EXPECT_EQ(Ids(h.button), (std::vector<int>{5, 155}));
    EXPECT_EQ(h.button.GetButtonType(), UINT(BS_PUSHBUTTON));
    // The low four bits hold the button type. The window itself becomes owner-drawn, so the
    // original type is only to be had from GetButtonType.
    EXPECT_EQ(h.button.CWnd::GetStyle() & 0x0F, DWORD(BS_OWNERDRAW));
    ASSERT_EQ(h.button.Colors().size(), 1u);
    EXPECT_TRUE(h.button.Colors().front()->IsTransparent());
    // The caption is drawn; at rest there is no frame.
    h.Repaint();
    int dark = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 80; ++x) {
            const COLORREF c = h.At(x, y);
            // A pixel counts as dark when its three channels add up to less than 200. Of the 80 *
            // 24 = 1920 pixels a caption should darken more than 5 but fewer than 300.
            dark += GetRValue(c) + GetGValue(c) + GetBValue(c) < 200 ? 1 : 0;
        }
    EXPECT_GT(dark, 5);
    EXPECT_LT(dark, 300);  // text, not a dark face
    // Row 22 is the last but one of 24, where the shadow line appears once the button is hovered.
    EXPECT_NE(h.At(40, 22), GetSysColor(COLOR_BTNSHADOW));
    // Hovered: a shadow line along the bottom and the right.
    kit::MouseMove(h.hwnd(), 5, 5);
    kit::PumpMessages(20);
    h.Repaint();
    EXPECT_EQ(h.At(40, 22), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(h.At(78, 10), GetSysColor(COLOR_BTNSHADOW));
}

TEST(ButtonDPObj, DefaultPushButtonIsRecordedAsPush)
{
    Hosted h(L"OK", BS_DEFPUSHBUTTON);
    // BS_DEFPUSHBUTTON is 1, yet the recorded type is 0, the value of BS_PUSHBUTTON.
    EXPECT_EQ(h.button.GetButtonType(), 0u);
}

TEST(ButtonDPObj, IdRangesNeverMeet)
{
    Hosted h;
    // The default objects hold ids 5 and 155. Left in place, they would leave room for only five
    // more colours.
    h.button.DeleteAllObj();
    for (int i = 0; i < 6; ++i)
        EXPECT_NE(h.button.AddBKTransColor(RGB(i, 0, 0)), nullptr) << i;
    EXPECT_EQ(h.button.AddBKTransColor(RGB(9, 9, 9)), nullptr);  // ids 5 to 0 taken
    EXPECT_EQ(h.button.Colors().size(), 6u);

    // This text takes 155, the top of the ids that texts and bitmaps share, which leaves 154 and
    // below to the bitmaps.
    h.button.AddTextObj(DT_CENTER);
    HBITMAP strip = MakeStrip({RGB(1, 1, 1)}, 4, 0, 4);
    for (int i = 0; i < 60; ++i)
        h.button.SetBMPImages(strip, 1, 0, kKey);
    ::DeleteObject(strip);
    // Sixty were offered and 154 - 105 + 1 = 50 fit; the last ten calls add nothing.
    EXPECT_EQ(h.button.Bitmaps().size(), 50u);  // 105 to 154
    EXPECT_EQ(h.button.Objects().at(155)->GetStyle(), BYTE(eDPText));
    EXPECT_EQ(h.button.AddTextObj(DT_CENTER), nullptr);  // 154 and below belong to bitmaps now
    for (int i = 0; i < 60; ++i)
        h.button.AddShapeRectangle(0, 0);
    EXPECT_EQ(h.button.Shapes().size(), 50u);  // 205 down to 156
    h.button.DeleteAllBmpObj();
    EXPECT_NE(h.button.AddTextObj(DT_LEFT), nullptr);
    // The first text still holds 155, so the new one gets the next id down, which was a bitmap's
    // until they were deleted.
    EXPECT_EQ(h.button.Texts().back()->GetObjId(), 154);
}

TEST(ButtonDPObj, ImageButtonFromAStrip)
{
    Hosted h(L"Dial", BS_PUSHBUTTON, 80, 30);
    h.button.DeleteAllObj();
    // Three images of 20 by 12 with no separator make a strip 60 pixels wide.
    HBITMAP strip = MakeStrip({RGB(200, 0, 0), RGB(0, 160, 0), RGB(0, 0, 200)}, 20, 0, 12);
    h.button.SetBMPImages(strip, 3, 4, kKey);
    ::DeleteObject(strip);
    h.button.AddBKTransColor(RGB(10, 20, 30));
    kit::PumpMessages(20);
    CRect rc;
    h.button.GetClientRect(&rc);
    // The window was made 80 by 30 and shrinks to 60 / 3 = 20 by 12.
    EXPECT_EQ(rc.Size(), CSize(20, 12));  // the window fits one image
    CString caption;
    h.button.GetWindowText(caption);
    EXPECT_TRUE(caption.IsEmpty());
    const CBitmapObj* bitmap = h.button.Bitmaps().front();
    // One code for each image. The pixels below show the first image, red, at rest and the second,
    // green, under the mouse. The strip's handle is deleted by then, so drawing must not depend on
    // it.
    EXPECT_EQ(bitmap->GetCodes(), (std::vector<int>{1, 0, 3}));
    h.Repaint();
    EXPECT_EQ(h.At(10, 6), RGB(200, 0, 0));
    kit::MouseMove(h.hwnd(), 10, 6);
    kit::PumpMessages(20);
    h.Repaint();
    EXPECT_EQ(h.At(10, 6), RGB(0, 160, 0));

    // The same from the program's resources.
    Hosted r(L"Dial", BS_PUSHBUTTON, 80, 30);
    r.button.DeleteAllObj();
    r.button.SetBMPImages(IDB_VX_STRIP3, 3, 4, kKey);
    ASSERT_EQ(r.button.Bitmaps().size(), 1u);
    EXPECT_EQ(r.button.Bitmaps().front()->GetImageSize(), CSize(10, 8));
}

TEST(ButtonDPObj, BackColourMakesAnOpaqueFaceWithoutBorder)
{
    Hosted h;
    // Gives indices 0 to 3 the same colour, so the face does not depend on the state being drawn.
    for (BYTE i = 0; i < 4; ++i)
        h.button.SetBackColor(i, RGB(30, 60, 90), FALSE);
    EXPECT_FALSE(h.button.Colors().front()->IsTransparent());
    h.Repaint();
    EXPECT_EQ(h.At(2, 2), RGB(30, 60, 90));
    // Row 23 is the very last one: the colour reaches the edge with no border line over it.
    EXPECT_EQ(h.At(40, 23), RGB(30, 60, 90));
}

TEST(ButtonDPObj, SplitModeKeepsTheRightClick)
{
    Hosted h(L"Menu", BS_PUSHBUTTON, 100, 24);
    auto* arrow = new CIconObj;
    arrow->AddIcon(MakeIcon(16, 16, RGB(0, 0, 0)), 1);
    arrow->SetAlign(2, FALSE);
    h.button.InitIcon(arrow);
    h.button.SetSpecialMode(0);
    ASSERT_EQ(h.button.ClickAreas().size(), 2u);
    // The right-hand 30 pixels come first in the list. The order matters because the second area
    // covers the whole button and overlaps them.
    EXPECT_EQ(h.button.ClickAreas()[0], CRect(70, 0, 100, 24));
    EXPECT_EQ(h.button.ClickAreas()[1], CRect(0, 0, 100, 24));  // no left icon: the whole button
    EXPECT_EQ(Ids(h.button), (std::vector<int>{5, 6, 55, 155}));
    h.button.SetSpecialMode(1);  // other modes change nothing
    EXPECT_EQ(h.button.ClickAreas().size(), 2u);

    // x = 85 lies in both areas and the first one wins, so the parent hears no click. x = 20 lies
    // in the second alone and is reported as usual.
    kit::Click(h.hwnd(), 85, 10);
    kit::PumpMessages(20);
    EXPECT_EQ(h.spy.Clicks(700), 0);
    kit::Click(h.hwnd(), 20, 10);
    kit::PumpMessages(20);
    EXPECT_EQ(h.spy.Clicks(700), 1);
}

TEST(ButtonDPObj, DoubleClickIsASecondPress)
{
    Hosted h;
    kit::DoubleClick(h.hwnd(), 20, 10);
    kit::PumpMessages(30);
    // The second press arrives as a double-click message and must count as a click of its own.
    EXPECT_EQ(h.spy.Clicks(700), 2);
}

TEST(ButtonDPObj, CursorModesAndTheHandFallback)
{
    Hosted h;
    // The rectangle works as a code here. With left 10, a right of 1 or 0 gives mode 0 or 1; with
    // top 5 and right -1, a bottom of 1 or 0 gives mode 2 or 3; all four at -1 give mode 4.
    const struct {
        CRect area;
        BYTE mode;
    } cases[] = {{CRect(10, 0, 1, 0), 0}, {CRect(10, 0, 0, 0), 1}, {CRect(0, 5, -1, 1), 2},
                 {CRect(0, 5, -1, 0), 3}, {CRect(-1, -1, -1, -1), 4}};
    for (const auto& c : cases) {
        EXPECT_EQ(h.button.SetBtnCursor(1, c.area, FALSE), 0u);
        EXPECT_EQ(h.button.GetCursorMode(), c.mode);
        // The call above returned 0 for cursor id 1, and the system hand stands in for it.
        EXPECT_EQ(h.button.GetBtnCursor(), ::LoadCursorW(nullptr, IDC_HAND));
    }
}

TEST(ButtonDPObj, TipIsMadeOnFirstUse)
{
    Hosted h;
    // An empty text must not create the tip window; the first real text does.
    h.button.SetTooltipText(L"", TRUE);
    EXPECT_EQ(h.button.GetToolTip().GetSafeHwnd(), nullptr);
    h.button.SetTooltipText(L"Place a call", TRUE);
    ASSERT_NE(h.button.GetToolTip().GetSafeHwnd(), nullptr);
    EXPECT_TRUE(h.button.GetToolTip().IsActive());
    const auto* tool = h.button.GetToolTip().FindTool(h.hwnd());
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->text, CString(L"Place a call"));
}

TEST(ButtonDPObj, DisablingTheFocusedButtonMovesTheFocus)
{
    Hosted h;
    // A tab stop created after the button, so it is the next control in the tab order.
    HWND next = h.spy.Child(L"BUTTON", WS_TABSTOP, 100, 10, 60, 24, 701, L"Next");
    h.button.SetFocus();
    // Without the focus to begin with, the hand-over below would prove nothing.
    ASSERT_EQ(::GetFocus(), h.hwnd());
    h.button.EnableWindow(FALSE);
    kit::PumpMessages(10);
    EXPECT_EQ(::GetFocus(), next);
    ::DestroyWindow(next);
}
