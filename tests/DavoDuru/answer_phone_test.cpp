// The answer-phone wizard on its own UI thread: numbers checked before any request, the code
// asked for and checked through the web double, the seat phone added or modified through a
// scripted authentication layer answering with the wizard's cookie, one wizard per kind, and
// the exit closing what is open.
#include "account_fakes.h"
#include "layer_fakes.h"

#include "AccountDialogsResource.h"
#include "AnswerPhoneWizard.h"
#include "SystemTipDlg.h"
#include "VLServiceLayer.h"
#include "WebApi.h"

#include "common/web_double_client.h"
#include "mfc/testkit/testkit.h"
#include "win/codepage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace shell;

namespace kit = vl::mfc::test;
using namespace accounttest;

namespace {

// The box shown once the code was sent. Sending runs over the web double, so tests wait for this
// text before they type a code.
const wchar_t kSent[] = L"确认码已发送，请注意查收！";

class Config : public IClientConfig {
public:
    std::wstring GetHttpRequestUrl(int type) override
    {
        // Looks the type up without adding it to the map; a type with no entry gives an empty
        // address. The fixture fills 1 for sending a code and 2 for checking it.
        auto it = urls.find(type);
        return it == urls.end() ? L"" : it->second;
    }
    std::map<int, std::wstring> urls;
};

// The window that asked for the wizard: it takes the finished wizard's phone record.
struct Outcome {
    // Stays -1 until a wizard reports. The tests expect 0 after the finish button and 1 when the
    // wizard is closed earlier.
    int result = -1;
    int kind = 0;
    tagPhoneInfoNode phone;
};
// A window procedure has no access to the fixture, so it reaches the current test's list through
// this pointer, which is null outside a test.
std::vector<Outcome>* g_outcomes = nullptr;
LRESULT CALLBACK RequesterProc(HWND h, UINT msg, WPARAM w, LPARAM l)
{
    if (msg == WM_VALIDATEPHONE_DONE) {
        // The message hands over ownership of the phone record. Taking it first frees it even when
        // no test is listening.
        std::unique_ptr<tagPhoneInfoNode> phone(reinterpret_cast<tagPhoneInfoNode*>(l));
        // The high word carries the result and the low word the wizard's kind. A message without a
        // phone is kept as an empty record, so the outcome still counts.
        if (g_outcomes)
            g_outcomes->push_back({int(HIWORD(w)), int(LOWORD(w)), phone ? *phone : tagPhoneInfoNode {}});
        return 0;
    }
    return DefWindowProcW(h, msg, w, l);
}

std::wstring TextOf(CWnd& wnd)
{
    CString text;
    wnd.GetWindowText(text);
    return text.GetString();
}

void Command(CWnd& dialog, UINT id)
{
    // SendMessage returns only after the handler has run, so a test can check the step or the
    // boxes on the next line. A click that opens a wait window needs PostCommand instead.
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(::GetDlgItem(dialog.m_hWnd, id)));
}

// A click that opens a wait window: the wait runs modally inside the click's handler, so a
// sent click would hold the test until the wait's own time-out.
void PostCommand(CWnd& dialog, UINT id)
{
    dialog.PostMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(::GetDlgItem(dialog.m_hWnd, id)));
}

class AnswerPhoneTest : public ::testing::Test {
protected:
    // One web double serves the whole suite; the constructor resets it, so requests and scripts of
    // one test do not reach the next.
    static void SetUpTestSuite() { s_double = std::make_unique<vltest::WebDouble>(); }
    static void TearDownTestSuite() { s_double.reset(); }

