// The settings window on its own UI thread against a scripted account: which page an opening
// shows, one window at a time, leaving the password page, the OK and Apply buttons, and the
// apply with its combined request, router messages 17 and 312 and what setup.xml keeps.
#include "SetupDlg.h"

#include "ClientConfig.h"
#include "VLServiceLayer.h"
#include "WindowRegistries.h"
#include "layer_fakes.h"
#include "setup_fakes.h"
#include "shell_test_util.h"

#include "mfc/testkit/testkit.h"
#include "win/codepage.h"
#include "win/files.h"

#include <gtest/gtest.h>

using namespace shell;

namespace kit = vl::mfc::test;
using namespace setuptest;

namespace {

// Each test gets a fresh account, service layer and program folder, but CClientConfig, the window
// registry and the page globals are shared by the whole process. The constructor therefore sets
// them to known values, and the destructor closes the window before it takes the services away.
class SetupWindowTest : public ::testing::Test {
protected:
    SetupWindowTest() : m_guard(Hooks())
    {
        CClientConfig& config = CClientConfig::Instance();
        // Set before Load, so that the configuration is read from and written to this test's own
        // folder; the apply test later reads configure/setup.xml there.
        config.SetProgramFolder(vl::FromPath(m_home));
        config.SetResolver([](const std::wstring&) { return std::wstring(); });
        config.SetDataBaseSource([this] { return layer.GetDataBase(); });
        config.Load();
        // Assigned after Load so that loading cannot replace them. The tests count on these
        // starting values: one click on the auto-run box turns false into true, and switching
        // capture off changes mode 0 to 4.
        config.SetScreenCaptureModes(0, 0);
        config.m_bRunWithSystem = false;
        config.m_CapturePhoneNumberHotkey = {HOTKEYF_CONTROL | HOTKEYF_ALT, 'Z'};
        config.m_CaptureMsgHotkey = {3, 190};

        CVLServiceLayer::SetInstance(&layer);
        utility->orgs = {{20001, L"一号公司", 2, {Seat(301, L"13800138001", true)}}};
        // The layer holds references of its own beside the raw pointers of the fixture, which is
        // why the destructor releases both.
        layer.m_pUtility = utility;
        layer.m_pAccount = account;
        account->utility = utility;
        layer.SetLoginState(eLoginState_Online);
        layer.SetAccount(L"13800138000");
        layer.SetPasswordHash(L"0123456789abcdef0123456789abcdef");
        layer.SetRememberPassword(1);
        // The registry and the two globals outlive a single test, so a handle, page or
        // organisation left by an earlier one is wiped here.
        SetAppWindowHandle(eAppWnd_Settings, nullptr);
        g_nSetupPageIndex = eSetupPage_PersonCard;
        g_llSetupOrgId = -1;
    }
    ~SetupWindowTest() override
    {
        // The window runs on its own thread and uses the objects released below. Cancel is posted
        // to it, and the teardown goes on once the window is gone or the wait has run out.
        if (HWND open = Window()) {
            ::PostMessageW(open, WM_COMMAND, IDCANCEL, 0);
            kit::PumpUntil([open] { return !::IsWindow(open); });
        }
        SetAppWindowHandle(eAppWnd_Settings, nullptr);
        CVLServiceLayer::SetInstance(nullptr);
        // The layer's references go first, then the account's link to the utility, and last the
        // references held through the raw pointers.
        layer.m_pUtility.Release();
        layer.m_pAccount.Release();
        account->utility = nullptr;
        utility->Release();
        account->Release();
        layer.ReleaseDataBase();
        // The source set in the constructor captures this fixture, so it must not stay in the
        // configuration, which lives on.
        CClientConfig::Instance().SetDataBaseSource({});
        CClientConfig::Instance().SetProgramFolder(L"");
    }
    ShellHooks Hooks()
    {
        ShellHooks h;
        h.prompts = &prompts;
        h.log = &log;
        // Requests for the account service get the scripted account, with QueryInterface adding
        // the caller's reference. Any other class is created through COM as usual.
        h.create = [this](const CLSID& clsid, const IID& iid, void** out) -> HRESULT {
            *out = nullptr;
            if (clsid == CLSID_VLAccountService)
                return account->QueryInterface(iid, out);
            return CoCreateInstance(clsid, nullptr, CLSCTX_ALL, iid, out);
        };
        return h;
    }

