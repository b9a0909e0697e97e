// The utility installer's dialog in the project's skin: its pictures cut as the controls read
// them, the bottom band as high as the frame skin's bottom image, the progress bar filled from
// its strips, the details arrow following the description; each state kept as a picture
// beside the build (utility-installer-*.png).
#include "utility_installer_fixture.h"

#include "SkinResourceManager.h"
#include "mfc/testkit/testkit.h"
#include "common/xtest.h"
#include "common/project_skin.h"

#include <QString>

#include <gtest/gtest.h>

#include <vector>

namespace {

namespace kit = vl::mfc::test;

using vl::mfc::xtest::PngPath;

bool Near(COLORREF a, COLORREF b, int tolerance = 12)
{
    return std::abs(int(GetRValue(a)) - int(GetRValue(b))) <= tolerance &&
           std::abs(int(GetGValue(a)) - int(GetGValue(b))) <= tolerance &&
           std::abs(int(GetBValue(a)) - int(GetBValue(b))) <= tolerance;
}

std::string Hex(COLORREF c)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
    return text;
}

class UtilityInstallerLook : public updtest::UtilityInstallerFixture {
protected:
    static void SetUpTestSuite()
    {
        CSkinResourceManager::InitaliseVarnex();
        CString theme = vltest::ThemePath();
        themed = CSkinResourceManager::SetApplicationTheme(theme, COLORREF(-1));
    }
    void SetUp() override
    {
        ASSERT_TRUE(themed) << "the build draws the skin";
        SetUpUtility(L"批量发送短信的工具：导入号码，编辑内容，一次发给成百上千位客户。", L"BulkLook");
    }
    CUtilityInstallDlg* Open()
    {
        CUtilityInstallController::GetInstance()->OpenInstaller(utility);
        CWnd* w = nullptr;
        kit::PumpUntil([&] {
            w = CUtilityInstallController::GetInstance()->InstallerWindow(1);
            return w && ::IsWindowVisible(w->GetSafeHwnd());
        });
        kit::PumpMessages(300);
        return static_cast<CUtilityInstallDlg*>(w);
    }
    static COLORREF Pixel(CWnd* w, int x, int y) { return kit::SurfacePixel(w->GetSafeHwnd(), x, y); }

    static inline bool themed = false;
};