    AnswerPhoneTest() : m_guard(Hooks())
    {
        s_double->Reset();
        config.urls[1] = vl::Utf8ToWide(s_double->Page("sendMessage"));
        config.urls[2] = vl::Utf8ToWide(s_double->Page("validateMessage"));
        utility = svctest::Make<AccountUtility>();
        layer.SetAccount(L"13800000001");
        layer.SetPasswordHash(L"0123456789abcdef0123456789abcdef");
        CVLServiceLayer::SetInstance(&layer);
        layer.m_pUtility = utility;
        // Replaces the tip box: its text is recorded and the answer returned at once, so no box
        // stops a test. The former answerer is kept because this one captures the fixture and must
        // be taken out before it dies.
        m_answerer = SetSystemTipAnswerer([this](const SystemTipRequest& r) {
            boxes.push_back(r.text);
            return answer;
        });
        // The static initialiser registers the window class once per process, and later tests
        // reuse its name.
        static LPCWSTR cls = [] {
            WNDCLASSW wc {};
            wc.lpfnWndProc = RequesterProc;
            wc.lpszClassName = L"VelmorWizardRequester";
            RegisterClassW(&wc);
            return L"VelmorWizardRequester";
        }();
        // A message-only window is never shown and exists just to receive the finished wizard's
        // record.
        requester = CreateWindowExW(0, cls, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        g_outcomes = &outcomes;
    }
    ~AnswerPhoneTest() override
    {
        // Whatever a test left open ends here, as the exit ends it.
        CloseAllAnswerPhoneWizards();
        // Only a test or CloseAndWait clears m_open. If a test stops early with it still set, this
        // wait lasts its full five seconds.
        kit::PumpUntil([&] { return WizardsGone(); }, 5000);
        // Requests still under way are waited for while the objects they may report to are alive.
        kit::PumpUntil([] { return PendingWebApiRequests() == 0; }, 5000);
        kit::PumpMessages(20);
        // Cleared after the last pumping, since the list it points to dies with the fixture.
        g_outcomes = nullptr;
        DestroyWindow(requester);
        SetSystemTipAnswerer(m_answerer);
        CVLServiceLayer::SetInstance(nullptr);
        layer.m_pUtility.Release();
        utility->Release();
    }
    ShellHooks Hooks()
    {
        // Takes the addresses of config and log from within the constructor's initialiser list, so
        // both must be declared before m_guard.
        ShellHooks h;
        h.config = &config;
        h.log = &log;
        return h;
    }
    bool WizardsGone() { return AnswerPhoneWizardCount() == 0 && !m_open; }

    // Asks for a wizard and pumps messages until it can be found, because it comes up on its own
    // thread. The result is null if it does not appear in time, so callers assert it first.
    CSetCallInPhone* Open(int kind, const tagPhoneInfoNode* phone = nullptr)
    {
        // Counted before the wizard is asked for, so that its record is noticed however early it
        // arrives.
        const size_t before = outcomes.size();
        OpenAnswerPhoneWizard(kind, requester, phone);
        CSetCallInPhone* wizard = nullptr;
        kit::PumpUntil([&] { return (wizard = FindAnswerPhoneWizard(kind)) != nullptr; });
        m_open = wizard != nullptr;
        m_outcomesBefore = before;
        return wizard;
    }
    // Ends the wizard by its close message and waits for its thread to hand back the phone.
    void CloseAndWait()
    {
        CloseAllAnswerPhoneWizards();
        // Compares with the count taken by Open, so records of earlier wizards in the same test do
        // not end the wait.
        EXPECT_TRUE(kit::PumpUntil([&] { return outcomes.size() > m_outcomesBefore; }));
        m_open = false;
    }
    void EnterNumber(CSetCallInPhone& w, const wchar_t* kind, const wchar_t* number)
    {
        CComboBoxExx& chooser = w.m_page1.m_cmbKind;
        // Picks the kind by its shown text, because the kinds on offer depend on the account's
        // phones. If no text matches, the last entry stays selected.
        for (int i = 0; i < chooser.GetAllCout(); ++i) {
            chooser.SetCurrentSelItem(i);
            if (TextOf(chooser) == kind)
                break;
        }
        w.m_page1.m_edtNumber.SetWindowText(number);
        Command(w, IDC_SCP_NEXT);
    }
    bool WaitForBox(const std::wstring& text)
    {
        // Searches every box since the last clear, so a text already recorded ends the wait at
        // once. Tests clear boxes before they wait for a text that may have appeared earlier.
        return kit::PumpUntil([&] { return std::count(boxes.begin(), boxes.end(), text) > 0; }, 10000);
    }
    // Number, code requested and sent, code typed: the wizard waits on step 1 for "next".
    void ReachCodeStep(CSetCallInPhone& w, const wchar_t* number = L"13912345678")
    {
        EnterNumber(w, L"手机号码", number);
        // A failed ASSERT here leaves only this helper; the calling test goes on.
        ASSERT_EQ(w.GetStep(), 1);
        Command(w.m_page2, IDC_SCP_GETCODE);
        ASSERT_TRUE(WaitForBox(kSent));
        w.m_page2.m_edtCode.SetWindowText(L"123456");
    }
    std::vector<std::string> Paths()
    {
        std::vector<std::string> paths;
        for (const auto& r : s_double->Requests())
            paths.push_back(r.path);
        return paths;
    }

    static inline std::unique_ptr<vltest::WebDouble> s_double;
    Config config;
    svctest::RecordingLog log;
    // Must follow config and log, whose addresses it is given. It is then also destroyed before
    // them.
    svctest::HooksGuard m_guard;
    CVLServiceLayer layer;
    AccountUtility* utility = nullptr;
    std::vector<std::wstring> boxes;
    int answer = IDOK;
    SystemTipAnswerer m_answerer;
    HWND requester = nullptr;
    std::vector<Outcome> outcomes;
    bool m_open = false;
    size_t m_outcomesBefore = 0;
};

} // namespace

