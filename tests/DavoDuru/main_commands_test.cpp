// The main window's commands and notices on the offscreen surface, against a fake
// authentication layer and account service, recording services in place of the windows
// still to come, a recording hot-key backend and a recording tray: the exit's steps, the
// phone requests with their answers, the hot keys, the restart and the number-field tips.
#include "shell_doubles.h"
#include "layer_fakes.h"
#include "service_stubs.h"
#include "shell_test_util.h"

#include "ClientConfig.h"
#include "GetWordController.h"
#include "MainFrameDlg.h"
#include "MessageRecords.h"
#include "ShellAccess.h"
#include "ShellResource.h"
#include "ServiceMAgent.h"
#include "ShellServices.h"
#include "SystemTipDlg.h"

#include "mfc/desktop.h"
#include "mfc/hotkeys.h"
#include "mfc/testkit/testkit.h"
#include "MenuEx.h"

#include <QIcon>
#include <QString>
#include "win/codepage.h"
#include "win/files.h"

#include <gtest/gtest.h>

#include <functional>

#include <algorithm>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

using namespace shell;

using namespace svctest;
namespace kit = vl::mfc::test;

namespace {

// What the fakes saw, in order.
std::vector<std::string> g_events;

void Event(const std::string& e)
{
    g_events.push_back(e);
}

// Gives the position of the first occurrence, or npos when the step never happened. A test that
// runs several rounds must clear `g_events` between them, or a "quit" from an earlier round would
// answer for a later one.
size_t IndexOf(const std::string& e)
{
    for (size_t i = 0; i < g_events.size(); ++i)
        if (g_events[i] == e)
            return i;
    return std::string::npos;
}

// `status` defaults to 0, an ordinary organisation, so most tests can write just the id and the
// name.
struct Org {
    LONGLONG id;
    const wchar_t* name;
    SHORT status = 0;
};

// The number is copied without a length check, so it must fit TPhoneNumber with its closing zero.
// `key` is what the window sends back in its requests, and `bound` marks the phone that currently
// takes the calls.
tagVLALayerPhoneNode Seat(LONGLONG key, const wchar_t* number, bool bound, bool smsReceiver = false)
{
    tagVLALayerPhoneNode p {};
    p.llMainKeyId = key;
    p.nType = 1;
    wcscpy(p.TPhoneNumber, number);
    p.bBind = bound;
    p.bValidation = 1;
    p.bUPSMessageRecver = smsReceiver;
    return p;
}

// Reads are answered from the public lists, which a test may change at any moment. Requests change
// nothing in those lists: they are noted in `requests` and `cookies` and answered with
// `switchAnswer`. A test plays the server's later answer itself, by editing the lists and routing
// the message.
class Utility : public StubAuthUtility {
public:
    LONGLONG identity = 5;
    std::vector<Org> orgs;
    std::vector<tagVLALayerPhoneNode> seats;
    std::vector<tagVLALayerOutPhone> outs;
    USHORT strategy = 0;
    HRESULT switchAnswer = S_OK;
    std::vector<std::pair<std::string, LONGLONG>> requests;  // method, main key
    // Grows by one for each request, in step with `requests`. Tests that clear only `requests`
    // must look at back() here, since the older cookies are still present.
    std::vector<UINT> cookies;