    // A registered handle may belong to a window that is already destroyed, so it counts only
    // while IsWindow confirms it.
    HWND Window() const
    {
        HWND h = GetAppWindowHandle(eAppWnd_Settings);
        return h && ::IsWindow(h) ? h : nullptr;
    }
    CSetupDlg* Dialog() const
    {
        HWND h = Window();
        return h ? dynamic_cast<CSetupDlg*>(CWnd::FromHandlePermanent(h)) : nullptr;
    }
    // The settings command: the window opens on its thread and loads the account's data.
    CSetupDlg* Open(int page, LONGLONG orgId = -1)
    {
        // Opening happens on another thread, so the call is followed by a wait for the dialog. The
        // further 250 ms leave room for the 100 ms load timer. The result is null if no dialog
        // came up, hence the ASSERT_NE in the tests.
        service->StartSettings(page, orgId);
        kit::PumpUntil([this] { return Dialog() != nullptr; });
        kit::PumpMessages(250);
        return Dialog();
    }
    // Sends the bar's selection message straight to the dialog, which has handled it by the time
    // SendMessage returns. As used below, group 1 item 4 is the password page, group 2 item 1 the
    // basic settings and group 2 item 2 the capture page.
    void Select(int group, int item)
    {
        ::SendMessageW(Window(), WM_OUTLOOKBAR_SELCHANGE, WPARAM(group), LPARAM(item));
        kit::PumpMessages(30);
    }
    void Click(CWnd& control)
    {
        CRect r;
        control.GetClientRect(&r);
        // Hits the control 8 pixels from its left edge at half height; a control 20 pixels high is
        // clicked at (8, 10).
        kit::Click(control.GetSafeHwnd(), 8, r.Height() / 2);
        kit::PumpMessages(30);
    }
    // The command goes to the dialog and not through the button, so it arrives even while the
    // button is disabled.
    void Press(UINT id)
    {
        ::SendMessageW(Window(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
        kit::PumpMessages(50);
    }
    bool Enabled(UINT id) const { return ::IsWindowEnabled(::GetDlgItem(Window(), int(id))) != FALSE; }
    void Answer(INT success, HWND cookieOf)
    {
        tagRouterMessage m;
        m.nType = eRouterMsg_AllUserDetailUpdated;
        m.nParam = success;
        // The cookie is the window handle cut to 32 bits, the same form the dialog puts into its
        // request. A handle of another window makes the answer a foreign one.
        m.lValue = LONG_PTR(UINT(reinterpret_cast<uintptr_t>(cookieOf)));
        PostRouterMessage(m);
        kit::PumpMessages(80);
    }
    // Picks the edit notices out of what the main window's observer recorded, in order of arrival;
    // types and values run in parallel. In the tests below 0x2 stands for the password, 0x4 for
    // the basic settings, 0x8 for capture, 0x40 for the message page and 0x80 for the area code.
    std::vector<LONG_PTR> Edited() const
    {
        std::vector<LONG_PTR> bits;
        for (size_t i = 0; i < main.types.size(); ++i)
            if (main.types[i] == eRouterMsg_UserDetailEdited)
                bits.push_back(main.values[i]);
        return bits;
    }

    std::filesystem::path m_home = shelltest::NewFolder("setup");
    Prompts prompts;
    svctest::RecordingLog log;
    // Members are built in the order of their declaration. The guard takes hooks that point at
    // prompts and log, so these two have to stay above it. The account is declared later, which
    // works because the create hook looks it up when called.
    svctest::HooksGuard m_guard;
    CVLServiceLayer layer;
    Utility* utility = svctest::Make<Utility>();
    Account* account = svctest::Make<Account>();
    svctest::Recorder main {eObserver_MainWindow};
    std::shared_ptr<shell::ISettingsWindow> service = CreateSettingsWindowService();
};

TEST_F(SetupWindowTest, APlainOpeningShowsThePersonalCardAndAnotherOnlyBringsItForward)
{
    // The last window was left on the basic settings; its end set the index back.
    CSetupDlg* first = Open(eSetupPage_Base);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->m_pageBase.IsWindowVisible());
    HWND firstWindow = Window();
    ::PostMessageW(firstWindow, WM_COMMAND, IDCANCEL, 0);
    // The page index is read after the window has gone, since it is the closing that sets it back
    // from the basic settings to the personal card.
    kit::PumpUntil([&] { return !::IsWindow(firstWindow); });
    EXPECT_EQ(g_nSetupPageIndex, eSetupPage_PersonCard);

    CSetupDlg* dlg = Open(g_nSetupPageIndex);
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->m_pagePersonCard.IsWindowVisible());
    EXPECT_FALSE(dlg->m_pageBase.IsWindowVisible());
    HWND open = Window();
    EXPECT_EQ(GetAppWindowHandle(eAppWnd_Settings), open);

