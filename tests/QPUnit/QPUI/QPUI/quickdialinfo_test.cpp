// The quick-dial customer window: its web requests over a scripted web client, then once over
// the real web client against the web service double; the call result it saves, the follow-up
// list, adding the customer to the personal contacts, and the window list.
#include "QuickDialInfo.h"
#include "qpui_fakes.h"

#include "common/web_double_client.h"

#include "com/atl.h"
#include "mfc/testkit/testkit.h"
#include "win/codepage.h"
#include "common/xtest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

using namespace qpui;

namespace {

namespace kit = vl::mfc::test;

// The copy is a CoTaskMem block with its terminator, the COM convention under which the receiver
// frees what it is handed. An empty string still gives a block of one character, never a null
// pointer.
LPWSTR Dup(const std::wstring& s)
{
    auto* p = static_cast<LPWSTR>(CoTaskMemAlloc((s.size() + 1) * sizeof(wchar_t)));
    wmemcpy(p, s.c_str(), s.size() + 1);
    return p;
}

// One call result with its strings copied out. The pointers in the structure CallResultHandler
// gets belong to the caller, so a test that reads them after the call needs text of its own.
struct SavedResult {
    LONG id;
    LONG callType;
    ULONG phoneId;
    ULONGLONG userId, orgId;
    ULONG duration, connect, result;
    std::wstring dialedTime, description;
};

// The web client with canned answers; it remembers every call result it was given.
class FakeWebLink : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<IVLWebLink> {
public:
    BEGIN_COM_MAP(FakeWebLink)
        COM_INTERFACE_ENTRY(IVLWebLink)
        COM_INTERFACE_ENTRY2(IDispatch, IVLWebLink)
    END_COM_MAP()

    std::vector<tagQDFollowInfo> follow;
    // With {9001, 0, 9001}, the second save is answered 0, which a window takes as not confirmed,
    // and a fourth would get 0 because the queue has run out.
    std::deque<INT> submits; // the service's answers to the saves, in turn (then 0)
    // The text pointers stay null here. GetPhoneIdFromNum puts newly allocated strings into each
    // answer, so two answers never share a block that both receivers would free.
    ST_QDGetPhoneIdFromNum phoneAnswer {1, 501, 1, nullptr, nullptr};

    // Returns a copy made under the lock, so a test can walk the results while further saves are
    // still being added.
    std::vector<SavedResult> Saved()
    {
        std::lock_guard l(m_lock);
        return m_saved;
    }
    size_t SavedCount() { return Saved().size(); }