TEST_F(UtilityInstallerLook, TheAskingDialogIsSkinnedAndItsDetailsArrowFollowsTheDescription)
{
    CUtilityInstallDlg* dialog = Open();
    ASSERT_NE(dialog, nullptr);

    // Both strips are three pieces of the bar's 10-pixel height; the details faces are a row
    // of four.
    for (int i = 0; i < CDLoadProgressCtrl::kPieces; ++i) {
        EXPECT_EQ(dialog->Progress().BkgndPiece(i).Size(), CSize(6, 10)) << i;
        EXPECT_EQ(dialog->Progress().FillPiece(i).Size(), CSize(6, 10)) << i;
    }
    CManualModeButton& details = dialog->DetailsButton();
    EXPECT_EQ(details.GetRowCount(), 1);
    EXPECT_EQ(details.NeedDrawSurImageRect(eBtnNormal).Size(), CSize(90, 22));

    CRect client;
    dialog->GetClientRect(&client);
    const int band = CUtilityInstallDlg::BottomBandHeight();
    EXPECT_NE(band, 30) << "the frame skin's bottom image gives the band";
    // The band starts exactly where the frame skin's bottom image says, left of the buttons.
    EXPECT_TRUE(Near(Pixel(dialog, 2, client.bottom - band), RGB(208, 240, 248)))
        << Hex(Pixel(dialog, 2, client.bottom - band));
    EXPECT_FALSE(Near(Pixel(dialog, 2, client.bottom - band - 1), RGB(208, 240, 248), 4))
        << Hex(Pixel(dialog, 2, client.bottom - band - 1));

    // Hidden description: the "more" arrow (accent ink) at (3, 3) of the button.
    auto arrowInk = [&] {
        int inked = 0;
        for (int y = 3; y < 16; ++y)
            for (int x = 3; x < 16; ++x)
                inked += Near(Pixel(&details, x, y), RGB(37, 99, 235), 60) ? 1 : 0;
        return inked;
    };
    // Which way the arrow points: +1 when its widest ink row is its lowest (up), -1 when it
    // is its highest (down).
    auto arrowPoints = [&] {
        std::vector<int> row(16, 0);
        for (int y = 3; y < 16; ++y)
            for (int x = 3; x < 16; ++x)
                row[y] += Near(Pixel(&details, x, y), RGB(37, 99, 235), 60) ? 1 : 0;
        int top = -1, bottom = -1;
        for (int y = 3; y < 16; ++y)
            if (row[y] > 0) {
                top = top < 0 ? y : top;
                bottom = y;
            }
        return top < 0 ? 0 : row[bottom] > row[top] ? 1 : row[bottom] < row[top] ? -1 : 0;
    };
    EXPECT_GT(arrowInk(), 6);
    for (int x = 20; x < 88; x += 7)
        EXPECT_NE(Pixel(&details, x, 20), RGB(255, 0, 255)) << "the face's key colour shows at " << x;
    EXPECT_EQ(arrowPoints(), -1) << "hidden description: the arrow points down";
    EXPECT_EQ(details.GetCurAssignMaunalMode(), eManualMode0);
    EXPECT_TRUE(kit::SaveWindowPng(dialog->GetSafeHwnd(), PngPath("utility-installer-ask.png")));

    dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_UTILITY_DETAILS, BN_CLICKED), 0);
    kit::PumpMessages(300);
    EXPECT_EQ(details.GetCurAssignMaunalMode(), eManualMode1);
    CRect tall;
    dialog->GetClientRect(&tall);
    EXPECT_EQ(tall.Height() - client.Height(), 220 - 155);
    EXPECT_GT(arrowInk(), 6);
    EXPECT_EQ(arrowPoints(), 1) << "shown description: the arrow points up";
    // The description wraps inside its box rather than running out of it on one line.
    CEdit* description = static_cast<CEdit*>(dialog->GetDlgItem(IDC_UTILITY_DESCRIPTION));
    ASSERT_NE(description, nullptr);
    EXPECT_GT(description->GetLineCount(), 1);
    EXPECT_TRUE(kit::SaveWindowPng(dialog->GetSafeHwnd(), PngPath("utility-installer-details.png")));
}

TEST_F(UtilityInstallerLook, TheDownloadingDialogFillsItsBarFromTheStrips)
{
    web.Script(R"({"/utility/bulk.exe": {"body": "x", "repeat": 50000, "stall_after": 9000}})");
    CUtilityInstallDlg* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    dialog->PostMessage(WM_COMMAND, MAKEWPARAM(IDC_UTILITY_INSTALL, BN_CLICKED), 0);
    ASSERT_TRUE(kit::PumpUntil([&] { return dialog->m_nMode == 1; }, 5000));
    kit::PumpMessages(300);
    CDLoadProgressCtrl& bar = dialog->Progress();
    bar.SendMessage(WM_PROGRESS_STEPTO, 40, 0);
    kit::PumpMessages(300);
    CRect r;
    bar.GetClientRect(&r);
    EXPECT_EQ(r.Height(), 10);
    const COLORREF filled = Pixel(&bar, r.Width() / 5, 5), empty = Pixel(&bar, r.Width() * 4 / 5, 5);
    EXPECT_TRUE(Near(filled, RGB(37, 99, 235))) << Hex(filled);
    EXPECT_TRUE(Near(empty, RGB(255, 255, 255))) << Hex(empty);
    EXPECT_TRUE(kit::SaveWindowPng(dialog->GetSafeHwnd(), PngPath("utility-installer-download.png")));
    dialog->PostMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    ASSERT_TRUE(kit::PumpUntil([&] { return CUtilityInstallController::GetInstance()->ThreadCount() == 0; }, 5000));
}

} // namespace
