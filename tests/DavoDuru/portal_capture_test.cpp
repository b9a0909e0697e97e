// The portal's pages opened signed on through the configured addresses, and the screen-word
// capture switched on after a login in the configured mode.
#include "layer_fakes.h"
#include "service_stubs.h"
#include "GetWordController.h"
#include "ServiceMAgent.h"

#include "kxhelp/TString.h"
#include "win/codepage.h"

#include <gtest/gtest.h>

using namespace shell;

using namespace svctest;

namespace {


class Utility : public StubAuthUtility {
public:
    HRESULT GetIdentify(LONGLONG* id) override
    {
        *id = 12;
        return S_OK;
    }
    HRESULT GetUserRegisteMobilePhone(BSTR* p) override
    {
        *p = SysAllocString(L"13800000001");
        return S_OK;
    }
    HRESULT GetUserDetail(LONGLONG, tagVLALayerLADetail* d) override
    {
        d->pstrName = CTString::CoAllocAndCopy(L"张三");
        return S_OK;
    }
};

// Addresses that show what they were built from; "" where the test leaves one unconfigured.
class Addresses : public IClientConfig {
public:
    bool configured = true;
    std::wstring GetPersonalHomePageUrl(const std::wstring& a, const std::wstring& d) override
    {
        return L"https://portal/home?" + a + L"&" + d;
    }
    std::string GetClubIndexUrl(const std::wstring& a, const std::wstring& d, const std::wstring& name,
        const std::wstring& mobile) override
    {
        return vl::WideToUtf8(L"https://portal/club?" + a + L"&" + d + L"&" + name + L"&" + mobile);
    }
    std::wstring GetQuickDialCenterUrl(const std::wstring& a, const std::wstring&, LONGLONG org) override
    {
        return L"https://portal/qd?" + a + L"&" + std::to_wstring(org);
    }
    std::wstring GetPayPageUrl(const std::wstring& a, const std::wstring&, LONGLONG org) override
    {
        return configured ? L"https://portal/pay?" + a + L"&" + std::to_wstring(org) : L"";
    }
    std::wstring GetPhoneNumberManageUrl(const std::wstring& a, const std::wstring&, LONGLONG org) override
    {
        return configured ? L"https://portal/phones?" + a + L"&" + std::to_wstring(org) : L"";
    }
    std::wstring GetHelpFileUrl() override { return configured ? L"https://portal/help" : L""; }
    int GetCaptureMode() override { return captureMode; }
    int captureMode = 4;
};

class Browser : public IPrompts {
public:
    void OpenUrl(const std::wstring& url) override { opened.push_back(url); }
    std::vector<std::wstring> opened;
};

} // namespace