TEST_F(AnswerPhoneTest, AddingAPhoneAsksForTheCodeChecksItAndAddsWithTheWizardsCookie)
{
    CSetCallInPhone* w = Open(eAnswerPhoneAdd);
    ASSERT_TRUE(w);
    EXPECT_EQ(TextOf(w->m_page1.m_cmbKind), L"手机号码");
    EnterNumber(*w, L"手机号码", L"13912345678");
    ASSERT_EQ(w->GetStep(), 1);
    EXPECT_EQ(TextOf(w->m_page2.m_edtShowNumber), L"13912345678");
    // Moving on from the number page sends nothing; the first request comes with the get-code
    // button.
    EXPECT_TRUE(s_double->Requests().empty());

    Command(w->m_page2, IDC_SCP_GETCODE);
    ASSERT_TRUE(WaitForBox(kSent));
    auto requests = s_double->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/qz-website/client/sendMessage.do");
    EXPECT_EQ(requests[0].body, "QZ-PHONENO=13912345678");
    // A sent code starts the countdown at 180, and the way back to the number page is locked while
    // it runs.
    EXPECT_EQ(w->m_page2.GetCountdown(), 180);
    EXPECT_FALSE(w->m_btnPrevious.IsWindowEnabled());

    w->m_page2.m_edtCode.SetWindowText(L"123456");
    Command(*w, IDC_SCP_NEXT);
    // Step 2 is reached only after two answers, the web double's on the code and then the layer's
    // on the added phone.
    ASSERT_TRUE(kit::PumpUntil([&] { return w->GetStep() == 2; }, 10000));
    requests = s_double->Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].path, "/qz-website/client/validateMessage.do");
    EXPECT_EQ(requests[1].headers["QZ-VALIDATECODE"], "123456");
    ASSERT_EQ(utility->added.size(), 1u);
    const tagVLALayerPhoneNode& sent = utility->added[0];
    EXPECT_EQ(std::wstring(sent.TPhoneNumber), L"13912345678");
    EXPECT_EQ(sent.nType, 0);
    // A new phone goes out with key 0, whereas a modification carries the key of the existing
    // record.
    EXPECT_EQ(sent.llMainKeyId, 0);
    EXPECT_EQ(sent.llOrgId, 5);
    EXPECT_EQ(sent.llUserId, 10086001);
    EXPECT_EQ(sent.bBind, 1);
    EXPECT_EQ(sent.bValidation, 1);
    EXPECT_EQ(sent.bIsAnswerPhone, 1);
    // The cookie is the wizard's window handle cut to 32 bits. The layer's later answer carries it
    // back, so the expected value needs the same cut.
    EXPECT_EQ(utility->cookies, std::vector<UINT>({UINT(reinterpret_cast<uintptr_t>(w->m_hWnd))}));
    EXPECT_EQ(TextOf(w->m_page3.m_stcResult1), L"恭喜您，验证成功！");
    EXPECT_NE(TextOf(w->m_page3.m_stcResult2).find(L" 已为当前接听话机！"), std::wstring::npos);

    Command(*w, IDC_SCP_FINISH);
    ASSERT_TRUE(kit::PumpUntil([&] { return outcomes.size() == 1; }));
    // The finish button ended this wizard, so the flag is cleared by hand or the teardown would
    // wait for it.
    m_open = false;
    EXPECT_EQ(outcomes[0].result, 0);
    EXPECT_EQ(outcomes[0].kind, eAnswerPhoneAdd);
    EXPECT_EQ(outcomes[0].phone.strPhoneNumber, L"13912345678");
    // The record can arrive while the wizard is still being counted, hence the extra wait.
    EXPECT_TRUE(kit::PumpUntil([&] { return AnswerPhoneWizardCount() == 0; }));
}

