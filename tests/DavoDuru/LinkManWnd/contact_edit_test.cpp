// The contact editing windows against the real contacts application and service manager,
// logged in to the service double's demo scenario: the add/modify window's checks in their
// order, the conflict checks against the address book, saves that reach the double's contact
// server and come back through the router, Apply turning an add into a modify, a double OK,
// a failure answer; the other-information page's birthday rules; the phone entry dialog;
// the detail window; and the two window registries with their close-all.
#include "linkman_session.h"

#include "LMDetailDlg.h"
#include "LMEditDlg.h"
#include "LMGroupDlg.h"
#include "LMOtherInfoPanel.h"
#include "LMPhoneDlg.h"
#include "LMRegistry.h"

#include "MessageRouter.h"
#include "ServiceWrappers.h"
#include "SystemTipDlg.h"
#include "com/variant.h"
#include "win/codepage.h"
#include "ContactAccess.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

using namespace shell;

namespace {

using namespace lmtest;

::testing::Environment* const kSession = ::testing::AddGlobalTestEnvironment(new SessionEnvironment);

// A null or already destroyed window gives an empty text, so a comparison fails with a message
// instead of the test crashing.
CString TextOf(CWnd* wnd)
{
    CString text;
    if (wnd && wnd->GetSafeHwnd())
        wnd->GetWindowText(text);
    return text;
}

// A miss shows as a null pointer, which callers have to test; the return value of the lookup is
// not used. Attach takes over the reference that came with the address, so it must not be released
// again.
CComPtr<IContact> FindContact(LONG orgId, LONG contactId)
{
    VARIANT v;
    VariantInit(&v);
    ContactService_FindContact(orgId, contactId, &v);
    CComPtr<IContact> contact;
    contact.Attach(static_cast<IContact*>(vl::com::ByRefAddress(&v)));
    return contact;
}

// Walks from the service to the org with id 0, the personal book, and then to the group by name. A
// failure on the way gives null, which OpenAdd passes on as an add window without a chosen group.
CComPtr<IDepartment> PersonalGroup(const wchar_t* name)
{
    CComPtr<IVLContactService> service;
    CreateContactService(service);
    CComPtr<IOrgCollect> orgs = service ? lmcall::GetOrgs(service) : nullptr;
    CComPtr<IOrg> personal = orgs ? lmcall::FindOrg(orgs, 0) : nullptr;
    CComPtr<IDepartment> group;
    if (personal)
        personal->FindDepartmentByName(CComBSTR(name), &group);
    return group;
}

// The names of the double's personal contacts.
std::vector<std::wstring> ServerContactNames(gltest::AccessDouble& dbl)
{
    // Asks the double itself and not the client's address book, so a name found here proves that
    // the save reached the server. Without a "value" the list is empty.
    const gltest::Json contacts = dbl.Do(R"({"cmd":"get","key":"contacts.private_contacts"})");
    std::vector<std::wstring> names;
    if (auto value = contacts.get_child_optional("value"))
        for (auto& kv : *value)
            names.push_back(vl::Utf8ToWide(kv.second.get("name", std::string())));
    return names;
}

// The id the double gave the personal contact of that name; 0 when none.
int ServerContactId(gltest::AccessDouble& dbl, const std::wstring& name)
{
    // The first contact of that name counts, so the answer is clear only while the name is unique
    // on the server. The id comes as text and is turned into a number.
    const gltest::Json contacts = dbl.Do(R"({"cmd":"get","key":"contacts.private_contacts"})");
    if (auto value = contacts.get_child_optional("value"))
        for (auto& kv : *value)
            if (vl::Utf8ToWide(kv.second.get("name", std::string())) == name)
                return std::stoi(kv.second.get("id", std::string("0")));
    return 0;
}

// Tests compare this with 1, which catches a contact saved twice as well as one not saved.
int CountOf(const std::vector<std::wstring>& names, const std::wstring& name)
{
    return int(std::count(names.begin(), names.end(), name));
}

// Drives real editor windows, with the system tips answered by a script instead of a box on the
// screen. The session is shared by the whole program: a contact saved in one test is still in the
// double for the next, so a test that saves uses a name of its own and some tests depend on their
// order.
class ContactEdit : public ::testing::Test {
protected:
    Session& s = *Session::Instance();
    std::vector<std::wstring> tips;
    std::vector<int> answers; // scripted buttons, then IDOK
    SystemTipAnswerer m_previous;

    void SetUp() override
    {
        ASSERT_TRUE(s.online) << "not logged in to the double";
        OpenLMRegistryLocks();
        // Stands in for the tip box: it records the text and returns the next scripted button,
        // taken from the front, or IDOK when the script is used up. It captures this, so TearDown
        // has to put the previous answerer back before the fixture goes.
        m_previous = SetSystemTipAnswerer([this](const SystemTipRequest& r) {
            tips.push_back(r.text);
            if (answers.empty())
                return IDOK;
            const int answer = answers.front();
            answers.erase(answers.begin());
            return answer;
        });
    }
    void TearDown() override
    {
        // The windows are closed while the scripted answerer is still installed, so a tip raised
        // on closing cannot block the run. The count at the end checks that their threads have
        // ended as well.
        CloseAllAMLinkManWindows(5000);
        CloseAllLMDetailWindows(5000);
        SetSystemTipAnswerer(m_previous);
        EXPECT_EQ(RunningLMThreadCount(), 0);
    }

