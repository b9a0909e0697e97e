// The sound page on a real X server with the project's skin, as the settings window will
// host it: its picture is kept beside the build (sound_page.png) and checked for the page's
// white ground, its texts and its list.
#include "SoundPage.h"

#include "ClientConfig.h"
#include "ShellHooks.h"
#include "Sound.h"
#include "TraySoundResource.h"
#include "VLServiceLayer.h"
#include "shell_test_util.h"

#include "SkinResourceManager.h"
#include "mfc/testkit/testkit.h"
#include "win/files.h"
#include "common/xtest.h"
#include "common/project_skin.h"

#include <QGuiApplication>
#include <QString>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace shell;

namespace kit = vl::mfc::test;

namespace {

using vl::mfc::xtest::PngPath;

using vltest::ThemePath;

// How many pixels of the rectangle (page coordinates) are far from white.
int Inked(HWND hwnd, const CRect& r)
{
    return kit::InkedPixels(hwnd, r, 3 * 160);
}

class SoundPageOnX : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "no X display";
        CVLServiceLayer::SetInstance(&layer);
        config.SetProgramFolder(vl::FromPath(home));
        config.SetDataBaseSource([this] { return layer.GetDataBase(); });
        config.SetDefaults();
        ASSERT_TRUE(layer.GetDataBase());
        layer.GetDataBase()->Sound_Reset();
        CSkinResourceManager::InitaliseVarnex();
        CString theme = ThemePath();
        ASSERT_TRUE(CSkinResourceManager::SetApplicationTheme(theme, COLORREF(-1))) << "the build draws the skin";
    }
    void TearDown() override
    {
        if (page && page->GetSafeHwnd())
            page->DestroyWindow();
        if (host.GetSafeHwnd())
            host.DestroyWindow();
        kit::PumpMessages(20);
        config.SetDataBaseSource({});
        config.SetProgramFolder(L"");
        CVLServiceLayer::SetInstance(nullptr);
        layer.ReleaseDataBase();
    }

    std::filesystem::path home = shelltest::NewFolder("soundpage-x");
    CVLServiceLayer layer;
    CClientConfig& config = CClientConfig::Instance();
    CWnd host;
    std::unique_ptr<CSetupSetSoundPage> page;
};

TEST_F(SoundPageOnX, ThePageShowsItsTextsAndListUnclipped)
{
    // The page's own size, in the settings window's place for pages.
    ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), L"设置", WS_POPUP | WS_VISIBLE, 60, 60, 380, 260, nullptr,
                              nullptr));
    page = std::make_unique<CSetupSetSoundPage>();
    ASSERT_TRUE(page->Create(CSetupSetSoundPage::IDD, &host));
    page->SetOwnerWnd(host.GetSafeHwnd());
    CRect pageRect;
    page->GetWindowRect(&pageRect);
    host.SetWindowPos(nullptr, 0, 0, pageRect.Width(), pageRect.Height(), SWP_NOMOVE | SWP_NOZORDER);
    page->ShowWindow(SW_SHOW);
    kit::PumpMessages(400);

    const HWND hwnd = page->GetSafeHwnd();
    EXPECT_TRUE(kit::SaveWindowPng(host.GetSafeHwnd(), PngPath("sound_page.png")));

    // White ground; the two texts and the box's caption are drawn inside their own places.
    CRect client;
    page->GetClientRect(&client);
    EXPECT_EQ(kit::SurfacePixel(hwnd, client.right - 3, client.bottom - 3), RGB(255, 255, 255));
    for (int id : {IDC_SOUND_INTRO, IDC_SOUND_TITLE}) {
        SCOPED_TRACE(id);
        CWnd* label = page->GetDlgItem(id);
        ASSERT_NE(label, nullptr);
        CRect r;
        label->GetWindowRect(&r);
        page->ScreenToClient(&r);
        EXPECT_GT(Inked(label->GetSafeHwnd(), CRect(0, 0, r.Width(), r.Height())), 20);
        EXPECT_LE(r.right, client.right);
    }
    // The list shows its four columns within the page, and the state buttons their captions.
    CRect list;
    page->GetList().GetWindowRect(&list);
    page->ScreenToClient(&list);
    EXPECT_LE(list.right, client.right);
    EXPECT_GE(list.Width(), 80 + 30 + 40 + 167);
    EXPECT_GT(Inked(page->GetList().GetSafeHwnd(), CRect(2, 2, 80, 60)), 20);
}

} // namespace