TEST_F(AnswerPhoneTest, CodesAreCheckedBeforeAnyRequest)
{
    CSetCallInPhone* w = Open(eAnswerPhoneAdd);
    ASSERT_TRUE(w);
    ReachCodeStep(*w);
    // Reaching the code step has already sent a request, so the check below compares with this
    // count and not with zero.
    const size_t sent = s_double->Requests().size();
    struct Case {
        const wchar_t* code;
        // Both codes are refused locally: the empty one with a prompt, and the seven-digit one as
        // wrong, where the accepted code 123456 has six.
        const wchar_t* box;
    } cases[] = {{L"", L"请输入确认码！"}, {L"1234567", L"确认码错误！"}};
    for (const Case& c : cases) {
        boxes.clear();
        w->m_page2.m_edtCode.SetWindowText(c.code);
        Command(*w, IDC_SCP_NEXT);
        EXPECT_EQ(boxes, std::vector<std::wstring>({c.box}));
        EXPECT_EQ(w->GetStep(), 1);
    }
    // Gives a request sent by mistake time to show up before the count is compared.
    kit::PumpMessages(100);
    EXPECT_EQ(s_double->Requests().size(), sent);
    EXPECT_TRUE(utility->added.empty());
    CloseAndWait();
}

TEST_F(AnswerPhoneTest, TheCodeEditIsUsableOnlyWhileTheCountdownRuns)
{
    CSetCallInPhone* w = Open(eAnswerPhoneAdd);
    ASSERT_TRUE(w);
    EnterNumber(*w, L"手机号码", L"13912345678");
    ASSERT_EQ(w->GetStep(), 1);
    // Before a code was asked for there is nothing to type, so the edit starts disabled.
    EXPECT_FALSE(w->m_page2.m_edtCode.IsWindowEnabled());
    Command(w->m_page2, IDC_SCP_GETCODE);
    ASSERT_TRUE(WaitForBox(kSent));
    EXPECT_TRUE(w->m_page2.m_edtCode.IsWindowEnabled());
    EXPECT_FALSE(w->m_page2.m_btnGetCode.IsWindowEnabled());
    // The layer's one-second ticks, all 180 of them.
    for (int tick = 0; tick < 179; ++tick)
        w->m_page2.SendMessage(WM_TIMER, 2, 0);
    // After 179 of the 180 ticks one is left, yet the caption reads 2: it trails the count by one.
    EXPECT_EQ(TextOf(w->m_page2.m_btnGetCode), L"获取确认码(2)");
    EXPECT_TRUE(w->m_page2.m_edtCode.IsWindowEnabled());
    // The last tick swaps the controls back: the code edit goes off, while the get-code and
    // previous buttons come on.
    w->m_page2.SendMessage(WM_TIMER, 2, 0);
    EXPECT_EQ(w->m_page2.GetCountdown(), 0);
    EXPECT_EQ(TextOf(w->m_page2.m_btnGetCode), L"获取确认码");
    EXPECT_FALSE(w->m_page2.m_edtCode.IsWindowEnabled());
    EXPECT_TRUE(w->m_page2.m_btnGetCode.IsWindowEnabled());
    EXPECT_TRUE(w->m_btnPrevious.IsWindowEnabled());
    CloseAndWait();
}

