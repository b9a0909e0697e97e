// The short-message and group-message calls of the windows, through the wrappers to the real
// database on the test's own program folder; and what each gives without a database.
#include "layer_fakes.h"
#include "DataBase_records.h"
#include "service_stubs.h"
#include "ServiceWrappers.h"
#include "StructProc.h"

#include <gtest/gtest.h>

#include <functional>

using namespace shell;

using namespace svctest;

namespace {

// Copies the strings out first and frees the array last, because the entries belong to the array
// until vldb::FreeStrArray. A null entry becomes an empty string, so the result has nCount
// elements and positions still match the stored order. The struct itself stays with the caller,
// which passes it on to the next call.
std::vector<std::wstring> TakeTexts(tagStrArray& array)
{
    std::vector<std::wstring> out;
    for (int32_t i = 0; i < array.nCount; ++i)
        out.push_back(array.pstrArray[i] ? array.pstrArray[i] : L"");
    vldb::FreeStrArray(&array);
    return out;
}

// Differs from TakeTexts in ownership: the struct itself is deleted too, so it has to come from
// new and the caller's pointer is dead afterwards. That is why the tests allocate a fresh array
// for each list call.
std::vector<std::wstring> TakeMessageIds(tagComSMessageArray* array)
{
    std::vector<std::wstring> out;
    for (int32_t i = 0; i < array->nCount; ++i)
        out.push_back(array->pSMessageInfo[i].pMessageId);
    vldb::FreeComSMessageArray(array);
    delete array;
    return out;
}

class MessageStoreTest : public ::testing::Test {
protected:
    // Hooks() runs while the fixture is still being built. It only needs log, which is declared
    // before m_guard and so already exists.
    MessageStoreTest() : m_guard(Hooks())
    {
        // The counter gives every test in the process its own account, store-1, store-2 and so on.
        // Rows left in the shared database by one test therefore do not enter the counts of
        // another. Message ids are built from the account as well, since several calls look a
        // message up by id alone.
        static int next = 1;
        account = L"store-" + std::to_wstring(next++);
        CVLServiceLayer::SetInstance(&layer);
    }
    ~MessageStoreTest() override
    {
        // The layer is withdrawn as the global instance before its database is released, so no
        // wrapper can reach a layer that is being taken down. The members go after this body in
        // reverse order: the layer, then the hooks, then the log they point to.
        CVLServiceLayer::SetInstance(nullptr);
        layer.ReleaseDataBase();
    }
    ShellHooks Hooks()
    {
        ShellHooks h;
        h.log = &log;
        return h;
    }
    // Stored through the wrapper from the main program's own record.
    void Store(const std::wstring& id, LONG contact, const std::wstring& phone, const std::wstring& content,
        const std::wstring& local, INT type = 0)
    {
        // The server id 12 is fixed here, and the queries in the tests have to pass the same 12 to
        // find these rows. The read flag and the status are not set, so later checks on them
        // depend on the update calls.
        tagSMessage m;
        m.strOAInternalID = account;
        m.lOrgServerId = 12;
        m.lLMServerId = contact;
        m.strPhoneNumber = phone;
        m.strMessageId = id;
        m.nMessageType = type;
        m.strMessageContent = content;
        m.tLocal = CRecordDate::Parse(local);
        tagComSMessage com {};
        CStructProc::SMessageToCom(&m, &com);
        // A non-fatal check, so the converted record is still freed when the insert fails. The
        // insert does not take over the record's memory.
        EXPECT_EQ(DataBase_SM_AddRecord(&com), 1);
        vldb::FreeComSMessage(&com);
    }

    // Declaration order matters: m_guard holds hooks that point to log, so log has to be built
    // before it and destroyed after it.
    RecordingLog log;
    HooksGuard m_guard;
    CVLServiceLayer layer;
    std::wstring account;
};

} // namespace