    HRESULT GetIdentify(LONGLONG* id) override
    {
        *id = identity;
        return S_OK;
    }
    HRESULT GetUserId(LONGLONG* id) override
    {
        *id = 10086001;
        return S_OK;
    }
    HRESULT GetOrgList(tagVLALayerOrgArray* a) override
    {
        // The list reports status 0 whatever the organisation's own status is. A dissolved or
        // expired one is therefore seen only by asking GetOrgDetail, which is the way the identity
        // test expects the window to find out.
        FillLayerArray(a, orgs, [](tagVLALayerOrgDetail& d, const Org& o) {
            d.llOrgId = o.id;
            d.pstrName = CoTaskText(o.name);
            d.pstrShortName = CoTaskText(o.name);
            d.nStatus = 0;
        });
        return S_OK;
    }
    // The structure is cleared before it is filled, so pstrName stays null and the short name is
    // the one to use. An unknown id gives S_FALSE and leaves the caller's structure untouched.
    HRESULT GetOrgDetail(LONGLONG id, tagVLALayerOrgDetail* d) override
    {
        for (const Org& o : orgs)
            if (o.id == id) {
                *d = {};
                d->llOrgId = id;
                d->pstrShortName = CoTaskText(o.name);
                d->nStatus = o.status;
                return S_OK;
            }
        return S_FALSE;
    }
    // Takes the first bound phone in list order; S_FALSE with the structure untouched means that
    // none is bound.
    HRESULT GetBindSeatPhone(tagVLALayerPhoneNode* p) override
    {
        for (const auto& s : seats)
            if (s.bBind) {
                *p = s;
                return S_OK;
            }
        return S_FALSE;
    }
    HRESULT GetSeatPhoneList(LONGLONG, tagVLALayerPhoneArray* a) override
    {
        FillLayerArray(a, seats);
        return S_OK;
    }
    HRESULT GetOrgUPSMRecvStrategy(LONGLONG, USHORT* s) override
    {
        *s = strategy;
        return S_OK;
    }
    HRESULT GetOutPhoneList(LONGLONG, tagVLALayerOutPhoneArray* a) override
    {
        FillLayerArray(a, outs);
        return S_OK;
    }
    HRESULT GetBindOutPhone(tagVLALayerOutPhone* p) override
    {
        for (const auto& o : outs)
            if (o.bBind) {
                *p = o;
                return S_OK;
            }
        return S_FALSE;
    }
    // The request is noted before the answer is chosen, so a refused call leaves an entry too.
    // After one refused and one accepted switch there are two cookies.
    HRESULT SwitchSeatPhone(LONGLONG key, UINT cookie) override
    {
        requests.push_back({"SwitchSeatPhone", key});
        cookies.push_back(cookie);
        return switchAnswer;
    }
    HRESULT GetSeatPhoneById(LONGLONG key, tagVLALayerPhoneNode* p) override
    {
        for (const auto& s : seats)
            if (s.llMainKeyId == key) {
                *p = s;
                return S_OK;
            }
        return S_FALSE;
    }
    HRESULT UpdateUPSMRecvMobile(LONGLONG org, LONGLONG key, UINT cookie) override
    {
        // The pair has room for one number, so the organisation goes into the text: organisation 5
        // gives "UpdateUPSMRecvMobile 5".
        requests.push_back({"UpdateUPSMRecvMobile " + std::to_string(org), key});
        cookies.push_back(cookie);
        return switchAnswer;
    }
    HRESULT DelSeatPhone(LONGLONG key, UINT cookie) override
    {
        requests.push_back({"DelSeatPhone", key});
        cookies.push_back(cookie);
        return switchAnswer;
    }
    HRESULT SwitchOutPhone(LONGLONG key, UINT cookie) override
    {
        requests.push_back({"SwitchOutPhone", key});
        cookies.push_back(cookie);
        return switchAnswer;
    }
    HRESULT SetHideOutPhone(UINT cookie) override
    {
        // This call carries no key; 0 fills the place in the pair.
        requests.push_back({"SetHideOutPhone", 0});
        cookies.push_back(cookie);
        return switchAnswer;
    }
};

// Reads the same phone lists as the utility fake, so changing bBind in one place changes what both
// services report. `source` has no check and must be set before the window asks, which the fixture
// does.
class Account : public StubAccountService {
public:
    Utility* source = nullptr;
    std::vector<LONGLONG> switched;
    // The bound answer phone and outgoing number as the account record shows them.
    HRESULT GetSimpleDisplayInfo(tagVLAC_ACCOUNT_SIMPLE_INFO* info) override
    {
        *info = {};
        for (const auto& s : source->seats)
            if (s.bBind)
                info->ListenPhone.pstrPhone = SysAllocString(s.TPhoneNumber);
        for (const auto& o : source->outs)
            if (o.bBind)
                info->DisplayPhone.pstrPhone = SysAllocString(o.TPhoneNumber);
        return S_OK;
    }
    // Only notes the organisation. The utility's `identity` stays as it was and no answer is sent,
    // so a test that wants the switch finished must route the answer itself.
    HRESULT SwitchIdentify(LONGLONG org, UINT) override
    {
        switched.push_back(org);
        return S_OK;
    }
};

class GroupMail : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<IGroupSendMail> {
public:
    BEGIN_COM_MAP(GroupMail)
        COM_INTERFACE_ENTRY(IGroupSendMail)
        COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()
    HRESULT OpenDlg(VARIANT*, emGSMailOpenDlgType) override
    {
        Event("mail.open");
        return S_OK;
    }
    HRESULT CloseDlg() override
    {
        Event("mail.close");
        return S_OK;
    }
};

class QuickDial : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<IQuickDialUI> {
public:
    BEGIN_COM_MAP(QuickDial)
        COM_INTERFACE_ENTRY(IQuickDialUI)
        COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()
    HRESULT OpenDialog(ULONGLONG user, ULONGLONG org) override
    {
        Event("qd.open " + std::to_string(user) + " " + std::to_string(org));
        return S_OK;
    }
    HRESULT SwitchOrgID(ULONGLONG org) override
    {
        Event("qd.org " + std::to_string(org));
        return S_OK;
    }
    HRESULT NewTask() override
    {
        Event("qd.task");
        return S_OK;
    }
    HRESULT SetHttpInfo(BSTR host, USHORT port) override
    {
        Event("qd.http " + vl::WideToUtf8(host ? host : L"") + ":" + std::to_string(port));
        return S_OK;
    }
};

class Messages : public shell::IShortMessages {
public:
    int buffered = 0;
    // One flag answers for both "open" and "working", so setting it blocks the exit. The assistant
    // test needs the two apart and overrides the first.
    bool groupWorking = false;
    bool CreateAssistant(HWND) override { return false; }
    bool IsAssistantVisible() override { return false; }
    int QueuedItemCount() override { return 0; }
    void OpenFirstItem() override { Event("assistant.first"); }
    void UpdateAssistantView() override {}
    void ClearSMessageConversationList() override {}
    void ClearMoreSMessageThreadList() override {}
    int BufferedGroupMessageCount() override { return buffered; }
    void FlushGroupMessages(int count) override { Event("flush " + std::to_string(count)); }
    bool IsGroupWindowOpen() override { return groupWorking; }
    bool IsGroupWindowWorking() override { return groupWorking; }
    void OpenGroupWindow(LONGLONG) override { Event("group.open"); }
    bool FirstItem(tagMAItemInfo&) override { return false; }
    void OpenSMessageItem(const tagMAItemInfo&) override {}
    void OpenSMessageConversation(LONG, LONG, const std::wstring&, int, LONGLONG, LONG) override {}
};

// One object plays four roles, registered under each interface by RegisterWindows, so their calls
// land in one event list and can be compared in order.
class Windows : public shell::ISettingsWindow,
                public shell::IAnswerPhoneWizards,
                public shell::IFloatWindow,
                public shell::IUpdateParts {
public:
    void StartSettings(int page, LONGLONG) override { Event("settings " + std::to_string(page)); }
    void OpenAnswerPhoneWizard(int kind, HWND, const tagPhoneInfoNode*) override
    {
        Event("wizard " + std::to_string(kind));
    }
    CSetPhoneMenu* FloatAnswerPhoneMenu() override { return nullptr; }
    void CloseFloat() override { Event("float.close"); }
    void DestroyFloat() override { Event("float.destroy"); }
    bool LaunchUtility(const tagUtilityDetail&) override { return false; }
    void OpenUtilityInstaller(const tagUtilityDetail&) override { Event("installer"); }
    void CancelDownloadTasks() override { Event("downloads.cancel"); }
    void EndCaptureProgram() override { Event("capture.end"); }
    void DisableCaptions() override { Event("captions.off"); }
    bool CreateAnnouncementWindow() override { return true; }
    void CloseAllAnswerPhoneWizards() override { Event("wizards.close"); }
    HANDLE InstallerLock() override
    {
        // Created on first use as an auto-reset event that starts signalled, so a first wait on it
        // succeeds at once and a second would block until it is set again. The handle belongs to
        // this object and is closed in its destructor.
        if (!lock)
            lock = CreateEvent(nullptr, FALSE, TRUE, nullptr);
        return lock;
    }
    ~Windows() override
    {
        if (lock)
            CloseHandle(lock);
    }
    HANDLE lock = nullptr;
};

void RegisterWindows(const std::shared_ptr<Windows>& windows)
{
    shell::RegisterSettingsWindow(windows);
    shell::RegisterAnswerPhoneWizards(windows);
    shell::RegisterFloatWindow(windows);
    shell::RegisterUpdateParts(windows);
}

// Separates two kinds of failure: `grabs` false is a combination held by another program,
// `available` false is a desktop without hot keys at all. The window reports the first to the user
// and only logs the second.
class HotKeys : public vl::mfc::desktop::HotKeyBackend {
public:
    bool available = true;
    bool grabs = true;
    std::vector<std::pair<UINT, UINT>> grabbed;
    bool Grab(UINT mods, UINT vk, std::string* why) override
    {
        if (!grabs) {
            *why = "another program holds the combination";
            return false;
        }
        grabbed.push_back({mods, vk});
        return true;
    }
    // Numbers are written in decimal, so F9 (0x78) with MOD_SHIFT reads "hotkey.release 4/120".
    void Release(UINT mods, UINT vk) override { Event("hotkey.release " + std::to_string(mods) + "/" + std::to_string(vk)); }
    bool Available() override { return available; }
};

class Capture : public IWordCapture {
public:
    std::vector<int> starts;
    bool Start(HWND, int mode) override
    {
        starts.push_back(mode);
        return true;
    }
    void Stop() override {}
};

class Tray : public ITrayNotices {
public:
    struct Balloon {
        std::wstring text;
        UINT ms;
    };
    std::vector<Balloon> balloons;
    std::vector<std::pair<bool, int>> states;
    void SetActive(bool active, int mode) override { states.push_back({active, mode}); }
    void ShowBalloon(const std::wstring& text, UINT ms, DWORD) override { balloons.push_back({text, ms}); }
};

// The main window whose exit records its last step instead of ending the test's loop.
class TestMain : public ZAvuvEvirOdo {
protected:
    void PostQuit() override { Event("quit"); }
};

struct Box {
    std::wstring text;
    UINT type;
};

// Sets up a window whose surroundings are fakes: the layer talks to `utility` and `account`, other
// windows are the registered services, and boxes, tray, timers and hot keys are recorded. Tests
// adjust the fakes, call Open(), drive the window by Command() or Route(), and then read what was
// recorded. Things that the window reads while it is being created must be set before Open().
class MainCommandsTest : public ::testing::Test {
protected:
    // Hooks() runs before the members declared below `m_guard` exist. It may therefore only take
    // addresses of the fakes above it and store a lambda, which looks at the fixture later, when
    // the window asks for an object.
    MainCommandsTest() : m_guard(Hooks())
    {
        g_events.clear();
        // The configuration is one object for the whole process. Folder, capture modes and hot
        // keys are set anew so that nothing from an earlier test carries over; Load comes after
        // the folder because that is where it has to look.
        CClientConfig& config = CClientConfig::Instance();
        config.SetProgramFolder(vl::FromPath(m_home));
        config.SetResolver([](const std::wstring&) { return std::wstring(); });
        config.SetDataBaseSource({});
        config.Load();
        // Mode 4 is the switched-off state in these tests. Together with hot keys of {0, 0}, which
        // register nothing, a fresh window neither captures nor grabs a key unless a test asks for
        // it.
        config.SetScreenCaptureModes(4, 0);
        config.m_CapturePhoneNumberHotkey = {0, 0};
        config.m_CaptureMsgHotkey = {0, 0};
        shell::SetRestartFlag(false);
        CGetWordController::GetInstance()->StopCapture();

        layer.CreateHiddenWindow();
        CVLServiceLayer::SetInstance(&layer);
        layer.m_pUtility = utility;
        layer.m_pAccount = account;
        account->source = utility;
        // Phone changes and the settings are refused while the client is not online, so online is
        // the starting point and tests of the refusal lower it themselves.
        layer.SetLoginState(eLoginState_Online);
        shell::RegisterContactsWindow(std::make_shared<shelltest::QuietContacts>());
        shell::RegisterShortMessages(messages);
        RegisterWindows(windows);
        m_previousKeys = vl::mfc::desktop::SetHotKeyBackend(&keys);
        // Answers each tip request on the spot with `answer`, so no test waits for a click, and
        // keeps text and type for the checks. Change `answer` before the command that asks.
        m_answerer = SetSystemTipAnswerer([this](const SystemTipRequest& r) {
            boxes.push_back({r.text, r.type});
            return answer;
        });
    }
    ~MainCommandsTest() override
    {
        // The window goes first, while the layer, the services and the backends it may call are
        // still in place. The hot keys need its handle and so are given up before DestroyWindow.
        // The check covers tests that never opened a window.
        if (main && ::IsWindow(main->GetSafeHwnd())) {
            ::UnregisterHotKey(main->GetSafeHwnd(), kHotKeyCapture);
            ::UnregisterHotKey(main->GetSafeHwnd(), kHotKeyMessage);
            main->DestroyWindow();
        }
        main.reset();
        // The installed answerer holds a pointer to this fixture, and the backend is one of its
        // members, so the earlier ones must be back before the fixture is gone.
        SetSystemTipAnswerer(m_answerer);
        vl::mfc::desktop::SetHotKeyBackend(m_previousKeys);
        shelltest::RegisterQuietServices();
        CVLServiceLayer::SetInstance(nullptr);
        layer.m_pUtility.Release();
        layer.m_pAccount.Release();
        utility->Release();
        account->Release();
        shell::SetRestartFlag(false);
    }
    ShellHooks Hooks()
    {
        ShellHooks h;
        h.timers = &timers;
        h.log = &log;
        h.tray = &tray;
        h.capture = &capture;
        h.config = &CClientConfig::Instance();
        h.mainWindow = &network;
        h.create = [this](const CLSID& clsid, const IID& iid, void** out) -> HRESULT {
            *out = nullptr;
            // The flags are read at each call, so a test sets them before the window wants the
            // object. QueryInterface adds the caller's reference and the Release gives up the one
            // from Make, leaving the caller as sole owner; if the interface is missing, the same
            // Release destroys the object.
            if (clsid == CLSID_QuickDialUI && quickDialRegistered) {
                QuickDial* dial = Make<QuickDial>();
                HRESULT hr = dial->QueryInterface(iid, out);
                dial->Release();
                return hr;
            }
            if (clsid == CLSID_GroupSendMail && mailRegistered) {
                GroupMail* mail = Make<GroupMail>();
                HRESULT hr = mail->QueryInterface(iid, out);
                mail->Release();
                return hr;
            }
            return REGDB_E_CLASSNOTREG;
        };
        return h;
    }
    // May be called again in one test: the new window then takes the place of the old one, so
    // pointers taken from the old `main` are no longer valid. The assertion leaves only this
    // function, not the test that called it.
    void Open()
    {
        main = std::make_unique<TestMain>();
        ASSERT_TRUE(main->Create(IDD_MAINFRAME, nullptr));
        main->ShowWindow(SW_SHOW);
        Drain(100);
        // The X server's activation of the new window can come well after the show on a busy
        // machine; a menu opened before it would lose its focus to it and close.
        vl::mfc::test::PumpUntil([&] { return ::GetActiveWindow() == main->GetSafeHwnd(); }, 3000);
        Drain(30);
    }
    void Command(UINT id)
    {
        // SendMessage runs the handler before it returns; the Drain afterwards delivers what the
        // handler posted.
        main->SendMessage(WM_COMMAND, id, 0);
        Drain(30);
    }
    // Hands the message straight to the window without the router's queue. For the answers to
    // requests, `param` is 1 for success and 0 for failure, and `value` is the cookie of the
    // request.
    void Route(INT type, INT param, LONG_PTR value)
    {
        tagRouterMessage m;
        m.nType = type;
        m.nParam = param;
        m.lValue = value;
        main->OnRouterMsg(&m);
        Drain(30);
    }
    // A request's cookie is a UINT, so the window handle must be cut to 32 bits in the same way
    // before it is compared: a handle of 0x100000010 gives 0x10. Adding 1 to the result makes a
    // cookie that belongs to someone else.
    LONG_PTR OwnCookie() const { return LONG_PTR(UINT(reinterpret_cast<uintptr_t>(main->GetSafeHwnd()))); }
    std::vector<std::wstring> BoxTexts() const
    {
        std::vector<std::wstring> out;
        for (const Box& b : boxes)
            out.push_back(b.text);
        return out;
    }
    // Reads the file from the disk rather than the configuration object, so a change shows here
    // only once it was really stored. The file is GBK and is converted for comparison with the
    // UTF-8 literals.
    std::string SetupXml()
    {
        return vl::GbkToUtf8(shelltest::ReadBytes(m_home / "configure" / "setup.xml"));
    }

