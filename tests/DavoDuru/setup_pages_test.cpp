// The settings pages on their own, each under a stand-in owner that counts its change
// notices: capture and hot keys, message receiving and its update arrays, area code and
// password checks, the basic information page with the e-mail activation against the web
// double, and the not-a-member panel.
#include "SetupPages.h"

#include "ClientConfig.h"
#include "VLServiceLayer.h"
#include "WaitWnd.h"
#include "WebApi.h"
#include "layer_fakes.h"
#include "setup_fakes.h"
#include "shell_test_util.h"

#include "common/web_double_client.h"
#include "mfc/hotkeys.h"
#include "mfc/testkit/testkit.h"
#include "win/codepage.h"
#include "win/files.h"

#include <gtest/gtest.h>

using namespace shell;

namespace kit = vl::mfc::test;
using namespace setuptest;

namespace {

// A real popup window, so the pages are created as its children and their messages are delivered
// as usual. In the tests below wParam 0 reports a pending change and 1 reports that the page has
// none left.
class PageOwner : public CWnd {
public:
    bool Make()
    {
        return CreateEx(0, AfxRegisterWndClass(0), L"设置", WS_POPUP | WS_VISIBLE, 0, 0, 420, 330, nullptr, nullptr)
            != FALSE;
    }
    std::vector<WPARAM> notices;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_SETUPPAGE_CHANGED)
            notices.push_back(wParam);
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// Destroys a page's window while the page is still whole (declared right after the page).
struct Closer {
    CWnd& wnd;
    // Locals are destroyed in reverse order, so this runs before the page's own destructor, also
    // when an ASSERT leaves the test early. After an explicit DestroyWindow there is no handle
    // left and it does nothing.
    ~Closer()
    {
        if (wnd.GetSafeHwnd())
            wnd.DestroyWindow();
    }
};

class WebConfig : public IClientConfig {
public:
    std::wstring url;
    // Only request type 3 has an address; any other type gets an empty one.
    std::wstring GetHttpRequestUrl(int type) override { return type == 3 ? url : L""; }
};

class SetupPagesTest : public ::testing::Test {
protected:
    // The guard is built from Hooks() before this body runs, so the hooks are already in place
    // when the configuration loads and the layer is set up.
    SetupPagesTest() : m_guard(Hooks())
    {
        CClientConfig& config = CClientConfig::Instance();
        config.SetProgramFolder(vl::FromPath(m_home));
        config.SetResolver([](const std::wstring&) { return std::wstring(); });
        config.Load();
        CVLServiceLayer::SetInstance(&layer);
        // The layer's two pointers take references besides the ones the fixture holds through
        // utility and account, which is why the destructor releases on both sides.
        layer.m_pUtility = utility;
        layer.m_pAccount = account;
        account->utility = utility;
        layer.SetLoginState(eLoginState_Online);
        layer.SetAccount(L"13800138000");
        layer.SetPasswordHash(L"0123456789abcdef0123456789abcdef");
        owner.Make();
    }
    ~SetupPagesTest() override
    {
        // The owner window goes first and the queue is pumped while the layer and the fakes still
        // exist, so that late messages do not reach released objects.
        owner.DestroyWindow();
        kit::PumpMessages(20);
        CVLServiceLayer::SetInstance(nullptr);
        layer.m_pUtility.Release();
        layer.m_pAccount.Release();
        // Account keeps this pointer uncounted, so it is cleared before the utility is released
        // and cannot be handed out afterwards.
        account->utility = nullptr;
        utility->Release();
        account->Release();
        // The configuration is a single instance shared by all tests of the process, so its folder
        // is reset and does not point at this test's home.
        CClientConfig::Instance().SetProgramFolder(L"");
    }
    ShellHooks Hooks()
    {
        ShellHooks h;
        h.prompts = &prompts;
        h.log = &log;
        h.config = &webConfig;
        // The lambda reads account and accountObjects when it is called, not when it is made. That
        // matters because both members are initialised after the guard, and it lets a test switch
        // accountObjects inside its body.
        h.create = [this](const CLSID& clsid, const IID& iid, void** out) -> HRESULT {
            *out = nullptr;
            // With accountObjects false the creation fails as it does for an unregistered class.
            // Classes other than the account service go to the real CoCreateInstance.
            if (clsid == CLSID_VLAccountService)
                return accountObjects ? account->QueryInterface(iid, out) : REGDB_E_CLASSNOTREG;
            return CoCreateInstance(clsid, nullptr, CLSCTX_ALL, iid, out);
        };
        return h;
    }
    // The notices are cleared last, after the pump, so whatever the page reports while it is
    // created and shown is not counted and a test sees only its own changes.
    template <class Page>
    Page& Open(Page& page)
    {
        EXPECT_TRUE(page.Create(Page::IDD, &owner));
        page.SetOwnerWnd(owner.GetSafeHwnd());
        page.MoveWindow(0, 0, 416, 300);
        page.ShowWindow(SW_SHOW);
        kit::PumpMessages(30);
        owner.notices.clear();
        return page;
    }
    // Clicks 8 pixels from the left edge at half height, which is y 10 for a control 20 high. That
    // hits the radio's mark even where the control is much wider than its text.
    void Click(CWnd& control)
    {
        CRect r;
        control.GetClientRect(&r);
        kit::Click(control.GetSafeHwnd(), 8, r.Height() / 2);
        kit::PumpMessages(30);
    }

