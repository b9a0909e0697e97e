// The dial pad: the number checks and their tips, the call request for a known contact and
// for a plain number, the keys as edits at the caret, the message button's rule and the
// toggle's notice.
#include "DialPhonePanel.h"
#include "linkman_fakes.h"

#include <gtest/gtest.h>

using namespace shell;

namespace {

using namespace lmtest;

// Each test gets its own recording host, service layer and pad, all plugged into process-wide
// slots by SetUp and taken out again by TearDown. The main window is declared first because the
// host's initialiser takes its address.
class DialPad : public ::testing::Test {
protected:
    CMainStandIn main {100, 100, 300, 500};
    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>(&main);
    CDialPhonePanel pad;
    CVLServiceLayer layer;
    // The answer of the call records hook. The hook reads it afresh at each call, so a test can
    // change it between two calls of the pad.
    bool records = false;
    std::vector<WPARAM> toggles;

    void SetUp() override
    {
        SetLinkManHost(host);
        CVLServiceLayer::SetInstance(&layer);
        layer.SetLoginState(eLoginState_Online);
        // The lambda holds this fixture's address, so TearDown has to clear the hook before the
        // fixture goes.
        CDialPhonePanel::HasCallRecordsHook() = [this] { return records; };
        ASSERT_TRUE(pad.Create(&main));
        pad.MoveWindow(0, 0, 300, 400);
        // The argument is not the wanted state: after this call the pad is expanded, which the
        // collapse tests rely on as their starting point.
        pad.Toggle(false);
        kit::PumpMessages(10);
    }
    void TearDown() override
    {
        CDialPhonePanel::HasCallRecordsHook() = nullptr;
        pad.DestroyWindow();
        layer.m_pContact.Release();
        // The layer is a member of the fixture, so the global pointer to it must be cleared before
        // the fixture is destroyed.
        CVLServiceLayer::SetInstance(nullptr);
        SetLinkManHost(nullptr);
    }
};

TEST_F(DialPad, NumberChecks)
{
    // The table walks the limits: two digits are refused and three are dialled, while 256
    // characters get the length tip. An empty field gets a tip only when there are no call
    // records.
    struct Case {
        std::wstring number;
        bool hasRecords;
        const wchar_t* tip; // null: no tip
        bool dialled;
    } cases[] = {
        {L"12", false, L"您输入的号码格式不正确，请重新输入！", false},
        {L"1", false, L"您输入的号码格式不正确，请重新输入！", false},
        {L"123", false, nullptr, true},
        {std::wstring(256, L'5'), false, L"您输入的号码超出了256个字符，请重新输入！", false},
        {L"", false, L"请输入您要呼叫的电话号码！", false},
        {L"", true, nullptr, false},
        {L"13800138000", false, nullptr, true},
    };
    for (const Case& c : cases) {
        // The host gathers over the whole test, so both lists are emptied to let the counts below
        // speak for one case alone.
        host->tips.clear();
        host->calls.clear();
        records = c.hasRecords;
        pad.SetNumber(c.number);
        pad.Call();
        if (c.tip) {
            ASSERT_EQ(host->tips.size(), 1u) << c.number.size();
            EXPECT_EQ(host->tips[0], c.tip);
        } else {
            EXPECT_TRUE(host->tips.empty()) << c.number.size() << (host->tips.empty() ? L"" : host->tips[0]).size();
        }
        EXPECT_EQ(host->calls.size(), c.dialled ? 1u : 0u) << c.number.size();
        if (c.dialled) {
            EXPECT_TRUE(pad.Number().empty()) << "a placed call empties the field";
        }
    }
    // 255 characters pass the length check (the number itself is then judged).
    host->tips.clear();
    // One character below the refused 256. Whether the call goes out is left open; only the length
    // tip is ruled out.
    pad.SetNumber(std::wstring(255, L'5'));
    pad.Call();
    for (const auto& tip : host->tips)
        EXPECT_NE(tip, L"您输入的号码超出了256个字符，请重新输入！");
}

TEST_F(DialPad, EmptyFieldWithRecordsCollapsesThePad)
{
    ASSERT_EQ(pad.IsExpanded(), 1);
    records = true;
    pad.SetNumber(L"");
    pad.Call();
    // Messages are pumped before the state is read, so a collapse that arrives through a posted
    // message is seen too.
    kit::PumpMessages(30);
    EXPECT_EQ(pad.IsExpanded(), 0);
    EXPECT_TRUE(host->tips.empty());
}

TEST_F(DialPad, OfflineRefusesTheCall)
{
    // The number below is one that NumberChecks dials while online, so the login state alone
    // accounts for the refusal.
    layer.SetLoginState(eLoginState_Idle);
    pad.SetNumber(L"13800138000");
    pad.Call();
    ASSERT_EQ(host->tips.size(), 1u);
    EXPECT_EQ(host->tips[0], L"客户端掉线，请上线后再次尝试！");
    EXPECT_TRUE(host->calls.empty());
}

TEST_F(DialPad, KnownContactFillsTheRequest)
{
    // The test keeps the references it got from Make and gives them back at the end. The service
    // double stores the contact as a bare pointer and takes no reference of its own until it hands
    // the contact out.
    auto* service = svctest::Make<OneContactService>();
    auto* contact = svctest::Make<ContentContact>();
    contact->org = 0;
    contact->id = 41;
    contact->name = std::wstring(70, L'王'); // longer than the request's name field
    contact->sex = 1;
    contact->type = eContactType_Normal;
    contact->department = L"我的好友";
    service->contact = contact;
    service->number = L"13912345678";
    layer.m_pContact = service;

    pad.SetNumber(L"13912345678");
    pad.Call();
    ASSERT_EQ(host->calls.size(), 1u);
    const tagCallMember& m = host->calls[0].Members[0];
    EXPECT_EQ(host->calls[0].nRequestType, 0);
    EXPECT_EQ(host->calls[0].nMemberCount, 1);
    EXPECT_EQ(m.nOrgId, 0);
    EXPECT_EQ(m.nContactId, 41);
    EXPECT_EQ(m.nSex, 1);
    EXPECT_EQ(m.nContactType, 2);
    // 70 characters go in and 63 come out: the name is cut to fit and still ends in a null, since
    // the wstring is read up to it.
    EXPECT_EQ(std::wstring(m.TName), std::wstring(63, L'王'));
    EXPECT_STREQ(m.TDepartment, L"我的好友");
    EXPECT_STREQ(m.TPhoneNumber, L"13912345678");
    // The double's lookup reports 86 as the country of the number it knows.
    EXPECT_STREQ(m.TCountryCode, L"86");

    // A number no contact has: the current identity, no contact, the number as typed.
    host->calls.clear();
    // This differs from the double's number, so FindContactByInputPhone answers S_FALSE and
    // GetAllContactByPhone leaves its result empty. The request then carries contact id 0, type 0
    // and sex 2.
    pad.SetNumber(L"075583456789");
    pad.Call();
    ASSERT_EQ(host->calls.size(), 1u);
    EXPECT_EQ(host->calls[0].Members[0].nContactId, 0);
    EXPECT_EQ(host->calls[0].Members[0].nContactType, 0);
    EXPECT_EQ(host->calls[0].Members[0].nSex, 2);
    // The layer lets go of the service first, then the test does. The contact goes last because
    // the service still points at it without owning it.
    layer.m_pContact.Release();
    service->Release();
    contact->Release();
}

TEST_F(DialPad, KeysEditAtTheCaret)
{
    pad.SetNumber(L"");
    // The clicks are sent as WM_COMMAND, the way a button reports to its parent. The casts give
    // the braced list the single element type it needs.
    for (UINT id : {UINT(CDialPhonePanel::IDC_KEY0 + 1), UINT(CDialPhonePanel::IDC_KEY0 + 3), UINT(CDialPhonePanel::IDC_KEYSTAR),
             UINT(CDialPhonePanel::IDC_KEYHASH)})
        pad.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    EXPECT_EQ(pad.Number(), L"13*#");
    // The caret now stands after the 1, so the 9 turns 13*# into 193*#. The backspace that follows
    // removes that same 9, which shows that the caret moved past the inserted digit.
    pad.NumberField().SetSel(1, 1);
    pad.SendMessage(WM_COMMAND, MAKEWPARAM(CDialPhonePanel::IDC_KEY0 + 9, BN_CLICKED), 0);
    EXPECT_EQ(pad.Number(), L"193*#");
    pad.SendMessage(WM_COMMAND, MAKEWPARAM(CDialPhonePanel::IDC_BACKSPACE, BN_CLICKED), 0);
    EXPECT_EQ(pad.Number(), L"13*#");
    pad.NumberField().SetSel(0, 0);
    pad.Backspace();
    EXPECT_EQ(pad.Number(), L"13*#") << "nothing before the caret";
}

// The pad is its template's dialog: the number field is the template's rich edit 1512, which
// takes only a number's characters; every key is the template's own control.
TEST_F(DialPad, BuiltFromItsTemplateWithTheRichEditNumberField)
{
    ASSERT_EQ(pad.GetDlgItem(CDialPhonePanel::IDC_NUMBER)->GetSafeHwnd(), pad.NumberField().GetSafeHwnd());
    wchar_t cls[64] = {};
    ::GetClassNameW(pad.NumberField().GetSafeHwnd(), cls, 64);
    EXPECT_EQ(std::wstring(cls), L"RichEdit20W");
    // The loop relies on the ids running without a gap from the first key to the mode button. Id
    // 1517 is skipped, so nothing is claimed about it.
    for (UINT id = CDialPhonePanel::IDC_KEY0; id <= CDialPhonePanel::IDC_MODE; ++id) {
        if (id != 1517)
            EXPECT_NE(pad.GetDlgItem(id), nullptr) << id;
    }
    pad.SetNumber(L"");
    pad.NumberField().SetFocus();
    // The characters are sent one by one as typed input, because the filter is under test here and
    // not SetNumber. Both letters are dropped and the hyphen stays: 1a2-B3 becomes 12-3.
    for (wchar_t c : std::wstring(L"1a2-B3"))
        pad.NumberField().SendMessage(WM_CHAR, c, 0);
    EXPECT_EQ(pad.Number(), L"12-3");
}

TEST_F(DialPad, MessageButtonOnlyForMobiles)
{
    // Eleven digits starting with 138 enable the button. The same number one digit short does not,
    // nor do the two numbers that start with 0 or 8.
    struct Case {
        const wchar_t* number;
        bool enabled;
    } cases[] = {{L"13800138000", true}, {L"1380013800", false}, {L"075583456789", false}, {L"83456789", false}};
    for (const Case& c : cases) {
        pad.SetNumber(c.number);
        EXPECT_EQ(pad.MessageButton().IsWindowEnabled() != FALSE, c.enabled) << std::wstring(c.number).size();
    }
    pad.SetNumber(L"13800138000");
    pad.SendMessageToNumber();
    ASSERT_FALSE(host->opened.empty());
    EXPECT_EQ(host->opened.back().substr(0, 4), L"sms:");
    // The host writes org, type, number, flag, identity and id in that order, so this piece
    // matches flag 0 followed by identity -1.
    EXPECT_NE(host->opened.back().find(L",0,-1,"), std::wstring::npos) << "flag 0, the current identity";
}

// A hidden window that notes the wParam of each toggle notice and then passes the message on. Its
// destructor destroys the window while the list and the override still exist.
class ToggleOwner : public CWnd {
public:
    std::vector<WPARAM> heard;
    ToggleOwner()
    {
        CreateEx(0, AfxRegisterWndClass(0), L"owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr);
    }
    ~ToggleOwner() override { DestroyWindow(); }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_DIALPAD_TOGGLED)
            heard.push_back(wParam);
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

TEST_F(DialPad, ModeButtonTogglesAndTells)
{
    ToggleOwner owner;
    // The owner is set after SetUp has already toggled the pad, so that first change is not among
    // the notices heard.
    pad.SetNotifyWnd(owner.GetSafeHwnd());
    pad.SendMessage(WM_COMMAND, MAKEWPARAM(CDialPhonePanel::IDC_MODE, BN_CLICKED), 0);
    EXPECT_EQ(pad.IsExpanded(), 0);
    CString text;
    pad.ModeButton().GetWindowText(text);
    EXPECT_EQ(std::wstring(text.GetString()), L"显示拨号盘");
    pad.SendMessage(WM_COMMAND, MAKEWPARAM(CDialPhonePanel::IDC_MODE, BN_CLICKED), 0);
    EXPECT_EQ(pad.IsExpanded(), 1);
    // The notice carries the state after the change: 0 for the collapse, then 1 for the expansion.
    EXPECT_EQ(owner.heard, (std::vector<WPARAM> {0, 1}));
}

} // namespace