    std::filesystem::path m_home = shelltest::NewFolder("main");
    ManualTimers timers;
    RecordingLog log;
    Tray tray;
    Capture capture;
    NetworkUp network;
    bool mailRegistered = true;
    bool quickDialRegistered = false;
    // Must stay below the fakes whose addresses Hooks() takes and above the layer and the window,
    // which still use the hooks while they are destroyed.
    HooksGuard m_guard;
    CVLServiceLayer layer;
    Utility* utility = Make<Utility>();
    Account* account = Make<Account>();
    std::shared_ptr<Messages> messages = std::make_shared<Messages>();
    std::shared_ptr<Windows> windows = std::make_shared<Windows>();
    HotKeys keys;
    vl::mfc::desktop::HotKeyBackend* m_previousKeys = nullptr;
    std::vector<Box> boxes;
    int answer = IDOK;
    SystemTipAnswerer m_answerer;
    std::unique_ptr<TestMain> main;
};

// ---- exit ---------------------------------------------------------------------------------------------------------

TEST_F(MainCommandsTest, ExitRunsItsStepsInOrderWithTheQuitLast)
{
    // The two settings count their modifiers differently. For the capture key 1 means Shift and
    // turns into MOD_SHIFT, 4, so its release reads 4/120. The message key's 3 is already in the
    // registered form and its release reads 3/190.
    CClientConfig::Instance().m_CapturePhoneNumberHotkey = {1, 0x78};  // Shift+F9
    CClientConfig::Instance().m_CaptureMsgHotkey = {3, 0xBE};
    Open();
    main->RegisterHotKeys(true, true);
    messages->buffered = 10;
    Command(ID_MENU_EXIT);

    EXPECT_TRUE(boxes.empty()) << "ten buffered records are written without a question";
    // The loop compares positions, so other events may lie between these steps, but none of them
    // may be missing or come before its predecessor. The check after the loop makes the quit the
    // last event of all.
    const std::vector<std::string> order = {"mail.close",       "flush -1",    "downloads.cancel",
                                            "capture.end",      "float.destroy", "hotkey.release 4/120",
                                            "hotkey.release 3/190", "quit"};
    size_t last = 0;
    for (const std::string& step : order) {
        const size_t at = IndexOf(step);
        ASSERT_NE(at, std::string::npos) << step;
        EXPECT_GE(at, last) << step;
        last = at;
    }
    EXPECT_EQ(g_events.back(), "quit");
    EXPECT_EQ(layer.GetLoginState(), eLoginState_LoggedOut);
}

TEST_F(MainCommandsTest, ExitWithMoreThanTenBufferedRecordsAsks)
{
    struct Case {
        int answer;
        bool quits;
    };
    // Both rounds use one window, which is possible because the test's PostQuit only notes the
    // event. Eleven is the first count above the limit of ten.
    for (const Case c : {Case {IDYES, true}, Case {IDNO, false}}) {
        g_events.clear();
        boxes.clear();
        if (!main)
            Open();
        messages->buffered = 11;
        answer = c.answer;
        Command(ID_MENU_EXIT);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, L"正在保存多人短信记录，确定退出？");
        // 0x44 is MB_YESNO with the information icon, 0x34 elsewhere is MB_YESNO with the warning
        // icon, and 0x30 is a warning with just OK.
        EXPECT_EQ(boxes[0].type, 0x44u);
        EXPECT_EQ(IndexOf("flush -1"), std::string::npos) << "nothing is written";
        EXPECT_EQ(IndexOf("quit") != std::string::npos, c.quits) << c.answer;
    }
}

TEST_F(MainCommandsTest, ARunningGroupMessageWorkerKeepsTheProgramRunning)
{
    Open();
    messages->groupWorking = true;
    Command(ID_MENU_EXIT);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"多人短信窗口正在释放资源，请稍后退出！");
    EXPECT_EQ(boxes[0].type, 0x30u);
    EXPECT_EQ(IndexOf("quit"), std::string::npos);
    // The refusal has to come before the steps that cannot be undone: the layer is still logged in
    // and the window still shown.
    EXPECT_EQ(layer.GetLoginState(), eLoginState_Online);
    EXPECT_TRUE(main->IsWindowVisible());
}

TEST_F(MainCommandsTest, WithoutTheGroupMailServerTheExitGoesOn)
{
    // The create hook now answers REGDB_E_CLASSNOTREG for the mail object, as on a machine where
    // its server is not registered.
    mailRegistered = false;
    Open();
    Command(ID_MENU_EXIT);
    EXPECT_EQ(IndexOf("mail.close"), std::string::npos);
    EXPECT_NE(IndexOf("quit"), std::string::npos);
}

// ---- restart ------------------------------------------------------------------------------------------------------

TEST_F(MainCommandsTest, Router216StoresTheChangeOfAccountAndExits)
{
    Open();
    // Asserts the starting value on disk, so the "true" found below can only come from the restart
    // message.
    ASSERT_NE(SetupXml().find("<ChangeAccontMode>false</ChangeAccontMode>"), std::string::npos);
    Route(eRouterMsg_Restart, 0, 0);
    EXPECT_TRUE(shell::RestartFlag());
    EXPECT_NE(SetupXml().find("<ChangeAccontMode>true</ChangeAccontMode>"), std::string::npos);
    EXPECT_TRUE(CClientConfig::Instance().m_bChangeAccountMode);
    EXPECT_NE(IndexOf("quit"), std::string::npos);
}

TEST_F(MainCommandsTest, Router313TellsThePasswordChangedThenAsksForTheRestart)
{
    Open();
    Route(eRouterMsg_PasswordChangedNotice, 0, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"您的密码修改成功，需要重新登录！");
    EXPECT_EQ(boxes[0].type, 0x30u);
    // The restart is a second message sent through the router, not part of the handler that
    // Route() called, so it needs time to come back to the window and run the exit.
    Drain(200);
    EXPECT_NE(IndexOf("quit"), std::string::npos) << "router 216 reached the window and ran the exit";
    EXPECT_TRUE(shell::RestartFlag());
}

// ---- identity -----------------------------------------------------------------------------------------------------