    std::filesystem::path m_home = shelltest::NewFolder("pages");
    Prompts prompts;
    svctest::RecordingLog log;
    WebConfig webConfig;
    // Declared after prompts, log and webConfig because the hooks hold their addresses. Members
    // are built in this order and destroyed in reverse, so the hooks never outlive what they point
    // to.
    svctest::HooksGuard m_guard;
    CVLServiceLayer layer;
    Utility* utility = svctest::Make<Utility>();
    Account* account = svctest::Make<Account>();
    bool accountObjects = true;
    PageOwner owner;
};

// ---- capture page --------------------------------------------------------------------------------

TEST_F(SetupPagesTest, TheCapturePageShowsTheConfiguredMode)
{
    // Mode 4 means off: it still checks the mode 0 radio but disables the three sub-modes. Mode 1
    // has no radio of its own, so nothing is checked, yet the sub-modes stay enabled.
    struct Case {
        int mode;
        int checks[5];   // off, on, mode 0, mode 2, mode 3
        bool subModesEnabled;
    } cases[] = {
        {0, {0, 1, 1, 0, 0}, true},
        {2, {0, 1, 0, 1, 0}, true},
        {3, {0, 1, 0, 0, 1}, true},
        {4, {1, 0, 1, 0, 0}, false},
        {1, {0, 0, 0, 0, 0}, true},
    };
    const UINT ids[5] = {IDC_CAPTURE_OFF, IDC_CAPTURE_ON, IDC_CAPTURE_MODE0, IDC_CAPTURE_MODE2, IDC_CAPTURE_MODE3};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        CClientConfig::Instance().SetScreenCaptureModes(c.mode, 0);
        CSetupCapturePhoneNumberPage page;
        Closer close_page {page};
        Open(page);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(page.Radio(ids[i]).GetCheck(), c.checks[i]) << i;
        // Indices 2 to 4 of ids are the sub-mode radios. The off and on radios before them are not
        // part of this check.
        for (int i = 2; i < 5; ++i)
            EXPECT_EQ(page.Radio(ids[i]).IsWindowEnabled() != FALSE, c.subModesEnabled) << i;
        page.DestroyWindow();
    }
}

TEST_F(SetupPagesTest, TheCapturePageStoresTheModeItsRadiosChoose)
{
    // bits is what ApplySettings returns: 0x8 when the capture mode changed and 0 when nothing
    // did. Turning capture on from mode 4 stores 0, because that is the sub-mode already checked
    // while capture is off.
    struct Case {
        const char* name;
        int configured;
        UINT click;  // 0: no click
        int stored;
        UINT bits;
    } cases[] = {
        {"capture on proposes the default sub-mode", 4, IDC_CAPTURE_ON, 0, 0x8},
        {"capture off", 0, IDC_CAPTURE_OFF, 4, 0x8},
        {"a sub-mode", 0, IDC_CAPTURE_MODE3, 3, 0x8},
        {"mode 1 without a click stays", 1, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CClientConfig& config = CClientConfig::Instance();
        // The previous mode starts at 2, which no row uses as its configured mode, so the check
        // below can tell a rewritten value from an untouched one.
        config.SetScreenCaptureModes(c.configured, 2);
        CSetupCapturePhoneNumberPage page;
        Closer close_page {page};
        Open(page);
        if (c.click) {
            Click(page.Radio(c.click));
            EXPECT_EQ(page.IsModified(), 1);
            EXPECT_EQ(owner.notices, std::vector<WPARAM>{0});
        }
        EXPECT_EQ(page.ApplySettings(), c.bits);
        EXPECT_EQ(config.m_nScreenCaptureMode, c.stored);
        // A stored change moves the old mode into the previous-mode field. Going from 4 to 0
        // leaves 4 there, while the row without a click leaves the 2 set above.
        EXPECT_EQ(config.m_nScreenCapturePreMode, c.bits ? c.configured : 2);
        page.DestroyWindow();
    }
}

TEST_F(SetupPagesTest, TheCaptureHotKeyFieldTakesOnlyDigitsLettersAndFunctionKeys)
{
    // Ctrl+C loses its letter and leaves Ctrl alone, without a message and without a pending
    // change. Insert empties the whole field, modifiers included, and brings up the message box.
    struct Case {
        const char* name;
        int qtKey;
        Qt::KeyboardModifiers modifiers;
        WORD key, mods;  // the field afterwards
        bool pending;
        bool refused;
    } cases[] = {
        {"Ctrl+C becomes Ctrl alone", Qt::Key_C, Qt::ControlModifier, 0, HOTKEYF_CONTROL, false, false},
        {"F12", Qt::Key_F12, Qt::ControlModifier, VK_F12, HOTKEYF_CONTROL, true, false},
        {"a letter", Qt::Key_Q, Qt::AltModifier, 'Q', HOTKEYF_ALT, true, false},
        {"Insert", Qt::Key_Insert, Qt::ControlModifier, 0, 0, false, true},
    };
    CClientConfig& config = CClientConfig::Instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.boxes.clear();
        // Starts from Ctrl+Alt+Z, which differs from every expected result, so a field that
        // ignored the key press would fail the row.
        config.m_CapturePhoneNumberHotkey = {HOTKEYF_CONTROL | HOTKEYF_ALT, 'Z'};
        CSetupCapturePhoneNumberPage page;
        Closer close_page {page};
        Open(page);
        page.HotKeyField().SetFocus();
        kit::KeyPress(page.HotKeyField().GetSafeHwnd(), c.qtKey, c.modifiers);
        kit::PumpMessages(30);
        WORD key = 0, mods = 0;
        page.HotKeyField().GetHotKey(key, mods);
        EXPECT_EQ(key, c.key);
        EXPECT_EQ(mods, c.mods);
        EXPECT_EQ(page.IsModified(), c.pending ? 1 : 0);
        EXPECT_EQ(prompts.Texts(), c.refused ? std::vector<std::wstring>{L"请输入“0-9”、“A-Z”、“F1-F12”之间的有效值！"}
                                             : std::vector<std::wstring>{});
        if (c.pending) {
            // The hot key has its own bit, 0x10, apart from the 0x8 of the capture mode, and only
            // the hot key was changed here.
            EXPECT_EQ(page.ApplySettings(), 0x10u);
            EXPECT_EQ(config.m_CapturePhoneNumberHotkey.wVirtualKey, c.key);
            EXPECT_EQ(config.m_CapturePhoneNumberHotkey.wModifiers, c.mods);
        }
        page.DestroyWindow();
    }
}

