// The main program's windows on the offscreen surface: the login panel against a scripted
// session and the real database server, and the main window's two layouts.
#include "shell_doubles.h"
#include "DataBase_records.h"
#include "layer_fakes.h"

#include "LoginDlg.h"
#include "MainFrameDlg.h"
#include "ShellResource.h"
#include "SystemTipDlg.h"

#include "com/runtime.h"
#include "common/window_checks.h"
#include "mfc/testkit/testkit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace shell;

using namespace svctest;
namespace kit = vl::mfc::test;
using wintest::RectIn;

namespace {

// ---- the login panel ----------------------------------------------------------------------------------------------

struct StoredAccount {
    std::wstring id, login, qzid, email, phone, hash;
    int remember = 0, autoLogin = 0;
    std::wstring when;
};

const wchar_t kHash[] = L"e10adc3949ba59abbe56e057f20f883e";

class LoginPanelTest : public ::testing::Test {
protected:
    LoginPanelTest() : m_guard(Hooks())
    {
        CComObject<FakeSession>::CreateInstance(&session);
        session->AddRef();
        layer.CreateHiddenWindow();
        CVLServiceLayer::SetInstance(&layer);
        layer.m_pSession = session;
        m_answerer = SetSystemTipAnswerer([this](const SystemTipRequest& r) {
            boxes.push_back(r.text);
            return IDOK;
        });
        ClearAccounts();
    }
    ~LoginPanelTest() override
    {
        panel.reset();
        if (::IsWindow(host.GetSafeHwnd()))
            host.DestroyWindow();
        SetSystemTipAnswerer(m_answerer);
        CVLServiceLayer::SetInstance(nullptr);
        layer.m_pSession.Release();
        session->Release();
    }
    ShellHooks Hooks()
    {
        ShellHooks h;
        h.timers = &timers;
        h.log = &log;
        h.mainWindow = &network;
        return h;
    }
    void ClearAccounts()
    {
        CComPtr<IDataBase> db = layer.GetDataBase();
        ASSERT_TRUE(db);
        tagAccountInfoArray list {};
        ASSERT_EQ(db->GetAllAccountInfo(&list), S_OK);
        for (int i = 0; i < list.nCount; ++i) {
            tagAccountInfo& a = list.pAccountInfo[i];
            std::wstring id = a.pOAInternalID ? a.pOAInternalID : L"";
            // The history has no delete: a blank record ranks last and lists nothing.
            tagAccountInfo blank {};
            std::wstring empty, old = L"2000-01-01 00:00:00";
            blank.pOAInternalID = id.data();
            blank.pLoginAccount = blank.pQZID = blank.pRegEmail = blank.pRegPhone = blank.pPassword = empty.data();
            blank.pLastDateTime = old.data();
            db->ModifyAccountInfo(&blank);
        }
        vldb::FreeAccountInfoArray(&list);
    }
    void Store(StoredAccount a)
    {
        tagAccountInfo info {};
        info.pOAInternalID = a.id.data();
        info.pLoginAccount = a.login.data();
        info.pQZID = a.qzid.data();
        info.pRegEmail = a.email.data();
        info.pRegPhone = a.phone.data();
        info.pPassword = a.hash.data();
        info.nRememberPassword = a.remember;
        info.nAutoLogin = a.autoLogin;
        info.pLastDateTime = a.when.data();
        CComPtr<IDataBase> db = layer.GetDataBase();
        CComBSTR key(a.id.c_str());
        LONG exists = 0;
        db->IsAccountExist(key, &exists);
        ASSERT_EQ(exists ? db->ModifyAccountInfo(&info) : db->AddAccountInfo(&info), S_OK);
    }
    // The panel in a 260 x 590 frame, as the main window holds it.
    void Open()
    {
        CString cls = AfxRegisterWndClass(0);
        ASSERT_TRUE(host.CreateEx(0, cls, L"Velmor", WS_POPUP | WS_VISIBLE, CRect(0, 0, 260, 590), nullptr, 0));
        panel = std::make_unique<CLoginDlg>(&host);
        ASSERT_TRUE(panel->Create(&host));
        CRect c;
        host.GetClientRect(&c);
        panel->MoveWindow(&c);
        panel->ShowWindow(SW_SHOW);
        Drain(150);
    }
    std::wstring Text(CWnd& w)
    {
        CString s;
        w.GetWindowText(s);
        return s.GetString();
    }
    void ClickOn(CWnd& w)
    {
        CRect r;
        w.GetClientRect(&r);
        kit::Click(w.GetSafeHwnd(), r.CenterPoint().x, r.CenterPoint().y);
        Drain(50);
    }
    void Route(INT type, INT param, LONG_PTR value)
    {
        tagRouterMessage m;
        m.nType = type;
        m.nParam = param;
        m.lValue = value;
        panel->OnRouterMsg(&m);
        Drain(50);
    }