TEST_F(MainCommandsTest, IdentityChoices)
{
    struct Case {
        SHORT status;
        std::wstring box;  // empty: the request is sent
    };
    const Case cases[] = {
        {0, L""},
        {-1, L"您所选择的企业 乙公司 已经解散!"},
        {2, L"您所选择的企业 乙公司 已经停用!"},
        {3, L"您所选择的企业 乙公司 已过体验期!"},
    };
    Open();
    for (const Case& c : cases) {
        // Only the second organisation takes the status under test. The first has id 5, the
        // utility's current identity, so the menu's first entry is always a choice that changes
        // nothing.
        utility->orgs = {{5, L"甲公司"}, {7, L"乙公司", c.status}};
        boxes.clear();
        account->switched.clear();
        // The menu is opened again in each round so that it is built from the organisations just
        // set.
        Command(IDC_MF_IDENTITY);
        ASSERT_NE(main->GetPopupMenu(), nullptr);
        // The current identity is listed first: choosing it sends nothing.
        Command(ID_MENU_IDENTITY_FIRST);
        EXPECT_TRUE(boxes.empty());
        EXPECT_TRUE(account->switched.empty());
        Command(ID_MENU_IDENTITY_FIRST + 1);
        if (c.box.empty()) {
            EXPECT_TRUE(boxes.empty());
            EXPECT_EQ(account->switched, std::vector<LONGLONG>{7});
            EXPECT_TRUE(main->IsIdentitySwitchPending());
            // An accepted switch stays pending until this answer arrives. Without it the pending
            // state would run on into the next row.
            Route(eRouterMsg_IdentitySwitched, 1, OwnCookie());
            EXPECT_FALSE(main->IsIdentitySwitchPending());
        } else {
            EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{c.box}) << c.status;
            EXPECT_TRUE(account->switched.empty());
        }
    }
}

TEST_F(MainCommandsTest, Router207ShowsTheNewMembershipsUnderTheIdentityButton)
{
    Open();
    CVLServiceMAgent* agent = CVLServiceMAgent::GetInstance();
    CPPToolTip& tip = main->GetToolTip();
    ASSERT_TRUE(::IsWindow(tip.GetSafeHwnd())) << "created with the window";
    EXPECT_EQ(tip.GetNotify(), main->GetSafeHwnd());
    EXPECT_EQ(tip.GetDelayTime(CPPToolTip::kDelayAutoPop), 10000u);

    // No organisation gained: nothing shows.
    agent->ClearOrgLists();
    Route(eRouterMsg_NewOrgs, 0, 0);
    EXPECT_FALSE(tip.IsWindowVisible());

    utility->orgs = {{0, L"个人"}, {5, L"甲&公司"}, {7, L"乙公司"}};
    // Three organisations but two new ones: the entry with id 0 is the person's own account and
    // does not count as a membership.
    ASSERT_EQ(agent->FindNewOrgs(), 2);
    Route(eRouterMsg_NewOrgs, 0, 0);
    EXPECT_TRUE(tip.IsWindowVisible());
    // The tip's text is markup, as the <br> shows, so the "&" in a name has to arrive as "&amp;"
    // or it would be read as the start of an entity.
    EXPECT_EQ(std::wstring(tip.GetTipText().GetString()), L"您现在已经是以下组织的成员:<br>甲&amp;公司、乙公司");
    CRect button, shown;
    main->m_btnIdentity.GetWindowRect(&button);
    tip.GetWindowRect(&shown);
    EXPECT_EQ(shown.top, button.bottom);
    // Both centres are halves of whole pixels, so a button and a tip of different parity can be
    // one pixel apart although the tip is centred.
    EXPECT_LE(std::abs(shown.CenterPoint().x - button.CenterPoint().x), 1);

    // The removal delay passes.
    tip.SendMessage(WM_TIMER, CPPToolTip::kHideTimer);
    EXPECT_FALSE(tip.IsWindowVisible());
    agent->ClearOrgLists();
}

// ---- the answer phone ---------------------------------------------------------------------------------------------

TEST_F(MainCommandsTest, AnswerPhoneSwitchRequestsAndTheirAnswers)
{
    utility->seats = {Seat(31, L"01088880001", true), Seat(32, L"13900000002", false)};
    Open();
    Command(IDC_MF_ANSWER_PHONE);
    CSetPhoneMenu* menu = main->GetSeatPhoneMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->IsWindowVisible());

    // Nothing sent: the failure text, the menu stays usable.
    utility->switchAnswer = S_FALSE;
    // The second entry is phone 32, the one not bound. The window must treat S_FALSE as "not
    // sent", show the text and leave the menu usable, since no answer will come to enable it
    // again.
    Command(ID_MENU_SEATPHONE_FIRST + 1);
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"切换接听话机失败！"});
    EXPECT_TRUE(menu->IsCanSelect());

    // Sent: the menu's boxes are disabled (0x80A, lParam 0) until the answer.
    boxes.clear();
    utility->switchAnswer = S_OK;
    Command(ID_MENU_SEATPHONE_FIRST + 1);
    EXPECT_TRUE(boxes.empty());
    ASSERT_EQ(utility->cookies.size(), 2u);
    EXPECT_EQ(LONG_PTR(utility->cookies.back()), OwnCookie());
    EXPECT_FALSE(menu->IsCanSelect());

    // A foreign failure shows nothing and leaves the menu waiting.
    Route(eRouterMsg_SeatPhoneSwitched, 0, OwnCookie() + 1);
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(menu->IsCanSelect());
    // The own answer re-enables the menu (0, 1) and refreshes the field.
    utility->seats[0].bBind = 0;
    utility->seats[1].bBind = 1;
    Route(eRouterMsg_SeatPhoneSwitched, 1, OwnCookie());
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(menu->IsCanSelect());
    CString text;
    main->m_fldAnswerPhone.GetCtrlText(text);
    const std::wstring second = text.GetString();
    // Only the last digits are looked for, so the check does not depend on how the field lays out
    // the number.
    EXPECT_NE(second.find(L"0002"), std::wstring::npos) << second;
    // A foreign success (the floating window's request) refreshes the field, silently.
    utility->seats[0].bBind = 1;
    utility->seats[1].bBind = 0;
    Route(eRouterMsg_SeatPhoneSwitched, 1, OwnCookie() + 1);
    EXPECT_TRUE(boxes.empty());
    main->m_fldAnswerPhone.GetCtrlText(text);
    EXPECT_NE(std::wstring(text.GetString()).find(L"0001"), std::wstring::npos) << text.GetString();
    // The own failure tells the user.
    Route(eRouterMsg_SeatPhoneSwitched, 0, OwnCookie());
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"切换接听话机失败！"});
}

TEST_F(MainCommandsTest, PhoneChangesNeedTheClientOnlineAndNoCall)
{
    utility->seats = {Seat(31, L"01088880001", true), Seat(32, L"13900000002", false)};
    Open();
    Command(IDC_MF_ANSWER_PHONE);
    // The client goes offline after the menu was opened, so the state has to be checked when a
    // phone is chosen and not only when the menu appears. No request may leave the window.
    layer.SetLoginState(eLoginState_Idle);
    Command(ID_MENU_SEATPHONE_FIRST + 1);
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"客户端已掉线，请上线后再次尝试。"});
    EXPECT_TRUE(utility->requests.empty());
    // The add row opens the wizard once online.
    layer.SetLoginState(eLoginState_Online);
    Command(ID_MENU_SEATPHONE_ADD);
    EXPECT_NE(IndexOf("wizard 1"), std::string::npos);
}

TEST_F(MainCommandsTest, MessageReceiverChoice)
{
    utility->seats = {Seat(31, L"01088880001", true, true), Seat(32, L"13900000002", false)};
    Open();
    Command(IDC_MF_ANSWER_PHONE);
    CSetPhoneMenu* menu = main->GetSeatPhoneMenu();
    ASSERT_NE(menu, nullptr);
    // An unticked box and rows outside the phones' ids ask for nothing.
    main->SendMessage(WM_MENUEX_SMSCHECK, ID_MENU_SEATPHONE_FIRST + 1, 0);
    main->SendMessage(WM_MENUEX_SMSCHECK, ID_MENU_SEATPHONE_ADD, 1);
    EXPECT_TRUE(utility->requests.empty());
    EXPECT_TRUE(boxes.empty());
    // Not sent: the failure text.
    utility->switchAnswer = S_FALSE;
    main->SendMessage(WM_MENUEX_SMSCHECK, ID_MENU_SEATPHONE_FIRST + 1, 1);
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"切换短信接收手机失败！"});
    // Sent for the current organisation with the window as cookie: the boxes wait.
    boxes.clear();
    utility->requests.clear();
    utility->switchAnswer = S_OK;
    main->SendMessage(WM_MENUEX_SMSCHECK, ID_MENU_SEATPHONE_FIRST + 1, 1);
    Drain(50);
    ASSERT_EQ(utility->requests.size(), 1u);
    // 5 is the utility's current identity and 32 the key of the second phone, so organisation and
    // phone must each have been looked up correctly.
    EXPECT_EQ(utility->requests[0], std::make_pair(std::string("UpdateUPSMRecvMobile 5"), LONGLONG(32)));
    EXPECT_EQ(LONG_PTR(utility->cookies.back()), OwnCookie());
    EXPECT_FALSE(menu->IsCanSelect());
    // The own answer gives the boxes back; its failure says so.
    Route(eRouterMsg_SMSRecvMobileUpdated, 1, OwnCookie());
    EXPECT_TRUE(menu->IsCanSelect());
    EXPECT_TRUE(boxes.empty());
    Route(eRouterMsg_SMSRecvMobileUpdated, 0, OwnCookie());
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"设置短信设置失败！"});
    EXPECT_EQ(boxes.back().type, 0x40u);
}

