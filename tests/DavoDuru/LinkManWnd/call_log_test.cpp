// The call log view and the call-history windows against a temporary database and a scripted
// address book: how stored records become rows, the redial and conference checks, the
// multi-party notice, and one history window per target with its title and empty text.
#include "CallHistory.h"
#include "CallLogPanel.h"
#include "call_memo_fakes.h"
#include "common/group_mail_stub.h"

#include "ServiceWrappers.h"
#include "../shell_doubles.h"
#include "VLServiceM_i.h"
#include "mfc/afxcoll.h"

#include <algorithm>

using namespace shell;

namespace {

using namespace cmtest;

// The record borrows its texts: the const_casts merely satisfy the field types, so the strings
// passed in must outlive it and nothing may free them through the record.
tagCommRecord RecordOf(emCommType type, LONG org, LONG id, emLinkmanType linkman, const wchar_t* name,
    const wchar_t* number, int32_t phoneType)
{
    // Fields that are not set below stay zero or null.
    tagCommRecord r {};
    r.eCommType = type;
    r.nOrgServerID = org;
    r.nLMServerID = id;
    r.eLinkmanType = linkman;
    r.pLinkmanName = const_cast<LPWSTR>(name);
    r.pCalledPhone = const_cast<LPWSTR>(number);
    r.nPhoneType = phoneType;
    // Minute 30 is what the row checks read back from the parsed time.
    r.pBeginDateTime = const_cast<LPWSTR>(L"2026-12-14 09:30:05");
    // Below zero, so the shown rows prove that the duration is held at 0 and does not wrap round
    // in an unsigned field.
    r.nTalkingTime = -4;
    return r;
}

using CallRows = CallMemoTest;

// Runs a table of single records through MakeCallRow and compares number, contact, name and
// recorded ids with what is expected.
TEST_F(CallRows, RecordsBecomeRowsWithTheirContactResolved)
{
    // Contact 41 is the sole owner of its number, while 42 and 43 share one. That is what
    // separates the "one owner" case from the "two owners" case.
    book->Add(0, 5, 41, L"王小明", {{0, L"", L"13912345678"}});
    book->Add(0, 5, 42, L"李雷", {{0, L"", L"13700000001"}});
    book->Add(0, 5, 43, L"韩梅梅", {{0, L"", L"13700000001"}});
    struct Case {
        const char* what;
        tagCommRecord record;
        // The same two records, for contacts 41 and 77, are run in both modes: the call log keeps
        // the recorded ids and the history does not.
        eCallRowMode mode;
        bool shown;
        const wchar_t* number;
        // A number with two owners is expected as type 3 with id 0: no owner is picked over the
        // other.
        LONG contactType, contactId;
        const wchar_t* name;
        // In call log mode a record naming contact 41 leaves {1, 0, 41, 2} here, and one naming
        // the deleted 77 leaves {1, 0, 77, 2}. Stranger and multi-party records leave four zeros.
        LONG extra[4];
    } cases[] = {
        {"86 dropped", RecordOf(eCommType_CallOut, 0, 0, eLinkmanType_Stranger, L"", L"8613800000000", 0),
            eCallRowMode::CallLog, true, L"13800000000", 0, 0, L"", {0, 0, 0, 0}},
        {"86 kept for type 6", RecordOf(eCommType_CallOut, 0, 0, eLinkmanType_Stranger, L"", L"8613800000000", 6),
            eCallRowMode::CallLog, true, L"8613800000000", 0, 0, L"", {0, 0, 0, 0}},
        {"found by id keeps the recorded ids",
            RecordOf(eCommType_CallIn, 0, 41, eLinkmanType_Normal, L"旧名", L"13912345678", 0), eCallRowMode::CallLog,
            true, L"13912345678", eContactType_Normal, 41, L"王小明", {1, 0, 41, 2}},
        {"deleted contact becomes a stranger keeping its ids",
            RecordOf(eCommType_CallOut, 0, 77, eLinkmanType_Normal, L"张三", L"13600000000", 0),
            eCallRowMode::CallLog, true, L"13600000000", 0, 0, L"张三", {1, 0, 77, 2}},
        {"history: found by id keeps nothing recorded",
            RecordOf(eCommType_CallIn, 0, 41, eLinkmanType_Normal, L"旧名", L"13912345678", 0), eCallRowMode::History,
            true, L"13912345678", eContactType_Normal, 41, L"王小明", {0, 0, 0, 0}},
        {"history: deleted contact is a stranger without ids",
            RecordOf(eCommType_CallOut, 0, 77, eLinkmanType_Normal, L"张三", L"13600000000", 0),
            eCallRowMode::History, true, L"13600000000", 0, 0, L"张三", {0, 0, 0, 0}},
        {"one owner of the number", RecordOf(eCommType_CallOut, 0, 0, eLinkmanType_Stranger, L"", L"13912345678", 0),
            eCallRowMode::CallLog, true, L"13912345678", eContactType_Normal, 41, L"王小明", {0, 0, 0, 0}},
        {"two owners of the number", RecordOf(eCommType_CallOut, 0, 0, eLinkmanType_Stranger, L"", L"13700000001", 0),
            eCallRowMode::CallLog, true, L"13700000001", 3, 0, L"", {0, 0, 0, 0}},
        {"nothing to show", RecordOf(eCommType_CallOut, 0, 0, eLinkmanType_Stranger, L"", L"", 0),
            eCallRowMode::CallLog, false, L"", 0, 0, L"", {0, 0, 0, 0}},
        {"multi-party rows are not resolved",
            RecordOf(eCommType_MultipCall, 3, 9, eLinkmanType_Register, L"会议", L"", 0), eCallRowMode::CallLog, true,
            L"", 1, 9, L"会议", {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // A fresh row for each case, so no field can pass on a value left by the case before.
        tagTXLogDetail row;
        EXPECT_EQ(MakeCallRow(c.record, c.mode, row), c.shown) << c.what;
        // A dropped record has no row to compare; what matters is that no contact reference was
        // handed out, since nobody would release it.
        if (!c.shown) {
            EXPECT_EQ(row.pContact, nullptr) << c.what;
            continue;
        }
        EXPECT_EQ(std::wstring(row.strPhone.GetString()), c.number) << c.what;
        EXPECT_EQ(row.nContactType, c.contactType) << c.what;
        EXPECT_EQ(row.lContactId, c.contactId) << c.what;
        EXPECT_EQ(std::wstring(row.strName.GetString()), c.name) << c.what;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(row.lExtra[i], c.extra[i]) << c.what << " extra " << i;
        EXPECT_EQ(row.ulDuration, 0u) << "a negative talk time counts as none";
        EXPECT_EQ(row.stTime.wMinute, 30) << c.what;
        // The call log keeps the contact object for its row; the history does not.
        EXPECT_EQ(row.pContact != nullptr, c.mode == eCallRowMode::CallLog && c.contactId > 0 && c.contactType != 1)
            << c.what;
        // The row carries a counted reference, and here the test is the one that has to give it
        // back.
        if (row.pContact)
            row.pContact->Release();
    }
}

// Three records go in and two rows come out; then a fourth record arrives through a router
// message.
TEST_F(CallRows, ReloadListsTheUsersRecords)
{
    // Added before the reload, so that the record naming id 41 finds its contact and does not turn
    // into a stranger.
    book->Add(0, 5, 41, L"王小明", {{0, L"", L"13912345678"}});
    Store({eCommType_CallOut, 0, 41, eLinkmanType_Normal, L"王小明", L"13912345678"});
    Store({eCommType_CallIn, 0, 0, eLinkmanType_Stranger, L"", L"8613800000000"});
    Store({eCommType_CallOut, 0, 0, eLinkmanType_Stranger, L"", L""});
    CCallLogPanel panel;
    ASSERT_TRUE(panel.Create(&main));
    panel.MoveWindow(0, 0, 200, 300);
    panel.Reload();
    // Stops the test on a wrong count, because the loop below reads the rows by index.
    ASSERT_EQ(panel.List().GetCount(), 2) << "a record without number or ids is dropped";
    // The names are collected and searched, so the check does not depend on the order of the rows.
    std::vector<std::wstring> names;
    for (int i = 0; i < panel.List().GetCount(); ++i)
        names.push_back(panel.List().GetRow(i)->strName.GetString());
    EXPECT_NE(std::find(names.begin(), names.end(), L"王小明"), names.end());
    // A modify event during an import does not reload; a stored record does.
    Store({eCommType_CallOut, 0, 0, eLinkmanType_Stranger, L"", L"13500000000"});
    // The record is in the database before the message goes out, so the reload has 2 + 1 = 3 rows
    // to show.
    tagRouterMessage msg;
    msg.nType = eRouterMsg_CallRecordStored;
    panel.OnRouterMsg(&msg);
    EXPECT_EQ(panel.List().GetCount(), 3);
    // The window is taken down while the panel object behind it still exists.
    panel.DestroyWindow();
}

// The contacts window while an import runs.
class Importing : public shelltest::QuietContacts {
public:
    // Always true: a case turns the import on by registering this object in place of the plain
    // one.
    bool IsImExportRunning() override { return true; }
};

// One stored record makes a reload visible: the list is emptied before each message and holds one
// row afterwards if the panel reloaded, none if it did not.
TEST_F(CallRows, ReloadTriggers)
{
    CCallLogPanel panel;
    ASSERT_TRUE(panel.Create(&main));
    Store({eCommType_CallOut, 0, 0, eLinkmanType_Stranger, L"", L"13500000000"});
    struct Case {
        // The result travels in nParam and decides along with the type: ContactAdded reloads with
        // 6 but not with 7, ContactDeleted with 10 but not with 11.
        INT type, result;
        // ContactModified with 8 appears twice, and the running import is the sole difference
        // between reloading and not.
        bool importing, reloads;
    } cases[] = {
        {eRouterMsg_ContactAdded, 6, false, true},
        {eRouterMsg_ContactAdded, 7, false, false},
        {eRouterMsg_ContactModified, 8, false, true},
        {eRouterMsg_ContactModified, 8, true, false},
        {eRouterMsg_ContactDeleted, 10, false, true},
        {eRouterMsg_ContactDeleted, 11, false, false},
        {eRouterMsg_LoggedIn1, 0, false, true},
        {309, 0, false, true},
        {eRouterMsg_IdentityChanged, 0, false, true},
        {110, 0, false, true},
        {eRouterMsg_LinkLost, 0, false, false},
    };
    for (const Case& c : cases) {
        // Registered anew for each case, so an import switched on by one does not reach the next.
        shell::RegisterContactsWindow(c.importing ? std::make_shared<Importing>()
                                                  : std::make_shared<shelltest::QuietContacts>());
        // Without this, the row of an earlier reload would pass for a new one.
        panel.List().ResetList();
        tagRouterMessage msg;
        msg.nType = c.type;
        msg.nParam = c.result;
        panel.OnRouterMsg(&msg);
        EXPECT_EQ(panel.List().GetCount(), c.reloads ? 1 : 0) << c.type << " " << c.result;
    }
    // The last case already leaves the plain window in place; this keeps it so if the table is
    // reordered.
    shell::RegisterContactsWindow(std::make_shared<shelltest::QuietContacts>());
    // Online and offline switch the rows' contact and dial commands.
    tagRouterMessage lost;
    // Losing the link switches off both groups of commands, and it comes before the login so that
    // the flag is seen to change from 0 back to 1.
    lost.nType = eRouterMsg_LinkLost;
    panel.OnRouterMsg(&lost);
    EXPECT_EQ(panel.List().GetEnableDialPhoneOPerationFlag(), 0);
    EXPECT_EQ(panel.List().GetEnableDealWithLMOPerationFlag(), 0);
    lost.nType = eRouterMsg_LoggedIn2;
    panel.OnRouterMsg(&lost);
    EXPECT_EQ(panel.List().GetEnableDialPhoneOPerationFlag(), 1);
    panel.DestroyWindow();
}

// A redial compares the remembered number with those the contact has now. If it is gone, the call
// is still made, but as a call to a stranger.
TEST_F(CallRows, RedialChecksTheContactsNumbers)
{
    // A mobile without an area code and an office number with one, so both forms of comparison are
    // exercised.
    book->Add(0, 5, 41, L"王小明", {{0, L"", L"13912345678"}, {2, L"010", L"62345678"}});
    struct Case {
        const char* what;
        // A department of 0 is expected to be filled in from the contact as 5; a given one, such
        // as 7, is expected to stay.
        INT department;
        // The last case has the right office number behind 021 where the contact has 010: the
        // digits alone are not enough for a match.
        const wchar_t* area;
        const wchar_t* number;
        bool stays;
    } cases[] = {
        {"a mobile of the contact", 0, L"", L"13912345678", true},
        {"an office number with its area code", 7, L"010", L"62345678", true},
        {"a removed number", 0, L"", L"13900000000", false},
        {"the office number with another area code", 0, L"021", L"62345678", false},
    };
    // A stranger's call must carry this value as its org. It differs from the contact's org, 0, so
    // a field left unchanged would be noticed.
    user->identity = 20001;
    for (const Case& c : cases) {
        tagCallRequest request;
        // Cleared before the member is filled in, so that the fields not set below hold no
        // leftovers.
        ClearCallRequest(request);
        request.nMemberCount = 1;
        tagCallMember& m = request.Members[0];
        m.nOrgId = 0;
        m.nContactId = 41;
        m.nContactType = eContactType_Normal;
        m.nDepartmentId = c.department;
        // Differs from the 2 expected for a stranger, which makes the reset visible.
        m.nSex = 1;
        // This overload takes the bound from the array itself and zeroes the rest of the field.
        vl::CopyText(m.TName, L"王小明");
        vl::CopyText(m.TAreaCode, c.area);
        vl::CopyText(m.TPhoneNumber, c.number);
        // Emptied so that calls[0] is the call of this case.
        host->calls.clear();
        CCallLogPanel::Redial(request);
        ASSERT_EQ(host->calls.size(), 1u) << c.what << ": the call goes out either way";
        const tagCallMember& sent = host->calls[0].Members[0];
        if (c.stays) {
            EXPECT_EQ(sent.nContactId, 41) << c.what;
            EXPECT_EQ(sent.nDepartmentId, c.department ? c.department : 5) << c.what;
            EXPECT_EQ(std::wstring(sent.TName), L"王小明") << c.what;
        } else {
            // What ties the call to the contact is reset: type, org, id, department, sex and name.
            // The number alone is kept, because it is what gets dialled.
            EXPECT_EQ(sent.nContactType, 3) << c.what;
            EXPECT_EQ(sent.nOrgId, 20001) << c.what;
            EXPECT_EQ(sent.nContactId, 0) << c.what;
            EXPECT_EQ(sent.nDepartmentId, 0) << c.what;
            EXPECT_EQ(sent.nSex, 2) << c.what;
            EXPECT_EQ(std::wstring(sent.TName), L"") << c.what;
            EXPECT_EQ(std::wstring(sent.TPhoneNumber), c.number) << c.what;
        }
    }
}

// Conferences just over the limit, well under it and unknown are redialled in turn on the same
// panel.
TEST_F(CallRows, ConferenceRedialCallsAtMostFive)
{
    CCallLogPanel panel;
    ASSERT_TRUE(panel.Create(&main));
    for (int64_t conference : {900, 901}) {
        // Six members are one more than the limit of five; two are well within it.
        const int members = conference == 900 ? 6 : 2;
        // The conference has a record of its own without a number, and the member calls follow
        // under the same conference id.
        Store({eCommType_MultipCall, 0, 0, eLinkmanType_Stranger, L"", L"", 0, conference});
        for (int i = 0; i < members; ++i)
            Store({eCommType_CallOut, 0, 0, eLinkmanType_Stranger, L"成员" + std::to_wstring(i),
                L"1390000000" + std::to_wstring(i), 0, conference});
    }
    // Sends what the list sends for a group call. The packet is not deleted here: it passes to the
    // panel with the message.
    auto redial = [&](LONGLONG conference) {
        auto* packet = new tagTXGroupCallRequest;
        packet->llGroupId = conference;
        panel.SendMessage(WM_TXRECORDLIST_NOTIFY, MAKEWPARAM(eTXNotify_GroupCall, 0), reinterpret_cast<LPARAM>(packet));
    };
    // Over the limit the user gets the tip and a multi-party request still goes out, but with no
    // members: the first five are not chosen for him.
    redial(900);
    ASSERT_EQ(host->tips.size(), 1u);
    EXPECT_EQ(host->tips[0], L"最多支持5人，请重新选择!");
    ASSERT_EQ(host->calls.size(), 1u);
    EXPECT_EQ(host->calls[0].nRequestType, kCallRequestMulti);
    EXPECT_EQ(host->calls[0].nMemberCount, 0);

    // Tips and calls add up across redials, so both are emptied before the next one is counted.
    host->tips.clear();
    host->calls.clear();
    redial(901);
    EXPECT_TRUE(host->tips.empty());
    ASSERT_EQ(host->calls.size(), 1u);
    EXPECT_EQ(host->calls[0].nRequestType, kCallRequestMulti);
    // Three records were stored for 901, and the conference's own one does not count as a member.
    ASSERT_EQ(host->calls[0].nMemberCount, 2);
    // The members' numbers differ in their last two digits at most, so comparing nine lets either
    // of them come first.
    EXPECT_EQ(std::wstring(host->calls[0].Members[0].TPhoneNumber).substr(0, 9), L"139000000");

    host->calls.clear();
    // No record was stored under 555, so there is nobody to call and not even an empty request is
    // sent.
    redial(555);
    EXPECT_TRUE(host->calls.empty()) << "a conference without records dials nothing";
    panel.DestroyWindow();
}

// Sends the same notice twice and then counts the stored records.
TEST_F(CallRows, MultiPartyNoticeIsStoredOnce)
{
    tagVLMSG_INTER_MCR_REQUEST notice {};
    notice.llCofId = 4242;
    notice.lLMOrgId = 3;
    notice.lLMId = 8;
    notice.eLMType = 1;
    wcscpy(notice.TDescription, L"三方通话");
    // The first notice stores a record and says so; the second has the same conference id and is
    // refused.
    EXPECT_TRUE(CCallLogPanel::StoreConferenceCall(notice));
    EXPECT_FALSE(CCallLogPanel::StoreConferenceCall(notice)) << "a repeated notice adds no record";
    EXPECT_EQ(DataBase_IsComTxRecordExist(UserText(), 4242), 1);
    // The check above tells that a record exists, not how many, so the user's records are read
    // back and counted.
    tagCommRecordArray records {};
    // Owns its string and frees it at the end of the test, after the database call that takes it.
    CComBSTR u(UserText().c_str());
    ASSERT_EQ(Db()->GetCommRecordByOrgID(u, -1, &records), S_OK);
    int multi = 0;
    // The notice's llCofId comes back as nCallTicketID, which is how the record is recognised
    // among the user's others.
    for (int32_t i = 0; i < records.nCount; ++i)
        if (records.pCommRecord[i].eCommType == eCommType_MultipCall && records.pCommRecord[i].nCallTicketID == 4242) {
            ++multi;
            EXPECT_EQ(std::wstring(records.pCommRecord[i].pTalkingResult), L"三方通话");
        }
    // Comes after the loop, because the records and their texts belong to the array that is freed
    // here.
    vldb::FreeCommRecordArray(&records);
    EXPECT_EQ(multi, 1);
}

// Takes one stranger's row through call history, memo and delete, with the packets the list would
// send.
TEST_F(CallRows, RowCommandsReachTheMainWindow)
{
    CCallLogPanel panel;
    ASSERT_TRUE(panel.Create(&main));
    Store({eCommType_CallOut, 0, 0, eLinkmanType_Stranger, L"", L"13500000000"});
    panel.Reload();
    // The commands below read row 0, so the test cannot go on without it.
    ASSERT_EQ(panel.List().GetCount(), 1);
    // Call history of a stranger's row: no name, so the number is the title.
    auto* packet = new tagTXCallHistory;
    // Org and contact are both 0, which leaves the number as the one thing to search by.
    packet->lOrgId = 0;
    packet->lContactId = 0;
    packet->strShowPhone = L"13500000000";
    panel.SendMessage(WM_TXRECORDLIST_NOTIFY, MAKEWPARAM(eTXNotify_CallHistory, 0), reinterpret_cast<LPARAM>(packet));
    // The main window double records what it receives. The newest message is read right away,
    // before another command adds one behind it.
    ASSERT_EQ(main.Count(0x91F), 1u);
    const tagCallHistoryRequest& request = main.messages.back().history;
    EXPECT_EQ(request.nKind, 1);
    EXPECT_EQ(std::wstring(request.TNumber), L"13500000000");
    EXPECT_FALSE(std::wstring(request.TName).empty());
    // Memos of the row: a call of one party.
    auto* memo = new tagTXRecordLBIData;  // the list's copy of the row, the panel's to free
    // The type is copied from the row because it selects the kind of memo: a call out to one party
    // leads to eMemoType_SCall.
    memo->nCommType = panel.List().GetRow(0)->nCommType;
    memo->strName = panel.List().GetRow(0)->strName;
    panel.SendMessage(WM_TXRECORDLIST_NOTIFY, MAKEWPARAM(eTXNotify_Memo, 0), reinterpret_cast<LPARAM>(memo));
    ASSERT_EQ(main.Count(WM_MEMO_BROWSE), 1u);
    EXPECT_EQ(main.messages.back().info.nKind, eMemoType_SCall);
    // Deleting the row removes the record.
    auto* del = new tagTXDeleteRecord;
    // The sequence number identifies the stored record and has to be read while the row is still
    // in the list.
    del->nLocalSequence = panel.List().GetRow(0)->nLocalSequence;
    del->nCommType = eCommType_CallOut;
    panel.SendMessage(WM_TXRECORDLIST_NOTIFY, MAKEWPARAM(eTXNotify_Delete, 0), reinterpret_cast<LPARAM>(del));
    // The row goes at once, without a reload. The reload that follows proves that the record has
    // left the database too, since it would otherwise come back.
    EXPECT_EQ(panel.List().GetCount(), 0);
    panel.Reload();
    EXPECT_EQ(panel.List().GetCount(), 0);
    panel.DestroyWindow();
}

// Group mail from a row: the row's contact, or every contact of a multi-party call, goes to
// the group-mail server as a list the server keeps unless its window was already open.
TEST_F(CallRows, GroupMailHandsTheRowsContactsToTheServer)
{
    // Both are kept as pointers, for comparing what the server is handed and for watching the
    // reference counts.
    svctest::FakeContact* wang = book->Add(0, 5, contactId, L"王小明", {{0, L"", L"13912345678"}});
    svctest::FakeContact* li = book->Add(0, 5, contactId + 1, L"李雷", {{0, L"", L"13700000001"}});
    const LONGLONG conference = 9500 + testId;
    Store({eCommType_MultipCall, 0, 0, eLinkmanType_Stranger, L"", L"", 0, conference});
    Store({eCommType_CallOut, 0, contactId, eLinkmanType_Normal, L"王小明", L"13912345678", 0, conference});
    Store({eCommType_CallOut, 0, contactId + 1, eLinkmanType_Normal, L"李雷", L"13700000001", 0, conference});
    // A stranger has no contact object, so this member must be missing from the list although it
    // belongs to the conference.
    Store({eCommType_CallOut, 0, 0, eLinkmanType_Stranger, L"", L"13600000000", 0, conference});
    // The next conference's record: it shows whether members are selected by the exact conference
    // id.
    Store({eCommType_CallOut, 0, contactId + 1, eLinkmanType_Normal, L"李雷", L"13700000001", 0, conference + 1});

    // Held by pointer so that the server can be taken away before the last step.
    auto server = std::make_unique<vltest::GroupMailServer>();
    // The lambda below captures this by reference, so a case sets the server's reply by assigning
    // it.
    HRESULT answer = S_OK;
    std::vector<IDispatch*> handed;
    // Plays the server's side of the handover: it notes the contacts in the list and then takes or
    // leaves the list, depending on the reply.
    server->Mail().answer = [&](VARIANT* param, emGSMailOpenDlgType) {
        auto* list = static_cast<CPtrList*>(param->byref);
        handed.clear();
        for (POSITION pos = list->GetHeadPosition(); pos;)
            handed.push_back(static_cast<IDispatch*>(list->GetNext(pos)));
        // S_OK passes the list and one reference per contact to the server, which has to let go of
        // both. With S_FALSE or E_FAIL it touches neither, and the panel must clean up.
        if (answer == S_OK) {  // the window's from here: it releases them when it goes
            for (IDispatch* contact : handed)
                contact->Release();
            delete list;
        }
        return answer;
    };
    CCallLogPanel panel;
    ASSERT_TRUE(panel.Create(&main));
    // Builds the packet of a send-mail command. The row travels in the high word of the WPARAM, so
    // -1 arrives as 0xFFFF.
    auto send = [&](LONGLONG group, IContact* contact, int row) {
        auto* packet = new tagTXSendMail;
        packet->llGroupId = group;
        if (contact) {
            // The packet gets a reference of its own, which the panel has to give back whatever
            // the server answers.
            contact->AddRef();
            packet->pContact = contact;
        }
        panel.SendMessage(WM_TXRECORDLIST_NOTIFY, MAKEWPARAM(eTXNotify_SendMail, row), reinterpret_cast<LPARAM>(packet));
    };
    struct Case {
        const char* what;
        LONGLONG group;
        IContact* contact;
        int row;
        // The three replies cover both owners of the list: the server after S_OK, the panel after
        // S_FALSE and E_FAIL.
        HRESULT answer;
        std::vector<IDispatch*> contacts;  // in any order; none when nothing opens
    } cases[] = {
        {"a row's own contact", 0, wang, 0, S_OK, {wang}},
        {"every member found of a multi-party call", conference, nullptr, 0, S_OK, {wang, li}},
        {"the window already open: the list stays the caller's", 0, li, 0, S_FALSE, {li}},
        {"the server failed: the list stays the caller's", conference, nullptr, 0, E_FAIL, {wang, li}},
        {"no row", 0, wang, -1, S_OK, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server->Mail().opened.clear();
        handed.clear();
        answer = c.answer;
        // AddRef returns the raised count and Release takes it back, so the value is one above the
        // real count both times, which does not matter for a comparison.
        auto references = [](IContact* contact) {
            const ULONG n = contact->AddRef();
            contact->Release();
            return n;
        };
        // Taken before `send`, which adds the packet's reference; a leak or a release too many
        // then shows as a difference.
        const ULONG wangBefore = references(wang), liBefore = references(li);
        send(c.group, c.contact, c.row);
        // Every reference the panel took went with the list, whoever ended up with it.
        EXPECT_EQ(references(wang), wangBefore);
        EXPECT_EQ(references(li), liBefore);
        // In the "no row" case the packet still held a contact, so the counts above have proved
        // that it was released although nothing opened.
        if (c.contacts.empty()) {
            EXPECT_TRUE(server->Mail().opened.empty());
            continue;
        }
        ASSERT_EQ(server->Mail().opened.size(), 1u);
        EXPECT_EQ(server->Mail().opened[0].type, eGSMOpenDlgType_byContactCol);
        EXPECT_EQ(server->Mail().opened[0].vt, VT_BYREF);
        // Both sides are sorted by address, since the order of the list is not part of the rule.
        // The pointers are compared and not followed.
        std::vector<IDispatch*> want = c.contacts;
        std::sort(want.begin(), want.end());
        std::sort(handed.begin(), handed.end());
        EXPECT_EQ(handed, want);
    }
    // Without the server nothing opens and the packet still goes.
    server.reset();
    // No expectation follows: the step passes if the message returns without a server to talk to.
    send(0, wang, 0);
    panel.DestroyWindow();
}

// ---- call history ----

tagCallHistoryRequest HistoryOf(INT kind, LONG org, INT type, LONG id, const wchar_t* name, LONGLONG conference,
    const wchar_t* number, INT byNumber = 0)
{
    tagCallHistoryRequest r;
    r.nKind = kind;
    r.bByNumber = byNumber;
    r.lOrgId = org;
    r.nContactType = type;
    r.lContactId = id;
    // The name is cut to the field if it is too long, so a case may pass a text of any length.
    vl::CopyText(r.TName, name);
    r.llConferenceId = conference;
    vl::CopyText(r.TNumber, number);
    return r;
}

using CallHistory = CallMemoTest;

// Checks how a request is turned into a database condition and a window title, without opening a
// window.
TEST_F(CallHistory, ConditionAndTitleRules)
{
    struct Case {
        tagCallHistoryRequest request;
        // For kind 1 a contact id above 0 searches by id, an id of 0 or -1 by id and phone, and
        // bByNumber by phone alone. Kind 2 searches by conference id even with bByNumber set, and
        // kind 3 here by contact id.
        emGetCMRecType type;
        // 1 for the conference searches and 0 for the others.
        LONG noRepeat;
        // A name of 17 characters is cut to 16 and gets "...". A conference without a name has the
        // "not found" text as its title, and kind 3 has none.
        const wchar_t* title;
    } cases[] = {
        {HistoryOf(1, 0, 2, 41, L"王小明", 0, L""), eGetCMRec_byLMIDTXType, 0, L"与王小明的通话记录"},
        {HistoryOf(1, 5, 1, 41, L"一二三四五六七八九十一二三四五六七", 0, L""), eGetCMRec_byLMIDTXType, 0,
            L"与一二三四五六七八九十一二三四五六...的通话记录"},
        {HistoryOf(1, 0, 0, 0, L"13500000000", 0, L"13500000000"), eGetCMRec_byLMIDandPhoneTXType, 0,
            L"与13500000000的通话记录"},
        {HistoryOf(1, 0, 3, -1, L"x", 0, L"1"), eGetCMRec_byLMIDandPhoneTXType, 0, L"与x的通话记录"},
        {HistoryOf(1, 0, 0, 0, L"x", 0, L"1", 1), eGetCMRec_byPhone, 0, L"与x的通话记录"},
        {HistoryOf(2, 0, 0, 0, L"会议", 77, L"", 1), eGetCMRec_byConfID, 1, L"与会议(3人)的通话记录"},
        {HistoryOf(2, 0, 0, 0, L"", 77, L""), eGetCMRec_byConfID, 1, L"未找到通话记录"},
        {HistoryOf(3, 0, 2, 41, L"x", 0, L""), eGetCMRec_byLMIDTXType, 0, L""},
    };
    for (const Case& c : cases) {
        // MakeCondition is given these to work with; they stay in scope while the condition's text
        // is read below.
        std::wstring userText, number;
        const tagGetCommRec_Condition condition = CCallHistoryDlg::MakeCondition(c.request, userText, number);
        EXPECT_EQ(condition.eType, c.type) << c.request.nKind << " " << c.request.lContactId;
        EXPECT_EQ(condition.bNoRepeat, c.noRepeat);
        EXPECT_EQ(std::wstring(condition.pOAInternalID), UserText());
        // The 3 shows up in the title of the named conference, as "(3人)", and leaves the other
        // titles unchanged.
        EXPECT_EQ(CCallHistoryDlg::MakeTitle(c.request, 3), c.title);
    }
}

// Opens a contact's window twice and two conferences once each, then closes one window by dialling
// and the rest through the manager.
TEST_F(CallHistory, OneWindowPerTarget)
{
    // One manager serves the whole process, so a window left open here would be counted by
    // whatever runs next.
    CCallHistoryManager& manager = CCallHistoryManager::Instance();
    Store({eCommType_CallOut, 0, 41, eLinkmanType_Normal, L"王小明", L"13912345678"});
    book->Add(0, 5, 41, L"王小明", {{0, L"", L"13912345678"}});
    const tagCallHistoryRequest contact = HistoryOf(1, 0, 2, 41, L"王小明", 0, L"13912345678");
    ASSERT_EQ(manager.OpenCallHistory(&contact), 1);
    // The window is looked for while messages are pumped, as it need not exist yet when
    // OpenCallHistory returns.
    ASSERT_TRUE(kit::PumpUntil([&] { return manager.FindWindowFor(contact) != nullptr; }));
    ASSERT_EQ(manager.OpenCallHistory(&contact), 1);
    // There is no event to wait for when nothing should happen, so messages run for a while to
    // give a second window the chance to appear.
    kit::PumpMessages(30);
    EXPECT_EQ(manager.Count(), 1u) << "the same contact brings its window forward";

    CCallHistoryDlg* window = manager.FindWindowFor(contact);
    ASSERT_NE(window, nullptr);
    CString title;
    window->GetWindowText(title);
    EXPECT_EQ(std::wstring(title.GetString()), L"与王小明的通话记录");
    ASSERT_NE(window->List(), nullptr);
    // One record was stored for contact 41, and it is the one listed.
    EXPECT_EQ(window->List()->GetCount(), 1);

    // Both requests have the same kind and contact id 0, so the conference id has to tell them
    // apart.
    const tagCallHistoryRequest first = HistoryOf(2, 0, 0, 0, L"会议甲", 501, L"");
    const tagCallHistoryRequest second = HistoryOf(2, 0, 0, 0, L"", 502, L"");
    manager.OpenCallHistory(&first);
    manager.OpenCallHistory(&second);
    ASSERT_TRUE(kit::PumpUntil([&] { return manager.FindWindowFor(first) && manager.FindWindowFor(second); }));
    // The contact's window is still open: 1 + 2 = 3.
    EXPECT_EQ(manager.Count(), 3u) << "two conference ids open two windows";
    CCallHistoryDlg* empty = manager.FindWindowFor(second);
    EXPECT_EQ(empty->List(), nullptr) << "no records: the empty text in the list's place";
    empty->GetWindowText(title);
    EXPECT_EQ(std::wstring(title.GetString()), L"未找到通话记录");
    // A point near the corner, away from the text, shows that the window paints its own white
    // background where the list would be.
    EXPECT_EQ(kit::SurfacePixel(empty->GetSafeHwnd(), 5, 5), RGB(255, 255, 255));

    // Dialling from the window closes it when the call goes out.
    auto* call = new tagCallRequest;
    // Cleared first: one member is filled in below, and the remaining fields must not hold
    // leftovers.
    ClearCallRequest(*call);
    call->nMemberCount = 1;
    call->Members[0].nContactId = 41;
    vl::CopyText(call->Members[0].TPhoneNumber, L"13912345678");
    // The first window is used because it has a list to dial from; the packet goes to it with the
    // message.
    window->SendMessage(WM_TXRECORDLIST_NOTIFY, MAKEWPARAM(eTXNotify_Call, 0), reinterpret_cast<LPARAM>(call));
    ASSERT_EQ(host->calls.size(), 1u);
    // The manager is asked instead of `window`, whose object may be gone once it has closed.
    ASSERT_TRUE(kit::PumpUntil([&] { return manager.FindWindowFor(contact) == nullptr; }));

    // Closing finishes while messages are pumped, so the count is awaited and not read at once.
    manager.CloseAll();
    EXPECT_TRUE(kit::PumpUntil([&] { return manager.Count() == 0; }));
}

} // namespace