TEST(PortalTest, PagesOpenSignedOnAndUnconfiguredOnesStayClosed)
{
    RecordingLog log;
    Addresses config;
    Browser browser;
    ShellHooks h;
    h.log = &log;
    h.config = &config;
    h.prompts = &browser;
    HooksGuard guard(h);
    CVLServiceLayer layer;
    Utility* utility = Make<Utility>();
    layer.m_pUtility = utility;
    layer.SetAccount(L"acc");
    layer.SetPasswordHash(L"d1g35t");
    CVLServiceLayer::SetInstance(&layer);
    CVLServiceMAgent* agent = CVLServiceMAgent::GetInstance();

    struct Case {
        const char* page;
        std::function<void()> open;
        std::wstring configured; // "" when nothing may open without an address
        bool opensEmpty;
    };
    const Case cases[] = {
        {"home", [&] { agent->OpenPersonalHomePage(); }, L"https://portal/home?acc&d1g35t", true},
        {"club", [&] { agent->OpenClubPage(); }, L"https://portal/club?acc&d1g35t&张三&13800000001", true},
        {"quick dial", [&] { agent->OpenQuickDialCenter(); }, L"https://portal/qd?acc&12", true},
        {"pay", [&] { agent->OpenPayPage(0); }, L"https://portal/pay?acc&0", false},
        {"phones", [&] { agent->OpenPhoneNumberManagePage(12); }, L"https://portal/phones?acc&12", false},
        {"help", [&] { agent->OpenHelpPage(); }, L"https://portal/help", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        config.configured = true;
        browser.opened.clear();
        c.open();
        EXPECT_EQ(browser.opened, std::vector<std::wstring> {c.configured});
        config.configured = false;
        browser.opened.clear();
        c.open();
        // The always-opened pages do not depend on the switch; the others stay closed.
        EXPECT_EQ(browser.opened.size(), c.opensEmpty ? 1u : 0u);
    }
    // Sign-on addresses carry the digest: none reaches the log.
    EXPECT_FALSE(log.Has(L"d1g35t"));

    // A recharge message of the service opens the current identity's recharge page.
    config.configured = true;
    browser.opened.clear();
    layer.m_MessageSink.OnInternalMessage(8, nullptr, 0);
    EXPECT_EQ(browser.opened, std::vector<std::wstring> {L"https://portal/pay?acc&12"});

    CVLServiceLayer::SetInstance(nullptr);
    layer.m_pUtility.Release();
    utility->Release();
}

namespace {

class Capture : public IWordCapture {
public:
    bool Start(HWND controller, int mode) override
    {
        starts.push_back(mode);
        windows.push_back(controller);
        return works;
    }
    void Stop() override { ++stops; }
    bool works = true;
    std::vector<int> starts;
    std::vector<HWND> windows;
    int stops = 0;
};

} // namespace

// After a login the capture starts in the configured mode two seconds later, once; the mode
// "off" stops it.
TEST(CaptureTest, StartedAfterLoginInTheConfiguredMode)
{
    ManualTimers timers;
    RecordingLog log;
    Addresses config;
    Capture capture;
    ShellHooks h;
    h.timers = &timers;
    h.log = &log;
    h.config = &config;
    h.capture = &capture;
    HooksGuard guard(h);
    CComObject<FakeSession>* session = nullptr;
    CComObject<FakeSession>::CreateInstance(&session);
    session->AddRef();
    CVLServiceLayer layer;
    layer.CreateHiddenWindow();
    layer.m_pSession = session;
    CVLServiceLayer::SetInstance(&layer);
    CGetWordController* controller = CGetWordController::GetInstance();
    ASSERT_TRUE(controller->CreateHiddenWindow());

    struct Step {
        int mode;
        bool works;
        std::vector<int> starts;
        int stops;
        bool enabled;
    };
    const Step steps[] = {
        {2, false, {2}, 0, false},   // the capture could not start: tried again at the next login
        {1, true, {2, 1}, 0, true},  // runs in the configured mode
        {4, true, {2, 1}, 1, false}, // "off": stopped
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.mode);
        config.captureMode = s.mode;
        capture.works = s.works;
        layer.SetPassword(L"pw");
        layer.Login();
        layer.m_SessionSink.OnServiceStateEvent(eVLSS_STATE_EVENT_LOGIN, 1, nullptr, eVLSV_MODEL_VLUSERAPP);
        Drain();
        if (s.mode == 4) {
            // Enabled from the step before: the login starts no capture timer; the timer's
            // turn in the mode "off" stops it.
            EXPECT_EQ(timers.running.count(eTimer_Capture), 0u);
            layer.OnTimer(eTimer_Capture);
        } else {
            ASSERT_EQ(timers.running.count(eTimer_Capture), 1u);
            EXPECT_EQ(timers.running[eTimer_Capture], 2000u);
            layer.OnTimer(eTimer_Capture);
        }
        EXPECT_EQ(capture.starts, s.starts);
        EXPECT_EQ(capture.stops, s.stops);
        EXPECT_EQ(controller->IsEnabled(), s.enabled);
        layer.Logout();
        layer.SetLoginState(eLoginState_Idle);
    }
    EXPECT_EQ(capture.windows.back(), controller->GetSafeHwnd());

    CVLServiceLayer::SetInstance(nullptr);
    layer.m_pSession.Release();
    session->Release();
}