TEST_F(MainCommandsTest, DeletingTheMessageReceiverAsksForANewOneAfterTheDeletion)
{
    struct Case {
        USHORT strategy;
        bool warned;
    };
    Open();
    // The strategy decides whether the deleted phone's role matters: with 0 the receiver has to be
    // chosen anew, so the question carries the extra sentence and the settings open on page 9
    // later; with 1 neither happens.
    for (const Case c : {Case {0, true}, Case {1, false}}) {
        utility->seats = {Seat(31, L"01088880001", true), Seat(32, L"13900000002", false, true)};
        utility->strategy = c.strategy;
        utility->requests.clear();
        boxes.clear();
        g_events.clear();
        answer = IDYES;
        Command(IDC_MF_ANSWER_PHONE);
        ASSERT_NE(main->GetSeatPhoneMenu(), nullptr);
        // wParam is the button pressed and lParam the row it sits on, here the message receiver
        // that is not the bound phone.
        main->SendMessage(WM_MENUEX_ITEMBUTTON, ID_MENU_SEATPHONE_DELETE, ID_MENU_SEATPHONE_FIRST + 1);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].type, 0x34u);
        // rfind with position 0 tests for a prefix: the question begins the same way in both
        // cases, and only what follows depends on the strategy.
        EXPECT_EQ(boxes[0].text.rfind(L"您确认要删除接听话机", 0), 0u) << boxes[0].text;
        EXPECT_EQ(boxes[0].text.find(L"删除后，您需要重新设置短信接收手机") != std::wstring::npos, c.warned);
        ASSERT_EQ(utility->requests.size(), 1u);
        EXPECT_EQ(utility->requests[0], std::make_pair(std::string("DelSeatPhone"), LONGLONG(32)));
        // The settings may open only after the server confirmed the deletion, so the answer is
        // routed before that event is looked for.
        Route(eRouterMsg_SeatPhoneDeleted, 1, OwnCookie());
        Drain(100);
        EXPECT_EQ(IndexOf("settings 9") != std::string::npos, c.warned) << c.strategy;
    }
    // A failed deletion tells the user.
    boxes.clear();
    Route(eRouterMsg_SeatPhoneDeleted, 0, OwnCookie());
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"删除接听话机失败！"});
}

// ---- the outgoing number ------------------------------------------------------------------------------------------

TEST_F(MainCommandsTest, OneOutgoingNumberLeavesNothingToChoose)
{
    utility->outs = {OutPhone(41, 1, L"02066660001", true)};
    Open();
    Command(IDC_MF_DIRECT_LINE);
    ASSERT_NE(main->GetOutPhoneMenu(), nullptr);
    // The only number is also the bound one, so choosing it sends no request and must not put the
    // window into the waiting state either.
    Command(ID_MENU_OUTPHONE_FIRST);
    EXPECT_TRUE(utility->requests.empty());
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(main->IsOutSwitchAllowed());
}

TEST_F(MainCommandsTest, APendingOutgoingChangeKeepsTheMenuClosedUntilItsAnswer)
{
    struct Case {
        int kind;  // 0 the hidden number
        const char* request;
        INT answer;
    };
    // The kind of the second number selects the request: an ordinary one is switched to by key,
    // while kind 0 is reached by SetHideOutPhone, which has no key. Each has its own answer
    // message, and either one must end the wait.
    for (const Case c : {Case {1, "SwitchOutPhone", eRouterMsg_OutPhoneSwitched},
                         Case {0, "SetHideOutPhone", eRouterMsg_OutPhoneReset}}) {
        utility->outs = {OutPhone(41, 1, L"02066660001", true), OutPhone(42, c.kind, L"02066660002", false)};
        utility->requests.clear();
        if (!main)
            Open();
        Command(IDC_MF_DIRECT_LINE);
        CDOutPhoneMenu* menu = main->GetOutPhoneMenu();
        ASSERT_NE(menu, nullptr);
        // The bound number: nothing.
        Command(ID_MENU_OUTPHONE_FIRST);
        EXPECT_TRUE(utility->requests.empty());
        Command(ID_MENU_OUTPHONE_FIRST + 1);
        ASSERT_EQ(utility->requests.size(), 1u);
        EXPECT_EQ(utility->requests[0].first, c.request);
        EXPECT_FALSE(main->IsOutSwitchAllowed());
        // While the answer is outstanding the command must leave the old menu object in place; the
        // same command builds a menu again after the answer.
        Command(IDC_MF_DIRECT_LINE);
        EXPECT_EQ(main->GetOutPhoneMenu(), menu) << "no new menu while the change is pending";
        Route(c.answer, 1, OwnCookie());
        EXPECT_TRUE(main->IsOutSwitchAllowed());
        EXPECT_TRUE(boxes.empty());
        Command(IDC_MF_DIRECT_LINE);
        EXPECT_NE(main->GetOutPhoneMenu(), nullptr);
    }
}

TEST_F(MainCommandsTest, OutgoingAnswersShowFailuresOnlyForTheOwnCookie)
{
    struct Case {
        INT type;
        LONG_PTR cookieOffset;
        std::vector<std::wstring> boxes;
    };
    Open();
    // Each answer arrives as a failure, once with the window's cookie and once with another. The
    // box depends on the cookie, but in every row the outgoing number can be switched afterwards.
    const Case cases[] = {
        {eRouterMsg_OutPhoneSwitched, 0, {L"切换去电号码失败！"}},
        {eRouterMsg_OutPhoneReset, 0, {L"取消对外号码绑定失败！"}},
        {eRouterMsg_OutPhoneSwitched, 1, {}},
        {eRouterMsg_OutPhoneReset, 1, {}},
    };
    for (const Case& c : cases) {
        boxes.clear();
        Route(c.type, 0, OwnCookie() + c.cookieOffset);
        EXPECT_EQ(BoxTexts(), c.boxes) << c.type << " " << c.cookieOffset;
        EXPECT_TRUE(main->IsOutSwitchAllowed());
    }
}

// ---- hot keys -----------------------------------------------------------------------------------------------------

