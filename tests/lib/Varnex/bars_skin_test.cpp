// The page bar and the outlook bar with the skin engine and the project's own skin: the
// records the build draws are what they paint with.
#include "HMenuPageControl.h"
#include "OutLookBar.h"
#include "common/skin_fake.h"
#include "common/project_skin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

using namespace vxtest;

namespace {

using vltest::ThemePath;

LPCWSTR PlainClass()
{
    return AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW));
}

class BarsWithProjectSkin : public ::testing::Test {
protected:
    void SetUp() override
    {
        CString path = ThemePath();
        ASSERT_TRUE(CSkinResourceManager::SetApplicationTheme(path, 0)) << "the skin is drawn by the build";
    }
};

// Each page of types 1 to 3 shows its icon from the record (the selected one highlighted):
// pixels inside the icon's place that are none of the bar's own colours.
TEST_F(BarsWithProjectSkin, PageBarDrawsTheRecordsIcons)
{
    Spy spy{400, 100, {}};
    CHMenuPageControl bar;
    ASSERT_TRUE(bar.CreateEx(0, PlainClass(), L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 301, 40), spy.wnd(), 910));
    CSkinResourceManager::SkinControl(eSRT_HMenuPageControl, &bar);
    ASSERT_NE(bar.m_pResource, nullptr);
    bar.AddPage(1, eHMPageSelected, L"个人通讯录", 1);
    bar.AddPage(2, 0, L"企业通讯录", 1);
    bar.AddPage(3, 0, L"历史记录", 0);
    kit::PumpMessages(40);
    ::InvalidateRect(bar.GetSafeHwnd(), nullptr, TRUE);
    kit::PumpMessages(40);
    const std::set<COLORREF> own = {RGB(159, 225, 255), RGB(199, 239, 253), RGB(103, 201, 245)};
    for (int i = 0; i < 3; ++i) {
        const CRect icon = bar.GetPageAt(i)->rcIcon;
        EXPECT_EQ(icon.Size(), CSize(24, 24)) << i;
        int drawn = 0;
        for (int y = icon.top; y < icon.top + 16; ++y)
            for (int x = icon.left; x < icon.left + 16; ++x)
                drawn += own.count(kit::SurfacePixel(bar.GetSafeHwnd(), x, y)) ? 0 : 1;
        EXPECT_GT(drawn, 10) << "page type " << i + 1;
    }
}

TEST_F(BarsWithProjectSkin, OutlookBarGroupButtonsFromTheRecord)
{
    Spy spy{220, 320, {WM_OUTLOOKBAR_SELCHANGE}};
    COutLookBar bar;
    ASSERT_TRUE(bar.CreateEx(0, PlainClass(), L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 300), spy.wnd(), 911));
    CSkinResourceManager::SkinControl(eSRT_PageControl, &bar);
    ASSERT_NE(bar.m_pResource, nullptr);
    bar.InsertItem(L"基本设置", L"常规");
    bar.InsertItem(L"话机设置", L"接听");
    bar.SetItemSel(1, 1);
    kit::PumpMessages(40);
    auto* record = static_cast<tagOptionControlPanelResource*>(bar.m_pResource);
    EXPECT_EQ(bar.GetGroupButtonHeight(), record->GBtnNormalBkImageInUse.Height() + 2);
    EXPECT_EQ(bar.GetItemHeight(), 28);
    const CRect button = bar.FindGroup(1)->rcButton;
    EXPECT_NE(kit::SurfacePixel(bar.GetSafeHwnd(), button.left + 2, button.top + 4), RGB(213, 229, 245));
    EXPECT_EQ(bar.FindGroup(2)->rcButton.bottom, 297) << "the group after the expanded one sits at the bottom";
}

} // namespace