    // The calls that do nothing but return S_OK leave their out parameters as the caller set them.
    // A test that needs an answer from one of them has to fill it in first.
    HRESULT Init() override { return S_OK; }
    HRESULT GetTaskList(ULONGLONG, ULONGLONG, ST_QDTaskArray*) override { return S_OK; }
    HRESULT GetPhoneList(INT, ULONGLONG, ULONGLONG, INT, EN_QDPhoneStatus, ST_QDPhoneInfoArray*) override { return S_OK; }
    HRESULT SetDialedInfo(ST_QDCallResult) override { return S_OK; }
    // Hands out the follow-ups in the order the test wrote them, so any sorting seen in a window
    // is the window's own work. The list is read without the lock, so a test fills it before
    // opening a window.
    HRESULT GetDialedInfoList(INT, ULONGLONG, INT, ULONGLONG, EN_QDPhoneStatus status, ST_QDFollowInfoArray* a) override
    {
        EXPECT_EQ(status, EN_QD_PHONE_STATUS_UNKNOWN);
        a->result = 1;
        a->nsize = ULONG(follow.size());
        // One element more than needed keeps the allocation above zero bytes when there are no
        // follow-ups. The receiver goes by nsize, which does not count the spare one.
        a->dataarray = static_cast<ST_QDFollowInfo*>(CoTaskMemAlloc(sizeof(ST_QDFollowInfo) * (follow.size() + 1)));
        for (size_t i = 0; i < follow.size(); ++i) {
            const tagQDFollowInfo& f = follow[i];
            a->dataarray[i] = {f.nCallType, f.uDuration, f.uConnectStatus, f.uDialedStatus, Dup(f.strDialedTime),
                Dup(f.strUserName), Dup(f.strDescription)};
        }
        return S_OK;
    }
    HRESULT GetDialedInfoRank(INT, ULONGLONG, EN_QDRankTarget, ST_QDRankArray*) override { return S_OK; }
    HRESULT GetPhoneStatusCount(INT, ULONGLONG, ULONGLONG, ST_QDPhoneStatusCountArray*) override { return S_OK; }
    HRESULT GetPhoneDialedInfoCount(INT, ULONGLONG, INT, ULONGLONG, ST_QDPhoneDialInfo*) override { return S_OK; }
    HRESULT GetTaskProgress(INT, ULONGLONG, ULONGLONG, ST_QDTaskProgress*) override { return S_OK; }
    HRESULT PostPhoneCollection(ST_QDPhoneCollection) override { return S_OK; }
    HRESULT SetHttpInfo(BSTR, USHORT) override { return S_OK; }
    HRESULT GetPhoneIdFromNum(ULONGLONG, ULONGLONG, BSTR, ST_QDGetPhoneIdFromNum* out) override
    {
        *out = phoneAnswer;
        out->username = Dup(L"张三");
        out->remark = Dup(L"老客户");
        return S_OK;
    }
    // Records the result first and then takes the next canned answer, both under one lock, so the
    // order of the saved results matches the order of the answers used up.
    HRESULT CallResultHandler(ST_QDCallResult r, INT* submit) override
    {
        std::lock_guard l(m_lock);
        m_saved.push_back({r.id, r.calltype, r.phoneid, r.userid, r.orgid, r.duration, r.connectstatus, r.callresult,
            r.dialedtime ? r.dialedtime : L"", r.description ? r.description : L""});
        *submit = 0;
        if (!submits.empty()) {
            *submit = submits.front();
            submits.pop_front();
        }
        return S_OK;
    }
    HRESULT ClientSendSMS(ST_QDSendSMS, ST_QDSendSMSResp*) override { return S_OK; }

private:
    std::mutex m_lock;
    std::vector<SavedResult> m_saved;
};

// The personal contacts as a test sets them.
struct ContactBookState {
    bool isContact = false;
    // 1 stands for a refusal and -1 for a missing group, and the window leaves its add button
    // enabled after both. Other values, 0 included, count as added.
    LONG answer = 7; // the department's answer to the add
    int adds = 0;
    std::wstring name, department, remark, number;
    // The -1 start values differ from what an add writes, so a field the add never reached shows
    // up in a comparison.
    int sex = -1, phoneType = -1, phones = 0;
};

// Each window owns a contact book of its own, but all of them write to the one state they refer
// to. That state has to outlive the windows, and the fixture sees to it by holding it as a member.
class FakeContactBook : public CQDContactBook {
public:
    explicit FakeContactBook(ContactBookState& s) : m_s(s) {}
    bool IsContact(const std::list<tagPhoneInfoNode>&) override { return m_s.isContact; }
    LONG AddToFriends(_structVLLM_CONTACTINFO& c, int& failLine) override
    {
        ++m_s.adds;
        m_s.name = c.pName;
        m_s.department = c.pDepartmentName;
        m_s.remark = c.pRemark;
        m_s.sex = c.bSex;
        // A contact without a phone array counts as having no phones. The type and number then
        // keep their start values, and the first array element is not touched.
        m_s.phones = c.pPhoneArray ? c.pPhoneArray->nPhoneCount : 0;
        if (m_s.phones) {
            m_s.phoneType = c.pPhoneArray->pPhone[0].Type;
            // Area code and number are joined, so a test looks for the number inside the text
            // instead of comparing the whole.
            m_s.number = std::wstring(c.pPhoneArray->pPhone[0].AreaCode) + c.pPhoneArray->pPhone[0].PhoneNumber;
        }
        if (m_s.answer == -1)
            failLine = 445;
        return m_s.answer;
    }

private:
    ContactBookState& m_s;
};

// A customer as the phone id lookup would report it. The phone id is the key of the window list,
// so tests that need several windows there pass different ids.
tagQDPhoneIdInfo Customer(ULONG phoneId = 501)
{
    tagQDPhoneIdInfo info;
    info.nResult = 1;
    info.uPhoneId = phoneId;
    info.bHasFollow = 1;
    info.strUserName = L"张三";
    info.strRemark = L"老客户";
    info.strPhoneNum = L"13800138000";
    return info;
}

std::wstring Cell(CListCtrlEx& list, int row, int column)
{
    return std::wstring(list.GetItemText(row, column).GetString());
}

// Sends the dialog the notification a pressed button would send. SendMessage returns after the
// handler has run, so its direct effects can be checked at once. It bypasses the button itself, so
// a disabled button would not stop it, and callers check the enabled state on their own.
void Click(CWnd& dialog, UINT id)
{
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(dialog.GetDlgItem(int(id))->GetSafeHwnd()));
}