TEST_F(MainCommandsTest, HotKeyModifiersAsRegistered)
{
    struct Case {
        bool capture;
        WORD flags, vk;
        std::optional<UINT> registered;  // none: nothing registered
    };
    // The capture key holds hot-key control flags, where Shift is 1 and Alt is 4, while MOD_ALT is
    // 1 and MOD_SHIFT is 4, so the two change places and Ctrl stays 2. The message key's bits are
    // used as they are. Bit 8 is dropped for both: 9 becomes MOD_SHIFT for the capture key, and
    // 0x0B becomes 3 for the message key.
    const Case cases[] = {
        {true, 1, 0x78, MOD_SHIFT},   {true, 2, 0x78, MOD_CONTROL}, {true, 4, 0x78, MOD_ALT},
        {true, 9, 0x78, MOD_SHIFT},   {true, 7, 0x41, MOD_SHIFT | MOD_CONTROL | MOD_ALT},
        {true, 0, 0, std::nullopt},   {false, 3, 0xBE, 3u},          {false, 0x0B, 0xBE, 3u},
        {false, 0x0C, 0x42, 4u},      {false, 0, 0, std::nullopt},
    };
    Open();
    for (const Case& c : cases) {
        keys.grabbed.clear();
        CClientConfig& config = CClientConfig::Instance();
        (c.capture ? config.m_CapturePhoneNumberHotkey : config.m_CaptureMsgHotkey) = {c.flags, c.vk};
        // The first argument selects the message key and the second the capture key, so each row
        // registers one of them and the other setting cannot disturb the count of grabs.
        main->RegisterHotKeys(!c.capture, c.capture);
        if (c.registered) {
            ASSERT_EQ(keys.grabbed.size(), 1u) << c.flags;
            EXPECT_EQ(keys.grabbed[0].first, *c.registered) << c.flags;
            EXPECT_EQ(keys.grabbed[0].second, c.vk);
        } else {
            EXPECT_TRUE(keys.grabbed.empty()) << c.flags;
        }
        ::UnregisterHotKey(main->GetSafeHwnd(), c.capture ? kHotKeyCapture : kHotKeyMessage);
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MainCommandsTest, ATakenKeyIsAConflictButNoDesktopIsOnlyALogLine)
{
    // A key without modifiers is still a key: with flags 0 and 0x78 the grab is attempted and can
    // conflict. Only an empty setting, as in the test above, is left out.
    CClientConfig::Instance().m_CapturePhoneNumberHotkey = {0, 0x78};
    CClientConfig::Instance().m_CaptureMsgHotkey = {3, 0xBE};
    Open();
    keys.grabs = false;
    main->RegisterHotKeys(true, true);
    // The message key is tried first, so its text comes first.
    EXPECT_EQ(BoxTexts(), (std::vector<std::wstring>{L"提取消息热键与其它软件冲突！", L"屏幕取号热键与其它软件冲突！"}));
    boxes.clear();
    keys.available = false;
    main->RegisterHotKeys(true, true);
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(log.Has(L"未注册"));
}

TEST_F(MainCommandsTest, CaptureHotKeyTogglesByTheStoredModes)
{
    struct Case {
        int mode, previous;
        int newMode, newPrevious;
        std::wstring balloon;  // empty: none
    };
    // Columns are the mode and previous mode before the press, then both after it. In mode 4 the
    // press goes to the previous mode, so 4/2 becomes 2/4; if that is 4 as well it goes to 0. From
    // 2 or 0 it returns to 4 and remembers where it was. Mode 1 is left alone, without a balloon.
    const Case cases[] = {
        {4, 4, 0, 4, L"屏幕取号模式已经开启..."},
        {4, 2, 2, 4, L"智能取号模式已经开启..."},
        {4, 3, 3, 4, L"划选取号模式已经开启..."},
        {2, 0, 4, 2, L"屏幕取号模式已经关闭..."},
        {0, 4, 4, 0, L"屏幕取号模式已经关闭..."},
        {1, 0, 1, 0, L""},
    };
    Open();
    CClientConfig& config = CClientConfig::Instance();
    for (const Case& c : cases) {
        config.SetScreenCaptureModes(c.mode, c.previous);
        tray.balloons.clear();
        tray.states.clear();
        main->SendMessage(WM_HOTKEY, kHotKeyCapture, 0);
        EXPECT_EQ(config.GetCaptureMode(), c.newMode) << c.mode << "/" << c.previous;
        EXPECT_EQ(config.m_nScreenCapturePreMode, c.newPrevious) << c.mode << "/" << c.previous;
        if (c.balloon.empty()) {
            EXPECT_TRUE(tray.balloons.empty());
        } else {
            ASSERT_EQ(tray.balloons.size(), 1u);
            EXPECT_EQ(tray.balloons[0].text, c.balloon);
            EXPECT_EQ(tray.balloons[0].ms, 1000u);
        }
        // The tray is told once per press, even in the row where the mode does not change.
        ASSERT_EQ(tray.states.size(), 1u);
        EXPECT_EQ(tray.states[0], std::make_pair(true, c.newMode));
    }
}

TEST_F(MainCommandsTest, CaptureOnStoresTheModesBeforeCapturing)
{
    Open();
    CClientConfig& config = CClientConfig::Instance();
    // Capture is off and mode 3 was used before. The command must swap the pair first and start
    // the engine afterwards; in the opposite order the engine would be started with 4. Switching
    // off swaps the pair back to 4 and 3.
    config.SetScreenCaptureModes(4, 3);
    Command(ID_MENU_CAPTURE_ON);
    EXPECT_EQ(capture.starts, std::vector<int>{3}) << "the engine starts in the mode announced";
    EXPECT_EQ(config.GetCaptureMode(), 3);
    EXPECT_EQ(config.m_nScreenCapturePreMode, 4);
    ASSERT_EQ(tray.balloons.size(), 1u);
    EXPECT_EQ(tray.balloons[0].text, L"屏幕取号模式已经开启...");
    tray.balloons.clear();
    Command(ID_MENU_CAPTURE_OFF);
    EXPECT_EQ(config.GetCaptureMode(), 4);
    EXPECT_EQ(config.m_nScreenCapturePreMode, 3);
    EXPECT_NE(IndexOf("float.close"), std::string::npos);
    ASSERT_EQ(tray.balloons.size(), 1u);
    EXPECT_EQ(tray.balloons[0].text, L"屏幕取号模式已经关闭...");
}

// ---- the number fields' tips --------------------------------------------------------------------------------------

std::vector<std::pair<eMenuTipType, std::wstring>> TipLines(CPhoneToolTip& tip)
{
    std::vector<std::pair<eMenuTipType, std::wstring>> out;
    for (int i = 0; i < tip.GetItemCount(); ++i)
        out.push_back({tip.GetItem(i)->eType, tip.GetItem(i)->strText.GetString()});
    return out;
}

TEST_F(MainCommandsTest, AnswerPhoneTipListsTheBoundPhonesAndTheMessageReceiver)
{
    struct Case {
        USHORT strategy;
        bool receiverLines;
    };
    utility->seats = {Seat(31, L"01088880001", true), Seat(32, L"13900000002", false, true)};
    Open();
    const LPARAM at = MAKELPARAM(10, 80);
    // Strategy 1 is the one that hides the message receiver. The other two give four rows: a
    // heading and the bound phone, then a second heading and the receiver, which here is a
    // different phone.
    for (const Case c : {Case {0, true}, Case {2, true}, Case {1, false}}) {
        utility->strategy = c.strategy;
        // The low word of wParam is the kind of mouse action and the high word the field's id;
        // lParam is the pointer's position.
        main->SendMessage(WM_LGSTATIC_MOUSEACTION, MAKEWPARAM(eLGStaticMouseEnterText, IDC_MF_ANSWER_PHONE), at);
        const auto lines = TipLines(main->GetPhoneTip());
        ASSERT_EQ(lines.size(), c.receiverLines ? 4u : 2u) << c.strategy;
        EXPECT_EQ(lines[0], std::make_pair(eMenuTipHeader, std::wstring(L"当前接听来电号码")));
        EXPECT_EQ(lines[1].first, eMenuTipItem);
        EXPECT_NE(lines[1].second.find(L"01088880001"), std::wstring::npos);
        if (c.receiverLines) {
            EXPECT_EQ(lines[2], std::make_pair(eMenuTipHeader, std::wstring(L"当前接收短信号码")));
            EXPECT_NE(lines[3].second.find(L"13900000002"), std::wstring::npos);
        }
    }
    // Entering the field shows only its caption; leaving it removes the tip.
    main->SendMessage(WM_LGSTATIC_MOUSEACTION, MAKEWPARAM(eLGStaticMouseEnterTip, IDC_MF_ANSWER_PHONE), at);
    EXPECT_EQ(TipLines(main->GetPhoneTip()),
              (std::vector<std::pair<eMenuTipType, std::wstring>>{{eMenuTipCaption, L"接听话机"}}));
    main->SendMessage(WM_LGSTATIC_MOUSEACTION, MAKEWPARAM(eLGStaticMouseLeaveText, IDC_MF_ANSWER_PHONE), at);
    EXPECT_EQ(main->GetPhoneTip().GetItemCount(), 0);
}

TEST_F(MainCommandsTest, DirectLineTipListsBoundNumbersButNeverTheHiddenOne)
{
    utility->outs = {OutPhone(41, 1, L"02066660001", true), OutPhone(42, 0, L"02066660002", true),
                     OutPhone(43, 2, L"13900000003", true), OutPhone(44, 1, L"02066660004", false)};
    Open();
    main->SendMessage(WM_LGSTATIC_MOUSEACTION, MAKEWPARAM(eLGStaticMouseEnterText, IDC_MF_DIRECT_LINE),
                      MAKELPARAM(130, 80));
    CPhoneToolTip& tip = main->GetPhoneTip();
    // A heading and two of the four numbers: 42 is bound but of kind 0, the hidden one, and 44 is
    // not bound.
    ASSERT_EQ(tip.GetItemCount(), 3);
    EXPECT_EQ(std::wstring(tip.GetItem(0)->strText.GetString()), L"当前去电号码");
    EXPECT_NE(std::wstring(tip.GetItem(1)->strText.GetString()).find(L"02066660001"), std::wstring::npos);
    EXPECT_NE(std::wstring(tip.GetItem(2)->strText.GetString()).find(L"13900000003"), std::wstring::npos);
}

TEST_F(MainCommandsTest, NoTipsWhileAnIdentitySwitchIsPending)
{
    utility->orgs = {{5, L"甲公司"}, {7, L"乙公司"}};
    utility->seats = {Seat(31, L"01088880001", true)};
    Open();
    Command(IDC_MF_IDENTITY);
    Command(ID_MENU_IDENTITY_FIRST + 1);
    ASSERT_TRUE(main->IsIdentitySwitchPending());
    // An open menu keeps tips away as well. With the menu hidden, the pending switch is the only
    // reason left for the tip to stay empty.
    main->GetPopupMenu()->ShowWindow(SW_HIDE);
    main->SendMessage(WM_LGSTATIC_MOUSEACTION, MAKEWPARAM(eLGStaticMouseEnterText, IDC_MF_ANSWER_PHONE),
                      MAKELPARAM(10, 80));
    EXPECT_EQ(main->GetPhoneTip().GetItemCount(), 0);
}

// A press on a number field comes right after the pointer entered it: the field's tip is still
// waiting for its show delay when the press opens the field's menu. The tip shows activated, so
// had it shown then, the menu (which closes when it loses the focus) would have gone at once.
TEST_F(MainCommandsTest, AFieldsMenuOpenedByAPressStaysUpOverItsTip)
{
    struct Case {
        const char* name;
        UINT field;
        // A function rather than a pointer, because the menu exists only after the command and
        // `main` is a new window in each round.
        std::function<CMenuBase*()> menu;
    };
    utility->seats = {Seat(31, L"01088880001", true), Seat(32, L"13900000002", false)};
    utility->outs = {OutPhone(41, 1, L"02066660001", true), OutPhone(43, 2, L"13900000003", true)};
    const Case cases[] = {
        {"answer phone", IDC_MF_ANSWER_PHONE, [&]() -> CMenuBase* { return main->GetSeatPhoneMenu(); }},
        {"direct line", IDC_MF_DIRECT_LINE, [&]() -> CMenuBase* { return main->GetOutPhoneMenu(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        CPhoneToolTip& tip = main->GetPhoneTip();
        // The delay is shortened to 20 ms and the test then pumps for 200 ms, so a tip that was
        // still going to show would have done so by the time of the check.
        tip.SetShowDelay(20);
        CRect window;
        main->GetWindowRect(&window);
        ::SetCursorPos(window.left + 40, window.top + 90);
        main->SendMessage(WM_LGSTATIC_MOUSEACTION, MAKEWPARAM(eLGStaticMouseEnterText, c.field), MAKELPARAM(40, 80));
        // The tip has its rows but is still waiting for its delay. This is the moment at which the
        // press must open the menu and call the waiting tip off.
        ASSERT_GT(tip.GetItemCount(), 0);
        Command(c.field);
        CMenuBase* menu = c.menu();
        ASSERT_NE(menu, nullptr);
        Drain(200);
        EXPECT_TRUE(menu->IsWindowVisible());
        EXPECT_EQ(CWnd::GetFocus(), menu);
        EXPECT_FALSE(tip.IsWindowVisible());
        // Moving over the field while the menu is up starts no tip either.
        main->SendMessage(WM_LGSTATIC_MOUSEACTION, MAKEWPARAM(eLGStaticMouseEnterTip, c.field), MAKELPARAM(40, 80));
        Drain(200);
        EXPECT_TRUE(menu->IsWindowVisible());
        EXPECT_FALSE(tip.IsWindowVisible());
        // Once the menu is down the field's tip shows after its delay again.
        menu->ShowWindow(SW_HIDE);
        main->SendMessage(WM_LGSTATIC_MOUSEACTION, MAKEWPARAM(eLGStaticMouseEnterText, c.field), MAKELPARAM(40, 80));
        Drain(200);
        EXPECT_TRUE(tip.IsWindowVisible());
    }
}

// ---- other commands -----------------------------------------------------------------------------------------------

TEST_F(MainCommandsTest, HelpWithoutItsFileOffersTheOnlineHelp)
{
    Open();
    // Listens as the default observer, since the request for the online help leaves the window
    // through the router and does not show in `g_events`.
    Recorder router(eObserver_Default);
    answer = IDYES;
    Command(ID_MENU_HELP);
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"未找到帮助主题，是否获得在线帮助？"});
    EXPECT_EQ(boxes[0].type, 0x34u);
    Drain(100);
    EXPECT_EQ(router.types, std::vector<INT>{eRouterMsg_OpenHelpPage});
    CMessageRouter::GetInstance()->Subject().UnregisterObserver(&router);
}

TEST_F(MainCommandsTest, SettingsOpenOnTheirPageOnlyOnline)
{
    Open();
    Command(ID_MENU_SMS_SETTINGS);
    EXPECT_EQ(g_nSetupPageIndex, 9);
    EXPECT_NE(IndexOf("settings 9"), std::string::npos);
    // The settings were reachable a moment ago; the state is checked again at each command.
    layer.SetLoginState(eLoginState_Idle);
    Command(ID_MENU_SETTINGS);
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"客户端已掉线，请上线后再次尝试。"});
}