TEST_F(AnswerPhoneTest, SendAnswersByResultCode)
{
    // Codes 000000 and 011000 both count as sent and start the countdown. 000204 shows the sending
    // limit and must leave the countdown at 0 and the edit disabled.
    struct Case {
        const char* code;
        std::wstring box;
        bool counting;
    } cases[] = {
        {"000000", kSent, true},
        {"011000", kSent, true},
        {"000204", L"超过发送次数,请在2小时后重试", false},
    };
    CSetCallInPhone* w = Open(eAnswerPhoneAdd);
    ASSERT_TRUE(w);
    EnterNumber(*w, L"手机号码", L"13912345678");
    ASSERT_EQ(w->GetStep(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Sets the result header of the double's next sendMessage answers, so each case sees its
        // own code.
        s_double->Script(std::string("{\"sendMessage\": {\"headers\": {\"QZ-RTCODE\": \"") + c.code + "\"}}}");
        boxes.clear();
        // The case before may have left the countdown running, which keeps the button disabled and
        // would make the check for a stopped countdown fail.
        w->m_page2.StopCountdown();
        Command(w->m_page2, IDC_SCP_GETCODE);
        ASSERT_TRUE(WaitForBox(c.box));
        EXPECT_EQ(w->m_page2.GetCountdown() > 0, c.counting);
        EXPECT_EQ(w->m_page2.m_edtCode.IsWindowEnabled() != FALSE, c.counting);
    }
    CloseAndWait();
}

TEST_F(AnswerPhoneTest, AKindThatDoesNotFitTheNumberIsRefusedBeforeAnyRequest)
{
    // A null box means that only the start of the message is compared, as for the number 12, whose
    // text goes on after the first sentence.
    struct Case {
        const wchar_t* kind;
        const wchar_t* number;
        const wchar_t* box;
    } cases[] = {
        {L"手机号码", L"075526888888", L"请输入正确的手机号码！"},
        {L"办公电话", L"13912345678", L"请输入正确的固定电话号码！"},
        {L"手机号码", L"12", nullptr},
    };
    CSetCallInPhone* w = Open(eAnswerPhoneAdd);
    ASSERT_TRUE(w);
    for (const Case& c : cases) {
        boxes.clear();
        EnterNumber(*w, c.kind, c.number);
        EXPECT_EQ(w->GetStep(), 0);
        // One refusal must give exactly one box, so a second check complaining about the same
        // number would fail here.
        ASSERT_EQ(boxes.size(), 1u);
        if (c.box)
            EXPECT_EQ(boxes[0], c.box);
        else
            EXPECT_EQ(boxes[0].rfind(L"请输入有效的电话号码！", 0), 0u);
    }
    kit::PumpMessages(50);
    EXPECT_TRUE(s_double->Requests().empty());
    EXPECT_TRUE(utility->added.empty());
    CloseAndWait();
}

TEST_F(AnswerPhoneTest, ASecondRequestOfTheKindBringsTheOpenWizardForward)
{
    CSetCallInPhone* w = Open(eAnswerPhoneAdd);
    ASSERT_TRUE(w);
    // Asking again for an open kind must not create a second wizard: the count stays 1 and the
    // pointer is the same.
    OpenAnswerPhoneWizard(eAnswerPhoneAdd, requester, nullptr);
    kit::PumpMessages(50);
    EXPECT_EQ(AnswerPhoneWizardCount(), 1u);
    EXPECT_EQ(FindAnswerPhoneWizard(eAnswerPhoneAdd), w);
    CloseAndWait();
    // Two requests but one wizard, so the requester gets a single record.
    EXPECT_EQ(outcomes.size(), 1u);
}

TEST_F(AnswerPhoneTest, AnAddRefusedAtOnceIsShownOnceAndKeepsTheCodePage)
{
    // The layer refuses within the call itself, so no later router message is needed and the click
    // can be sent directly.
    utility->seatAnswer = S_FALSE;
    CSetCallInPhone* w = Open(eAnswerPhoneAdd);
    ASSERT_TRUE(w);
    ReachCodeStep(*w);
    boxes.clear();
    Command(*w, IDC_SCP_NEXT);
    ASSERT_TRUE(kit::PumpUntil([&] { return !utility->added.empty(); }, 10000));
    // Pumps on after the refusal so that a second box for the same failure would be caught.
    kit::PumpMessages(100);
    EXPECT_EQ(boxes, std::vector<std::wstring>({L"增加接听话机失败！"}));
    EXPECT_EQ(w->GetStep(), 1);
    EXPECT_TRUE(w->m_btnNext.IsWindowEnabled());
    CloseAndWait();
    // Closing after a refused add reports 1, the same result as leaving the wizard unfinished.
    EXPECT_EQ(outcomes.back().result, 1);
}

TEST_F(AnswerPhoneTest, ARefusalAnsweredLaterKeepsTheCodePageAndOnlyTheOwnCookieCounts)
{
    // Keeps the fake from answering by itself, so the test decides when an answer comes and with
    // which cookie.
    utility->answerWithRouter = false;
    CSetCallInPhone* w = Open(eAnswerPhoneAdd);
    ASSERT_TRUE(w);
    ReachCodeStep(*w);
    PostCommand(*w, IDC_SCP_NEXT);
    ASSERT_TRUE(kit::PumpUntil([&] { return !utility->added.empty(); }, 10000));
    // Cleared only after the add went out, which drops the box for the sent code and leaves the
    // list empty for the check below.
    boxes.clear();
    // A success meant for another cookie, 12345, must neither move this wizard on nor show a box.
    PostRouterMessage(eRouterMsg_SeatPhoneAdded, 1, LONG_PTR(12345));
    kit::PumpMessages(50);
    EXPECT_EQ(w->GetStep(), 1);
    EXPECT_TRUE(boxes.empty());
    // The same message with the wizard's own cookie, but 0 for failure: now it is taken, and the
    // code page stays for another try.
    PostRouterMessage(eRouterMsg_SeatPhoneAdded, 0, LONG_PTR(UINT(reinterpret_cast<uintptr_t>(w->m_hWnd))));
    ASSERT_TRUE(WaitForBox(L"增加接听话机失败！"));
    EXPECT_EQ(w->GetStep(), 1);
    EXPECT_TRUE(log.Has(L"增加接听话机失败失败，错误码 0"));
    CloseAndWait();
}

TEST_F(AnswerPhoneTest, ExitClosesAnOpenWizardAndTheRequesterGetsItsPhone)
{
    CSetCallInPhone* w = Open(eAnswerPhoneAdd);
    ASSERT_TRUE(w);
    EnterNumber(*w, L"手机号码", L"13912345678");
    CloseAllAnswerPhoneWizards();
    // The count is 0 as soon as the call returns, while the phone record still has to arrive as a
    // message and is waited for below.
    EXPECT_EQ(AnswerPhoneWizardCount(), 0u);
    ASSERT_TRUE(kit::PumpUntil([&] { return outcomes.size() == 1; }));
    m_open = false;
    EXPECT_EQ(outcomes[0].result, 1);
    EXPECT_EQ(outcomes[0].kind, eAnswerPhoneAdd);
    // An unfinished wizard hands back the number typed so far, so the requester must look at the
    // result before using it.
    EXPECT_EQ(outcomes[0].phone.strPhoneNumber, L"13912345678");
}

TEST_F(AnswerPhoneTest, ModifyingAFixedLineOfAnAccountWithThreeMobilesShowsItsOwnKind)
{
    utility->seats = {SeatPhone(1, 0, L"", L"13900000001", true), SeatPhone(2, 0, L"", L"13900000002"),
                      SeatPhone(3, 0, L"", L"13900000003"), SeatPhone(4, 1, L"0755", L"26888888")};
    tagPhoneInfoNode phone;
    phone.nPhoneType = 1;
    phone.strCountryCode = L"86";
    phone.strAreaCode = L"0755";
    phone.strPhoneNumber = L"26888888";
    // Matches the first argument of the fourth seat above, which ties the edited phone to its
    // stored record.
    phone.lPhoneMainKeyId = 4;
    CSetCallInPhone* w = Open(eAnswerPhoneModify, &phone);
    ASSERT_TRUE(w);
    EXPECT_EQ(TextOf(w->m_page1.m_cmbKind), L"办公电话");
    // The account has its three mobiles: the list offers no mobile kind.
    CComboBoxExx& kinds = w->m_page1.m_cmbKind;
    // Compares with the answer for a text that is surely not in the list, so the test need not
    // know which key means not found.
    EXPECT_EQ(kinds.GetKeyByDescription(L"手机号码"), kinds.GetKeyByDescription(L"no such kind"));
    // Area and number are shown joined: 0755 and 26888888 become 075526888888.
    EXPECT_EQ(TextOf(w->m_page1.m_edtNumber), L"075526888888");

    // Changed to another fixed line, the code checked: the modification keeps its key.
    EnterNumber(*w, L"办公电话", L"0755-26999999");
    ASSERT_EQ(w->GetStep(), 1);
    Command(w->m_page2, IDC_SCP_GETCODE);
    ASSERT_TRUE(WaitForBox(kSent));
    w->m_page2.m_edtCode.SetWindowText(L"123456");
    Command(*w, IDC_SCP_NEXT);
    ASSERT_TRUE(kit::PumpUntil([&] { return w->GetStep() == 2; }, 10000));
    ASSERT_EQ(utility->modified.size(), 1u);
    EXPECT_EQ(utility->modified[0].llMainKeyId, 4);
    // The typed 0755-26999999 is split again, so the number field holds 26999999 without area code
    // or hyphen.
    EXPECT_EQ(std::wstring(utility->modified[0].TPhoneNumber), L"26999999");
    EXPECT_EQ(utility->modified[0].bUPSMessageRecver, 0);
    EXPECT_EQ(TextOf(w->m_page3.m_stcResult1), L"恭喜您，修改成功！");
    CloseAndWait();
}

TEST_F(AnswerPhoneTest, TheNumberEditHoldsNoMoreThanASeatPhoneNumber)
{
    CSetCallInPhone* w = Open(eAnswerPhoneAdd);
    ASSERT_TRUE(w);
    w->m_page1.m_edtNumber.SetFocus();
    // Typed key by key, because an edit's length limit applies to typing and not to SetWindowText.
    // Of the 70 digits 63 remain.
    kit::TypeText(w->m_page1.m_edtNumber.m_hWnd, std::wstring(70, L'1'));
    EXPECT_EQ(TextOf(w->m_page1.m_edtNumber).size(), 63u);
    CloseAndWait();
}

TEST_F(AnswerPhoneTest, ExitDuringTheWaitForTheLayersAnswerClosesTheWizardAtOnce)
{
    // With no answer from the layer, the wizard stays in its modal wait until something else ends
    // it.
    utility->answerWithRouter = false;
    CSetCallInPhone* w = Open(eAnswerPhoneAdd);
    ASSERT_TRUE(w);
    ReachCodeStep(*w);
    PostCommand(*w, IDC_SCP_NEXT);
    ASSERT_TRUE(kit::PumpUntil([&] { return !utility->added.empty(); }, 10000));
    // Called while the wait window is still open inside the click's handler, so closing has to end
    // that wait as well as the wizard.
    CloseAllAnswerPhoneWizards();
    // Well within the wait window's own 50 seconds.
    ASSERT_TRUE(kit::PumpUntil([&] { return outcomes.size() == 1; }, 5000));
    m_open = false;
    // The add had already reached the layer, but without its answer the wizard reports 1, as for
    // any early close.
    EXPECT_EQ(outcomes[0].result, 1);
}