// ---- hot-key page --------------------------------------------------------------------------------

TEST(SetupHotKeyNames, NamesOfKeys)
{
    // Keys are given as virtual-key codes, so 188 is the comma and 116 is F5. An empty name
    // matters beyond display: the hot-key page refuses such a key, as the Delete case further down
    // shows.
    struct Case {
        WORD key;
        std::wstring name;
    } cases[] = {{33, L"Page Up"}, {188, L","}, {190, L"."}, {116, L"F5"}, {48, L"0"}, {90, L"Z"},
        {VK_NUMPAD0, L"Num 0"}, {VK_NUMPAD9, L"Num 9"}, {VK_MULTIPLY, L"Num *"}, {VK_DELETE, L""},
        {VK_SHIFT, L""}, {VK_INSERT, L""}};
    for (const Case& c : cases)
        EXPECT_EQ(GetHotKeyName(c.key), c.name) << c.key;
}

TEST_F(SetupPagesTest, TheHotKeyCellShowsTheStoredModifiers)
{
    // Here bit 1 is Alt, 2 is Ctrl and 4 is Shift, so 3 reads Ctrl+Alt and 7 adds Shift. The
    // capture page's hot key uses the HOTKEYF bits instead, where 1 is Shift and 4 is Alt, so
    // values must not be copied between the two. Restore sets key 190 and adds 3 to the modifiers
    // it finds: 4 becomes 7, while 3 and 7 stay.
    struct Case {
        const char* name;
        WORD mods, key;  // configured
        int qtKey;       // captured; 0: restore the default instead
        WORD storedKey;
        WORD storedMods;
        std::wstring cell;
    } cases[] = {
        {"a comma", 3, 190, Qt::Key_Comma, 188, 3, L"Ctrl+Alt+,"},
        {"F5", 3, 190, Qt::Key_F5, 116, 3, L"Ctrl+Alt+F5"},
        {"F5 with Shift kept", 7, 190, Qt::Key_F5, 116, 7, L"Ctrl+Alt+Shift+F5"},
        {"restore with modifiers 3", 3, 116, 0, 190, 3, L"Ctrl+Alt+."},
        {"restore with modifiers 7", 7, 116, 0, 190, 7, L"Ctrl+Alt+Shift+."},
        {"restore adds Ctrl and Alt", 4, 116, 0, 190, 7, L"Ctrl+Alt+Shift+."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CClientConfig::Instance().m_CaptureMsgHotkey = {c.mods, c.key};
        CSetupHotKeyPage page;
        Closer close_page {page};
        Open(page);
        if (c.qtKey) {
            // A hover with 7 puts the page into capturing, and the key-up is then taken from the
            // list, which needs the focus. The key is sent without modifiers, so the expected ones
            // can only come from the configured value.
            page.SendMessage(WM_XLIST_CELL_HOVER, 7, 0);
            EXPECT_EQ(page.m_bCapturing, 1);
            page.List().SetFocus();
            kit::KeyUp(page.List().GetSafeHwnd(), c.qtKey);
            kit::PumpMessages(30);
        } else {
            page.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_HOTKEY_RESTORE, BN_CLICKED), 0);
            kit::PumpMessages(30);
        }
        EXPECT_EQ(page.m_wHotKeyVk, c.storedKey);
        EXPECT_EQ(page.m_wHotKeyMods, c.storedMods);
        EXPECT_EQ(page.CellText(), c.cell);
        EXPECT_EQ(page.IsModified(), 1);
        // Exactly one notice per change, both for a captured key and for a restore.
        EXPECT_EQ(owner.notices, std::vector<WPARAM>{0});
        page.DestroyWindow();
    }
}