TEST_F(MessageStoreTest, ShortMessagesAreFoundCountedAndUpdated)
{
    // The three rows are chosen so that each filter has something to leave out. The first two
    // share contact, phone and day but differ in content; the third has contact 0, another phone,
    // the next day and type 2.
    Store(account + L"-1", 31, L"13800138000", L"周五下午三点开会", L"2015-09-30 10:00:00");
    Store(account + L"-2", 31, L"13800138000", L"收到", L"2015-09-30 11:00:00");
    Store(account + L"-3", 0, L"13900139000", L"hello", L"2015-10-01 09:00:00", 2);
    const std::wstring m1 = account + L"-1", m3 = account + L"-3";

    // Each entry folds one wrapper call into a single LONG. Where the wrapper returns success and
    // count separately, a failed call becomes -1, so it cannot pass for a count of 0.
    struct Check {
        const char* what;
        std::function<LONG()> call;
        LONG expected;
    };
    // The order of the entries counts: the status and read mark entries change the first message,
    // and the checks after the loop read those changes back.
    const Check checks[] = {
        {"content found", [&] { return DataBase_SM_GetSMessageRecordByContent(account, m1, L"三点"); }, 1},
        {"content missing", [&] { return DataBase_SM_GetSMessageRecordByContent(account, m1, L"明天"); }, 0},
        {"in the day", [&] {
             // The range covers the whole day to the second. The first message, at 10:00 on 30
             // September, lies inside it, giving 1.
             return DataBase_SM_GetSMessageRecordByTimer(account, m1, L"2015-09-30 00:00:00", L"2015-09-30 23:59:59");
         }, 1},
        {"another day", [&] {
             // The third message does fall on 1 October, but the call names the first one by id,
             // so the expected result is 0.
             return DataBase_SM_GetSMessageRecordByTimer(account, m1, L"2015-10-01 00:00:00", L"2015-10-01 23:59:59");
         }, 0},
        {"status of a stored message", [&] { return DataBase_SM_SetRecordStatusAndTimerBySMRequest(m1, 1); }, 1},
        {"read mark", [&] { return DataBase_SM_UpdateRecordReadStatusByMessageId(m1); }, 1},
        {"count by content", [&] {
             // Contact 31 has two messages and only the first contains the searched text, so the
             // count is 1.
             UINT n = 0;
             return DataBase_SM_GetRecordCountByContant(&n, account, 12, 31, L"三点") ? LONG(n) : -1;
         }, 1},
        {"count by time", [&] {
             UINT n = 0;
             // Both messages of contact 31, at 10:00 and 11:00, lie in the range, giving 2.
             return DataBase_SM_GetRecordCountByDateTime(&n, account, 12, 31, L"2015-09-30 00:00:00",
                        L"2015-09-30 23:59:59")
                 ? LONG(n)
                 : -1;
         }, 2},
        {"count by contact", [&] {
             UINT n = 0;
             return DataBase_SM_GetAllRecordNumByLMServerId(&n, account, 12, 31, 0) == 1 ? LONG(n) : -1;
         }, 2},
        {"count by phone", [&] {
             UINT n = 0;
             return DataBase_SM_GetAllRecordNumByPhone(&n, account, 12, L"13900139000") == 1 ? LONG(n) : -1;
         }, 1},
        {"count by type", [&] {
             UINT n = 0;
             return DataBase_SM_GetAllGroupRecordNum(&n, account, 12, 2) == 1 ? LONG(n) : -1;
         }, 1},
    };
    for (const Check& c : checks)
        EXPECT_EQ(c.call(), c.expected) << c.what;

    // The status set above is read back, and a message of status 1 names its contact.
    int32_t state = -1;
    // The variable starts at -1, so the value 1 can only come from the call.
    EXPECT_EQ(DataBase_SM_GetSMessageRecordStateByMessageId(m1, &state), 1);
    EXPECT_EQ(state, 1);
    LONG contact = 0;
    EXPECT_EQ(DataBase_SM_FindPhoneNumRecord(account, 12, &contact, L"13800138000"), 1);
    EXPECT_EQ(contact, 31);
    tagComSMessage stored {};
    EXPECT_EQ(DataBase_SM_GetRecordByMessageId(m1, &stored), 1);
    tagSMessage read;
    // The converted record has to own its texts, because the checks below read them after the
    // stored one has been freed.
    CStructProc::ComToSMessage(&stored, &read);
    vldb::FreeComSMessage(&stored);
    EXPECT_EQ(read.strMessageContent, L"周五下午三点开会");
    EXPECT_EQ(read.bIsReadFlag, 1);
    EXPECT_EQ(read.tLocal, CRecordDate(2015, 9, 30, 10, 0, 0));

    // Lists: the contact's messages whose read field holds the selector 1 (the value the read
    // mark above wrote), a stranger's by time and by content.
    auto* unread = new tagComSMessageArray {};
    // The second message has the same contact and phone but was never given the read mark, so only
    // the first is listed.
    EXPECT_EQ(DataBase_SM_GetNoReadRecordListByMessageId(account, 12, 31, L"13800138000", unread), 1);
    EXPECT_EQ(TakeMessageIds(unread), (std::vector<std::wstring> {m1}));
    auto* byTime = new tagComSMessageArray {};
    EXPECT_EQ(DataBase_SM_GetRecordListByStrangerDataTime(0, 10, account, 12, L"13900139000", 2,
                  L"2015-10-01 00:00:00", L"2015-10-01 23:59:59", byTime),
        1);
    EXPECT_EQ(TakeMessageIds(byTime), (std::vector<std::wstring> {m3}));
    auto* byContent = new tagComSMessageArray {};
    // The search text sits in the middle of "hello", so this also shows that content is matched as
    // a substring.
    EXPECT_EQ(DataBase_SM_GetRecordListByStrangerCantant(0, 10, account, 12, L"13900139000", 2, L"ell", byContent),
        1);
    EXPECT_EQ(TakeMessageIds(byContent), (std::vector<std::wstring> {m3}));

    // Nothing found still counts as a call that went through.
    auto* none = new tagComSMessageArray {};
    EXPECT_EQ(DataBase_SM_GetNoReadRecordListByMessageId(account, 12, 99, L"13700000000", none), 1);
    EXPECT_TRUE(TakeMessageIds(none).empty());

    // Deletion comes last because the checks above need the first message.
    EXPECT_EQ(DataBase_SM_DeleteRecordByMessageId(m1), 1);
    // A single-record lookup reports a missing row with 0, unlike the list calls, which return 1
    // with an empty list.
    EXPECT_EQ(DataBase_SM_GetRecordByMessageId(m1, &stored), 0);
}