    // A command for the message page while the window is open: the same window, same page.
    service->StartSettings(eSetupPage_Message, 20001);
    kit::PumpMessages(100);
    EXPECT_EQ(Window(), open);
    EXPECT_TRUE(dlg->m_pagePersonCard.IsWindowVisible());
    EXPECT_FALSE(dlg->m_pageMessage.IsWindowVisible());
    // OK and Apply wait for a change; Cancel is there.
    EXPECT_FALSE(Enabled(IDOK));
    EXPECT_FALSE(Enabled(IDC_SETUP_APPLY));
    EXPECT_TRUE(Enabled(IDCANCEL));
}

TEST_F(SetupWindowTest, TheEnterpriseCardPlaceShowsThePanelForAtMostOneOrganisation)
{
    struct Case {
        USHORT orgs;
        bool panel;
    } cases[] = {{1, true}, {0, true}, {2, false}};
    for (const Case& c : cases) {
        // Changes the reported number of organisations and leaves the single entry in orgs alone,
        // so the choice of page follows the number: 0 and 1 show the panel, 2 shows the card.
        utility->orgSize = c.orgs;
        CSetupDlg* dlg = Open(eSetupPage_CorpCard);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->m_pageUnJoin.IsWindowVisible() != FALSE, c.panel) << c.orgs;
        EXPECT_EQ(dlg->m_pageCorpCard.IsWindowVisible() != FALSE, !c.panel) << c.orgs;
        HWND open = Window();
        ::PostMessageW(open, WM_COMMAND, IDCANCEL, 0);
        // The next round needs a new window; with the old one still open, the settings command
        // would merely bring that forward.
        kit::PumpUntil([&] { return !::IsWindow(open); });
    }
}

TEST_F(SetupWindowTest, LeavingThePasswordPageWithAnIncompleteEntryKeepsIt)
{
    CSetupDlg* dlg = Open(eSetupPage_PersonCard);
    ASSERT_NE(dlg, nullptr);
    Select(1, 4);
    EXPECT_TRUE(dlg->m_pagePassword.IsWindowVisible());
    // One filled field is enough to enable OK, although the entry is still incomplete.
    dlg->m_pagePassword.Field(IDC_PASSWORD_OLD).SetWindowText(L"oldpass1");
    kit::PumpMessages(30);
    EXPECT_TRUE(Enabled(IDOK));

    // The move is refused with one prompt. Page, index and the bar's selection all have to be on
    // the password page afterwards, or the bar would name a page that is not shown.
    Select(2, 1);
    EXPECT_EQ(prompts.Texts(), std::vector<std::wstring>{L"请输入新密码！"});
    EXPECT_EQ(g_nSetupPageIndex, eSetupPage_Password);
    EXPECT_TRUE(dlg->m_pagePassword.IsWindowVisible());
    tagOutLookbarItem* sel = dlg->OutlookBar().GetSelItem();
    ASSERT_NE(sel, nullptr);
    EXPECT_EQ(std::wstring(sel->szText), L"修改密码");
    // The failed check emptied the fields: the next move goes through.
    Select(2, 1);
    EXPECT_EQ(g_nSetupPageIndex, eSetupPage_Base);
    EXPECT_TRUE(dlg->m_pageBase.IsWindowVisible());
}