// ---- quick dial ---------------------------------------------------------------------------------------------------

TEST_F(MainCommandsTest, ARegisteredQuickDialServerIsToldTheWebServiceTasksAndIdentity)
{
    quickDialRegistered = true;
    // Address, port and identity are set before Open() because the window creates the quick dial
    // object, and passes on the web service's address, while it is itself being created.
    CClientConfig::Instance().m_strMainIpAddress = L"portal.velmor.test";
    CClientConfig::Instance().m_nPortalPort = 8080;
    utility->identity = 20001;
    Open();
    ASSERT_NE(main->GetQuickDial(), nullptr);
    // Compares the complete list, so telling the address must be the first and only call during
    // creation.
    EXPECT_EQ(g_events, std::vector<std::string>{"qd.http portal.velmor.test:8080"});
    Route(eRouterMsg_QuickDialTask, 0, 0);
    Route(eRouterMsg_IdentityChanged, 0, 0);
    EXPECT_NE(IndexOf("qd.task"), std::string::npos);
    EXPECT_NE(IndexOf("qd.org 20001"), std::string::npos);
    Command(IDC_MF_CALL_TASKS);
    ASSERT_FALSE(g_events.empty());
    // User id first, then the organisation: 10086001 is the fixed answer of the fake's GetUserId,
    // and 20001 is the identity set above.
    EXPECT_EQ(g_events.back(), "qd.open 10086001 20001");
    // The exit lets it go first.
    Command(ID_MENU_EXIT);
    EXPECT_EQ(main->GetQuickDial(), nullptr);
}

TEST_F(MainCommandsTest, WithoutTheQuickDialServerTheWindowGoesOnAndSaysSo)
{
    const std::filesystem::path folder = shelltest::NewFolder("applog");
    ASSERT_TRUE(shell::LogOpen(vl::FromPath(folder)));
    Open();
    // The log must be open before the window is created, as the failure is written then, and
    // closed before its folder is read. The files' names do not matter, so the contents are joined
    // and searched together.
    shell::LogClose();
    EXPECT_EQ(main->GetQuickDial(), nullptr);
    std::string written;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        written += shelltest::ReadBytes(e.path());
    EXPECT_NE(written.find("加载快拨模块失败"), std::string::npos) << written;
    // Call tasks then open nothing, and new tasks only mark the button.
    Route(eRouterMsg_QuickDialTask, 0, 0);
    Command(IDC_MF_CALL_TASKS);
    EXPECT_TRUE(g_events.empty());
}

// ---- the tray menu -----------------------------------------------------------------------------------------------

class TrayHost : public vl::mfc::desktop::TrayBackend {
public:
    std::vector<uint64_t> keys;
    bool Available() override { return true; }
    void Show(uint64_t key, const QIcon&, const QString&) override
    {
        if (std::find(keys.begin(), keys.end(), key) == keys.end())
            keys.push_back(key);
    }
    void Remove(uint64_t) override {}
    void Balloon(uint64_t, const QString&, const QString&, DWORD, int) override {}
    bool Geometry(uint64_t, int*, int*, int*, int*) override { return false; }
};

TEST_F(MainCommandsTest, TheTrayMenusExitIsTheExitCommand)
{
    TrayHost host;
    // Installed before Open(), because the icon is shown while the window is being created; the
    // earlier backend is put back at the end of the test, before `host` goes.
    auto* previous = vl::mfc::desktop::SetTrayBackend(&host);
    CClientConfig::Instance().m_CapturePhoneNumberHotkey = {2 | 4, 'Q'};  // hot-key control flags
    Open();
    ASSERT_FALSE(host.keys.empty()) << "the icon is on the tray host";
    vl::mfc::desktop::TrayMouse(host.keys.back(), WM_RBUTTONDOWN);
    Drain(100);
    CMenuEx* menu = main->GetPopupMenu();
    ASSERT_NE(menu, nullptr);
    tagMenuItemBase* exit = menu->FindItem(ID_MENU_EXIT);
    ASSERT_NE(exit, nullptr);
    EXPECT_EQ(std::wstring(exit->strText.GetString()), L"退 出");
    // Both capture items show the capture hot key.
    for (const auto& [id, text] : {std::pair {ID_MENU_CAPTURE_ON, L"屏幕取号(Ctrl+Alt+Q)"},
             std::pair {ID_MENU_CAPTURE_OFF, L"关闭取号(Ctrl+Alt+Q)"}}) {
        tagMenuItemBase* item = menu->FindItem(id);
        ASSERT_NE(item, nullptr) << id;
        EXPECT_EQ(std::wstring(menu->GetItemText(item).GetString()), text);
    }
    // The click goes to the middle of the item's own rectangle, so the menu's hit test and its
    // command are both exercised rather than the exit command being sent directly.
    const CPoint at = exit->rcItem.CenterPoint();
    kit::Click(menu->GetSafeHwnd(), at.x, at.y);
    Drain(100);
    EXPECT_NE(IndexOf("quit"), std::string::npos);
    vl::mfc::desktop::SetTrayBackend(previous);
}

// ---- other router messages ----------------------------------------------------------------------------------------

