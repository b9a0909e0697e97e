// The message box from the skin library alone: its dialog, icons and separator come from the
// library's own resources (the program links nothing else), its icon, buttons and result for
// each type word, and the scripted answer that shows nothing.
#include "SystemTipDlg.h"

#include "common/window_checks.h"
#include "mfc/testkit/testkit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kit = vl::mfc::test;
using wintest::Near;
using wintest::RectIn;

namespace {

struct TipCase {
    UINT type;
    bool warningIcon;
    std::vector<int> shown; // buttons shown, left to right
    int press;              // the button pressed (IDCANCEL pressed as Escape)
    int expected;
};

class SystemTipTest : public ::testing::TestWithParam<TipCase> {};

TEST_P(SystemTipTest, IconButtonsAndResult)
{
    const TipCase& c = GetParam();
    bool seen = false;
    SetSystemTipShownHook([&](CSystemTipTemplateDlg& box) {
        seen = true;
        CRect client;
        box.GetClientRect(&client);
        // Shown once the gradient is on the surface.
        EXPECT_TRUE(kit::PumpUntil([&] {
            return Near(kit::SurfacePixel(box.GetSafeHwnd(), client.right - 5, 2), RGB(213, 252, 253));
        }, 3000));
        EXPECT_EQ(box.ShowsWarningIcon(), c.warningIcon);
        // The icon's body at (25, 25): the warning triangle is amber, the information disc blue.
        const CRect icon = box.GetIconRect();
        EXPECT_EQ(icon.TopLeft(), CPoint(client.left + 25, client.top + 25));
        EXPECT_GT(RectIn(box, box.m_stcMessage).left, icon.right) << "the text stands right of the icon";
        const COLORREF body = kit::SurfacePixel(box.GetSafeHwnd(), icon.left + 8, icon.top + 26);
        EXPECT_TRUE(Near(body, c.warningIcon ? RGB(234, 150, 12) : RGB(37, 99, 235))) << std::hex << body;
        // The gradient's top is the pale cyan, the lower half white.
        EXPECT_TRUE(Near(kit::SurfacePixel(box.GetSafeHwnd(), client.right - 5, 2), RGB(213, 252, 253)));
        EXPECT_TRUE(Near(kit::SurfacePixel(box.GetSafeHwnd(), client.right - 5, client.bottom - 40), RGB(255, 255, 255)));

        CButtonEx* buttons[] = {&box.m_btnOK, &box.m_btnCancel, &box.m_btnYes, &box.m_btnNo};
        const int ids[] = {IDOK, IDCANCEL, IDYES, IDNO};
        std::vector<int> shown;
        for (int i = 0; i < 4; ++i)
            if (buttons[i]->IsWindowVisible())
                shown.push_back(ids[i]);
        std::sort(shown.begin(), shown.end(), [&](int a, int b) {
            return RectIn(box, *box.GetDlgItem(a)).left < RectIn(box, *box.GetDlgItem(b)).left;
        });
        EXPECT_EQ(shown, c.shown);
        const int rights[] = {156, 81};
        if (shown.size() == 1) {
            EXPECT_EQ(RectIn(box, *box.GetDlgItem(shown[0])), CRect(client.right - 80, client.bottom - 30,
                                                                      client.right - 10, client.bottom - 8));
        } else {
            for (size_t i = 0; i < shown.size(); ++i)
                EXPECT_EQ(RectIn(box, *box.GetDlgItem(shown[i])).left, client.right - rights[i]);
        }
        if (c.press == IDCANCEL && !box.m_btnCancel.IsWindowVisible()) {
            kit::KeyPress(box.GetSafeHwnd(), Qt::Key_Escape);
        } else {
            CWnd* b = box.GetDlgItem(c.press);
            CRect r;
            b->GetClientRect(&r);
            kit::Click(b->GetSafeHwnd(), r.CenterPoint().x, r.CenterPoint().y);
        }
    });
    const int result = ShowSystemTip(L"您确定要退出Velmor吗？这段提示足够长，会在图标和按钮之间折行显示。", c.type);
    SetSystemTipShownHook({});
    EXPECT_TRUE(seen);
    EXPECT_EQ(result, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Types, SystemTipTest,
    ::testing::Values(TipCase {0x40, false, {IDOK}, IDOK, IDOK},
                      TipCase {0x40, false, {IDOK}, IDCANCEL, IDCANCEL}, // Escape
                      TipCase {0x34, true, {IDYES, IDNO}, IDNO, IDNO},
                      TipCase {0x34, true, {IDYES, IDNO}, IDYES, IDYES},
                      TipCase {0x21, true, {IDOK, IDCANCEL}, IDCANCEL, IDCANCEL},
                      TipCase {0x5, false, {IDOK, IDCANCEL}, IDOK, IDOK}));

TEST(SystemTip, ScriptedAnswerShowsNothing)
{
    std::vector<SystemTipRequest> asked;
    SetSystemTipAnswerer([&](const SystemTipRequest& r) {
        asked.push_back(r);
        return IDNO;
    });
    bool shown = false;
    SetSystemTipShownHook([&](CSystemTipTemplateDlg&) { shown = true; });
    EXPECT_EQ(ShowSystemTip(L"删除该联系人？", 0x34, 340, 200), IDNO);
    SetSystemTipAnswerer({});
    SetSystemTipShownHook({});
    EXPECT_FALSE(shown);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, L"删除该联系人？");
    EXPECT_EQ(asked[0].type, 0x34u);
    EXPECT_EQ(asked[0].height, 200);
}

} // namespace