TEST_F(SetupWindowTest, EmptyingThePasswordFieldsDisablesOkAndApplyOnlyWhenNothingElseIsPending)
{
    // Emptying the field must withdraw the password page's own change and no other. In the first
    // round nothing else is pending and both buttons go off; in the second the auto-run click
    // keeps them on.
    for (bool otherPending : {false, true}) {
        CSetupDlg* dlg = Open(eSetupPage_Base);
        ASSERT_NE(dlg, nullptr);
        if (otherPending)
            Click(dlg->m_pageBase.AutoRunBox());
        Select(1, 4);
        CEditEx& field = dlg->m_pagePassword.Field(IDC_PASSWORD_NEW);
        field.SetWindowText(L"abc");
        kit::PumpMessages(30);
        EXPECT_TRUE(Enabled(IDOK));
        EXPECT_TRUE(Enabled(IDC_SETUP_APPLY));
        field.SetWindowText(L"");
        kit::PumpMessages(30);
        EXPECT_EQ(Enabled(IDOK), otherPending);
        EXPECT_EQ(Enabled(IDC_SETUP_APPLY), otherPending);
        HWND open = Window();
        ::PostMessageW(open, WM_COMMAND, IDCANCEL, 0);
        kit::PumpUntil([&] { return !::IsWindow(open); });
    }
}

TEST_F(SetupWindowTest, OkWithNothingPendingClosesWithoutARequest)
{
    ASSERT_NE(Open(eSetupPage_Base), nullptr);
    HWND open = Window();
    // OK is disabled while nothing is pending, but the command reaches the dialog all the same and
    // closes it.
    Press(IDOK);
    EXPECT_TRUE(kit::PumpUntil([&] { return !::IsWindow(open); }));
    kit::PumpMessages(50);
    EXPECT_TRUE(utility->updates.empty());
    EXPECT_TRUE(Edited().empty());
}

TEST_F(SetupWindowTest, ALocalApplyPostsItsBitsStaysOpenAfterApplyAndClosesAfterOk)
{
    CSetupDlg* dlg = Open(eSetupPage_Base);
    ASSERT_NE(dlg, nullptr);
    Click(dlg->m_pageBase.AutoRunBox());
    Select(2, 2);
    Click(dlg->m_pageCapture.Radio(IDC_CAPTURE_OFF));
    EXPECT_TRUE(Enabled(IDC_SETUP_APPLY));

    Press(IDC_SETUP_APPLY);
    EXPECT_TRUE(Window());
    // Both pages are reported in one message, 0x4 | 0x8 = 0xC, and no request goes out because
    // neither setting belongs to the account.
    EXPECT_EQ(Edited(), std::vector<LONG_PTR>{0x4 | 0x8});
    EXPECT_TRUE(utility->updates.empty());
    CClientConfig& config = CClientConfig::Instance();
    EXPECT_TRUE(config.m_bRunWithSystem);
    EXPECT_EQ(config.m_nScreenCaptureMode, 4);
    EXPECT_EQ(config.m_nScreenCapturePreMode, 0);
    // The file's bytes are converted from GBK to UTF-8 before the search.
    const std::string xml = vl::GbkToUtf8(shelltest::ReadBytes(m_home / "configure" / "setup.xml"));
    EXPECT_NE(xml.find("4"), std::string::npos);
    // After the apply: OK and Cancel on, Apply off, nothing pending.
    EXPECT_TRUE(Enabled(IDOK));
    EXPECT_TRUE(Enabled(IDCANCEL));
    EXPECT_FALSE(Enabled(IDC_SETUP_APPLY));
    EXPECT_FALSE(dlg->IsAnyPageModified());

    Select(2, 1);
    Click(dlg->m_pageBase.AutoRunBox());
    HWND open = Window();
    Press(IDOK);
    EXPECT_TRUE(kit::PumpUntil([&] { return !::IsWindow(open); }));
    kit::PumpMessages(50);
    // The second notice carries 0x4 alone. Had Apply left the capture flag set, this OK would have
    // posted 0xC again.
    EXPECT_EQ(Edited(), (std::vector<LONG_PTR>{0x4 | 0x8, 0x4}));
    EXPECT_FALSE(config.m_bRunWithSystem);
}