using vl::mfc::xtest::PngPath;

// Customer windows against the scripted web client. The link, the user and the window list live in
// process-wide singletons, so each test sets them up anew and must leave no window, worker or link
// behind for the next.
class QuickDialInfo : public ::testing::Test {
protected:
    void SetUp() override
    {
        CComObject<FakeWebLink>::CreateInstance(&web);
        // CreateInstance hands back an object with a reference count of zero. This reference keeps
        // it alive until the Release at the end of TearDown, whatever the data singleton does with
        // its own.
        web->AddRef();
        auto& data = CQuickDialInfoData::Instance();
        data.SetWebLink(web);
        data.SetUserInfo(100, 200);
    }
    // The order matters: windows go first so that they start no more requests, then the workers
    // finish while the web client still exists, then their posted answers are pumped. After that
    // the dialog objects and the link can be dropped.
    void TearDown() override
    {
        CQuickDialWindows::Instance().CloseAll();
        // Some tests destroy their window themselves, so the handle is checked first. The dialog
        // objects stay until the messages have been pumped.
        for (auto& d : dialogs)
            if (::IsWindow(d->GetSafeHwnd()))
                d->DestroyWindow();
        EXPECT_TRUE(CQuickDialInfoData::Instance().WaitForWorkers(5000));
        kit::PumpMessages(50); // answers on their way are handed over or freed
        dialogs.clear();
        CQuickDialInfoData::Instance().SetWebLink(nullptr);
        web->Release();
    }

    // A customer window of this test's own, with its contacts as the test says.
    CDialogQuickDialInfo& Open(BYTE opener, const tagQDPhoneIdInfo& info = Customer())
    {
        // The vector holds pointers, so the reference returned for one window stays valid when a
        // later Open makes the vector grow.
        dialogs.push_back(std::make_unique<CDialogQuickDialInfo>(opener, info, nullptr,
            std::make_unique<FakeContactBook>(contacts)));
        CDialogQuickDialInfo& d = *dialogs.back();
        EXPECT_TRUE(d.Create(IDD_QUICKDIAL_INFO));
        return d;
    }

    // Pumps messages until the service has been given at least n saves. That does not mean the
    // window has its answer yet, so tests that depend on the record id wait or pump further.
    bool WaitForSaves(size_t n) { return kit::PumpUntil([&] { return web->SavedCount() >= n; }); }

    CComObject<FakeWebLink>* web = nullptr;
    ContactBookState contacts;
    std::vector<std::unique_ptr<CDialogQuickDialInfo>> dialogs;
};

// The three follow-ups arrive as 2, 3 and 1 May and must be shown as 3, 2 and 1 May. Call type 4
// and status 9 are outside the known values and show the fallback texts 其他 and 未知.
TEST_F(QuickDialInfo, FollowUpsAreListedLatestFirstWithTheirTexts)
{
    web->follow = {
        {0, 30, 1, 5, L"2013-05-02 10:00:00", L"王芳", L"回访"},
        {1, 0, 0, 2, L"2013-05-03 09:00:00", L"李雷", L""},
        {4, 0, 0, 9, L"2013-05-01 12:00:00", L"王芳", L"空号?"},
    };
    CDialogQuickDialInfo& d = Open(1);
    ASSERT_TRUE(kit::PumpUntil([&] { return d.HistoryList().GetItemCount() == 3; }));
    const std::vector<std::vector<std::wstring>> want {
        {L"2013-05-03 09:00:00", L"李雷", L"来电", L"占线", L""},
        {L"2013-05-02 10:00:00", L"王芳", L"去电", L"有意向", L"回访"},
        {L"2013-05-01 12:00:00", L"王芳", L"其他", L"未知", L"空号?"},
    };
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 5; ++col)
            EXPECT_EQ(want[size_t(row)][size_t(col)], Cell(d.HistoryList(), row, col)) << row << "," << col;
    EXPECT_FALSE(::IsWindowVisible(d.GetSafeHwnd())); // shown only through the factory

    // Equal times keep the service's order.
    QDFollowList same {{0, 0, 0, 1, L"2013-05-01", L"a", L""}, {0, 0, 0, 1, L"2013-05-01", L"b", L""},
        {0, 0, 0, 1, L"2013-05-02", L"c", L""}};
    // Sorts in place: c has the latest day and comes first, while a and b tie and stay in their
    // original order, which gives "cab".
    CQuickDialInfoData::SortFollowList(same);
    std::wstring order;
    for (const auto& f : same)
        order += f.strUserName;
    EXPECT_EQ(L"cab", order);
}

