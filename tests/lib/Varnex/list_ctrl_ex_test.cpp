// The owner-drawn report list of the quick-dial lists: its frame in the skin's colour or the
// owner's, row and header heights, column alignment, cell colours and the cells' tips.
#include "ListCtrlEx.h"
#include "common/skin_fake.h"

#include <gtest/gtest.h>

using namespace vxtest;

namespace {

constexpr COLORREF kSkinFrame = RGB(10, 120, 200);

struct ExBench {
    Spy spy{420, 320, {}};
    std::shared_ptr<CWnd> host = FrameworkParent(spy);
    CListCtrlEx list;
    tagListControlResource record;

    explicit ExBench(DWORD style = WS_BORDER)
    {
        record.crFrameInUse = kSkinFrame;
        list.SubclassWindow(spy.Child(L"SysListView32", LVS_REPORT | LVS_OWNERDRAWFIXED | style, 10, 10, 360, 240, 603));
        list.SetRowHeight(30);
        list.InsertColumn(0, L"任务", LVCFMT_LEFT, 120);
        list.InsertColumn(1, L"号码", LVCFMT_LEFT, 120);
        for (int r = 0; r < 3; ++r) {
            list.InsertItem(r, L"i");
            list.SetItemText(r, 1, L"i");
        }
        kit::PumpMessages(20);
    }
    ~ExBench() { list.DestroyWindow(); }
    HWND hwnd() const { return list.GetSafeHwnd(); }
    CRect Cell(int row, int column)
    {
        CRect rc;
        list.GetSubItemRect(row, column, LVIR_LABEL, rc);
        return rc;
    }
    void Repaint()
    {
        list.RedrawWindow(nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
        kit::PumpMessages(10);
    }
    // The leftmost x of the cell's text (pixels well away from the row's fills), and the
    // darkest of them.
    int InkLeft(int row, int column, COLORREF* ink = nullptr)
    {
        const CRect c = Cell(row, column);
        int left = -1, darkest = 3 * 256;
        for (int x = c.left; x < c.right; ++x)
            for (int y = c.top + 2; y < c.bottom - 2; ++y) {
                const COLORREF p = kit::SurfacePixel(hwnd(), x, y);
                const int sum = GetRValue(p) + GetGValue(p) + GetBValue(p);
                if (sum < 500 && left < 0)
                    left = x;
                if (sum < darkest) {
                    darkest = sum;
                    if (ink)
                        *ink = p;
                }
            }
        return left;
    }
};

} // namespace

TEST(ListCtrlEx, FrameTakesTheSkinColourUnlessTheOwnersIsOn)
{
    struct Case {
        const char* rule;
        bool skinned;
        bool custom;
        DWORD style;
        COLORREF frame;
    } cases[] = {
        {"no record: the owner's colour (black by default)", false, false, WS_BORDER, RGB(0, 0, 0)},
        {"a record: its frame colour in use", true, false, WS_BORDER, kSkinFrame},
        {"the owner's colour turned on", true, true, WS_BORDER, RGB(212, 208, 200)},
    };
    for (const Case& k : cases) {
        ExBench b(k.style);
        if (k.skinned)
            FakeSkin::Install(b.list, 9, &b.record);
        b.list.SetFrameBorderColor(k.custom ? RGB(212, 208, 200) : RGB(0, 0, 0));
        b.list.SetBorderColorCustom(k.custom);
        b.Repaint();
        EXPECT_EQ(WindowPixel(b.hwnd(), 0, 50), k.frame) << k.rule;
        EXPECT_EQ(WindowPixel(b.hwnd(), 100, 0), k.frame) << k.rule;
    }
    // A client edge: the frame, then a ring of the window colour.
    ExBench edge(0);
    edge.list.ModifyStyleEx(0, WS_EX_CLIENTEDGE, SWP_FRAMECHANGED);
    FakeSkin::Install(edge.list, 9, &edge.record);
    edge.Repaint();
    EXPECT_EQ(WindowPixel(edge.hwnd(), 0, 50), kSkinFrame);
    EXPECT_EQ(WindowPixel(edge.hwnd(), 1, 50), ::GetSysColor(COLOR_WINDOW));
}

TEST(ListCtrlEx, NoBorderNoFrame)
{
    ExBench b(0);
    FakeSkin::Install(b.list, 9, &b.record);
    b.Repaint();
    EXPECT_NE(WindowPixel(b.hwnd(), 0, 50), kSkinFrame);
}

TEST(ListCtrlEx, RowAndHeaderHeights)
{
    ExBench b;
    CRect row;
    b.list.GetItemRect(0, &row, LVIR_BOUNDS);
    EXPECT_EQ(row.Height(), 30);

    CRect before;
    b.list.GetHeader().GetWindowRect(&before);
    b.list.GetHeader().SetHeadHeight(0);
    b.list.GetHeader().SetHeadHeight(-5);
    b.list.SetRowHeight(30);
    CRect same;
    b.list.GetHeader().GetWindowRect(&same);
    EXPECT_EQ(same.Height(), before.Height());
    b.list.SetHeaderHeight(30);
    b.list.SetRowHeight(30);
    CRect taller;
    b.list.GetHeader().GetWindowRect(&taller);
    EXPECT_GT(taller.Height(), before.Height());

    b.list.SetHeadBkgndColor(RGB(240, 240, 240));
    b.list.SetHeadBkgndColor(0xFFFFFFFFu);
    EXPECT_EQ(b.list.GetHeader().GetBkgndColor(), RGB(240, 240, 240));
}

TEST(ListCtrlEx, AlignmentPerColumnAndCellColours)
{
    ExBench b;
    b.list.SetColomnAlignMode(1, DT_CENTER);
    b.list.SetTextColor(0, 0, RGB(255, 0, 0));
    b.list.SetTextColor(0, 0, RGB(0, 0, 255));  // replaces
    b.list.Invalidate();
    b.list.UpdateWindow();
    kit::PumpMessages(10);
    COLORREF ink = 0;
    const int left0 = b.InkLeft(0, 0, &ink);
    EXPECT_LE(left0 - b.Cell(0, 0).left, 8);
    EXPECT_GT(GetBValue(ink), 2 * GetRValue(ink));
    const int left1 = b.InkLeft(0, 1);
    EXPECT_GT(left1 - b.Cell(0, 1).left, 40);
    // A cell without colour is black once any cell has one.
    b.InkLeft(1, 0, &ink);
    EXPECT_LT(GetRValue(ink) + GetGValue(ink) + GetBValue(ink), 3 * 140);
    EXPECT_LT(std::abs(int(GetRValue(ink)) - int(GetBValue(ink))), 40);
}

TEST(ListCtrlEx, TipsNameTheCellUnderThePointer)
{
    ExBench b;
    const CPoint cell = b.Cell(2, 1).CenterPoint();
    TOOLINFOW info{};
    EXPECT_EQ(b.list.OnToolHitTest(cell, &info), INT_PTR(2 * 100 + 1));
    EXPECT_EQ(info.lpszText, LPSTR_TEXTCALLBACKW);
    CRect client;
    b.list.GetClientRect(&client);
    EXPECT_EQ(CRect(info.rect), client);
    EXPECT_EQ(b.list.OnToolHitTest(CPoint(cell.x, client.bottom - 3), &info), INT_PTR(-1));
    EXPECT_EQ(b.list.OnToolHitTest(CPoint(client.right - 3, cell.y), &info), INT_PTR(-1));
}