TEST_F(SetupPagesTest, TheHotKeyPageShowsTheConfiguredKeyAndRefusesKeysWithoutAName)
{
    CClientConfig::Instance().m_CaptureMsgHotkey = {0, 116};
    CSetupHotKeyPage page;
    Closer close_page {page};
    Open(page);
    EXPECT_EQ(page.CellText(), L"+F5");
    page.SendMessage(WM_XLIST_CELL_HOVER, 7, 0);
    page.List().SetFocus();
    // Delete has an empty name in GetHotKeyName, so the key-up during capturing changes nothing:
    // the key stays 116 and the page stays unmodified.
    kit::KeyUp(page.List().GetSafeHwnd(), Qt::Key_Delete);
    kit::PumpMessages(30);
    EXPECT_EQ(page.m_wHotKeyVk, 116);
    EXPECT_EQ(page.IsModified(), 0);
    // A hover with 8 ends the capturing that the hover with 7 began, and the cell still shows the
    // configured key.
    page.SendMessage(WM_XLIST_CELL_HOVER, 8, 0);
    EXPECT_EQ(page.m_bCapturing, 0);
    EXPECT_EQ(page.CellText(), L"+F5");
}

// ---- message receiving ---------------------------------------------------------------------------

using Types = std::vector<std::pair<LONGLONG, int>>;
using Mobiles = std::vector<std::pair<LONGLONG, LONGLONG>>;

struct Sent {
    bool null = true;
    Types types;
    Mobiles mobiles;
};

// Turns the page's output into plain vectors that can be compared and printed. BuildUpdateArrays
// passes ownership to its caller, so each element block is freed before the structure that holds
// its pointer.
Sent Build(CSetupLAMessageSetup& page)
{
    tagVLALayerSMTransferArray* types = nullptr;
    tagVLALayerSMRecveMobileArray* mobiles = nullptr;
    page.BuildUpdateArrays(&types, &mobiles);
    Sent sent;
    sent.null = !types && !mobiles;
    if (types) {
        for (INT i = 0; i < types->nSize; ++i)
            sent.types.push_back({types->pArray[i].llOrgId, int(types->pArray[i].eSMSTransferType)});
        CoTaskMemFree(types->pArray);
        CoTaskMemFree(types);
    }
    if (mobiles) {
        for (INT i = 0; i < mobiles->nSize; ++i)
            sent.mobiles.push_back({mobiles->pArray[i].llOrgId, mobiles->pArray[i].llSeatPhoneMainKeyId});
        CoTaskMemFree(mobiles->pArray);
        CoTaskMemFree(mobiles);
    }
    return sent;
}

class MessagePageTest : public SetupPagesTest {
protected:
    MessagePageTest()
    {
        // Filled before any page is opened, because the page reads the organisations from the
        // utility. A test that changes them does so before OpenOn for the same reason.
        utility->orgs = {
            {20001, L"一号公司", 2, {Seat(301, L"13800138001", true), Seat(302, L"13800138002"),
                                     Seat(303, L"88888888", false, L"0755")}},
            {20002, L"二号公司", 4, {Seat(401, L"13900139001", true)}},
        };
    }
    // A fresh page, as a new settings window makes it.
    CSetupLAMessageSetup& OpenOn(LONGLONG firstOrg)
    {
        // The old window must go before the unique_ptr is replaced, since assigning the new page
        // deletes the old object.
        if (m_message && m_message->GetSafeHwnd())
            m_message->DestroyWindow();
        m_message = std::make_unique<CSetupLAMessageSetup>();
        // Set before Open creates the window, so the page knows which organisation to select when
        // it fills its tabs.
        m_message->m_llFirstOrgId = firstOrg;
        return Open(*m_message);
    }
    // Runs before the base fixture's destructor, so the page window is gone before its owner, the
    // layer and the fakes are taken down.
    ~MessagePageTest() override
    {
        if (m_message && m_message->GetSafeHwnd())
            m_message->DestroyWindow();
    }
    void ShowTab(int tab)
    {
        // Sends the tab control's selection message straight to the page, with the tab's index
        // from 0 in wParam.
        page().SendMessage(WM_AMTAB_SELCHANGE2, WPARAM(tab), 0);
        kit::PumpMessages(20);
    }
    void Choose(const wchar_t* number)
    {
        page().Chooser().SetWindowTextW(number);
        kit::PumpMessages(20);
    }
    CString ChooserText()
    {
        CString text;
        page().Chooser().GetWindowText(text);
        return text;
    }
    std::unique_ptr<CSetupLAMessageSetup> m_message;
    CSetupLAMessageSetup& page() { return *m_message; }
};

TEST_F(MessagePageTest, ItShowsTheFirstOrganisationsStrategyAndMobiles)
{
    OpenOn(20001);
    EXPECT_EQ(page().Tabs().GetPageCount(), 2);
    EXPECT_EQ(page().GetSelTab(), 0);
    // Organisation 20001 is scripted with strategy 2, the offline radio.
    EXPECT_EQ(page().Radio(IDC_MSG_RECV_OFFLINE).GetCheck(), 1);
    // Only the mobiles are offered; the receiver is chosen.
    EXPECT_EQ(page().Chooser().GetAllCout(), 2);
    EXPECT_EQ(ChooserText(), CString(L"13800138001"));
    // Opening and filling the page is not a change, so neither array is built. Null arrays, not
    // empty ones, stand for "nothing to send".
    EXPECT_TRUE(Build(page()).null);
}