TEST_F(QuickDialInfo, StatusAndCallTypeTexts)
{
    // The index is the status value. 0 and 8 lie on either side of the known range 1 to 7, and
    // both give the unknown text.
    const wchar_t* status[] = {L"未知", L"关机", L"占线", L"未接电话", L"无效电话", L"有意向", L"无意向", L"暂不方便", L"未知"};
    for (ULONG s = 0; s < 9; ++s)
        EXPECT_EQ(std::wstring(status[s]), CDialogQuickDialInfo::DialedStatusText(s)) << s;
    EXPECT_STREQ(L"去电", CDialogQuickDialInfo::CallTypeText(0));
    EXPECT_STREQ(L"来电", CDialogQuickDialInfo::CallTypeText(1));
    EXPECT_STREQ(L"其他", CDialogQuickDialInfo::CallTypeText(-1));
}

// Follows the record id through three saves. The first goes out with id 0 and is answered 9001,
// the second sends 9001 and is answered 0, and the third must still send 9001, or the service
// would get a second record for the same call.
TEST_F(QuickDialInfo, TheFirstStartTimeSavesOnceAndLaterSavesReuseTheRecordId)
{
    web->submits = {9001, 0, 9001};
    CDialogQuickDialInfo& d = Open(2);
    d.SetCallStartTime(1367546400);
    d.SetCallStartTime(1367550000); // changes nothing, saves nothing
    // Setting the duration saves nothing by itself; the value waits for the next save.
    d.SetCallDuration(42);
    ASSERT_TRUE(WaitForSaves(1));
    ASSERT_TRUE(kit::PumpUntil([&] { return d.SavedRecordId() == 9001; }));
    // Gives a wrongly started second save time to arrive before the count is checked.
    kit::PumpMessages(50);
    ASSERT_EQ(1u, web->SavedCount());

    d.DescriptionEdit().SetWindowText(L"约下周再谈");
    Click(d, IDC_QD_SAVE);
    ASSERT_TRUE(WaitForSaves(2));
    kit::PumpMessages(50);
    // A save the service did not confirm keeps the record id.
    EXPECT_EQ(9001, d.SavedRecordId());
    Click(d, IDC_QD_SAVE);
    ASSERT_TRUE(WaitForSaves(3));

    const auto saved = web->Saved();
    EXPECT_EQ(0, saved[0].id);
    EXPECT_EQ(9001, saved[1].id);
    EXPECT_EQ(9001, saved[2].id);
    for (const SavedResult& s : saved) {
        EXPECT_EQ(1, s.callType); // opened by the incoming window
        EXPECT_EQ(501u, s.phoneId);
        EXPECT_EQ(100u, s.userId);
        EXPECT_EQ(200u, s.orgId);
        EXPECT_EQ(0u, s.connect); // no mark
        EXPECT_EQ(0u, s.result);
    }
    // The first save carries the values from the moment the start time was set, before the
    // duration was known. The 42 seconds reach the service with the next save.
    EXPECT_EQ(0u, saved[0].duration);
    EXPECT_EQ(42u, saved[1].duration);
    // The first start time, in local time.
    std::tm local {};
    const time_t start = 1367546400;
    // The expected text is built in the machine's own time zone, so the test holds anywhere: the
    // value is 02:00:00 on 3 May 2013 in UTC and 10:00:00 at UTC+8. Checking the last save also
    // proves that the second start time, an hour later, was dropped.
    localtime_r(&start, &local);
    wchar_t text[32];
    wcsftime(text, 32, L"%Y-%m-%d %H:%M:%S", &local);
    EXPECT_EQ(std::wstring(text), saved[2].dialedTime);
    EXPECT_EQ(L"", saved[0].description);
    EXPECT_EQ(L"约下周再谈", saved[1].description);
}

