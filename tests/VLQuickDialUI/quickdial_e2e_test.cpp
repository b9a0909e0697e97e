// The quick-dial window end to end on an X display: the service manager, the telephony
// engine and the call-control library logged in against the access double, the web client
// against the web double, the quick-dial server's window opened as the main program opens it
// and worked with pointer input: the task's number is called, the platform rings the
// seat and the customer, the call is talked and hung up, "有意向" and a description are saved,
// and the next number is offered. Screenshots during the call and after the save are kept
// beside the build.
#include "ui_fakes.h"

#include "DialFlow.h"
#include "DialogTask.h"
#include "SkinResourceManager.h"

#include "common/fake_call_window.h"
#include "RoadContext.h"

#include "common/double_process.h"
#include "road_support.h"
#include "common/web_double_client.h"
#include "common/xtest.h"
#include "common/project_skin.h"

#include <QGuiApplication>

#include <cstdlib>

namespace {

using namespace qdtest;
using namespace vlqd;
namespace kit = vl::mfc::test;

using vl::mfc::xtest::PngPath;

bool WaitFor(const std::function<bool()>& done, int ms = 15000)
{
    return kit::PumpUntil(done, ms);
}

// A click at the centre of a window, through the display's input path.
void ClickOn(CWnd& w)
{
    CRect r;
    w.GetClientRect(&r);
    kit::MouseMove(w.GetSafeHwnd(), r.CenterPoint().x, r.CenterPoint().y);
    kit::PumpMessages(40);
    kit::Click(w.GetSafeHwnd(), r.CenterPoint().x, r.CenterPoint().y);
    kit::PumpMessages(120);
}

// The dial flow of the test's own task data.
class FlowDialer final : public vlqd::IQDDialer {
public:
    explicit FlowDialer(CDialFlow& flow) : m_flow(flow) {}
    void SetNotifyWnd(HWND hwnd, int key) override { m_flow.SetNotifyWnd(hwnd, key); }
    int StartDial(const std::wstring& number, int status) override { return m_flow.StartDial(number, status); }
    int CancelDial() override { return m_flow.CancelDial(); }
    int HangUp() override { return m_flow.HangUp(); }
    bool IsDialing() const override { return m_flow.IsDialing(); }
    int SendMsg(const std::wstring& number, const std::wstring& text) override { return m_flow.SendMsg(number, text); }

private:
    CDialFlow& m_flow;
};

const char* kTask = R"({
  "getTaskList": {"body": {"result": 1, "data": [{"taskId": 11, "taskName": "九月回访", "createUserName": "王芳",
      "createTime": "2026-03-01 09:00:00", "isPublic": 0, "totalPhoneNum": 200, "totalMemberNum": 3}]}},
  "getPhoneList": {"body": {"result": 1, "datacount": 2, "data": [
      {"phoneId": 501, "batchId": 7, "userName": "张三", "phoneNo": "13800138000", "desc": "老客户", "province": "广东",
       "city": "深圳", "channel": 2, "phoneType": 1, "isPublic": 0},
      {"phoneId": 502, "batchId": 7, "userName": "李四", "phoneNo": "13900139000", "desc": "", "province": "广东",
       "city": "广州", "channel": 0, "phoneType": 1, "isPublic": 0}]}},
  "countTaskExecution": {"body": {"result": 1, "datacount": 1,
      "data": [{"totalNum": 200, "totalFinishedNum": 150, "selfFinishedNum": 160}]}},
  "setDialedInfo": {"body": {"result": 1}}
})";