TEST_F(MessageStoreTest, AGroupSendIsKeptPerRecipient)
{
    // Both recipients share the session and talking ids, while message id, name and phone differ.
    // The shared talking id is what ties the separate records into one group send.
    const std::wstring session = account + L"-s", talking = account + L"-t";
    struct Recipient {
        std::wstring messageId, name, phone;
    };
    const Recipient recipients[] = {
        {account + L"-a", L"王芳", L"13900139000"},
        {account + L"-b", L"Li Lei", L"13700137000"},
    };
    for (const Recipient& r : recipients) {
        tagSMessage part;
        part.strOAInternalID = account;
        part.lOrgServerId = 12;
        part.strMessageId = r.messageId;
        part.strPhoneNumber = r.phone;
        part.strMessageContent = L"通知";
        tagMoreSMessage group;
        group.nCount = 2;
        group.strOAInternalID = account;
        group.strSessionID = session;
        group.strMessageId = r.messageId;
        group.strTalkingID = talking;
        group.strName = r.name;
        group.strPhoneNumber = r.phone;
        // The group record only points to the recipient's message, so part has to stay alive until
        // the conversion below has read it.
        group.pSMessage = &part;
        tagComMoreSMessage com {};
        CStructProc::MoreSMessageToCom(&group, &com);
        EXPECT_EQ(DataBase_MSM_AddRecord(&com), 1);
        vldb::FreeComMoreSMessage(&com);
    }

    // One recipient's message id is enough to get back to the talking id of the whole send; an
    // unknown id gives an empty string.
    EXPECT_EQ(DataBase_MSM_GetTalkingIdByMessageId(account, recipients[0].messageId), talking);
    EXPECT_EQ(DataBase_MSM_GetTalkingIdByMessageId(account, L"unknown"), L"");
    int32_t count = 0;
    EXPECT_EQ(DataBase_MSM_GetMoreSMessageRecordNumByTalkingId(account, talking, &count), 1);
    EXPECT_EQ(count, 2);

    tagStrArray texts {}, phones {};
    EXPECT_EQ(DataBase_MSM_GetAllMsgIdOrNameByTalkingId(eGetMSMName, account, talking, &texts), 1);
    EXPECT_EQ(TakeTexts(texts), (std::vector<std::wstring> {L"王芳", L"Li Lei"}));
    // Two records carry this talking id, yet it is expected once, so the list holds distinct
    // conversations and not one entry per recipient.
    EXPECT_EQ(DataBase_MSM_GetAllTalking(account, session, &texts), 1);
    EXPECT_EQ(TakeTexts(texts), (std::vector<std::wstring> {talking}));
    // The phone narrows the conversation to one recipient, so only the second message id comes
    // back.
    EXPECT_EQ(DataBase_MSM_GetAllMessageIdbyTalking(account, talking, L"13700137000", &texts), 1);
    EXPECT_EQ(TakeTexts(texts), (std::vector<std::wstring> {recipients[1].messageId}));
    // Here the expected result is 2, with two recipients stored, and not the plain 1 of the
    // neighbouring calls. Names and phones come back in two separate arrays.
    EXPECT_EQ(DataBase_MSM_GetAllNameByTalkingId(account, talking, &texts, &phones), 2);
    EXPECT_EQ(TakeTexts(phones), (std::vector<std::wstring> {L"13900139000", L"13700137000"}));
    // The names were checked above; this call is only for freeing the array.
    TakeTexts(texts);

    EXPECT_EQ(DataBase_MSM_SaveMoreSMessageIdResult(account, talking, L"sent"), 1);
    auto* record = new tagComMoreSMessage {};
    EXPECT_EQ(DataBase_MSM_GetAllMoreSMRecordListWhereRepeatLeave(account, session, talking, record), 1);
    tagSMessage part;
    tagMoreSMessage group;
    // The target message has to be attached before the copy, which fills it along with the group's
    // own fields.
    group.pSMessage = &part;
    CStructProc::CopyMoreSMessage(record, &group);
    // This releases what the record holds; the struct came from new and needs its own delete.
    vldb::FreeComMoreSMessage(record);
    delete record;
    EXPECT_EQ(group.strResult, L"sent");
    EXPECT_EQ(group.strSessionID, session);
    EXPECT_EQ(part.strMessageContent, L"通知"); // the recipient's copy in the message table

    EXPECT_EQ(DataBase_MSM_DeleteMoreSMessageRecordByTalkingID(account, talking), 1);
    // The count call still succeeds for a conversation without records. The variable held 2
    // before, so the 0 checked next was written by this call.
    EXPECT_EQ(DataBase_MSM_GetMoreSMessageRecordNumByTalkingId(account, talking, &count), 1);
    EXPECT_EQ(count, 0);
}