// Results 1 to 4 mean the customer was not reached and go with connect 0; 5 to 7 go with connect
// 1. Without a mark both are 0.
TEST_F(QuickDialInfo, TheMarkedRadioGivesConnectAndResultAndTheOpenerTheCallType)
{
    const struct {
        UINT radio; // 0: none
        ULONG connect, result;
    } marks[] = {
        {0, 0, 0},
        {IDC_QD_RADIO_OFF, 0, 1},
        {IDC_QD_RADIO_BUSY, 0, 2},
        {IDC_QD_RADIO_NOANSWER, 0, 3},
        {IDC_QD_RADIO_INVALID, 0, 4},
        {IDC_QD_RADIO_INTENTION, 1, 5},
        {IDC_QD_RADIO_NOINTENTION, 1, 6},
        {IDC_QD_RADIO_LATER, 1, 7},
    };
    CDialogQuickDialInfo& d = Open(1);
    const UINT all[] = {IDC_QD_RADIO_OFF, IDC_QD_RADIO_BUSY, IDC_QD_RADIO_NOANSWER, IDC_QD_RADIO_INVALID,
        IDC_QD_RADIO_INTENTION, IDC_QD_RADIO_NOINTENTION, IDC_QD_RADIO_LATER};
    size_t saves = 0;
    for (const auto& m : marks) {
        // SetCheck does not clear the other radios of a group as a user's click would, so each one
        // is set explicitly. For the first case, radio 0, this leaves them all unmarked.
        for (UINT id : all)
            d.Radio(id)->SetCheck(id == m.radio ? BST_CHECKED : BST_UNCHECKED);
        EXPECT_EQ(std::make_pair(m.connect, m.result), d.GetResultStatus()) << m.radio;
        Click(d, IDC_QD_SAVE);
        // Waiting for each save before the next mark makes sure that the last saved result belongs
        // to this mark.
        ASSERT_TRUE(WaitForSaves(++saves));
        const SavedResult s = web->Saved().back();
        EXPECT_EQ(m.connect, s.connect) << m.radio;
        EXPECT_EQ(m.result, s.result) << m.radio;
        EXPECT_EQ(0, s.callType); // opened by the outgoing window
    }
    // Opener 1 gives call type 0 and opener 2 gives 1. Any other opener, here 3, gives -1, which
    // is shown as 其他.
    EXPECT_EQ(-1, Open(3, Customer(502)).CallType());
}