TEST_F(MessagePageTest, ChangesAreSentForTheirOwnOrganisationOnly)
{
    // A changed mobile is sent together with its strategy even if that stayed the same: choosing
    // 13800138002 gives type 20001/2 and mobile 20001/302. A change of strategy alone sends the
    // pair -1/-1 in place of a mobile.
    struct Case {
        const char* name;
        // The lambdas look up page() when they are called, so each acts on the page that its own
        // round has just opened.
        std::function<void()> act;
        Types types;
        Mobiles mobiles;
    } cases[] = {
        {"a switch to the client only",
            [this] { Click(page().Radio(IDC_MSG_RECV_CLIENT)); }, {{20001, 1}}, {{-1, -1}}},
        {"another mobile under the same strategy", [this] { Choose(L"13800138002"); },
            {{20001, 2}}, {{20001, 302}}},
        {"another strategy, same mobile", [this] { Click(page().Radio(IDC_MSG_RECV_BOTH)); },
            {{20001, 4}}, {{-1, -1}}},
        {"a mobile chosen before switching tabs",
            [this] {
                // The choice is made while 20001 is shown and the tab then moves to 20002. The
                // expected arrays still name 20001, so a change belongs to the organisation it was
                // made on and not to the one on view.
                Choose(L"13800138002");
                ShowTab(1);
            },
            {{20001, 2}}, {{20001, 302}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenOn(20001);
        c.act();
        EXPECT_EQ(page().IsModified(), 1);
        ASSERT_TRUE(page().ValidateInput());
        const Sent sent = Build(page());
        EXPECT_EQ(sent.types, c.types);
        EXPECT_EQ(sent.mobiles, c.mobiles);
        // Once the server took them, the same choices are no change any more.
        page().CommitChanges();
        EXPECT_TRUE(Build(page()).null);
    }
}

TEST_F(MessagePageTest, AStrategyWithoutAMobileFailsWithTheOrganisationsName)
{
    utility->orgs[1].strategy = 3;
    // The only seat is not marked as receiver, so the chooser shows its prompt text instead of a
    // number. Strategy 3 needs a mobile, so validation fails even though the user changed nothing.
    utility->orgs[1].seats = {Seat(401, L"13900139001", false)};
    OpenOn(20001);
    ShowTab(1);
    EXPECT_EQ(page().Radio(IDC_MSG_RECV_MOBILE).GetCheck(), 1);
    EXPECT_EQ(ChooserText(), CString(L"请选择手机"));
    EXPECT_FALSE(page().ValidateInput());
    EXPECT_EQ(prompts.Texts(),
        std::vector<std::wstring>{L"您的二号公司身份短信接收手机为空，请选择一个短信接收手机！"});
}

TEST_F(MessagePageTest, AServerStrategyOutsideOneToFourShowsTwoAndIsSentOnlyWhenChanged)
{
    // 0 and 5 lie just outside the range on either side. The page shows them as 2 but does not
    // count that as a change; only the click on the mobile radio makes it send 3.
    for (USHORT server : {USHORT(0), USHORT(5)}) {
        SCOPED_TRACE(server);
        utility->orgs[0].strategy = server;
        OpenOn(20001);
        EXPECT_EQ(page().Radio(IDC_MSG_RECV_OFFLINE).GetCheck(), 1);
        EXPECT_TRUE(page().ValidateInput());
        EXPECT_TRUE(Build(page()).null);
        Click(page().Radio(IDC_MSG_RECV_MOBILE));
        EXPECT_EQ(Build(page()).types, (Types{{20001, 3}}));
    }
}

TEST_F(MessagePageTest, AnOrganisationWhosePhonesCannotBeReadKeepsItsTab)
{
    // Put in front so that it shifts the others: 20000 is tab 0, 20001 tab 1 and 20002 tab 2. If
    // the page dropped the unreadable entry, tab 1 would stand for 20002 and the change made there
    // would go to the wrong organisation.
    utility->orgs.insert(utility->orgs.begin(), {20000, L"零号公司", 2, {}, true});
    OpenOn(20002);
    ASSERT_EQ(page().Tabs().GetPageCount(), 3);
    ASSERT_EQ(page().Entries().size(), 3u);
    EXPECT_EQ(page().GetSelTab(), 2);
    EXPECT_EQ(page().Radio(IDC_MSG_RECV_BOTH).GetCheck(), 1);
    // The unreadable organisation does not hold the others back...
    EXPECT_TRUE(page().ValidateInput());
    // ...and a change on the second tab is the second organisation's.
    ShowTab(1);
    Click(page().Radio(IDC_MSG_RECV_CLIENT));
    ASSERT_TRUE(page().ValidateInput());
    EXPECT_EQ(Build(page()).types, (Types{{20001, 1}}));
}

TEST_F(MessagePageTest, AFirstOrganisationThatIsNotThereSelectsNothing)
{
    // No organisation has id 0, so no entry matches and the page opens with all four radios
    // unchecked.
    OpenOn(0);
    for (UINT id : {UINT(IDC_MSG_RECV_OFFLINE), UINT(IDC_MSG_RECV_CLIENT), UINT(IDC_MSG_RECV_MOBILE),
             UINT(IDC_MSG_RECV_BOTH)})
        EXPECT_EQ(page().Radio(id).GetCheck(), 0) << id;
    // Picking a tab shows its organisation; nothing was changed by the first empty view.
    ShowTab(1);
    EXPECT_EQ(page().Radio(IDC_MSG_RECV_BOTH).GetCheck(), 1);
    EXPECT_TRUE(page().ValidateInput());
    EXPECT_TRUE(Build(page()).null);
}

// ---- area code and password ------------------------------------------------------------------------

TEST_F(SetupPagesTest, TheAreaCodeMustBeOneTheAreaTableKnows)
{
    CSetupLocalDistrictNumberPage page;
    Closer close_page {page};
    Open(page);
    // The code comes from the utility's scripted area code, and filling the field with it does not
    // mark the page as modified.
    EXPECT_EQ(page.GetAreaCode(), L"0755");
    EXPECT_EQ(page.IsModified(), 0);
    // An empty code and an unknown one are both refused, each with its own message; an accepted
    // code brings up no box.
    struct Case {
        std::wstring code;
        bool accepted;
        std::wstring message;
    } cases[] = {{L"010", true, L""}, {L"99999", false, L"输入的区号不存在！"},
        {L"", false, L"区号为必填项，请填写您所处区域的区号！"}};
    for (const Case& c : cases) {
        prompts.boxes.clear();
        page.Field().SetWindowText(c.code.c_str());
        kit::PumpMessages(20);
        EXPECT_EQ(page.IsModified(), 1);
        EXPECT_EQ(page.ValidateInput(), c.accepted) << vl::WideToUtf8(c.code);
        EXPECT_EQ(prompts.Texts(), c.message.empty() ? std::vector<std::wstring>{}
                                                     : std::vector<std::wstring>{c.message});
    }
}

TEST_F(SetupPagesTest, ThePasswordChecksEmptyAllThreeFieldsWhenTheyFail)
{
    // The rows follow the order of the checks: old password missing, old password wrong, new one
    // missing, new one too short, confirmation missing, confirmation different. Five characters
    // are refused and six accepted. An empty confirmation is reported as missing, not as a
    // mismatch, and the comparison is case-sensitive.
    struct Case {
        std::wstring oldText, newText, confirm;
        bool accepted;
        std::wstring message;
    } cases[] = {
        {L"", L"newpass9", L"newpass9", false, L"请输入原始密码！"},
        {L"wrongpass", L"newpass9", L"newpass9", false, L"原始密码输入错误，请重新输入！"},
        {L"oldpass1", L"", L"", false, L"请输入新密码！"},
        {L"oldpass1", L"12345", L"12345", false, L"新密码长度不能小于6个字符。"},
        {L"oldpass1", L"123456", L"123456", true, L""},
        {L"oldpass1", L"123456", L"", false, L"请输入确认密码！"},
        {L"oldpass1", L"123456", L"123457", false, L"两次输入的新密码不一致，请重新输入！"},
        {L"oldpass1", L"abcdef", L"ABCDEF", false, L"两次输入的新密码不一致，请重新输入！"},
    };
    CSetupModifyPassWordPage page;
    Closer close_page {page};
    Open(page);
    for (const Case& c : cases) {
        SCOPED_TRACE(vl::WideToUtf8(c.message));
        prompts.boxes.clear();
        page.Field(IDC_PASSWORD_OLD).SetWindowText(c.oldText.c_str());
        page.Field(IDC_PASSWORD_NEW).SetWindowText(c.newText.c_str());
        page.Field(IDC_PASSWORD_CONFIRM).SetWindowText(c.confirm.c_str());
        EXPECT_EQ(page.ValidateInput(), c.accepted);
        EXPECT_EQ(prompts.Texts(), c.message.empty() ? std::vector<std::wstring>{}
                                                     : std::vector<std::wstring>{c.message});
        // Any failed check empties all three fields, not just the faulty one, and the page then
        // counts as unmodified.
        if (!c.accepted) {
            EXPECT_EQ(page.GetOldPassword(), L"");
            EXPECT_EQ(page.GetNewPassword(), L"");
            EXPECT_EQ(page.GetConfirmation(), L"");
            EXPECT_EQ(page.IsModified(), 0);
        }
        // Needed after the accepted row, whose texts stay in the fields; every row therefore
        // starts from an empty page.
        page.ClearFields();
    }
}

TEST_F(SetupPagesTest, WithoutAnAccountObjectTheServerChecksTheOldPassword)
{
    // Makes the creation of the account object fail, so the old password cannot be compared on the
    // client. The page then accepts any old text, and a count of 0 checks shows that the fake was
    // never asked.
    accountObjects = false;
    CSetupModifyPassWordPage page;
    Closer close_page {page};
    Open(page);
    page.Field(IDC_PASSWORD_OLD).SetWindowText(L"anything");
    page.Field(IDC_PASSWORD_NEW).SetWindowText(L"newpass9");
    page.Field(IDC_PASSWORD_CONFIRM).SetWindowText(L"newpass9");
    EXPECT_TRUE(page.ValidateInput());
    EXPECT_EQ(account->checks, 0);
}

TEST_F(SetupPagesTest, ThePasswordPageTellsItsOwnerWhenItHasTextAndWhenItIsEmptyAgain)
{
    CSetupModifyPassWordPage page;
    Closer close_page {page};
    Open(page);
    // Only the change between empty and not empty is reported. The first text sends 0, the second
    // field adds nothing, emptying the old field sends nothing because the new one still holds
    // "b", and emptying that one sends 1.
    page.Field(IDC_PASSWORD_OLD).SetWindowText(L"a");
    page.Field(IDC_PASSWORD_NEW).SetWindowText(L"b");
    page.Field(IDC_PASSWORD_OLD).SetWindowText(L"");
    page.Field(IDC_PASSWORD_NEW).SetWindowText(L"");
    kit::PumpMessages(20);
    EXPECT_EQ(owner.notices, (std::vector<WPARAM>{0, 1}));
    // Its own emptying tells nobody.
    page.Field(IDC_PASSWORD_CONFIRM).SetWindowText(L"c");
    page.ClearFields();
    kit::PumpMessages(20);
    EXPECT_EQ(owner.notices, (std::vector<WPARAM>{0, 1, 0}));
    EXPECT_EQ(page.IsModified(), 0);
}

TEST_F(SetupPagesTest, OfflineThePasswordFieldsCannotBeUsed)
{
    // The fixture starts online, so the state is changed before Open and the page is created
    // offline.
    layer.SetLoginState(eLoginState_Idle);
    CSetupModifyPassWordPage page;
    Closer close_page {page};
    Open(page);
    for (UINT id : {UINT(IDC_PASSWORD_OLD), UINT(IDC_PASSWORD_NEW), UINT(IDC_PASSWORD_CONFIRM)})
        EXPECT_FALSE(page.Field(id).IsWindowEnabled()) << id;
}

// ---- basic information -----------------------------------------------------------------------------

TEST_F(SetupPagesTest, TheBasicInformationShowsTheLastCommonMailbox)
{
    // Only type 0 entries count. The last one supplies the address, but an activated one anywhere
    // in the list sets the flag: a(1), c(0) shows c and disables the link. The activated type 1
    // and type 2 entries have no effect.
    struct Case {
        const char* name;
        std::vector<Utility::Email> emails;
        std::wstring shown;
        bool activated;
    } cases[] = {
        {"the last type-0 entry", {{0, L"a@example.cn", 0}, {1, L"b@example.cn", 1}, {0, L"c@example.cn", 0}},
            L"c@example.cn", false},
        {"an earlier activated entry disables the link", {{0, L"a@example.cn", 1}, {0, L"c@example.cn", 0}},
            L"c@example.cn", true},
        {"no common mailbox", {{2, L"b@example.cn", 1}}, L"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        utility->emails = c.emails;
        CSetupLABaseInfoPage page;
        Closer close_page {page};
        Open(page);
        tagVLAC_ACCOUNT_SIMPLE_INFO info {};
        info.lSex = 1;
        // The structure wants writable pointers but gets literals, so this works only as long as
        // FillAccountInfo neither writes to them nor frees them.
        info.Name = const_cast<LPWSTR>(L"李四");
        info.RegistMobile = const_cast<LPWSTR>(L"13700137000");
        page.FillAccountInfo(&info);
        CString text;
        page.GetDlgItemText(IDC_INFO_EMAIL, text);
        EXPECT_EQ(std::wstring(text.GetString()), c.shown);
        EXPECT_EQ(page.m_bEmailActivated, c.activated ? 1 : 0);
        EXPECT_EQ(page.ActivateLink().IsWindowEnabled() == FALSE, c.activated);
        // The account line shows the number from the utility's GetUserQZID, while the name comes
        // from the structure passed in.
        page.GetDlgItemText(IDC_INFO_ACCOUNT, text);
        EXPECT_EQ(std::wstring(text.GetString()), L"88001234");
        page.GetDlgItemText(IDC_INFO_NAME, text);
        EXPECT_EQ(std::wstring(text.GetString()), L"李四");
        EXPECT_EQ(page.GetHeadBitmapId(), UINT(IDB_INFO_HEAD_WOMAN));
        page.DestroyWindow();
    }
}

TEST_F(SetupPagesTest, WithoutAServiceNumberOnlyTheHeadPictureIsFilled)
{
    // With an empty number the other texts stay blank as well, although a name and a mailbox are
    // available. The picture is still chosen, and sex 7 gives the unknown head.
    utility->qzid.clear();
    utility->emails = {{0, L"a@example.cn", 0}};
    CSetupLABaseInfoPage page;
    Closer close_page {page};
    Open(page);
    tagVLAC_ACCOUNT_SIMPLE_INFO info {};
    info.lSex = 7;
    info.Name = const_cast<LPWSTR>(L"李四");
    page.FillAccountInfo(&info);
    for (UINT id : {UINT(IDC_INFO_ACCOUNT), UINT(IDC_INFO_NAME), UINT(IDC_INFO_MOBILE), UINT(IDC_INFO_EMAIL)}) {
        CString text;
        page.GetDlgItemText(int(id), text);
        EXPECT_TRUE(text.IsEmpty()) << id;
    }
    EXPECT_EQ(page.GetHeadBitmapId(), UINT(IDB_INFO_HEAD_UNKNOWN));
}

TEST_F(SetupPagesTest, TheEmailActivationShowsTheWebApisAnswer)
{
    vltest::WebDouble web;
    // The page gets this address through the configuration hook, which returns it for request type
    // 3.
    webConfig.url = vl::Utf8ToWide(web.Page("sendEmail"));
    // A null script leaves the double at its normal answer. The scripted row still answers with
    // status 200, so the failure lies only in the QZ-RTCODE header, and the box must show the text
    // that WebApiMessage has for that code.
    struct Case {
        const char* script;
        std::wstring message;
    } cases[] = {
        {nullptr, L"激活邮件已发至您的邮箱，请登录您的邮箱进行激活！"},
        {R"({"sendEmail": {"status": 200, "body": "", "headers": {"QZ-RTCODE": "000205"}}})", WebApiMessage(L"000205")},
    };
    for (const Case& c : cases) {
        web.Reset();
        if (c.script)
            web.Script(c.script);
        prompts.boxes.clear();
        utility->emails = {{0, L"a@example.cn", 0}};
        CSetupLABaseInfoPage page;
        Closer close_page {page};
        Open(page);
        tagVLAC_ACCOUNT_SIMPLE_INFO info {};
        page.FillAccountInfo(&info);
        bool waited = false;
        // Runs while the box is up and records whether the wait animation had already ended by
        // then. Without any box the flag stays false, so the check below also needs a box to have
        // appeared.
        prompts.onBox = [&](const Box&) { waited = waited || WaitAnimateCount(page.GetSafeHwnd()) == 0; };
        page.OnActivateEmail();
        kit::PumpMessages(20);
        EXPECT_EQ(prompts.Texts(), std::vector<std::wstring>{c.message});
        EXPECT_TRUE(waited);
        EXPECT_EQ(WaitAnimateCount(page.GetSafeHwnd()), 0);
        auto requests = web.Requests();
        // An ASSERT, because the next lines index the first request. It also shows that one
        // activation sends exactly one request.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_NE(requests[0].path.find("/qz-website/client/sendEmail.do"), std::string::npos);
        // The address travels as form data, so its @ must arrive encoded as %40.
        EXPECT_NE(requests[0].body.find("QZ-EMAIL=a%40example.cn"), std::string::npos);
        // The callback refers to waited and page, both gone at the end of this round, so it must
        // not stay installed.
        prompts.onBox = nullptr;
        page.DestroyWindow();
    }
}

TEST_F(SetupPagesTest, AnActivationThatCannotStartShowsOnlyItsMessage)
{
    auto previous = CSetupLABaseInfoPage::s_pfnPostRequest;
    // The request function is a static pointer, so a lambda without captures can replace it.
    // Returning 0 tells the page that the request did not start.
    CSetupLABaseInfoPage::s_pfnPostRequest = [](tagWebApiRequest*) { return 0; };
    CSetupLABaseInfoPage page;
    Closer close_page {page};
    Open(page);
    page.OnActivateEmail();
    // The pointer is shared by every page object, so it is put back before the checks and later
    // tests get the real function again.
    CSetupLABaseInfoPage::s_pfnPostRequest = previous;
    EXPECT_EQ(prompts.Texts(), std::vector<std::wstring>{L"发送激活请求失败！"});
    EXPECT_EQ(WaitAnimateCount(page.GetSafeHwnd()), 0);
}

TEST_F(SetupPagesTest, ThePortalLinksOpenSignedInPagesWithoutLoggingThem)
{
    // Builds the portal addresses that the links below use, so it has to come before the first
    // page opens one.
    CClientConfig::Instance().BuildWebRequestUrls(L"portal.example.cn");
    CSetupLABaseInfoPage info;
    Closer close_info {info};
    Open(info);
    info.OnChangeMobile();
    info.OnModifyEmail();
    info.DestroyWindow();
    CUnJoinOrganization panel;
    Closer close_panel {panel};
    Open(panel);
    panel.OnCreateOrganization();
    // An ASSERT, because the three entries are indexed next. They stand in the order of the calls:
    // mobile, e-mail, organisation.
    ASSERT_EQ(prompts.urls.size(), 3u);
    EXPECT_NE(prompts.urls[0].find(L"changeaccount_step_1.do"), std::wstring::npos);
    EXPECT_NE(prompts.urls[1].find(L"changeemail_step_1.do"), std::wstring::npos);
    EXPECT_NE(prompts.urls[2].find(L"/org/registerPage.do"), std::wstring::npos);
    // Searches each log line for the first 16 characters of the password hash that the fixture
    // gave the layer, so even a line cut off after half the hash would be caught.
    for (const std::wstring& line : log.lines)
        EXPECT_EQ(line.find(L"0123456789abcdef"), std::wstring::npos);
    // The panel's texts, the third cut to its one line.
    CString text;
    panel.GetDlgItemText(IDC_UNJOIN_LINE4, text);
    EXPECT_EQ(std::wstring(text.GetString()), L"加密认证。保障信息安全。");
    EXPECT_EQ(panel.IsModified(), 0);
}

} // namespace