TEST_F(SetupWindowTest, ARemoteApplyWaitsForItsOwnAnswer)
{
    CSetupDlg* dlg = Open(eSetupPage_AreaCode);
    ASSERT_NE(dlg, nullptr);
    dlg->m_pageAreaCode.Field().SetWindowText(L"010");
    kit::PumpMessages(30);
    Select(2, 1);
    // A local change beside the remote one: it must wait for the server's answer too, as the
    // checks after OK show.
    Click(dlg->m_pageBase.AutoRunBox());
    HWND open = Window();
    Press(IDOK);
    ASSERT_EQ(utility->updates.size(), 1u);
    const Update& sent = utility->updates[0];
    EXPECT_EQ(sent.cookie, UINT(reinterpret_cast<uintptr_t>(open)));
    EXPECT_EQ(sent.areaCode, std::optional<std::wstring>(L"010"));
    // Parts of the request that were not edited stay unset: no password, and null arrays for the
    // organisations.
    EXPECT_FALSE(sent.oldPassword);
    EXPECT_TRUE(sent.arraysNull);
    // Nothing local yet, and a foreign answer changes nothing.
    EXPECT_TRUE(Edited().empty());
    EXPECT_FALSE(CClientConfig::Instance().m_bRunWithSystem);
    Answer(1, HWND(uintptr_t(0x7777)));
    EXPECT_TRUE(::IsWindow(open));
    EXPECT_TRUE(Edited().empty());

    Answer(1, open);
    EXPECT_TRUE(kit::PumpUntil([&] { return !::IsWindow(open); }));
    kit::PumpMessages(50);
    // One message covers the whole apply, 0x80 | 0x4 = 0x84, and the auto-run setting is stored at
    // this point as well.
    EXPECT_EQ(Edited(), std::vector<LONG_PTR>{0x80 | 0x4});
    EXPECT_TRUE(CClientConfig::Instance().m_bRunWithSystem);
}