TEST_F(QuickDialInfo, AddingTheCustomerToThePersonalContacts)
{
    const struct {
        const char* name;
        bool isContact;
        LONG answer;
        bool addEnabledAfter;
        int adds;
    } cases[] = {
        {"already a contact: disabled from the start", true, 7, false, 0},
        {"the department refuses with 1", false, 1, true, 1},
        {"no group 我的好友", false, -1, true, 1},
        {"added", false, 7, false, 1},
        {"added, any answer but 1", false, 0, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The state is reset in place because the contact books of earlier windows still refer to
        // this same object.
        contacts = ContactBookState();
        contacts.isContact = c.isContact;
        contacts.answer = c.answer;
        CDialogQuickDialInfo& d = Open(1);
        EXPECT_EQ(!c.isContact, d.AddButton().IsWindowEnabled() != FALSE);
        // A click sent to the dialog would reach its handler even with the button disabled, so the
        // case of an existing contact checks the button and sends none.
        if (!c.isContact)
            Click(d, IDC_QD_ADD_CONTACT);
        EXPECT_EQ(c.adds, contacts.adds);
        EXPECT_EQ(c.addEnabledAfter, d.AddButton().IsWindowEnabled() != FALSE);
        if (c.adds) {
            EXPECT_EQ(L"张三", contacts.name);
            EXPECT_EQ(2, contacts.sex);
            EXPECT_EQ(L"我的好友", contacts.department);
            EXPECT_EQ(L"老客户", contacts.remark);
            EXPECT_EQ(1, contacts.phones);
            EXPECT_EQ(int(CPhoneHelper::GetPhoneTypeByString(L"办公电话")), contacts.phoneType);
            EXPECT_NE(std::wstring::npos, contacts.number.find(L"13800138000"));
        }
        d.DestroyWindow();
    }
}

// The list is keyed by phone id. Creating a window returns 0 for a new entry and 1 when the id is
// already listed, and then the existing window stays as it was.
TEST_F(QuickDialInfo, OneWindowPerPhoneIdAndAClosedWindowLeavesTheList)
{
    auto& windows = CQuickDialWindows::Instance();
    EXPECT_EQ(0, windows.CreateDlgQuickDialInfo(Customer(601), 1));
    EXPECT_EQ(1, windows.CreateDlgQuickDialInfo(Customer(601), 2)); // already open
    EXPECT_EQ(0, windows.CreateDlgQuickDialInfo(Customer(602), 2));
    // Creation returns before the window is there, so the test pumps until both can be found by
    // their ids.
    ASSERT_TRUE(kit::PumpUntil([&] { return windows.GetDialog(601) && windows.GetDialog(602); }));
    EXPECT_EQ(2u, windows.Count());
    // Still 0, from opener 1: the second request for 601 with opener 2 did not change the open
    // window.
    EXPECT_EQ(0, windows.GetDialog(601)->CallType());
    EXPECT_EQ(1, windows.GetDialog(602)->CallType());

    windows.SetDlgQuickDialInfoShow(601, true);
    EXPECT_TRUE(::IsWindowVisible(windows.GetDialog(601)->GetSafeHwnd()));
    windows.SetAllQuickDialInfoShow(false);
    EXPECT_FALSE(::IsWindowVisible(windows.GetDialog(601)->GetSafeHwnd()));

    // The list passes the start time to the window of that phone id, which saves at once just as
    // it does when called directly.
    windows.SetCallStartTime(602, 1367546400);
    ASSERT_TRUE(WaitForSaves(1));
    EXPECT_EQ(602u, web->Saved()[0].phoneId);

    // The window goes at once, without a wait for its thread.
    HWND first = windows.GetDialog(601)->GetSafeHwnd();
    windows.CloseDialogQuickDialInfo(601);
    EXPECT_FALSE(::IsWindow(first));
    EXPECT_EQ(1u, windows.Count());
    EXPECT_FALSE(windows.IsDialogQuickDialInfoExist(601));

    // A window closed by other means stays listed until it is closed through the list.
    windows.GetDialog(602)->SendMessage(WM_CLOSE);
    kit::PumpMessages(50);
    EXPECT_TRUE(windows.IsDialogQuickDialInfoExist(602));
    // The entry is still listed but no longer leads to a window, so code that finds an id in the
    // list must still check the node for null.
    EXPECT_EQ(nullptr, windows.GetQuickDialNode(602));
    windows.SetCallDuration(602, 5); // no window: logged, nothing else
    windows.CloseDialogQuickDialInfo(602);
    EXPECT_EQ(0u, windows.Count());
}

// Answers travel as owned records and may arrive after their window has closed. Each way of
// delivering one is tried without a receiver: straight to a dead handle, through the notification
// for a phone id, and from a worker's request.
TEST_F(QuickDialInfo, AnAnswerForAWindowThatIsGoneIsFreed)
{
    CDialogQuickDialInfo& d = Open(1);
    // Taken before the window is destroyed, since afterwards the dialog no longer knows its
    // handle.
    HWND hwnd = d.GetSafeHwnd();
    d.DestroyWindow();
    auto list = std::make_unique<QDFollowList>();
    list->push_back({0, 0, 0, 1, L"2013-05-01", L"a", L""});
    DeliverToWindow(hwnd, WM_QD_FOLLOWLIST_RESULT, std::move(list));
    // No factory, so no call window either: the phone id's answer is freed too.
    CQuickDialWindows::NotifyDialogPhoneIdInfo(std::make_unique<tagQDPhoneIdInfo>(Customer()));
    CQuickDialInfoData::Instance().GetPhoneIdFromNum(L"13800138000");
    ASSERT_TRUE(CQuickDialInfoData::Instance().WaitForWorkers(5000));
    kit::PumpMessages(100);
    // The leak check at exit is what fails when a record is lost.
    EXPECT_FALSE(::IsWindow(hwnd));
}

TEST_F(QuickDialInfo, PlacedBesideTheCallWindowOnTheScreen)
{
    const SIZE window {500, 400}, screen {1280, 800};
    const struct {
        RECT call;
        POINT at;
    } cases[] = {
        {{100, 100, 380, 296}, {380, 100}},   // room on the right
        {{900, 100, 1180, 296}, {400, 100}},  // none there: on the left
        {{100, 600, 380, 796}, {380, 400}},   // kept above the screen's bottom
        {{-50, -20, 230, 176}, {230, 0}},     // kept below its top
        {{300, 100, 1000, 296}, {0, 100}},    // neither side: kept on the screen
    };
    // The window is 500 by 400 on a screen of 1280 by 800. In the first case 380 + 500 = 880 fits
    // on the right. In the second 1180 + 500 is too wide, so it goes to 900 - 500 = 400. In the
    // third 600 + 400 passes the bottom, so the top becomes 800 - 400 = 400. In the last the right
    // needs 1500 and the left would start at -200, so x is held at 0.
    for (const auto& c : cases) {
        const POINT at = CQuickDialWindows::PlaceBeside(c.call, window, screen);
        EXPECT_EQ(c.at.x, at.x) << c.call.left;
        EXPECT_EQ(c.at.y, at.y) << c.call.left;
    }
}

TEST_F(QuickDialInfo, TheWindowAsItShows)
{
    web->follow = {
        {0, 30, 1, 5, L"2013-05-02 10:00:00", L"王芳", L"客户有兴趣，下周回访"},
        {1, 12, 0, 2, L"2013-05-03 09:00:00", L"李雷", L"对方占线"},
    };
    CDialogQuickDialInfo& d = Open(2);
    ASSERT_TRUE(kit::PumpUntil([&] { return d.HistoryList().GetItemCount() == 2; }));
    d.Radio(IDC_QD_RADIO_INTENTION)->SetCheck(BST_CHECKED);
    d.DescriptionEdit().SetWindowText(L"客户要报价单");
    d.SetWindowPos(nullptr, 100, 100, 500, 400, SWP_NOZORDER);
    d.ShowWindow(SW_SHOW);
    // Lets the window paint before its picture is taken. The picture is for looking at; the test
    // itself checks just that it could be saved.
    kit::PumpMessages(200);
    EXPECT_TRUE(kit::SaveWindowPng(d.GetSafeHwnd(), PngPath("quickdial_info.png")));
}

// ---- over the real web client ----------------------------------------------------------------

TEST(QuickDialInfoWeb, SavesAndFollowUpsThroughTheRealWebClient)
{
    vltest::WebDouble web;
    // The follow-ups have one fixed answer, while the saves have a list with one answer for each
    // of the two saves this test makes.
    web.Script(R"({
        "getDialedInfoList": {"body": {"result": 1, "datacount": 3, "data": [
            {"callType": 0, "duration": 35, "connectStatus": 1, "dialedStatus": 5,
             "dialedTime": "2013-05-02 10:00:00", "userName": "王芳", "desc": "有意向"},
            {"callType": 1, "duration": 0, "connectStatus": 0, "dialedStatus": 2,
             "dialedTime": "2013-05-03 09:00:00", "userName": "李雷", "desc": ""},
            {"callType": 0, "duration": 0, "connectStatus": 0, "dialedStatus": 1,
             "dialedTime": "2013-05-01 12:00:00", "userName": "王芳", "desc": ""}]}},
        "callResultHandler": [{"body": {"result": 9001}}, {"body": {"result": 9001}}]
    })");
    IVLWebLink* raw = nullptr;
    ASSERT_TRUE(SUCCEEDED(vl::com::CreateInstance(CLSID_VLWebLink, &raw)) && raw);
    CComPtr<IVLWebLink> link;
    // Attach takes over the reference that CreateInstance returned without adding another, so the
    // smart pointer's single release balances it.
    link.Attach(raw);
    CComBSTR host(L"127.0.0.1");
    // The address must be set before a window opens, because opening one already asks for the
    // follow-ups.
    link->SetHttpInfo(host, USHORT(web.Port()));
    auto& data = CQuickDialInfoData::Instance();
    data.SetWebLink(link);
    data.SetUserInfo(100, 200);

    auto& windows = CQuickDialWindows::Instance();
    ASSERT_EQ(0, windows.CreateDlgQuickDialInfo(Customer(501), 2));
    ASSERT_TRUE(kit::PumpUntil([&] { return windows.GetDialog(501) != nullptr; }));
    CDialogQuickDialInfo* d = windows.GetDialog(501);
    ASSERT_TRUE(kit::PumpUntil([&] { return d->HistoryList().GetItemCount() == 3; }, 10000));
    EXPECT_EQ(L"2013-05-03 09:00:00", Cell(d->HistoryList(), 0, 0));
    EXPECT_EQ(L"2013-05-01 12:00:00", Cell(d->HistoryList(), 2, 0));

    windows.SetCallStartTime(501, 1367546400);
    ASSERT_TRUE(kit::PumpUntil([&] { return d->SavedRecordId() == 9001; }, 10000));
    d->Radio(IDC_QD_RADIO_LATER)->SetCheck(BST_CHECKED);
    d->DescriptionEdit().SetWindowText(L"a&b=c 中");
    Click(*d, IDC_QD_SAVE);
    // The second save runs on a worker, and the record id is 9001 before and after it, so the id
    // cannot show that it is done. Waiting for the workers does, and the recorded requests are
    // complete after that.
    ASSERT_TRUE(data.WaitForWorkers(10000));
    kit::PumpMessages(50);

    std::vector<vltest::RecordedRequest> saves;
    // The web double also recorded the follow-up requests, so the saves are picked out by their
    // path.
    for (const auto& r : web.Requests())
        if (r.path.find("/callResultHandler.do") != std::string::npos)
            saves.push_back(r);
    ASSERT_EQ(2u, saves.size());
    EXPECT_NE(std::string::npos, saves[0].body.find("phoneId=501")) << saves[0].body;
    EXPECT_NE(std::string::npos, saves[0].body.find("callType=1")) << saves[0].body;
    EXPECT_NE(std::string::npos, saves[0].body.find("&dialedStatus=0&")) << saves[0].body;
    // The body ends in "id=" with nothing after it: the last match starts exactly three characters
    // before the end. A record id of 0 is therefore sent as an empty value.
    EXPECT_EQ(saves[0].body.size() - 3, saves[0].body.rfind("id=")) << saves[0].body; // a new record
    EXPECT_NE(std::string::npos, saves[1].body.find("id=9001")) << saves[1].body;
    EXPECT_NE(std::string::npos, saves[1].body.find("connectStatus=1&dialedStatus=7")) << saves[1].body;
    // The description leaves form-encoded: its & and = do not split the form.
    EXPECT_EQ(std::string::npos, saves[1].body.find("a&b=c")) << saves[1].body;
    // Every byte of the UTF-8 text is percent-encoded, even plain letters: a becomes %61, the
    // space %20, and 中 its three bytes E4 B8 AD.
    EXPECT_NE(std::string::npos, saves[1].body.find("&desc=%61%26%62%3D%63%20%E4%B8%AD&")) << saves[1].body;

    windows.CloseAll();
    EXPECT_TRUE(data.WaitForWorkers(5000));
    kit::PumpMessages(50);
    data.SetWebLink(nullptr);
}

