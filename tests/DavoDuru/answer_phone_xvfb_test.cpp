// The answer-phone wizard on a real X server with the project's skin, at its code step after
// the web double sent the code: its picture is kept beside the build
// (answer_phone_code_step.png) and checked for its texts drawn inside their places.
#include "account_fakes.h"
#include "layer_fakes.h"

#include "AccountDialogsResource.h"
#include "AnswerPhoneWizard.h"
#include "SystemTipDlg.h"
#include "VLServiceLayer.h"
#include "WebApi.h"

#include "SkinResourceManager.h"
#include "common/web_double_client.h"
#include "mfc/testkit/testkit.h"
#include "win/codepage.h"
#include "common/xtest.h"
#include "common/project_skin.h"

#include <QGuiApplication>
#include <QString>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace shell;

namespace kit = vl::mfc::test;
using namespace accounttest;

namespace {

using vl::mfc::xtest::PngPath;

using vltest::ThemePath;

// How many pixels of the window's client rectangle are far from white.
int Inked(HWND hwnd)
{
    CRect r;
    ::GetClientRect(hwnd, &r);
    return kit::InkedPixels(hwnd, r, 3 * 160);
}

class Config : public IClientConfig {
public:
    std::wstring GetHttpRequestUrl(int type) override { return type == 1 ? send : type == 2 ? check : L""; }
    std::wstring send, check;
};

TEST(AnswerPhoneOnX, TheCodeStepShowsItsTextsUnclipped)
{
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "no X display";
    vltest::WebDouble web;
    Config config;
    config.send = vl::Utf8ToWide(web.Page("sendMessage"));
    config.check = vl::Utf8ToWide(web.Page("validateMessage"));
    svctest::RecordingLog log;
    ShellHooks hooks;
    hooks.config = &config;
    hooks.log = &log;
    svctest::HooksGuard guard(hooks);
    CVLServiceLayer layer;
    layer.SetAccount(L"13800000001");
    layer.SetPasswordHash(L"0123456789abcdef0123456789abcdef");
    CVLServiceLayer::SetInstance(&layer);
    AccountUtility* utility = svctest::Make<AccountUtility>();
    layer.m_pUtility = utility;
    std::vector<std::wstring> boxes;
    SystemTipAnswerer previous = SetSystemTipAnswerer([&](const SystemTipRequest& r) {
        boxes.push_back(r.text);
        return IDOK;
    });
    CSkinResourceManager::InitaliseVarnex();
    CString theme = ThemePath();
    ASSERT_TRUE(CSkinResourceManager::SetApplicationTheme(theme, COLORREF(-1))) << "the build draws the skin";

    OpenAnswerPhoneWizard(eAnswerPhoneAdd, nullptr, nullptr);
    CSetCallInPhone* w = nullptr;
    ASSERT_TRUE(kit::PumpUntil([&] { return (w = FindAnswerPhoneWizard(eAnswerPhoneAdd)) != nullptr; }));
    w->m_page1.m_edtNumber.SetWindowText(L"13912345678");
    w->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_SCP_NEXT, BN_CLICKED), 0);
    ASSERT_EQ(w->GetStep(), 1);
    w->m_page2.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_SCP_GETCODE, BN_CLICKED), 0);
    ASSERT_TRUE(kit::PumpUntil([&] { return !boxes.empty(); }, 10000));
    EXPECT_EQ(boxes.front(), L"确认码已发送，请注意查收！");
    w->m_page2.m_edtCode.SetWindowText(L"123456");
    kit::PumpMessages(1300);
    EXPECT_TRUE(kit::SaveWindowPng(w->GetSafeHwnd(), PngPath("answer_phone_code_step.png")));

    // The labels, the number, the button's countdown and the step names are drawn, each inside
    // the page or the wizard.
    CRect page;
    w->m_page2.GetClientRect(&page);
    for (CWnd* item : std::initializer_list<CWnd*>{&w->m_page2.m_stcAnswerLabel, &w->m_page2.m_stcCodeLabel,
                                                   &w->m_page2.m_btnGetCode, &w->m_page2.m_edtShowNumber}) {
        CRect r;
        item->GetWindowRect(&r);
        w->m_page2.ScreenToClient(&r);
        EXPECT_LE(r.right, page.right);
        EXPECT_LE(r.bottom, page.bottom);
        // The get-code button is off while the countdown runs: its caption is the light grey one.
        if (item != &w->m_page2.m_btnGetCode) {
            EXPECT_GT(Inked(item->GetSafeHwnd()), 20) << item->GetDlgCtrlID();
        }
    }
    CString caption;
    w->m_page2.m_btnGetCode.GetWindowText(caption);
    EXPECT_EQ(std::wstring(caption.GetString()).rfind(L"获取确认码(", 0), 0u);
    EXPECT_GT(Inked(w->m_stepTip.GetSafeHwnd()), 50);
    CRect wizard, next;
    w->GetClientRect(&wizard);
    w->m_btnNext.GetWindowRect(&next);
    w->ScreenToClient(&next);
    EXPECT_TRUE(w->m_btnNext.IsWindowVisible());
    EXPECT_LE(next.right, wizard.right);

    CloseAllAnswerPhoneWizards();
    kit::PumpMessages(300);
    kit::PumpUntil([] { return PendingWebApiRequests() == 0; }, 5000);
    SetSystemTipAnswerer(previous);
    CVLServiceLayer::SetInstance(nullptr);
    layer.m_pUtility.Release();
    utility->Release();
}

} // namespace