TEST(QuickDialEndToEnd, ATaskNumberIsCalledSavedAndTheNextOffered)
{
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "no X display";
    setenv("VELMOR_XRC_WAIT_MS", "5000", 1);

    vltest::WebDouble web;
    web.Script(kTask);
    vltest::DoubleProcess access("access_double.py",
        {"--scenario-name", "demo", "--override",
         R"({"auth_answers": {"0x10000027": {"result": 2, "data": true}},
             "auth": {"call_rates": {"*": {"llPrice": 12, "llMaxCallDur": 600}}}})",
         "--bind", "127.0.0.2"});
    char tmpl[] = "/tmp/vlqd-e2e-XXXXXX";
    const std::string folder = mkdtemp(tmpl);

    // The seat logs in, as the main program does before it offers quick dial.
    vltest::CallWindowServer callWindows;
    vldemo::DoublePorts ports;
    ports.locator = access.Port("LOCATOR");
    ports.control = access.Port("CONTROL");
    vldemo::RoadOptions options;
    options.logFolder = folder;
    options.wrongPassword = false;
    std::vector<vldemo::Step> steps;
    vldemo::RoadContext ctx(ports, options, steps, nullptr);
    ASSERT_TRUE(ctx.control.Usable());
    ASSERT_TRUE(vldemo::RunLoginRoad(ctx));
    ASSERT_FALSE(ctx.events.WaitForPrefix("state 6 0 4 1", ctx.loginMark, 20000).empty())
        << "the engine did not log in at the call-control platform";

    CComPtr<IVLAccountService> account;
    ASSERT_EQ(vl::com::CreateInstance<IVLAccountService>(CLSID_VLAccountService, &account), S_OK);
    tagVLAC_ACCOUNT_SIMPLE_INFO info {};
    ASSERT_EQ(account->GetSimpleDisplayInfo(&info), S_OK);
    const ULONGLONG user = ULONGLONG(info.llUserId), org = ULONGLONG(info.curllOrgId);
    for (LPWSTR p : {info.Name, info.Identity, info.RegistMobile, info.ListenPhone.pstrCountry,
             info.ListenPhone.pstrArea, info.ListenPhone.pstrPhone, info.ListenPhone.pstrExtend,
             info.DisplayPhone.pstrCountry, info.DisplayPhone.pstrArea, info.DisplayPhone.pstrPhone,
             info.DisplayPhone.pstrExtend})
        SysFreeString(p);

    // The skin the program shows, and the server's task data and dial flow.
    CSkinResourceManager::InitaliseVarnex();
    CString theme = vltest::ThemePath();
    CSkinResourceManager::SetApplicationTheme(theme, COLORREF(-1));
    CQuickDialData data;
    data.Init();
    data.SetHttpInfo(L"127.0.0.1", USHORT(web.Port()));
    CDialFlow flow([&] { return data.GetOrgId(); });
    flow.Init();
    FlowDialer dialer(flow);
    vlqd::SetData(&data);
    vlqd::SetDialer(&dialer);

    // A notice would stop the run: each is kept, answered and shown at the end.
    std::vector<SystemTipRequest> boxes;
    SystemTipAnswerer previous = SetSystemTipAnswerer([&](const SystemTipRequest& r) {
        boxes.push_back(r);
        return IDOK;
    });

    vlqd::CMainframeLauncher& launcher = vlqd::CMainframeLauncher::Instance();
    launcher.Open();
    data.SetUserInfo(user, org);
    ASSERT_TRUE(WaitFor([&] { return launcher.Window() != nullptr; }));
    auto* frame = dynamic_cast<CQuickDialMainframe*>(CWnd::FromHandlePermanent(launcher.Window()));
    ASSERT_NE(frame, nullptr);
    auto* task = dynamic_cast<CDialogTask*>(frame->GetPage(QD_TAB_TASK));
    ASSERT_NE(task, nullptr);
    CDialogDial& page = task->GetDialPage();
    ASSERT_TRUE(WaitFor([&] { return page.GetCurPhone().phoneid == 501u; }, 20000))
        << "task " << task->GetCurTaskId() << ", number " << page.GetCurPhone().phoneid;
    EXPECT_EQ(task->GetCurTaskId(), 11);
    EXPECT_EQ(WindowText(page.m_stcPhone), CString(L"电话：138****8000 广东 深圳 电信"));

    // Start: the dial reaches the platform, which rings the seat, then the customer.
    ClickOn(page.m_btnStart);
    bool ok = false;
    ctx.control.Ask(R"({"cmd":"xrc_received","command":"0x6005","count":1,"timeout_ms":15000})", ok);
    ASSERT_TRUE(ok) << "the dial did not reach the platform";
    EXPECT_TRUE(WaitFor([&] { return page.GetCallState() == CDialogDial::kCalling; }));
    ASSERT_TRUE(Play(ctx.control,
        R"([{"event":"EvSeatRingBack","fields":{"time":"$time","seatstate":2}},)"
        R"({"delay_ms":50,"event":"EvSeatAnswer","fields":{"time":"$time","userstate":4,"userphone":"075526543210"}},)"
        R"({"delay_ms":50,"event":"EvUserRing","fields":{"callid":"$callid","time":"$time","userstate":2}},)"
        R"({"delay_ms":50,"event":"EvUserAnswer","fields":{"callid":"$callid","time":"$time","userstate":4}}])"));
    ASSERT_TRUE(WaitFor([&] { return page.GetCallState() == CDialogDial::kTalking; }));
    EXPECT_TRUE(page.m_btnStop.IsWindowVisible());
    // The call clock runs.
    EXPECT_TRUE(WaitFor([&] { return WindowText(page.m_stcStatus).Find(L"通话中...00:00:0") == 0 &&
                                     WindowText(page.m_stcStatus) != L"通话中...00:00:00"; }, 5000))
        << std::string(CStringA(WindowText(page.m_stcStatus)).GetString());
    kit::PumpMessages(300);
    EXPECT_TRUE(kit::SaveScreenPng(PngPath("quickdial-call.png")));

    // The customer hangs up.
    ASSERT_TRUE(Play(ctx.control,
        R"([{"event":"EvUserHook","fields":{"callid":"$callid","account":"$logid","type":1,"time":"$time",)"
        R"("userphone":"$userphone","seatphone":"075526543210","seatnum":"8001","callres":"normal","calldur":"3",)"
        R"("isrec":0,"isseathook":0,"rid":"$rid"}}])"));
    ASSERT_TRUE(WaitFor([&] { return page.GetCallState() == CDialogDial::kEnded; }));
    EXPECT_EQ(WindowText(page.m_stcStatus).Find(L"通话结束  00:00:"), 0);

    // "有意向", a description, Save.
    ClickOn(page.m_radios[4]);
    EXPECT_EQ(page.GetResultStatus(), (std::pair<int, int> {1, 5}));
    ClickOn(page.m_editDescription);
    kit::TypeText(page.m_editDescription.GetSafeHwnd(), L"有意向，下周回访");
    kit::PumpMessages(50);
    ClickOn(page.m_btnSave);
    ASSERT_TRUE(WaitFor([&] {
        for (auto& r : web.Requests())
            if (r.path.find("/setDialedInfo.do") != std::string::npos)
                return true;
        return false;
    })) << "no submission reached the web service";
    std::string body;
    for (auto& r : web.Requests())
        if (r.path.find("/setDialedInfo.do") != std::string::npos)
            body = r.body;
    EXPECT_EQ(Field(body, "phoneId"), "501");
    EXPECT_EQ(Field(body, "taskId"), "11");
    EXPECT_EQ(Field(body, "userId"), std::to_string(user));
    EXPECT_EQ(Field(body, "connectStatus"), "1");
    EXPECT_EQ(Field(body, "dialedStatus"), "5");
    EXPECT_EQ(Field(body, "desc"), "有意向，下周回访") << body;
    EXPECT_TRUE(WaitFor([&] { return page.IsSaved() && !page.m_btnSave.IsWindowEnabled(); }));
    EXPECT_EQ(WindowText(page.m_stcSaved), CString(L"已保存"));
    kit::PumpMessages(300);
    EXPECT_TRUE(kit::SaveScreenPng(PngPath("quickdial-saved.png")));

    // After the cool-down, Next offers (and calls) the next number.
    ASSERT_TRUE(WaitFor([&] { return page.m_btnNext.IsWindowEnabled() != FALSE; }, 10000));
    ClickOn(page.m_btnNext);
    EXPECT_TRUE(WaitFor([&] { return page.GetCurPhone().phoneid == 502u; }));
    EXPECT_EQ(WindowText(page.m_stcClient), CString(L"客户姓名：李四"));
    ctx.control.Ask(R"({"cmd":"xrc_received","command":"0x6005","count":2,"timeout_ms":15000})", ok);
    EXPECT_TRUE(ok) << "the next number was not dialled";
    ASSERT_TRUE(WaitFor([&] { return page.GetCallState() == CDialogDial::kCalling; }));
    ClickOn(page.m_btnCancel);
    ASSERT_TRUE(WaitFor([&] { return !flow.IsDialing() && page.GetCallState() == CDialogDial::kEnded; }));
    // The cancelled call's result ("占线") is saved too, or the window would not close.
    ClickOn(page.m_radios[1]);
    ClickOn(page.m_btnSave);
    EXPECT_TRUE(WaitFor([&] { return page.IsSaved(); }));
    EXPECT_TRUE(boxes.empty()) << std::string(CStringA(boxes.front().text.c_str()).GetString());

    // Closing the window ends its thread.
    ::PostMessageW(launcher.Window(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(WaitFor([&] { return !launcher.IsRunning(); }, 10000));
    SetSystemTipAnswerer(previous);
    vlqd::SetDialer(nullptr);
    vlqd::SetData(nullptr);
    data.Shutdown();
    if (ctx.session)
        AtlUnadvise(ctx.session, __uuidof(_IVLServiceSessionEvents), ctx.sessionCookie);
    unsetenv("VELMOR_XRC_WAIT_MS");
}

} // namespace