TEST_F(MainCommandsTest, PhoneDataChangesRefreshTheirField)
{
    struct Case {
        INT what;  // the payload's first value; -1 no payload
        bool answerPhone, directLine;
    };
    utility->seats = {Seat(31, L"01088880001", true)};
    utility->outs = {OutPhone(41, 1, L"02066660001", true)};
    Open();
    // The payload's first value tells what changed: 0 refreshes the direct line, 2 the answer
    // phone, and other values or a missing payload refresh nothing.
    for (const Case c : {Case {0, false, true}, Case {2, true, false}, Case {1, false, false}, Case {-1, false, false}}) {
        // The dash is a mark that no phone number produces: a field that still shows it afterwards
        // was not refreshed.
        main->m_fldAnswerPhone.SetCtrlText(L"-");
        main->m_fldDirectLine.SetCtrlText(L"-");
        INT payload = c.what;
        tagRouterMessage m;
        m.nType = eRouterMsg_OperSynPush;
        // The message is built here because Route() has no payload. It points to a local variable,
        // which is sufficient as the window handles it before the call returns.
        m.pPayload = c.what < 0 ? nullptr : &payload;
        main->OnRouterMsg(&m);
        CString phone, line;
        main->m_fldAnswerPhone.GetCtrlText(phone);
        main->m_fldDirectLine.GetCtrlText(line);
        EXPECT_EQ(phone != L"-", c.answerPhone) << c.what;
        EXPECT_EQ(line != L"-", c.directLine) << c.what;
    }
}

TEST_F(MainCommandsTest, Router210OpensTheSettingsOnThePage)
{
    Open();
    // The page travels as the param and the organisation as the value; both end in globals that
    // the settings window is opened with.
    Route(eRouterMsg_OpenSettingsPage, 9, 20001);
    EXPECT_EQ(g_nSetupPageIndex, 9);
    EXPECT_EQ(g_llSetupOrgId, 20001);
    EXPECT_NE(IndexOf("settings 9"), std::string::npos);
}

TEST_F(MainCommandsTest, IdentityFailureRollsBackForEveryCookie)
{
    Open();
    // Unlike the phone answers, a failed identity switch is shown even when the cookie is not the
    // window's own.
    Route(eRouterMsg_IdentitySwitched, 0, OwnCookie() + 7);
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"身份切换失败，系统将自动回滚到前一个身份！"});
}

// ---- the message assistant ----------------------------------------------------------------------------------------

TEST_F(MainCommandsTest, AssistantItemsOpenByTheirKind)
{
    struct Case {
        int itemKind, messageType;
        bool groupOpen;
        std::string opened;  // empty: nothing
    };
    // Kind 3 is the group window, opened unless it is open already. Kind 0 opens a message item
    // for type 3 but not for type 4, and kind 1 opens nothing here.
    const Case cases[] = {
        {3, 0, false, "group.open"},
        {3, 0, true, ""},
        {0, 3, false, "item"},
        {0, 4, false, ""},
        {1, 0, false, ""},
    };
    struct Items : Messages {
        bool open = false;
        bool IsGroupWindowOpen() override { return open; }
        void OpenSMessageItem(const tagMAItemInfo&) override { Event("item"); }
    };
    auto items = std::make_shared<Items>();
    // Takes the place of the fixture's message service, so it has to happen before the window is
    // opened and uses it.
    shell::RegisterShortMessages(items);
    Open();
    for (const Case& c : cases) {
        g_events.clear();
        items->open = c.groupOpen;
        auto* record = new tagMAItemInfo;
        record->nItemKind = c.itemKind;
        record->nMessageType = c.messageType;
        // The window frees the record, opened or not.
        main->SendMessage(WM_MASSISTANT_NOTICE, 0, reinterpret_cast<LPARAM>(record));
        if (c.opened.empty())
            EXPECT_TRUE(g_events.empty()) << c.itemKind << "/" << c.messageType;
        else
            EXPECT_EQ(g_events, std::vector<std::string>{c.opened}) << c.itemKind << "/" << c.messageType;
    }
}

// The assistant's contact notice: the contact service answers by reference with one
// reference of the caller's; the details window opens on the contact and the reference goes.
class DetailContacts : public svctest::StubContactService {
public:
    // A borrowed pointer: it holds no reference, so the test must keep the contact alive as long
    // as this service is in use.
    IContact* contact = nullptr;
    HRESULT FindContact(LONG, LONG, VARIANT* found) override
    {
        // The added reference belongs to whoever receives the variant. The window has to release
        // it after the details were opened, and the test below counts exactly that.
        contact->AddRef();
        found->vt = VT_BYREF;
        found->byref = contact;
        return S_OK;
    }
};

class DetailWindows : public shelltest::QuietContacts {
public:
    // Stores addresses for comparison only and adds no reference, so it does not disturb the count
    // being measured.
    std::vector<IContact*> opened;
    void OpenLMDetailWindow(IContact* c) override { opened.push_back(c); }
};

TEST_F(MainCommandsTest, AssistantContactNoticeOpensTheDetailsAndReleasesTheContact)
{
    CComPtr<DetailContacts> contacts;
    contacts.Attach(svctest::Make<DetailContacts>());
    CComPtr<svctest::FakeContact> contact;
    contact.Attach(svctest::Make<svctest::FakeContact>());
    contacts->contact = contact;
    auto windows = std::make_shared<DetailWindows>();
    shell::RegisterContactsWindow(windows);
    Open();
    layer.m_pContact = contacts;
    // Release returns the count that remains, so an AddRef followed by a Release reads the count
    // without changing it. It is read here before the notice and in the same way after it; a
    // reference kept by the window would make the second figure larger.
    contact.p->AddRef();
    const ULONG before = contact.p->Release();
    auto* record = new tagMAItemInfo;
    record->lOrgId = 1;
    record->lLMServerId = 41;
    main->SendMessage(WM_MASSISTANT_NOTICE, 3, reinterpret_cast<LPARAM>(record));
    ASSERT_EQ(windows->opened.size(), 1u);
    EXPECT_EQ(windows->opened[0], static_cast<IContact*>(contact.p));
    contact.p->AddRef();
    EXPECT_EQ(contact.p->Release(), before) << "the service's reference was released";
    layer.m_pContact.Release();
}

TEST_F(MainCommandsTest, AnEmptyAssistantSettlesTheTrayOnce)
{
    Open();
    // Cleared after Open(), together with the recorded states, so that whatever happened during
    // creation does not count.
    layer.m_bTraySettled = 0;
    tray.states.clear();
    main->SendMessage(WM_MASSISTANT_NOTICE, MAKEWPARAM(1, 0), 0);
    // The same notice again: the flag set by the first one must keep the tray from being told
    // twice.
    main->SendMessage(WM_MASSISTANT_NOTICE, MAKEWPARAM(1, 0), 0);
    EXPECT_EQ(layer.m_bTraySettled.load(), 1);
    EXPECT_EQ(tray.states.size(), 1u);
}

// ---- word capture -------------------------------------------------------------------------------------------------

TEST_F(MainCommandsTest, CapturesFromTheWordCaptureProgramByKind)
{
    struct Case {
        ULONG_PTR word;
        const wchar_t* logged;  // empty: nothing handed on
    };
    // The top bit of the word marks a failed capture and the remaining bits the kind: 0 is taken
    // at the cursor, 1 and 2 are a selection, and 5 is unknown and handed on to nobody. The
    // message is answered TRUE in each case.
    const Case cases[] = {
        {0x0000, L"取词（光标）成功"},
        {0x80000000u, L"取词（光标）失败"},
        {0x0001, L"取词（划选）成功"},
        {0x80000002u, L"取词（划选）失败"},
        {0x0005, L""},
    };
    Open();
    for (const Case& c : cases) {
        log.lines.clear();
        std::wstring text = L"13800138000";
        COPYDATASTRUCT data;
        data.dwData = c.word;
        // The size is in bytes and includes the closing zero. The text lives in a local string,
        // which is enough because SendMessage returns only after the window has dealt with it.
        data.cbData = DWORD((text.size() + 1) * sizeof(wchar_t));
        data.lpData = text.data();
        EXPECT_EQ(main->SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)), TRUE);
        if (*c.logged)
            EXPECT_TRUE(log.Has(c.logged)) << std::hex << c.word;
        else
            EXPECT_FALSE(log.Has(L"取词")) << std::hex << c.word;
    }
}

TEST_F(MainCommandsTest, CaptureTextsOverOneKibibyteAreRefusedUnread)
{
    Open();
    // 255 wide characters and their zero fill the kibibyte; one more is over it.
    for (size_t chars : {size_t(255), size_t(256)}) {
        log.lines.clear();
        std::wstring text(chars, L'1');
        COPYDATASTRUCT data;
        data.dwData = 0;
        // With four-byte wide characters 255 + 1 give exactly 1024 bytes and are accepted, while
        // 256 + 1 give 1028 and are refused with a log line of their own.
        data.cbData = DWORD((text.size() + 1) * sizeof(wchar_t));
        data.lpData = text.data();
        EXPECT_EQ(main->SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)), TRUE);
        const bool taken = chars == 255;
        EXPECT_EQ(log.Has(L"取词（光标）成功"), taken) << chars;
        EXPECT_EQ(log.Has(L"取词内容过长"), !taken) << chars;
    }
}

} // namespace