    // Waits up to five seconds for the thread's window, then gives it time to finish filling. The
    // result is null for a null thread, a window that did not come, or one of another class, so
    // callers assert on it.
    CAMLinkManDlg* Editor(CAMLinkManWinThread* thread)
    {
        if (!thread)
            return nullptr;
        kit::PumpUntil([&] { return thread->m_pMainWnd && ::IsWindow(thread->m_pMainWnd->GetSafeHwnd()); }, 5000);
        kit::PumpMessages(100);
        return dynamic_cast<CAMLinkManDlg*>(thread->m_pMainWnd);
    }
    // An unknown group name acts like no group at all, because PersonalGroup gives null for it.
    CAMLinkManDlg* OpenAdd(const wchar_t* group = nullptr, const wchar_t* number = L"")
    {
        CComPtr<IDepartment> department = group ? PersonalGroup(group) : nullptr;
        return Editor(OpenAMLinkManWindowForGroup(department, number));
    }
    static void Type(CWnd* edit, const wchar_t* text)
    {
        // A fatal assertion in a helper ends the helper and not the test; the caller goes on after
        // it.
        ASSERT_NE(edit, nullptr);
        edit->SetWindowText(text);
    }
    // Fills the name row and the phone rows (kind text, number) of the list.
    void Fill(CAMLinkManDlg* dlg, const wchar_t* name, const wchar_t* group,
        const std::vector<std::pair<const wchar_t*, const wchar_t*>>& phones = {}, const wchar_t* email = nullptr)
    {
        CAMLinkManListBox& list = dlg->m_list;
        Type(list.NameRow()->pEdit, name);
        // A null group leaves the choice the window was opened with, which is how tests that use
        // OpenAdd(L"朋友") keep their group.
        if (group)
            list.NameRow()->pGroupCombo->SetWindowTextW(group);
        for (size_t i = 0; i < phones.size(); ++i) {
            // One phone row is there from the start. For two numbers, i = 0 fills row 0, then i =
            // 1 clicks row 0's add button and fills row 1, so the click has to come before the row
            // is fetched.
            if (i > 0) // the first row's add button shows the next row
                list.SendMessage(WM_COMMAND, MAKEWPARAM(list.PhoneRows()[0]->nADButtonID, BN_CLICKED),
                    LPARAM(list.PhoneRows()[0]->pADButton->GetSafeHwnd()));
            tagAMListBoxItemData* row = list.PhoneRows()[i];
            row->pTypeCombo->SetWindowTextW(phones[i].first);
            Type(row->pEdit, phones[i].second);
        }
        if (email)
            Type(list.EmailRows()[0]->pEdit, email);
        kit::PumpMessages(50);
    }
    static void Press(CAMLinkManDlg* dlg, UINT id)
    {
        // Posted and not sent: the handler may open a modal box, and a sent message would hold the
        // test until that box closed. The window may be gone when this returns, so check that
        // before using dlg again.
        dlg->PostMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
        kit::PumpMessages(150);
    }
    static bool Ended(CAMLinkManWinThread* thread) { return AMLinkManWindowCount() == 0 || !thread->m_pMainWnd; }
};

// ---- checks in their order ----

TEST_F(ContactEdit, ChecksStopAtTheFirstFaultInTheirOrder)
{
    // Each row also carries a later fault, except the last, so a tip for the first one shows the
    // order. Row 1 has a blank name, no group and the number "abc", yet expects the name tip; row
    // 3 has the number "1" and the address "bad" and expects the number tip.
    struct Case {
        const wchar_t* name;
        const wchar_t* group;
        std::vector<std::pair<const wchar_t*, const wchar_t*>> phones;
        const wchar_t* email;
        const wchar_t* tip;
    };
    const Case cases[] = {
        {L"   ", nullptr, {{L"手机号码", L"abc"}}, nullptr, L"姓名不能为空！"},
        {L"张三", nullptr, {{L"手机号码", L"abc"}}, nullptr, L"请选择一个联系人分组！"},
        {L"张三", L"朋友", {{L"手机号码", L"1"}}, L"bad", L"您输入的电话号码 1 无效，请重新输入！"},
        {L"张三", L"朋友", {{L"手机号码", L"13812345678"}, {L"手机号码", L"13812345678"}}, L"bad",
            L"联系电话不能相同！"},
        {L"张三", L"朋友", {{L"办公电话", L"13812345678"}}, L"bad",
            L"您输入的电话号码 13812345678 与电话号码类型不符合，请重新输入！"},
        {L"张三", L"朋友", {{L"手机号码", L"075586009999"}}, L"bad",
            L"您输入的电话号码 075586009999 与电话号码类型不符合，请重新输入！"},
        {L"张三", L"朋友", {{L"手机号码", L"13812345678"}}, L"bad", L"邮箱地址格式错误，请输入正确的邮箱地址！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tip);
        CAMLinkManDlg* dlg = OpenAdd();
        ASSERT_NE(dlg, nullptr);
        Fill(dlg, c.name, c.group, c.phones, c.email);
        // Cleared after filling, so the single tip counted below comes from OK.
        tips.clear();
        Press(dlg, IDOK);
        ASSERT_EQ(tips.size(), 1u);
        EXPECT_EQ(tips[0], c.tip);
        EXPECT_FALSE(dlg->IsRequestPending());
        EXPECT_EQ(AMLinkManWindowCount(), 1u) << "a refused save keeps the window";
        EXPECT_EQ(TextOf(dlg->m_list.NameRow()->pEdit), c.name) << "and what was typed";
        // The registry keeps one add window and brings it forward on a second request, so without
        // this close the next case would start in the old window with the old text.
        CloseAllAMLinkManWindows(5000);
    }
}

TEST_F(ContactEdit, AddWithOnlyTheOtherPageChangedAsksForAName)
{
    CAMLinkManDlg* dlg = OpenAdd(L"朋友");
    ASSERT_NE(dlg, nullptr);
    // The company is typed on the second page while the name on the first stays empty. The refused
    // save has to lead back to page 0, where the missing name is entered.
    dlg->m_tab.SetCurrentSelPage(1);
    kit::PumpMessages(100);
    ASSERT_EQ(dlg->CurrentPage(), 1);
    Type(&dlg->m_panel.m_edtCompany, L"前海物流");
    kit::PumpMessages(100);
    EXPECT_TRUE(dlg->m_btnOK.IsWindowEnabled()) << "a change enables OK";
    Press(dlg, IDOK);
    EXPECT_EQ(tips, std::vector<std::wstring> {L"姓名不能为空！"});
    EXPECT_EQ(dlg->CurrentPage(), 0);
}

TEST_F(ContactEdit, NothingChangedOkClosesApplyDoesNothingAndKeysAreSwallowed)
{
    CAMLinkManWinThread* thread = OpenAMLinkManWindowForGroup(nullptr, L"");
    CAMLinkManDlg* dlg = Editor(thread);
    ASSERT_NE(dlg, nullptr);
    EXPECT_FALSE(dlg->m_btnOK.IsWindowEnabled());
    EXPECT_FALSE(dlg->m_btnApply.IsWindowEnabled());
    // The command is posted to the dialog, which a disabled button does not prevent, so this tests
    // the handler itself with nothing to apply.
    Press(dlg, IDC_AMLINKMAN_APPLY);
    // A dialog by default turns Enter into IDOK and Escape into IDCANCEL. OK closes an unchanged
    // window, as the end of this test shows, so a key that got through would be seen as a missing
    // window.
    for (int key : {Qt::Key_Return, Qt::Key_Escape})
        kit::KeyPress(dlg->m_list.NameRow()->pEdit->GetSafeHwnd(), key);
    kit::PumpMessages(200);
    EXPECT_EQ(AMLinkManWindowCount(), 1u) << "Apply, Enter and Escape leave the window open";
    EXPECT_TRUE(tips.empty());
    Press(dlg, IDOK);
    EXPECT_TRUE(kit::PumpUntil([&] { return AMLinkManWindowCount() == 0; }, 5000));
    EXPECT_TRUE(tips.empty());
}

// ---- saves against the double ----

// Runs before the next test adds another owner of 钱进's work number (the first owner found counts).
TEST_F(ContactEdit, NumbersHeldByOtherContactsStopTheSave)
{
    // The two kinds follow different rules. A work number stops the save here when its holder has
    // the same name, 钱进; the next test saves the same number under another name. The mobile number
    // stops it although the names differ: 李四 is typed and 赵敏 holds it.
    const struct {
        const wchar_t* name;
        const wchar_t* kind;
        const wchar_t* number;
        const wchar_t* start;
        const wchar_t* owner;
    } cases[] = {
        {L"钱进", L"办公电话", L"075586001234", L"办公电话（", L"钱进"},
        {L"李四", L"手机号码", L"13923450001", L"手机号码（", L"赵敏"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(vl::WideToUtf8(c.name));
        CAMLinkManDlg* dlg = OpenAdd(L"朋友");
        ASSERT_NE(dlg, nullptr);
        Fill(dlg, c.name, nullptr, {{c.kind, c.number}});
        tips.clear();
        Press(dlg, IDOK);
        ASSERT_EQ(tips.size(), 1u);
        // rfind with position 0 is a starts-with test. The number between the two checked parts is
        // left out, so its formatting in the tip does not matter here.
        EXPECT_EQ(tips[0].rfind(c.start, 0), 0u) << vl::WideToUtf8(tips[0]);
        EXPECT_NE(tips[0].find(std::wstring(L"）\r\n已经被联系人 ") + c.owner + L" 占用，请确认！"), std::wstring::npos)
            << vl::WideToUtf8(tips[0]);
        EXPECT_FALSE(dlg->IsRequestPending());
        CloseAllAMLinkManWindows(5000);
    }
}

TEST_F(ContactEdit, AWorkNumberOfAnotherNameSavesAndReachesTheServerAndTheTree)
{
    CAMLinkManDlg* dlg = OpenAdd(L"朋友");
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(TextOf(dlg), L"添加联系人");
    Fill(dlg, L"孙立", nullptr, {{L"办公电话", L"075586001234"}});
    Press(dlg, IDOK);
    EXPECT_TRUE(tips.empty()) << (tips.empty() ? "" : vl::WideToUtf8(tips[0]));
    // The window goes away when the added event has come back from the server, so the wait covers
    // a full round trip.
    ASSERT_TRUE(kit::PumpUntil([&] { return AMLinkManWindowCount() == 0; }, 20000)) << "closed on the added event";
    EXPECT_EQ(CountOf(ServerContactNames(*s.dbl), L"孙立"), 1);
    // The tree is searched by the id the server gave, so finding the item shows that the new
    // contact arrived with its real id. It has its own wait because the tree may be updated later
    // than the window closes.
    const int id = ServerContactId(*s.dbl, L"孙立");
    EXPECT_TRUE(kit::PumpUntil(
        [&] { return s.panel->PersonalTree().FindItemByOrgIdAndLMIdAndKLMType(0, id) != nullptr; }, 5000))
        << "the personal tree shows the new contact";
}

TEST_F(ContactEdit, ASameNameContactOpensTheConflictDialogWithASuggestion)
{
    CAMLinkManDlg* dlg = OpenAdd(L"朋友");
    ASSERT_NE(dlg, nullptr);
    // Only a name is given, so no number conflict can be the reason for the dialog.
    Fill(dlg, L"赵敏", nullptr);
    Press(dlg, IDOK);
    HWND conflict = nullptr;
    // The conflict box is open inside the editor's handler while this runs, which works because
    // Press posts its command. It is found by caption, and the cast below makes sure it is the
    // expected dialog.
    ASSERT_TRUE(kit::PumpUntil([&] { return (conflict = ::FindWindowW(nullptr, L"提示")) != nullptr; }, 5000));
    auto* box = dynamic_cast<CAddLMConflictTipDlg*>(CWnd::FromHandle(conflict));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(TextOf(box->GetDlgItem(IDC_CONFLICT_TITLE)), L"姓名\"赵敏\"已存在于联系人中，您可以：");
    EXPECT_EQ(TextOf(box->GetDlgItem(IDC_CONFLICT_NAME)), L"赵敏(2)");
    // Typing back the taken name is refused; an empty one too.
    for (const wchar_t* typed : {L"赵敏", L""}) {
        box->GetDlgItem(IDC_CONFLICT_NAME)->SetWindowText(typed);
        tips.clear();
        box->PostMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        kit::PumpMessages(150);
        EXPECT_EQ(tips, std::vector<std::wstring> {*typed ? L"联系人姓名冲突，请重新输入！" : L"请输入联系人姓名！"});
    }
    box->PostMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    // The box has to be gone before the editor is checked, since its handler continues after the
    // box ends.
    ASSERT_TRUE(kit::PumpUntil([&] { return !::IsWindow(conflict); }, 5000));
    EXPECT_FALSE(dlg->IsRequestPending()) << "Cancel sends nothing";
    EXPECT_EQ(CountOf(ServerContactNames(*s.dbl), L"赵敏"), 1);
}

TEST_F(ContactEdit, ApplyInAddModeTurnsTheWindowIntoTheNewContactsEditor)
{
    CAMLinkManWinThread* thread = OpenAMLinkManWindowForGroup(PersonalGroup(L"朋友"), L"");
    CAMLinkManDlg* dlg = Editor(thread);
    ASSERT_NE(dlg, nullptr);
    Fill(dlg, L"周五", nullptr, {{L"手机号码", L"13700000001"}});
    Press(dlg, IDC_AMLINKMAN_APPLY);
    EXPECT_TRUE(tips.empty());
    // The new title is the sign that the added event has been handled; before that, Target still
    // describes an add.
    ASSERT_TRUE(kit::PumpUntil([&] { return TextOf(dlg) == L"修改联系人"; }, 20000));
    EXPECT_EQ(dlg->Target().nMode, eAMMode_Modify);
    EXPECT_GT(dlg->Target().lContactId, 0);
    EXPECT_NE(dlg->Target().object.p, nullptr);
    EXPECT_EQ(AMLinkManWindowCount(), 1u);
    // Nothing is left to apply, but OK stays usable so that the user can close the window with it.
    EXPECT_TRUE(dlg->m_btnOK.IsWindowEnabled());
    EXPECT_FALSE(dlg->m_btnApply.IsWindowEnabled());
    // The window now edits that contact: a second open for it brings this one forward.
    EXPECT_EQ(OpenAMLinkManWindowForContact(dlg->Target().object, 0, 102, dlg->Target().lContactId), thread);
    EXPECT_EQ(CountOf(ServerContactNames(*s.dbl), L"周五"), 1);
}

TEST_F(ContactEdit, TwoFastOksMakeOneContact)
{
    CAMLinkManDlg* dlg = OpenAdd(L"朋友");
    ASSERT_NE(dlg, nullptr);
    Fill(dlg, L"吴六", nullptr, {{L"手机号码", L"13700000002"}});
    // Both commands are in the queue before a message is pumped, so the second OK is waiting when
    // the first one has sent its request. A handler that did not check for a pending request would
    // add the contact twice.
    dlg->PostMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    dlg->PostMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    ASSERT_TRUE(kit::PumpUntil([&] { return AMLinkManWindowCount() == 0; }, 20000));
    // Gives a second contact the time to reach the server before the count is taken.
    kit::PumpMessages(500);
    EXPECT_EQ(CountOf(ServerContactNames(*s.dbl), L"吴六"), 1);
}

TEST_F(ContactEdit, AFailureAnswerKeepsTheWindowAndItsData)
{
    CAMLinkManDlg* dlg = OpenAdd(L"朋友");
    ASSERT_NE(dlg, nullptr);
    Fill(dlg, L"郑七", nullptr, {{L"手机号码", L"13700000003"}});
    // The server leaves this add unanswered, so the failure below is the only answer: a
    // success arriving first would save the contact and close (and free) the window.
    Session& s = *Session::Instance();
    s.dbl->Do(R"({"cmd":"set","key":"contacts.silent","value":["0x11000206"]})");
    // The destructor clears the silent list on each way out, including a failed ASSERT, which
    // returns early. Otherwise later adds would stay unanswered and their tests would time out.
    struct Answering {
        gltest::AccessDouble& dbl;
        ~Answering() { dbl.Do(R"({"cmd":"set","key":"contacts.silent","value":[]})"); }
    } answering {*s.dbl};
    dlg->PostMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    // The failure is injected once the request is known to be out; sent earlier, it would find no
    // pending save to end.
    ASSERT_TRUE(kit::PumpUntil([&] { return dlg->IsRequestPending(); }, 5000));
    EXPECT_FALSE(dlg->m_btnOK.IsWindowEnabled()) << "no second request while one is out";
    EXPECT_FALSE(dlg->m_btnApply.IsWindowEnabled());
    // event is a local that the message points to, so it has to stay in scope until the wait below
    // has seen the answer handled.
    tagContactEventInfo event {0, 102, 0, 0, eContactType_Normal, nullptr};
    tagRouterMessage msg;
    msg.nType = eRouterMsg_ContactAdded;
    // The nonzero parameter makes this added event a failure. It goes straight into the router and
    // does not pass through the server.
    msg.nParam = 7;
    msg.pPayload = &event;
    CMessageRouter::GetInstance()->Subject().PostRouterMsg(&msg);
    ASSERT_TRUE(kit::PumpUntil([&] { return !dlg->IsRequestPending(); }, 5000));
    EXPECT_EQ(AMLinkManWindowCount(), 1u);
    EXPECT_EQ(TextOf(dlg->m_list.NameRow()->pEdit), L"郑七");
    EXPECT_EQ(TextOf(dlg->m_list.PhoneRows()[0]->pEdit), L"13700000003");
    EXPECT_TRUE(dlg->m_btnOK.IsWindowEnabled());
    EXPECT_TRUE(tips.empty());
}

// A contact of the address book seen through a stand-in that answers the editor's save
// itself (refused, or accepted with no request sent) and may show other numbers.
class AnsweringContact : public svctest::FakeContact {
public:
    // Refused returns S_FALSE and leaves the cookie alone. NotSent returns S_OK with cookie 0, so
    // the editor has to look at the cookie as well as the result to know that no answer will come.
    enum Answer { Refused, NotSent };
    // Has to be set before the object is handed to a window: the getters forward to it without a
    // check, so the editor sees the real contact's identity.
    CComPtr<IContact> real;
    Answer answer = Refused;
    // Replaces the real numbers completely; left empty, the contact shows no number at all.
    std::vector<std::pair<LONG, std::wstring>> phones; // kind, number
    int updates = 0;

    HRESULT get_Department(IDepartment** v) override { return real->get_Department(v); }
    HRESULT get_LMServerID(LONG* v) override { return real->get_LMServerID(v); }
    HRESULT get_OrgServerID(LONG* v) override { return real->get_OrgServerID(v); }
    HRESULT get_GroupServerID(LONG* v) override { return real->get_GroupServerID(v); }
    HRESULT get_Name(BSTR* v) override { return real->get_Name(v); }
    HRESULT GetContactContent(_structVLLM_CONTACTINFO* info) override
    {
        HRESULT hr = real->GetContactContent(info);
        if (FAILED(hr))
            return hr;
        if (info->pPhoneArray) {
            // The real phone array is released from the inside out: the four texts of a phone,
            // then the phone block, then the array, since the inner pointers cannot be read once
            // their holder is freed.
            for (int i = 0; i < info->pPhoneArray->nPhoneCount; ++i) {
                _structVLLM_PHONEINFO& p = info->pPhoneArray->pPhone[i];
                for (LPWSTR text : {p.CountryCode, p.AreaCode, p.PhoneNumber, p.Extension})
                    CoTaskMemFree(text);
            }
            CoTaskMemFree(info->pPhoneArray->pPhone);
            CoTaskMemFree(info->pPhoneArray);
            // Without this, an empty phones list would leave a freed address in the content, and
            // the caller would free it again.
            info->pPhoneArray = nullptr;
        }
        if (!phones.empty()) {
            auto* array = static_cast<_structVLLM_PHONEINFO_ARRAY*>(CoTaskMemAlloc(sizeof(_structVLLM_PHONEINFO_ARRAY)));
            array->nPhoneCount = INT(phones.size());
            array->pPhone = static_cast<_structVLLM_PHONEINFO*>(CoTaskMemAlloc(sizeof(_structVLLM_PHONEINFO) * phones.size()));
            // Only kind and number are given; country, area and extension stay null, as for a
            // number that has not been taken apart. The text comes from the task allocator because
            // the receiver frees the content.
            for (size_t i = 0; i < phones.size(); ++i)
                array->pPhone[i] = {BYTE(phones[i].first), nullptr, nullptr, vl::com::TaskStrDup(phones[i].second.c_str()),
                    nullptr};
            info->pPhoneArray = array;
        }
        return hr;
    }
    HRESULT Update(_structVLLM_CONTACTINFO*, LONG* cookie) override
    {
        ++updates;
        if (answer == Refused)
            return S_FALSE;
        *cookie = 0;
        return S_OK;
    }
};

// A save the contacts application refuses or cannot send leaves nothing to wait for: the
// window says so and offers OK and Apply again.
TEST_F(ContactEdit, ASaveThatDidNotLeaveOffersOkAndApplyAgain)
{
    for (AnsweringContact::Answer answer : {AnsweringContact::Refused, AnsweringContact::NotSent}) {
        SCOPED_TRACE(int(answer));
        CComPtr<AnsweringContact> contact;
        contact.Attach(svctest::Make<AnsweringContact>());
        contact->real = FindContact(0, 50002);
        ASSERT_NE(contact->real, nullptr);
        contact->answer = answer;
        CAMLinkManDlg* dlg = Editor(OpenAMLinkManWindowForContact(static_cast<IContact*>(contact.p), 0, 101, 50002));
        ASSERT_NE(dlg, nullptr);
        // Changes the name so that there is something to save; an unchanged window would close on
        // OK without calling Update.
        Type(dlg->m_list.NameRow()->pEdit, L"改过的名字");
        kit::PumpMessages(100);
        tips.clear();
        // The same window takes both buttons in turn, so the second press also shows that the
        // first failure left it usable. The two updates counted below mean that each press reached
        // Update once.
        for (UINT button : {UINT(IDOK), UINT(IDC_AMLINKMAN_APPLY)}) {
            Press(dlg, button);
            EXPECT_EQ(tips, std::vector<std::wstring> {L"联系人保存失败，请稍后重试！"}) << button;
            tips.clear();
            EXPECT_FALSE(dlg->IsRequestPending()) << button;
            EXPECT_TRUE(dlg->m_btnOK.IsWindowEnabled()) << button;
            EXPECT_TRUE(dlg->m_btnApply.IsWindowEnabled()) << button;
            EXPECT_EQ(AMLinkManWindowCount(), 1u) << button;
            EXPECT_EQ(TextOf(dlg->m_list.NameRow()->pEdit), L"改过的名字") << button;
        }
        EXPECT_EQ(contact->updates, 2);
        CloseAllAMLinkManWindows(5000);
    }
}

// With only the other page changed the numbers go out again as they are read: one that the
// analyser cannot read is refused rather than sent without its parts.
TEST_F(ContactEdit, OtherPageOnlySaveRefusesANumberTheAnalyserCannotRead)
{
    CComPtr<AnsweringContact> contact;
    contact.Attach(svctest::Make<AnsweringContact>());
    contact->real = FindContact(0, 50002);
    ASSERT_NE(contact->real, nullptr);
    // The unreadable number comes from the contact and is not typed, so the phone list counts as
    // unchanged.
    contact->phones = {{3, L"1"}};
    CAMLinkManDlg* dlg = Editor(OpenAMLinkManWindowForContact(static_cast<IContact*>(contact.p), 0, 101, 50002));
    ASSERT_NE(dlg, nullptr);
    dlg->m_tab.SetCurrentSelPage(1);
    kit::PumpMessages(100);
    Type(&dlg->m_panel.m_edtCompany, L"前海物流");
    kit::PumpMessages(100);
    // Makes sure the save takes the path for a change on the other page alone; a changed list
    // would be checked by the ordinary number checks instead.
    ASSERT_FALSE(dlg->m_list.CheckChanged());
    tips.clear();
    Press(dlg, IDOK);
    EXPECT_EQ(tips, std::vector<std::wstring> {L"您输入的电话号码 1 无效，请重新输入！"});
    EXPECT_EQ(contact->updates, 0) << "sent with a number the analyser could not read";
    EXPECT_FALSE(dlg->IsRequestPending());
    EXPECT_EQ(AMLinkManWindowCount(), 1u);
}

// ---- the other-information page ----

TEST(BirthdayRules, StoredDatesAreCorrectedAndWrittenInTheStoredForm)
{
    // A year out of range becomes 1980 and keeps month and day: 1900-05-05 gives 1980-5-5. A month
    // or day that does not exist becomes 1 and the rest stays: 2001-02-31 gives 2001-2-1,
    // 2001-13-04 gives 2001-1-4. A text that cannot be read gives 1980-1-1.
    const struct {
        const wchar_t* stored;
        lmedit::tagDateParts shown;
    } cases[] = {
        {L"1900-05-05T00:00:00+0800", {1980, 5, 5}},
        {L"2090-05-05", {1980, 5, 5}},
        {L"2001-02-31", {2001, 2, 1}},
        {L"2000-02-29T00:00:00+0800", {2000, 2, 29}},
        {L"2001-13-04", {2001, 1, 4}},
        {L"", {1980, 1, 1}},
        {L"not a date", {1980, 1, 1}},
    };
    for (const auto& c : cases) {
        // The current year is passed in as 2026, so the outcome for 2090 does not depend on the
        // clock of the machine.
        const lmedit::tagDateParts d = lmedit::CorrectDate(lmedit::ParseBirthday(c.stored), 2026);
        EXPECT_EQ(std::tie(d.year, d.month, d.day), std::tie(c.shown.year, c.shown.month, c.shown.day))
            << vl::WideToUtf8(c.stored);
    }
    EXPECT_EQ(lmedit::BirthdayText({1985, 7, 9}), L"1985-07-09T00:00:00+0800");
}

TEST(BirthdayRules, LunarDatesRoundTrip)
{
    // 1984-02-02 is the first day of a lunar year, and 2023-04-20 follows the last day of a leap
    // month, so two of the three dates sit on a boundary.
    for (lmedit::tagDateParts solar : {lmedit::tagDateParts {2001, 3, 4}, {1984, 2, 2}, {2023, 4, 20}}) {
        lmedit::tagLunarShown lunar;
        ASSERT_TRUE(lmedit::ToLunar(solar, lunar));
        EXPECT_EQ(lunar.yearText.rfind(std::to_wstring(lunar.year) + L"(", 0), 0u);
        lmedit::tagDateParts back;
        // The leap flag has to go back with the month number, because in a leap year two months
        // share that number.
        ASSERT_TRUE(lmedit::ToSolar(lunar.year, lunar.month, lunar.leap, lunar.day, back));
        EXPECT_EQ(std::tie(back.year, back.month, back.day), std::tie(solar.year, solar.month, solar.day));
    }
    // 2023 has a leap second month: thirteen months, the leap one flagged after its twin.
    const auto months = lmedit::LunarMonths(2023);
    // The list runs in calendar order: index 0 is month 1, index 1 is month 2, index 2 is the leap
    // month with key 2 again.
    ASSERT_EQ(months.size(), 13u);
    EXPECT_EQ(months[2].key, 2);
    EXPECT_EQ(months[2].leap, 1);
    // True for 29 or 30 days and nothing else: 29 compares with 29 + 0, 30 with 29 + 1, while 31
    // would compare with 29.
    EXPECT_EQ(lmedit::LunarDays(2023, 1, false).size(), 29u + (lmedit::LunarDays(2023, 1, false).size() == 30));
}

TEST_F(ContactEdit, OtherPageShowsAndWritesTheBirthday)
{
    CAMLinkManDlg* dlg = OpenAdd(L"朋友");
    ASSERT_NE(dlg, nullptr);
    CAMLinkManOtherInfoPanel& panel = dlg->m_panel;
    EXPECT_EQ(TextOf(&panel.m_cmbCalendar), L"公历");
    EXPECT_EQ(TextOf(&panel.m_cmbYear), L"1980年");
    EXPECT_EQ(TextOf(&panel.m_cmbCategory), L"--请选择行业--");

    panel.ShowBirthday(0, L"1900-05-05T00:00:00+0800");
    EXPECT_EQ(TextOf(&panel.m_cmbYear), L"1980年");
    EXPECT_EQ(TextOf(&panel.m_cmbMonth), L"5月");
    // The impossible day is corrected when it is shown, and GetContent then returns the corrected
    // date, not the stored text.
    panel.ShowBirthday(0, L"2001-02-31");
    EXPECT_EQ(TextOf(&panel.m_cmbDay), L"1日");
    _structVLLM_CONTACTINFO content {};
    panel.GetContent(content);
    EXPECT_STREQ(content.pBirthday, L"2001-02-01T00:00:00+0800");
    EXPECT_EQ(content.bBirthdayType, 0);
    // The industry box still shows its prompt, and that is saved as code 0.
    EXPECT_EQ(content.nTradeCode, 0);

    // The lunar calendar: shown as lunar texts, saved as the same solar day.
    panel.ShowBirthday(1, L"2001-03-04T00:00:00+0800");
    EXPECT_EQ(TextOf(&panel.m_cmbCalendar), L"农历");
    // Compares the year and the opening bracket; the text inside the bracket is left out.
    EXPECT_EQ(TextOf(&panel.m_cmbYear).Left(5), L"2001(");
    panel.GetContent(content);
    // The stored date remains solar in both calendars. bBirthdayType alone says how to show it, so
    // a reader must not take the date itself for a lunar one.
    EXPECT_STREQ(content.pBirthday, L"2001-03-04T00:00:00+0800");
    EXPECT_EQ(content.bBirthdayType, 1);
    // Back to the solar calendar through the choice, as the user does.
    panel.Choose(panel.m_cmbCalendar, L"公历");
    EXPECT_EQ(TextOf(&panel.m_cmbYear), L"2001年");
    EXPECT_EQ(TextOf(&panel.m_cmbMonth), L"3月");
    EXPECT_EQ(TextOf(&panel.m_cmbDay), L"4日");
    FreeVLLMContactInfo(&content);
}

// ---- the phone entry dialog ----

class PhoneEntry : public ContactEdit {
protected:
    // Runs the dialog modeless over a record, types the parts, presses OK; whether it closed.
    bool RunOk(tagPhoneInfoNode& phone, const wchar_t* country, const wchar_t* area, const wchar_t* number,
        const wchar_t* extension)
    {
        // The dialog works on the caller's record through this pointer, so the record has to
        // outlive it and holds the result after OK.
        CEditLinkPhoneDlg dlg(&phone);
        EXPECT_TRUE(dlg.Create(IDD_EDITLINKPHONE, nullptr));
        if (country) {
            dlg.m_cmbCountry.SetWindowTextW(country);
            // Setting the text does not by itself report a selection, so the message a user's
            // choice would cause is sent by hand.
            dlg.SendMessage(WM_COMBOBOX_SELCHANGED, IDC_PHONE_COUNTRY, 0);
        }
        dlg.m_edtArea.SetWindowText(area);
        dlg.m_edtNumber.SetWindowText(number);
        dlg.m_edtExtension.SetWindowText(extension);
        kit::PumpMessages(50);
        // Whether the dialog closed is read from its visibility: ending a modeless dialog hides
        // the window without destroying it. It therefore has to be visible before OK, and is
        // destroyed after the check.
        dlg.ShowWindow(SW_SHOW);
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        const bool shown = dlg.IsWindowVisible() != FALSE;
        dlg.DestroyWindow();
        return !shown;
    }
};

TEST_F(PhoneEntry, PartsAreCheckedByCountryAndKind)
{
    // The pairs isolate the rules. A foreign number with area 212 is refused, a Chinese landline
    // with area 0755 is accepted. The mobile 13812345678 is refused with extension 12 and accepted
    // without it.
    const struct {
        const wchar_t* country;
        const wchar_t* area;
        const wchar_t* number;
        const wchar_t* extension;
        const wchar_t* tip; // null: accepted
    } cases[] = {
        {L"美国", L"212", L"5550100", L"", L"号码格式不正确，国外号码暂时不允许带区号或分机号，请重新输入！"},
        {L"中国", L"0755", L"86001234", L"", nullptr},
        {L"中国", L"", L"13812345678", L"12", L"号码格式不正确，手机号码不允许带区号或分机号，请重新输入！"},
        {L"中国", L"", L"13812345678", L"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(vl::WideToUtf8(c.number));
        tagPhoneInfoNode phone;
        tips.clear();
        const bool closed = RunOk(phone, c.country, c.area, c.number, c.extension);
        if (c.tip) {
            EXPECT_EQ(tips, std::vector<std::wstring> {c.tip});
            EXPECT_FALSE(closed);
        } else {
            EXPECT_TRUE(tips.empty());
            EXPECT_TRUE(closed);
            EXPECT_EQ(phone.strPhoneNumber, c.number);
            // Both accepted rows choose 中国, so the code 86 shows that the country name was turned
            // into its code.
            EXPECT_EQ(phone.strCountryCode, L"86");
        }
    }
}

TEST_F(PhoneEntry, NoToTheIncompletenessQuestionSavesAnEmptyNumber)
{
    tagPhoneInfoNode phone;
    // One answer is scripted; a second question would get IDOK, but the exact comparison of tips
    // below would show it.
    answers = {IDNO};
    EXPECT_TRUE(RunOk(phone, L"中国", L"", L"", L""));
    EXPECT_EQ(tips, std::vector<std::wstring> {L"您输入的号码尚未完整，会导致无法完整还原，是否需要保存？"});
    EXPECT_TRUE(phone.strPhoneNumber.empty());
    EXPECT_TRUE(phone.strAreaCode.empty());
}

// ---- the new-group dialog ----

TEST_F(ContactEdit, NewGroupNamesAreTrimmedAndMustBeNew)
{
    CComPtr<IVLContactService> service;
    CreateContactService(service);
    // The blank name becomes empty after trimming and is refused, " 朋友 " is recognised as the
    // existing group in spite of its spaces, and " 球友 " is accepted.
    const struct {
        const wchar_t* typed;
        const wchar_t* tip;
    } cases[] = {{L"   ", L"请输入分组名称！"}, {L" 朋友 ", L"该分组名称已存在，请重新输入！"}, {L" 球友 ", nullptr}};
    for (const auto& c : cases) {
        CAddNewLMGroupDlg dlg(nullptr, service);
        ASSERT_TRUE(dlg.Create(IDD_ADDNEWLMGROUP, nullptr));
        dlg.GetDlgItem(IDC_NEWGROUP_NAME)->SetWindowText(c.typed);
        tips.clear();
        // Sent, so the check is finished on return and m_strName can be read before the window is
        // destroyed.
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        if (c.tip) {
            EXPECT_EQ(tips, std::vector<std::wstring> {c.tip});
        } else {
            EXPECT_TRUE(tips.empty());
            EXPECT_EQ(dlg.m_strName, L"球友");
        }
        dlg.DestroyWindow();
    }
    // The ideographic space U+3000 and the tab are cut off at the ends like ordinary spaces, while
    // the space between a and b stays.
    EXPECT_EQ(lmedit::Trim(L"\u3000 a b \t"), L"a b");
}

// ---- the detail window ----

TEST_F(ContactEdit, DetailWindowShowsTheContactOnTwoPages)
{
    CComPtr<IContact> contact = FindContact(0, 50002);
    ASSERT_NE(contact.p, nullptr);
    CLMCheckDetilWinThread* thread = OpenLMDetailWindow(contact);
    ASSERT_NE(thread, nullptr);
    ASSERT_TRUE(kit::PumpUntil([&] { return thread->m_pMainWnd && ::IsWindow(thread->m_pMainWnd->GetSafeHwnd()); }));
    kit::PumpMessages(100);
    auto* dlg = dynamic_cast<CCheckLMDetailDlg*>(thread->m_pMainWnd);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(TextOf(dlg), L"联系人详细信息");
    // One row carries three values: name, sex and group.
    tagLMDetailListBoxItemData* name = dlg->m_list.NameRow();
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(TextOf(name->pValueEdit), L"钱进");
    EXPECT_EQ(TextOf(name->pSecondEdit), L"女");
    EXPECT_EQ(TextOf(name->pThirdEdit), L"同事");
    // The fields are read before the second tab is chosen, so they must be filled when the window
    // opens and not on the first switch.
    CCheckLMDetailPage2& page = dlg->m_page2;
    EXPECT_EQ(page.FieldText(IDC_DETAIL_COMPANY), L"深圳市前海物流有限公司");
    EXPECT_EQ(page.FieldText(IDC_DETAIL_JOBTITLE), L"经理");
    EXPECT_EQ(page.FieldText(IDC_DETAIL_LBL_COMPANY), L"公司名称:");
    EXPECT_EQ(page.FieldText(IDC_DETAIL_YEAR), L"1980年");
    dlg->m_tab.SetCurrentSelPage(1);
    kit::PumpMessages(100);
    EXPECT_EQ(dlg->CurrentPage(), 1);
    // The two pages share the window, so showing one has to hide the other.
    EXPECT_TRUE(page.IsWindowVisible());
    EXPECT_FALSE(dlg->m_list.IsWindowVisible());
    // The same contact again brings this window forward; the close button ends it.
    EXPECT_EQ(OpenLMDetailWindow(contact), thread);
    dlg->PostMessage(WM_COMMAND, MAKEWPARAM(IDC_LMDETAIL_CLOSE, BN_CLICKED), 0);
    EXPECT_TRUE(kit::PumpUntil([&] { return LMDetailWindowCount() == 0; }, 5000));
}

TEST(DetailTexts, SexValuesOutsideTheKnownOnesShowAsPrivate)
{
    // 0 and 1 have texts of their own; 2 and an unknown value such as 7 share the third, so odd
    // stored data still gives a readable text.
    const std::pair<int, const wchar_t*> cases[] = {{0, L"男"}, {1, L"女"}, {2, L"保密"}, {7, L"保密"}};
    for (const auto& [sex, text] : cases)
        EXPECT_STREQ(SexText(sex), text) << sex;
}

// ---- the registries ----

// Records, per window, the registry messages its dialog receives.
std::map<HWND, std::vector<UINT>> g_seen;
// The window procedure that Spy replaced, by window. Spy passes messages on through it, so a spied
// window needs its entry here.
std::map<HWND, WNDPROC> g_procs;

// Notes the close messages and hands each message on unchanged, so the window behaves as it would
// without the spy.
LRESULT CALLBACK Spy(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CLOSE_AMLINKMAN || message == WM_CLOSE_LMDETAIL || message == WM_CLOSE)
        g_seen[hwnd].push_back(message);
    return CallWindowProcW(g_procs[hwnd], hwnd, message, wParam, lParam);
}

// Installs Spy once the window exists, so messages from its creation are not recorded. The handle
// is returned because it can still serve as a key after the window is gone.
HWND Watch(CWinThread* thread)
{
    if (!thread)
        return nullptr;
    kit::PumpUntil([&] { return thread->m_pMainWnd && ::IsWindow(thread->m_pMainWnd->GetSafeHwnd()); }, 5000);
    HWND hwnd = thread->m_pMainWnd ? thread->m_pMainWnd->GetSafeHwnd() : nullptr;
    if (hwnd)
        g_procs[hwnd] = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(hwnd, GWLP_WNDPROC, LONG_PTR(&Spy)));
    return hwnd;
}

TEST_F(ContactEdit, RegistriesOpenOneWindowPerTargetAndCloseAllAtTheExit)
{
    // The maps are global and a window handle can be used again by the system, so old entries are
    // removed first.
    g_seen.clear();
    g_procs.clear();
    CAMLinkManWinThread* add = OpenAMLinkManWindowForGroup(nullptr, L"13800000001");
    const HWND addWnd = Watch(add);
    // A second add request, even with another number, brings the open add window forward.
    EXPECT_EQ(OpenAMLinkManWindowForGroup(nullptr, L"13800000002"), add);
    // The third way to ask for an add window, by request instead of by group, has to find the same
    // window.
    tagAddLinkManRequest request;
    request.orgId = 0;
    EXPECT_EQ(OpenAMLinkManWindow(request), add);
    EXPECT_EQ(AMLinkManWindowCount(), 1u);
    // The window still has the first request's number: the last eight digits of 13800000001 are
    // 00000001, while the second request would have left 00000002.
    EXPECT_EQ(TextOf(Editor(add)->m_list.PhoneRows()[0]->pEdit).Right(8), L"00000001");

    CComPtr<IContact> first = FindContact(0, 50001), second = FindContact(0, 50002);
    ASSERT_TRUE(first && second);
    CAMLinkManWinThread* editFirst = OpenAMLinkManWindowForContact(first, 0, 102, 50001);
    const HWND firstWnd = Watch(editFirst);
    EXPECT_EQ(OpenAMLinkManWindowForContact(first, 0, 102, 50001), editFirst);
    CAMLinkManWinThread* editSecond = OpenAMLinkManWindowForContact(second, 0, 101, 50002);
    const HWND secondWnd = Watch(editSecond);
    EXPECT_NE(editSecond, editFirst);
    EXPECT_EQ(AMLinkManWindowCount(), 3u);
    // The windows stand beside each other and the main window: none disables another.
    for (CWnd* wnd : {static_cast<CWnd*>(s.main.get()), static_cast<CWnd*>(Editor(add)),
             static_cast<CWnd*>(Editor(editFirst))})
        EXPECT_TRUE(wnd->IsWindowEnabled());
    EXPECT_EQ(TextOf(Editor(editFirst)), L"修改联系人");
    EXPECT_EQ(TextOf(Editor(editFirst)->m_list.NameRow()->pEdit), L"赵敏");

    // Closing one of the two editors leaves the other listed.
    Editor(editFirst)->PostMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    // The registry drops the window after its thread has handled Cancel, so the count is waited
    // for before the other editor is looked up.
    ASSERT_TRUE(kit::PumpUntil([&] { return AMLinkManWindowCount() == 2; }, 5000))
        << AMLinkManWindowCount() << " listed, " << RunningLMThreadCount() << " running";
    EXPECT_EQ(OpenAMLinkManWindowForContact(second, 0, 101, 50002), editSecond);

    // Detail windows have a registry of their own, so they open for contacts whatever the editors
    // are doing, and again one per contact.
    CLMCheckDetilWinThread* d1 = OpenLMDetailWindow(first);
    const HWND d1Wnd = Watch(d1);
    CLMCheckDetilWinThread* d2 = OpenLMDetailWindow(second);
    const HWND d2Wnd = Watch(d2);
    EXPECT_NE(d1, d2);
    EXPECT_EQ(OpenLMDetailWindow(first), d1);
    EXPECT_EQ(LMDetailWindowCount(), 2u);

    CloseAllAMLinkManWindows(5000);
    CloseAllLMDetailWindows(5000);
    EXPECT_EQ(AMLinkManWindowCount(), 0u);
    EXPECT_EQ(LMDetailWindowCount(), 0u);
    // An empty registry is not enough here: the threads behind the windows must have ended too.
    EXPECT_EQ(RunningLMThreadCount(), 0) << "the close-all let the windows end";
    // The whole list is compared, so the window got the registry's message exactly once and no
    // plain WM_CLOSE beside it.
    EXPECT_EQ(g_seen[addWnd], std::vector<UINT> {WM_CLOSE_AMLINKMAN});
    EXPECT_EQ(g_seen[secondWnd], std::vector<UINT> {WM_CLOSE_AMLINKMAN});
    EXPECT_TRUE(g_seen[firstWnd].empty()) << "a window closed before the exit gets nothing";
    EXPECT_EQ(g_seen[d1Wnd], std::vector<UINT> {WM_CLOSE_LMDETAIL});
    EXPECT_EQ(g_seen[d2Wnd], std::vector<UINT> {WM_CLOSE_LMDETAIL});
}

} // namespace
