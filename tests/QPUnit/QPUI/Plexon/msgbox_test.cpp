// The message-box base: closing by its own close button, the caption band, the type icon,
// the fixed size and a place chosen by the owner.
#include "BaseMsgBox.h"
#include "plexon_test_util.h"

#include <QTimer>

#include <gtest/gtest.h>

using namespace pxtest;

namespace {

constexpr UINT kTemplate = 2100;

class Box : public CBaseMsgBox {
public:
    using CBaseMsgBox::CBaseMsgBox;
    int cancels = 0;
    std::function<void(Box&)> drive;
    void OnCancel() override
    {
        ++cancels;
        CBaseMsgBox::OnCancel();
    }
    BOOL OnInitDialog() override
    {
        CBaseMsgBox::OnInitDialog();
        if (drive)
            QTimer::singleShot(0, [this] { drive(*this); });
        return TRUE;
    }
};

CPoint CloseCentre(Box& box)
{
    return box.GetCloseRect().CenterPoint();
}

} // namespace

TEST(MessageBox, CloseButtonPressAndReleaseClosesWithCancel)
{
    Spy owner({}, 400, 300);
    Box box(eMsgBoxInfo, kTemplate, owner.wnd());
    box.SetCaption(L"提示");
    int cancelsAfterMiss = -1;
    box.drive = [&](Box& b) {
        kit::PumpMessages(30);
        const CPoint c = CloseCentre(b);
        // Pressed on the button, released beside it: nothing.
        kit::MouseDown(b.GetSafeHwnd(), c.x, c.y);
        EXPECT_EQ(b.GetCloseState(), 2);
        kit::MouseUp(b.GetSafeHwnd(), c.x - 60, c.y + 40);
        kit::PumpMessages(30);
        cancelsAfterMiss = b.cancels;
        kit::MouseDown(b.GetSafeHwnd(), c.x, c.y);
        kit::MouseUp(b.GetSafeHwnd(), c.x, c.y);
    };
    EXPECT_EQ(box.DoModal(), IDCANCEL);
    EXPECT_EQ(cancelsAfterMiss, 0);
    EXPECT_EQ(box.cancels, 1);
}

TEST(MessageBox, KeepsItsSizeAndOpensCentredOnItsOwner)
{
    Spy owner({}, 600, 400);
    ::SetWindowPos(owner.hwnd(), nullptr, 100, 80, 600, 400, SWP_NOZORDER);
    struct Case {
        const char* name;
        int height;
        BOOL centre;
    };
    for (const Case& c : {Case{"call windows' box", 170, TRUE}, Case{"memo window", 190, FALSE}}) {
        Box box(eMsgBoxNone, kTemplate, owner.wnd());
        box.SetBoxHeight(c.height);
        box.SetCentreOnOwner(c.centre);
        ASSERT_TRUE(box.Create(kTemplate, owner.wnd()));
        box.ShowWindow(SW_SHOW);
        kit::PumpMessages(20);
        CRect rc;
        box.GetWindowRect(&rc);
        EXPECT_EQ(rc.Width(), 340) << c.name;
        EXPECT_EQ(rc.Height(), c.height) << c.name;
        if (c.centre) {
            EXPECT_EQ(rc.CenterPoint().x, 400) << c.name;
            EXPECT_NEAR(rc.CenterPoint().y, 280, 1) << c.name;
        }
        // A move by the owner stays; a later resize keeps the size, not (0,0).
        box.SetWindowPos(nullptr, 250, 200, 300, 100, SWP_NOZORDER);
        kit::PumpMessages(20);
        box.GetWindowRect(&rc);
        EXPECT_EQ(rc.TopLeft(), CPoint(250, 200)) << c.name;
        EXPECT_EQ(rc.Size(), CSize(340, c.height)) << c.name;
        box.DestroyWindow();
    }
}

TEST(MessageBox, TypeIconCaptionBandAndBorder)
{
    Spy owner({}, 400, 300);
    struct Case {
        enumMsgBoxType type;
        int icon;  // 0 none, 1 information (blue), 2 warning (orange)
    };
    for (const Case& c : {Case{eMsgBoxNone, 0}, Case{eMsgBoxInfo, 1}, Case{eMsgBoxWarning, 2},
                          Case{enumMsgBoxType(7), 1}}) {
        Box box(c.type, kTemplate, owner.wnd());
        box.SetCaption(L"一个很长很长的标题，长得放不下，一直写到关闭按钮的位置还没有写完的标题");
        ASSERT_TRUE(box.Create(kTemplate, owner.wnd()));
        box.ShowWindow(SW_SHOW);
        box.Invalidate();
        kit::PumpMessages(30);
        const HWND hwnd = box.GetSafeHwnd();
        const COLORREF icon = Pixel(hwnd, 38, 56);
        switch (c.icon) {
        case 0:
            EXPECT_EQ(icon, Pixel(hwnd, 70, 56)) << "no icon";
            break;
        case 1:
            EXPECT_GT(GetBValue(icon), GetRValue(icon) + 60) << std::hex << icon;
            break;
        case 2:
            EXPECT_GT(GetRValue(icon), GetBValue(icon) + 60) << std::hex << icon;
            break;
        }
        // The band's gradient at its top and the body's border.
        EXPECT_EQ(Pixel(hwnd, 100, 0), RGB(119, 205, 250));
        EXPECT_EQ(Pixel(hwnd, 0, 100), RGB(14, 146, 204));
        // The caption stops before the close button: its frame column keeps its picture.
        const CRect close = box.GetCloseRect();
        for (int y = close.top; y < close.bottom; ++y)
            EXPECT_NE(Pixel(hwnd, close.left, y), RGB(255, 255, 255)) << y;
        box.DestroyWindow();
    }
}

// The box's title picture (a white frame, 22 x 19 with the key colour around) and its close
// button's normal face are its library's own, although the skin library, loaded first, holds
// other pictures under the same ids.
TEST(MessageBox, TitlePictureAndCloseFacesAreTheLibrarysOwn)
{
    Spy owner({}, 400, 300);
    Box box(eMsgBoxInfo, kTemplate, owner.wnd());
    ASSERT_TRUE(box.Create(kTemplate, owner.wnd()));
    box.ShowWindow(SW_SHOW);
    box.Invalidate();
    kit::PumpMessages(30);
    const HWND hwnd = box.GetSafeHwnd();
    // The picture sits at (8, 5): its frame's top row is white, inside it the band shows.
    EXPECT_EQ(Pixel(hwnd, 8 + 10, 5 + 3), RGB(255, 255, 255));
    EXPECT_EQ(Pixel(hwnd, 8 + 10, 5 + 9), Pixel(hwnd, 31, 5 + 9)) << "the key colour lets the band through";
    const CRect close = box.GetCloseRect();
    EXPECT_EQ(Pixel(hwnd, close.left + 3, close.top + 3), RGB(58, 160, 220)) << "the close button's normal face";
    box.DestroyWindow();
}