// ---- in the call-window server ------------------------------------------------------------------

struct QuickDialInServer : qpuitest::ServerFixture {};

TEST_F(QuickDialInServer, AMergeHidesTheCustomerWindowsAndClosingTheCallWindowsClosesThem)
{
    Start();
    auto& windows = CQuickDialWindows::Instance();
    ASSERT_EQ(0, windows.CreateDlgQuickDialInfo(Customer(701), 1));
    ASSERT_TRUE(kit::PumpUntil([&] { return windows.GetDialog(701) != nullptr; }));
    windows.SetDlgQuickDialInfoShow(701, true);
    // The handle is kept because the list can no longer give the window once the server has closed
    // it.
    HWND hwnd = windows.GetDialog(701)->GetSafeHwnd();
    ASSERT_TRUE(::IsWindowVisible(hwnd));

    // Merging hides the customer window but keeps it listed, so it can be shown again. Closing the
    // call windows destroys it and empties the list.
    server->MergeAllSCallDlg();
    EXPECT_FALSE(::IsWindowVisible(hwnd));
    EXPECT_EQ(1u, windows.Count());

    server->CloseSCallUI();
    EXPECT_FALSE(::IsWindow(hwnd));
    EXPECT_EQ(0u, windows.Count());
    EXPECT_TRUE(CQuickDialInfoData::Instance().WaitForWorkers(5000));
    kit::PumpMessages(50);
}

} // namespace