    ManualTimers timers;
    RecordingLog log;
    NetworkUp network;
    HooksGuard m_guard;
    CComObject<FakeSession>* session = nullptr;
    CVLServiceLayer layer;
    CWnd host;
    std::unique_ptr<CLoginDlg> panel;
    std::vector<std::wstring> boxes;
    SystemTipAnswerer m_answerer;
};

TEST_F(LoginPanelTest, StoredHashIsSentAsHashUntilTheUserTypes)
{
    Store({L"10086001", L"zhangwei", L"", L"", L"", kHash, 1, 0, L"2026-12-01 09:00:00"});
    Open();
    EXPECT_EQ(Text(panel->m_cmbAccount), L"zhangwei");
    EXPECT_EQ(Text(panel->m_edtPassword), kHash);
    EXPECT_EQ(panel->m_chkRemember.GetCheck(), BST_CHECKED);
    EXPECT_EQ(panel->m_chkAutoLogin.GetCheck(), BST_UNCHECKED);
    EXPECT_FALSE(panel->IsPasswordTyped());
    EXPECT_TRUE(session->logins.empty()) << "no automatic login without the mark";

    panel->OnLogin();
    ASSERT_EQ(session->logins.size(), 1u);
    EXPECT_EQ(session->logins[0].user, L"zhangwei");
    EXPECT_EQ(session->logins[0].password, kHash);
    EXPECT_EQ(session->logins[0].reserved, 1) << "sent as the stored hash";
    EXPECT_EQ(panel->GetDisplayState(), eLoginDisplay_LoggingIn);
    EXPECT_EQ(panel->GetStatusText(), L"正在登录...");

    // Back to the form; one character replaced by hand makes the whole 32 a typed password.
    layer.SetLoginState(eLoginState_Idle);
    panel->OnBack();
    Drain(50);
    panel->m_edtPassword.SetFocus();
    panel->m_edtPassword.SetSel(31, 32);
    kit::TypeText(panel->m_edtPassword.GetSafeHwnd(), L"f");
    Drain(50);
    EXPECT_TRUE(panel->IsPasswordTyped());
    const std::wstring typed = Text(panel->m_edtPassword);
    ASSERT_EQ(typed.size(), 32u);
    panel->OnLogin();
    ASSERT_EQ(session->logins.size(), 2u);
    EXPECT_EQ(session->logins[1].reserved, 0) << "a typed password is sent in plain";
    EXPECT_EQ(session->logins[1].password, typed);
    for (const std::wstring& line : log.lines)
        EXPECT_EQ(line.find(kHash), std::wstring::npos) << "the hash reached the log";
}

TEST_F(LoginPanelTest, NewestAccountMarkedForAutomaticLoginLogsInAtOnce)
{
    Store({L"1", L"older", L"", L"", L"", kHash, 1, 0, L"2026-11-01 09:00:00"});
    Store({L"2", L"newest", L"", L"", L"", kHash, 1, 1, L"2026-12-01 09:00:00"});
    Open();
    EXPECT_EQ(panel->m_cmbAccount.GetCount(), 2);
    ASSERT_EQ(session->logins.size(), 1u);
    EXPECT_EQ(session->logins[0].user, L"newest");
    EXPECT_EQ(layer.GetAutoLogin(), 1);
    EXPECT_EQ(layer.GetRememberPassword(), 1);
}

TEST_F(LoginPanelTest, MissingTextsAreAskedForAndNothingIsSent)
{
    struct Case {
        std::wstring account, password, box;
    };
    const Case cases[] = {{L"", L"secret", L"请您输入帐号后再登录！"}, {L"zhangwei", L"", L"请您输入密码后再登录！"}};
    Open();
    for (const Case& c : cases) {
        boxes.clear();
        panel->m_cmbAccount.SetWindowText(c.account.c_str());
        panel->m_edtPassword.SetWindowText(c.password.c_str());
        panel->OnLogin();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], c.box);
        EXPECT_EQ(panel->GetDisplayState(), eLoginDisplay_Input);
        EXPECT_TRUE(panel->m_btnLogin.IsWindowEnabled());
    }
    EXPECT_TRUE(session->logins.empty());
}