TEST(MessageStoreWithoutDataBaseTest, EveryCallGivesItsNeutralValue)
{
    RecordingLog log;
    ShellHooks h;
    h.log = &log;
    // Every object creation fails as if the class were not registered, so the layer cannot obtain
    // a database.
    h.create = [](const CLSID&, const IID&, void**) -> HRESULT { return REGDB_E_CLASSNOTREG; };
    HooksGuard guard(h);
    CVLServiceLayer layer;
    CVLServiceLayer::SetInstance(&layer);
    // The output variables are shared by all the calls below, since only the return values are
    // checked.
    UINT n = 0;
    int32_t i = 0;
    LONG contact = 0;
    tagComSMessage message {};
    tagComSMessageArray list {};
    tagComMoreSMessage group {};
    tagStrArray texts {};
    tagGetSMRec_Condition smCondition {};
    tagGetCommRec_Condition callCondition {};
    const std::wstring a = L"7001", m = L"m";
    // The LONG casts bring wrappers with different return types under one signature, so a single
    // loop can compare them all with 0.
    const std::function<LONG()> calls[] = {
        [&] { return DataBase_SM_SetRecordStatusAndTimerBySMRequest(m, 1); },
        [&] { return DataBase_SM_GetRecordByMessageId(m, &message); },
        [&] { return DataBase_SM_SetRecordReadByMessageId(m, 1); },
        [&] { return DataBase_SM_UpdateRecordReadStatusByMessageId(m); },
        [&] { return LONG(DataBase_SM_AddRecord(&message)); },
        [&] { return DataBase_SM_FindPhoneNumRecord(a, 1, &contact, m); },
        [&] { return DataBase_SM_GetSMessageRecordByContent(a, m, m); },
        [&] { return DataBase_SM_GetSMessageRecordByTimer(a, m, m, m); },
        [&] { return LONG(DataBase_SM_GetNoReadRecordListByMessageId(a, 1, 1, m, &list)); },
        [&] { return LONG(DataBase_SM_GetRecordList(&smCondition, &list)); },
        [&] { return DataBase_GetCommRecordCount(&callCondition); },
        [&] { return LONG(DataBase_SM_GetSMessageRecordStateByMessageId(m, &i)); },
        [&] { return LONG(DataBase_SM_GetAllRecordNumByLMServerId(&n, a, 1, 1, 0)); },
        [&] { return LONG(DataBase_SM_GetAllRecordNumByPhone(&n, a, 1, m)); },
        [&] { return LONG(DataBase_SM_GetAllGroupRecordNum(&n, a, 1, 0)); },
        [&] { return LONG(DataBase_SM_GetRecordListByStrangerDataTime(0, 1, a, 1, m, 0, m, m, &list)); },
        [&] { return LONG(DataBase_SM_GetRecordListByStrangerCantant(0, 1, a, 1, m, 0, m, &list)); },
        [&] { return DataBase_SM_GetRecordCountByContant(&n, a, 1, 1, m); },
        [&] { return DataBase_SM_GetRecordCountByDateTime(&n, a, 1, 1, m, m); },
        [&] { return LONG(DataBase_MSM_GetMoreSMessageRecordNumByTalkingId(a, m, &i)); },
        [&] { return LONG(DataBase_MSM_GetAllMsgIdOrNameByTalkingId(eGetMSMMsgID, a, m, &texts)); },
        [&] { return DataBase_MSM_DeleteMoreSMessageRecordByTalkingID(a, m); },
        [&] { return LONG(DataBase_MSM_GetAllMoreSMRecordListWhereRepeatLeave(a, m, m, &group)); },
        [&] { return LONG(DataBase_MSM_GetAllTalking(a, m, &texts)); },
        [&] { return LONG(DataBase_MSM_GetAllMessageIdbyTalking(a, m, m, &texts)); },
        [&] { return DataBase_MSM_GetAllNameByTalkingId(a, m, &texts, &texts); },
        [&] { return LONG(DataBase_MSM_AddRecord(&group)); },
        [&] { return DataBase_MSM_SaveMoreSMessageIdResult(a, m, m); },
    };
    for (size_t k = 0; k < std::size(calls); ++k)
        EXPECT_EQ(calls[k](), 0) << "call " << k;
    // Checked outside the table because it returns a string, whose neutral value is the empty one.
    EXPECT_EQ(DataBase_MSM_GetTalkingIdByMessageId(a, m), L"");
    // The layer is a local object, so the global pointer has to be cleared before it goes out of
    // scope.
    CVLServiceLayer::SetInstance(nullptr);
}