TEST_F(SetupWindowTest, ARefusalClearsEveryFlagKeepsTheEntriesAndSaysSo)
{
    // Three ways to fail with the same outcome. S_FALSE has to count as a failure although
    // SUCCEEDED(S_FALSE) is true, so testing with that macro would miss the request that was not
    // sent.
    struct Case {
        const char* name;
        HRESULT sync;  // the request's own result
        bool answer;   // a refusing router 17 follows
    } cases[] = {{"refused by the server", S_OK, true}, {"not sent", S_FALSE, false},
        {"failed", E_FAIL, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The prompts are compared as a complete list, so those of the previous round have to go.
        prompts.boxes.clear();
        utility->updateAnswer = c.sync;
        CSetupDlg* dlg = Open(eSetupPage_AreaCode);
        ASSERT_NE(dlg, nullptr);
        dlg->m_pageAreaCode.Field().SetWindowText(L"010");
        kit::PumpMessages(30);
        Press(IDC_SETUP_APPLY);
        HWND open = Window();
        // A refusing answer follows in the first case alone; in the other two the request's own
        // result must bring up the prompt.
        if (c.answer)
            Answer(0, open);
        EXPECT_EQ(prompts.Texts(), std::vector<std::wstring>{L"修改资料失败！"});
        EXPECT_TRUE(::IsWindow(open));
        // The flags are cleared while the typed 010 stays in its field. Apply therefore goes off
        // until the next edit, and OK stays available.
        EXPECT_FALSE(dlg->IsAnyPageModified());
        EXPECT_EQ(dlg->m_pageAreaCode.GetAreaCode(), L"010");
        EXPECT_TRUE(Enabled(IDOK));
        EXPECT_FALSE(Enabled(IDC_SETUP_APPLY));
        EXPECT_TRUE(Edited().empty());
        ::PostMessageW(open, WM_COMMAND, IDCANCEL, 0);
        kit::PumpUntil([&] { return !::IsWindow(open); });
    }
}

TEST_F(SetupWindowTest, AnAcceptedPasswordChangeClosesTheWindowAlsoFromApply)
{
    CSetupDlg* dlg = Open(eSetupPage_Password);
    ASSERT_NE(dlg, nullptr);
    dlg->m_pagePassword.Field(IDC_PASSWORD_OLD).SetWindowText(L"oldpass1");
    dlg->m_pagePassword.Field(IDC_PASSWORD_NEW).SetWindowText(L"newpass9");
    dlg->m_pagePassword.Field(IDC_PASSWORD_CONFIRM).SetWindowText(L"newpass9");
    kit::PumpMessages(30);
    HWND open = Window();
    Press(IDC_SETUP_APPLY);
    ASSERT_EQ(utility->updates.size(), 1u);
    // Both passwords leave as digests, never as typed.
    EXPECT_EQ(utility->updates[0].oldPassword, std::optional<std::wstring>(L"md5:oldpass1"));
    EXPECT_EQ(utility->updates[0].newPassword, std::optional<std::wstring>(L"md5:newpass9"));
    // The window waits for the answer. Once accepted, it closes even though Apply was pressed,
    // unlike the local apply above, which leaves it open.
    EXPECT_TRUE(::IsWindow(open));
    Answer(1, open);
    EXPECT_TRUE(kit::PumpUntil([&] { return !::IsWindow(open); }));
    kit::PumpMessages(50);
    EXPECT_EQ(Edited(), std::vector<LONG_PTR>{0x2});
}

TEST_F(SetupWindowTest, AMessagePageChangeGoesInTheCombinedRequestForItsOrganisation)
{
    utility->orgs = {{20001, L"一号公司", 2, {Seat(301, L"13800138001", true)}},
        {20002, L"二号公司", 2, {Seat(302, L"13800138002", true)}}};
    CSetupDlg* dlg = Open(eSetupPage_Message, 20002);
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->m_pageMessage.IsWindowVisible());
    // Tabs count from 0, so organisation 20002, the second in the list, is tab 1.
    EXPECT_EQ(dlg->m_pageMessage.GetSelTab(), 1);
    Click(dlg->m_pageMessage.Radio(IDC_MSG_RECV_CLIENT));
    HWND open = Window();
    Press(IDOK);
    ASSERT_EQ(utility->updates.size(), 1u);
    // The organisation with the change is the one sent: 20002 with type 1, and nothing for 20001.
    // The mobiles are not empty either but hold a single pair of -1 and -1.
    EXPECT_EQ(utility->updates[0].types, (std::vector<std::pair<LONGLONG, int>>{{20002, 1}}));
    EXPECT_EQ(utility->updates[0].mobiles, (std::vector<std::pair<LONGLONG, LONGLONG>>{{-1, -1}}));
    Answer(1, open);
    EXPECT_TRUE(kit::PumpUntil([&] { return !::IsWindow(open); }));
    kit::PumpMessages(50);
    EXPECT_EQ(Edited(), std::vector<LONG_PTR>{0x40});
}

TEST_F(SetupWindowTest, TheAccountsDataArriveShortlyAfterTheWindowOpens)
{
    // Open has already pumped messages for 250 ms, so the picture may be in place before the wait
    // below begins.
    CSetupDlg* dlg = Open(eSetupPage_BaseInfo);
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->m_pageBaseInfo.IsWindowVisible());
    // The data come on the window's 100 ms load timer, which a loaded machine may fire late.
    EXPECT_TRUE(kit::PumpUntil([&] { return dlg->m_pageBaseInfo.GetHeadBitmapId() == UINT(IDB_INFO_HEAD_MAN); }))
        << "head picture " << dlg->m_pageBaseInfo.GetHeadBitmapId();
}

} // namespace