TEST_F(LoginPanelTest, RememberAndAutomaticLoginBoxesFollowEachOther)
{
    Open();
    panel->m_cmbAccount.SetWindowText(L"zhangwei");
    panel->m_edtPassword.SetWindowText(L"secret");
    panel->m_chkRemember.SetCheck(BST_CHECKED);
    panel->m_chkAutoLogin.SetCheck(BST_CHECKED);
    ClickOn(panel->m_chkRemember);
    EXPECT_EQ(panel->m_chkRemember.GetCheck(), BST_UNCHECKED);
    EXPECT_EQ(panel->m_chkAutoLogin.GetCheck(), BST_UNCHECKED) << "clearing 记住密码 clears 自动登录";

    ClickOn(panel->m_chkAutoLogin);
    EXPECT_EQ(panel->m_chkAutoLogin.GetCheck(), BST_CHECKED);
    EXPECT_EQ(panel->m_chkRemember.GetCheck(), BST_CHECKED) << "自动登录 checks 记住密码";

    // With no password the click is refused and undone.
    panel->m_edtPassword.SetWindowText(L"");
    panel->m_chkAutoLogin.SetCheck(BST_UNCHECKED);
    ClickOn(panel->m_chkAutoLogin);
    EXPECT_EQ(panel->m_chkAutoLogin.GetCheck(), BST_UNCHECKED);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), L"请您输入密码后再登录！");
}

TEST_F(LoginPanelTest, SelectionFillsTheRecordOfTheItemNotAnotherAccountsHash)
{
    // The newer record's registration phone equals the older record's login account.
    const std::wstring carolHash = L"11111111111111111111111111111111";
    const std::wstring daveHash = L"22222222222222222222222222222222";
    Store({L"31", L"carol", L"", L"", L"dave", carolHash, 1, 0, L"2026-12-02 09:00:00"});
    Store({L"32", L"dave", L"", L"", L"", daveHash, 1, 1, L"2026-12-01 09:00:00"});
    Store({L"33", L"erin", L"", L"", L"", L"", 0, 0, L"2026-11-01 09:00:00"});
    Open();
    ASSERT_EQ(panel->m_cmbAccount.GetCount(), 3);
    struct Case {
        int item;
        std::wstring password;
        int remember, autoLogin;
    };
    const Case cases[] = {{1, daveHash, BST_CHECKED, BST_CHECKED}, {2, L"", BST_UNCHECKED, BST_UNCHECKED},
                          {0, carolHash, BST_CHECKED, BST_UNCHECKED}};
    for (const Case& c : cases) {
        panel->m_cmbAccount.SetCurSel(c.item);
        panel->OnAccountSelChange();
        EXPECT_EQ(Text(panel->m_edtPassword), c.password) << "item " << c.item;
        EXPECT_EQ(panel->m_chkRemember.GetCheck(), c.remember) << "item " << c.item;
        EXPECT_EQ(panel->m_chkAutoLogin.GetCheck(), c.autoLogin) << "item " << c.item;
        EXPECT_FALSE(panel->IsPasswordTyped());
    }
}

TEST_F(LoginPanelTest, RouterStatesAndTheLateTimeOut)
{
    Open();
    struct Step {
        INT type, param;
        LONG_PTR value;
        int state;
    };
    const Step steps[] = {
        {eRouterMsg_LoginPanelMode, 0, 1, eLoginDisplay_LoggingIn},
        {eRouterMsg_LoginPanelMode, 0, 3, eLoginDisplay_TimedOut}, // taken while logging in
        {eRouterMsg_LoginPanelMode, 0, 0, eLoginDisplay_Input},
        {eRouterMsg_LoginPanelMode, 0, 3, eLoginDisplay_Input}, // only after state 1
        {eRouterMsg_LoginPanelMode, 0, 1, eLoginDisplay_LoggingIn},
        {eRouterMsg_Login, 0, 0, eLoginDisplay_Failed},
        {eRouterMsg_LoginPanelMode, 0, 3, eLoginDisplay_Failed}, // after the failure: ignored
        {eRouterMsg_LoginPanelMode, 0, 4, eLoginDisplay_Upgrade},
    };
    for (const Step& s : steps) {
        Route(s.type, s.param, s.value);
        EXPECT_EQ(panel->GetDisplayState(), s.state) << "router " << s.type << " value " << s.value;
    }
    EXPECT_EQ(panel->GetStatusText(), L"您的Velmor需要升级后才能正常使用！");
    // The error states show the back button and hide the form.
    EXPECT_TRUE(panel->m_btnBack.IsWindowVisible());
    EXPECT_FALSE(panel->m_btnLogin.IsWindowVisible());
    EXPECT_FALSE(panel->m_btnQuit.IsWindowVisible());
    ClickOn(panel->m_btnBack);
    EXPECT_EQ(panel->GetDisplayState(), eLoginDisplay_Input);
}

TEST_F(LoginPanelTest, InputFormLayoutInTheMainWindow)
{
    Open();
    CRect c;
    panel->GetClientRect(&c);
    ASSERT_EQ(c.Width(), 260);
    ASSERT_EQ(c.Height(), 590);
    const int A = c.top + c.Height() / 2 - 60, W = c.top + c.Height() / 2 - 57;
    const int L = c.left, R = c.right;
    struct Place {
        CWnd* w;
        CRect r;
    };
    const Place places[] = {
        {&panel->m_stcAccount, CRect(L + 10, A, L + 50, A + 20)},
        {&panel->m_stcPassword, CRect(L + 10, A + 30, L + 50, A + 50)},
        {&panel->m_edtPassword, CRect(L + 52, A + 30, R - 65, A + 50)},
        {&panel->m_lnkRegister, CRect(R - 63, W, R - 2, W + 20)},
        {&panel->m_lnkForget, CRect(R - 63, W + 30, R - 2, W + 50)},
        {&panel->m_chkRemember, CRect(L + 10, W + 60, L + 80, W + 80)},
        {&panel->m_chkAutoLogin, CRect(L + 85, W + 60, L + 155, W + 80)},
        {&panel->m_btnLogin, CRect(L + 160, W + 60, L + 205, W + 80)},
    };
    for (const Place& p : places) {
        EXPECT_EQ(RectIn(*panel, *p.w), p.r) << p.w->GetDlgCtrlID();
        EXPECT_TRUE(p.w->IsWindowVisible()) << p.w->GetDlgCtrlID();
    }
    CRect combo = RectIn(*panel, panel->m_cmbAccount);
    EXPECT_EQ(combo.TopLeft(), CPoint(L + 52, A));
    EXPECT_EQ(combo.right, R - 65);
    EXPECT_FALSE(panel->m_btnQuit.IsWindowVisible());
    EXPECT_FALSE(panel->m_btnBack.IsWindowVisible());
    EXPECT_EQ(Text(panel->m_stcAccount), L"帐  号:");
    EXPECT_EQ(Text(panel->m_btnLogin), L"登 录");
}

} // namespace

// ---- the main window ----------------------------------------------------------------------------------------------

namespace {

class MainWindowTest : public LoginPanelTest {
protected:
    void OpenMain()
    {
        shelltest::RegisterQuietServices();
        main = std::make_unique<ZAvuvEvirOdo>();
        ASSERT_TRUE(main->Create(IDD_MAINFRAME, nullptr));
        main->ShowWindow(SW_SHOW);
        Drain(150);
    }
    ~MainWindowTest() override
    {
        if (main && ::IsWindow(main->GetSafeHwnd()))
            main->DestroyWindow();
        main.reset();
    }
    std::unique_ptr<ZAvuvEvirOdo> main;
};

TEST_F(MainWindowTest, LoginPanelFillsTheWindowUntilLoggedIn)
{
    OpenMain();
    CRect w;
    main->GetWindowRect(&w);
    EXPECT_EQ(w.Size(), CSize(260, 590));
    EXPECT_TRUE(main->IsTopmostTimerRunning()) << "topmost for the first two seconds";
    EXPECT_EQ(::GetWindowLongW(main->GetSafeHwnd(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW, WS_EX_TOOLWINDOW);
    EXPECT_EQ(main->GetStyle() & WS_THICKFRAME, 0u);
    CLoginDlg* login = main->GetLoginPanel();
    ASSERT_NE(login, nullptr);
    CRect client;
    main->GetClientRect(&client);
    EXPECT_EQ(RectIn(*main, *login), client);
    EXPECT_FALSE(main->m_imgUser.IsWindowVisible());
    EXPECT_FALSE(main->m_stcName.IsWindowVisible());
    ASSERT_NE(main->m_pSearchPanel, nullptr);
    EXPECT_FALSE(main->m_pSearchPanel->IsWindowVisible());

    // Escape and Enter never end it; closing only hides it.
    kit::KeyPress(main->GetSafeHwnd(), Qt::Key_Escape);
    kit::KeyPress(main->GetSafeHwnd(), Qt::Key_Return);
    Drain(50);
    EXPECT_TRUE(::IsWindow(main->GetSafeHwnd()));
    EXPECT_TRUE(main->IsWindowVisible());
    main->SendMessage(WM_CLOSE);
    EXPECT_TRUE(::IsWindow(main->GetSafeHwnd()));
    EXPECT_FALSE(main->IsWindowVisible());

    MINMAXINFO info {};
    main->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, 260);
    EXPECT_EQ(info.ptMinTrackSize.y, 560);
}

// The contact list and its search bar are hidden behind the login panel: they wait for its
// first paint, unless the logged-in layout asks for them before that.
TEST_F(MainWindowTest, ContactListWaitsForTheFirstPaint)
{
    shelltest::RegisterQuietServices();
    main = std::make_unique<ZAvuvEvirOdo>();
    ASSERT_TRUE(main->Create(IDD_MAINFRAME, nullptr));
    EXPECT_EQ(main->m_pMiddlePanel, nullptr) << "made while the dialog was sized in its making";
    EXPECT_EQ(main->m_pSearchPanel, nullptr);
    main->ShowWindow(SW_SHOW);
    ASSERT_TRUE(kit::PumpUntil([&] { return main->m_pMiddlePanel && main->m_pSearchPanel; }, 3000));
    EXPECT_FALSE(main->m_pMiddlePanel->IsWindowVisible());
    EXPECT_FALSE(main->m_pSearchPanel->IsWindowVisible());
    main->DestroyWindow();

    main = std::make_unique<ZAvuvEvirOdo>();
    ASSERT_TRUE(main->Create(IDD_MAINFRAME, nullptr));
    ASSERT_NE(main->GetLoginPanel(), nullptr);
    main->GetLoginPanel()->m_bLoggedIn = true;
    main->LayoutControls();
    ASSERT_NE(main->m_pMiddlePanel, nullptr);
    ASSERT_NE(main->m_pSearchPanel, nullptr);
    EXPECT_EQ(RectIn(*main, *main->m_pSearchPanel).bottom, RectIn(*main, *main->m_pMiddlePanel).top);
}

TEST_F(MainWindowTest, Router302SwitchesToTheLoggedInLayout)
{
    OpenMain();
    PostRouterMessage(eRouterMsg_LoggedIn2);
    ASSERT_TRUE(kit::PumpUntil([&] { return main->IsLoggedInLayout(); }, 3000));
    Drain(100);
    CLoginDlg* login = main->GetLoginPanel();
    ASSERT_NE(login, nullptr);
    EXPECT_FALSE(login->IsWindowVisible());
    EXPECT_FALSE(CMessageRouter::GetInstance()->Subject().IsRegistered(login)) << "the panel leaves the router";
    const DWORD style = main->GetStyle();
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), DWORD(WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));

    CRect c;
    main->GetClientRect(&c);
    const int L = c.left, T = c.top, R = c.right, B = c.bottom;
    struct Place {
        CWnd* w;
        CRect r;
    };
    const Place places[] = {
        {&main->m_imgUser, CRect(L + 7, T, L + 61, T + 50)},
        {&main->m_stcName, CRect(L + 68, T + 3, L + 68 + (R - L - 61 - 48), T + 23)},
        {&main->m_btnRecharge, CRect(R - 26, T + 30, R - 5, T + 50)},
        {main->GetDlgItem(IDC_MF_MAIN_MENU), CRect(L, B - 34, L + 86, B)},
        {main->GetDlgItem(IDC_MF_CALL_TASKS), CRect(L + 149, B - 25, L + 173, B - 1)},
    };
    for (const Place& p : places) {
        ASSERT_NE(p.w, nullptr);
        EXPECT_EQ(RectIn(*main, *p.w), p.r) << p.w->GetDlgCtrlID();
        EXPECT_TRUE(p.w->IsWindowVisible()) << p.w->GetDlgCtrlID();
    }
    // One organisation or none: no identity button.
    EXPECT_FALSE(main->m_btnIdentity.IsWindowVisible());
    EXPECT_FALSE(main->GetDlgItem(IDC_MF_COMMUNITY)->IsWindowVisible());
    // The search bar sits right above the middle panel, which fills the band between the two
    // bands of the frame.
    ASSERT_NE(main->m_pMiddlePanel, nullptr);
    const CRect middle = RectIn(*main, *main->m_pMiddlePanel);
    const CRect search = RectIn(*main, *main->m_pSearchPanel);
    EXPECT_EQ(search.bottom, middle.top);
    EXPECT_EQ(search.Height(), 27);
    EXPECT_EQ(middle.left, L);
    EXPECT_EQ(middle.right, R);
    const CRect multi = RectIn(*main, *main->GetDlgItem(IDC_MF_MULTI_CALL));
    EXPECT_EQ(multi.top, middle.bottom + 4);
}

} // namespace
