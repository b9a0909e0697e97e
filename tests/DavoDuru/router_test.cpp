// The router: who receives which type, one private copy per receiver freed after its
// handler, typed and deep copies of payloads, and copies of observers that go away.
#include "layer_fakes.h"
#include "AutoFreeRouterMsg.h"
#include "StructProc.h"

#include "VLContactAppCom_i.h"
#include "common/counting_dispatch.h"
#include "common/fixed_codes.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <iterator>
#include <memory>
#include <stdexcept>

using namespace shell;

using namespace svctest;

namespace {

void PostType(INT type, INT size = 0, void* payload = nullptr)
{
    tagRouterMessage msg;
    msg.nType = type;
    msg.nPayloadSize = size;
    msg.pPayload = payload;
    PostRouterMessage(msg);
}

} // namespace

TEST(RouterTest, ReceiversByType)
{
    struct Case {
        INT type;
        std::vector<INT> kinds; // the kinds that hear it, in delivery order
    };
    const Case cases[] = {
        {23, {6, 9}},
        {113, {2}},
        {216, {2}},
        {0, {1, 2, 6, 9}},
        {301, {1, 2, 6, 9}},
    };
    // Registered out of kind order: delivery goes by kind.
    Recorder k9(9), k2(2), k6(6), k1(1);
    std::map<INT, Recorder*> byKind = {{1, &k1}, {2, &k2}, {6, &k6}, {9, &k9}};
    std::vector<INT> order;
    for (auto& [kind, r] : byKind) {
        INT k = kind;
        r->onMessage = [&order, k](tagRouterMessage*) { order.push_back(k); };
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        order.clear();
        for (auto& [kind, r] : byKind)
            r->types.clear();
        PostType(c.type);
        Drain();
        EXPECT_EQ(order, c.kinds);
    }
}

TEST(RouterTest, AnObserverRegisteredTwiceGetsTwoCopies)
{
    Recorder twice(4);
    CMessageRouter::GetInstance()->Subject().RegisterObserver(&twice);
    PostType(301);
    Drain();
    EXPECT_EQ(twice.types, (std::vector<INT> {301, 301}));
}

TEST(RouterTest, PlainBytesGoToEachObserverAsItsOwnBlock)
{
    Recorder a(4), b(4), c(4);
    std::vector<const void*> seen;
    for (Recorder* r : {&a, &b, &c})
        r->onMessage = [&seen](tagRouterMessage* m) {
            seen.push_back(m->pPayload);
            EXPECT_EQ(memcmp(m->pPayload, "0123456789", 10), 0);
        };
    char bytes[10];
    memcpy(bytes, "0123456789", 10);
    PostType(401, 10, bytes);
    memset(bytes, 'x', sizeof bytes); // the poster's record is its own again at once
    Drain();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_NE(seen[1], seen[2]);
    EXPECT_NE(seen[0], bytes);
}

TEST(RouterTest, AThrowingHandlerStillFreesItsCopyAndOthersGoOn)
{
    Recorder thrower(4), after(5);
    thrower.onMessage = [](tagRouterMessage*) { throw std::runtime_error("handler failed"); };
    tagSMStatusInfo status {};
    status.nStatus = 11;
    status.pstrMessageId = const_cast<LPWSTR>(L"m1");
    PostType(402, -1, &status);
    PostType(301);
    Drain();
    EXPECT_EQ(thrower.types, (std::vector<INT> {402, 301}));
    EXPECT_EQ(after.types, (std::vector<INT> {402, 301}));
    // The copy's texts were the router's; the leak checker sees them freed.
}

TEST(RouterTest, CopiesQueuedForAnObserverThatGoesAreFreedUndelivered)
{
    auto gone = std::make_unique<Recorder>(4);
    Recorder stays(5);
    tagVLMSG_SHORT_MSG sms {};
    sms.pstrMsgContent = const_cast<LPWSTR>(L"你好");
    PostType(405, -1, &sms);
    PostType(405, -1, &sms);
    gone.reset(); // its two copies wait in the queue
    Recorder unregistered(4);
    PostType(301);
    CMessageRouter::GetInstance()->Subject().UnregisterObserver(&unregistered);
    Drain();
    EXPECT_EQ(stays.types, (std::vector<INT> {405, 405, 301}));
    EXPECT_TRUE(unregistered.types.empty());
}

TEST(RouterTest, TypedPayloadsAreDeepCopies)
{
    Recorder r(4);
    std::wstring content = L"会议改到三点";
    std::wstring reported;
    tagOperSynPush push {7, 123456789012LL, 1};
    LONGLONG pushedOrg = 0;
    r.onMessage = [&](tagRouterMessage* m) {
        if (m->nType == 405)
            reported = static_cast<tagVLMSG_SHORT_MSG*>(m->pPayload)->pstrMsgContent;
        if (m->nType == 112)
            pushedOrg = static_cast<tagOperSynPush*>(m->pPayload)->llOrgId;
        if (m->nType == 320) {
            EXPECT_EQ(m->pPayload, nullptr);
        }
    };
    {
        std::wstring temp = content;
        tagVLMSG_SHORT_MSG sms {};
        sms.pstrMsgContent = temp.data();
        PostType(405, -1, &sms);
        temp.assign(temp.size(), L'x');
    }
    PostType(112, -1, &push);
    PostType(320, -1, nullptr);
    Drain();
    EXPECT_EQ(reported, content);
    EXPECT_EQ(pushedOrg, 123456789012LL);
}

TEST(RouterTest, EventRecordsOfPlainTypesAreCopiedWithTheirTextsAndReferences)
{
    Recorder r(4);
    std::wstring title;
    r.onMessage = [&](tagRouterMessage* m) {
        if (m->nType == 111)
            title = static_cast<tagVLALayerIMNoticeMessage*>(m->pPayload)->IMessageDetail.pstrMsgTitle;
    };
    {
        std::wstring t = L"年会通知";
        tagVLALayerIMNoticeMessage notice {};
        notice.IMessageDetail.pstrMsgTitle = t.data();
        PostType(111, sizeof(notice), &notice);
        t.assign(t.size(), L'x'); // the event's texts are gone once the event returns
    }
    Drain();
    EXPECT_EQ(title, L"年会通知");
}

TEST(RouterTest, PopRequestCopiesHoldTheirOwnReference)
{
    vltest::CountingDispatch object;
    Recorder a(4), b(5);
    LONG refsInHandler = 0;
    INT phoneType = -1;
    a.onMessage = [&](tagRouterMessage* m) {
        auto* p = static_cast<tagVLMSG_INTER_POP_REQUEST*>(m->pPayload);
        refsInHandler = object.refs;
        phoneType = p->PhoneDetail.nPhoneType;
    };
    tagVLMSG_INTER_POP_REQUEST pop {};
    pop.pObject = &object;
    pop.PhoneDetail.nPhoneType = 3;
    pop.PhoneDetail.pstrPhone = const_cast<LPWSTR>(L"13800138000");
    PostType(321, sizeof(pop), &pop);
    Drain();
    EXPECT_EQ(refsInHandler, 3); // the poster's and one per copy still queued or running
    EXPECT_EQ(phoneType, 0);
    EXPECT_EQ(object.refs, 1);
}

// Copies handed to the holder are freed once held for five seconds, with their typed payloads.
TEST(RouterTest, HeldCopiesAreFreedAfterTheHoldTime)
{
    CAutoFreeRouterMsg holder;
    std::wstring id = L"m-1", time = L"2015-09-30 10:00:00";
    tagSMStatusInfo status {};
    status.pstrMessageId = id.data();
    status.pstrSendTime = time.data();
    tagRouterMessage msg;
    msg.nType = eRouterMsg_SMStatus;
    msg.nPayloadSize = -1;
    msg.pPayload = &status;
    DWORD start = GetTickCount();
    holder.Hold(CopyRouterMessage(&msg));
    holder.Hold(CopyRouterMessage(&msg));
    holder.Hold(nullptr);
    EXPECT_EQ(holder.HeldCount(), 2u);
    holder.FreeExpired(start + CAutoFreeRouterMsg::kHoldMs - 1000);
    EXPECT_EQ(holder.HeldCount(), 2u);
    holder.FreeExpired(start + CAutoFreeRouterMsg::kHoldMs + 1000);
    EXPECT_EQ(holder.HeldCount(), 0u);
    // A copy still held when the holder goes is freed with it.
    holder.Hold(CopyRouterMessage(&msg));
}

// Every type the copy and release rules know, with the payload form each applies to: plain
// bytes of the record's size, or a typed payload. Each rule copies a record with nothing in it
// and frees the copy; a null payload copies as null. Types and forms without a rule have none.
TEST(RouterTest, PayloadRulesCoverEveryTypeWithARecord)
{
    struct Case {
        INT type;
        INT size;
    };
    const Case ruled[] = {
        {eRouterMsg_OrgMessage, INT(sizeof(tagVLALayerIMNoticeMessage))},
        {eRouterMsg_ContactPopRequest, INT(sizeof(tagVLMSG_INTER_POP_REQUEST))},
        {eRouterMsg_GroupAdded, INT(sizeof(tagDepartmentEventInfo))},
        {eRouterMsg_GroupModified, INT(sizeof(tagDepartmentEventInfo))},
        {eRouterMsg_GroupDeleted, INT(sizeof(tagDepartmentEventInfo))},
        {eRouterMsg_ContactAdded, INT(sizeof(tagContactEventInfo))},
        {eRouterMsg_ContactModified, INT(sizeof(tagContactEventInfo))},
        {eRouterMsg_ContactDeleted, INT(sizeof(tagContactEventInfo))},
        {eRouterMsg_ContactMoved, INT(sizeof(tagContactEventInfo))},
        {eRouterMsg_McrRequest, -1},
        {eRouterMsg_SMPopRequest, -1},
        {eRouterMsg_AddContactPopRequest, -1},
        {eRouterMsg_MemoRequest, -1},
        {eRouterMsg_SMReport, -1},
        {eRouterMsg_SMTmpReport, -1},
        {eRouterMsg_SMStatus, -1},
        {eRouterMsg_GroupSMStatus, -1},
        {eRouterMsg_ShortMessage, -1},
        {eRouterMsg_OperSynPush, -1},
        {eRouterMsg_QuickDialTask, -1},
    };
    alignas(std::max_align_t) unsigned char empty[1024] = {};
    for (const Case& c : ruled) {
        SCOPED_TRACE(c.type);
        const RouterPayloadRule* rule = FindRouterPayloadRule(c.type, c.size);
        ASSERT_NE(rule, nullptr);
        EXPECT_EQ(rule->type, c.type);
        EXPECT_EQ(rule->copy(nullptr), nullptr);
        void* copy = rule->copy(empty);
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, static_cast<void*>(empty));
        rule->free(copy);
    }
    EXPECT_EQ(RouterPayloadRules().size(), std::size(ruled));

    const Case unruled[] = {
        {eRouterMsg_None, -1},
        {eRouterMsg_SMBalance, INT(sizeof(tagSMBalanceInfo))},
        {eRouterMsg_OrgMessage, -1},                                    // a typed notice has no rule
        {eRouterMsg_OrgMessage, INT(sizeof(tagVLALayerIMNoticeMessage)) + 1}, // nor plain bytes of another size
        {eRouterMsg_ContactAdded, 4},
        {eRouterMsg_SMStatus, INT(sizeof(tagSMStatusInfo))},
        {eRouterMsg_Login, -1},
    };
    for (const Case& c : unruled) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(FindRouterPayloadRule(c.type, c.size), nullptr);
    }
}

// A status kept by an observer carries every text of the status posted, the report too.
TEST(RouterTest, StatusCopiesCarryEveryText)
{
    std::wstring time = L"2015-09-30 10:00:00", words = L"违禁词", id = L"m-2", report = L"DELIVRD", to = L"13800138000";
    tagSMStatusInfo status {7, time.data(), words.data(), id.data(), report.data(), to.data(), 3};
    std::unique_ptr<tagSMStatusInfo, void (*)(tagSMStatusInfo*)> copy(CopySMStatus(&status), &FreeSMStatus);
    ASSERT_NE(copy, nullptr);
    for (std::wstring* text : {&time, &words, &id, &report, &to})
        text->assign(text->size(), L'x');
    EXPECT_EQ(copy->nStatus, 7);
    EXPECT_EQ(copy->nReserved, 3);
    EXPECT_EQ(std::wstring(copy->pstrSendTime), L"2015-09-30 10:00:00");
    EXPECT_EQ(std::wstring(copy->pstrIllegalWords), L"违禁词");
    EXPECT_EQ(std::wstring(copy->pstrMessageId), L"m-2");
    EXPECT_EQ(std::wstring(copy->pstrReport), L"DELIVRD");
    EXPECT_EQ(std::wstring(copy->pstrToMobile), L"13800138000");

    tagSMStatusInfo empty {};
    std::unique_ptr<tagSMStatusInfo, void (*)(tagSMStatusInfo*)> none(CopySMStatus(&empty), &FreeSMStatus);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->pstrReport, nullptr);
    EXPECT_EQ(CopySMStatus(nullptr), nullptr);
}

// The windows of several libraries post and receive these by number (the settings pages' fan-out,
// the floating window, the call log, the short-message windows): a name that moved would reach
// the wrong receiver.
TEST(RouterTest, TheNoticeNamesKeepTheirNumbers)
{
    vltest::ExpectFixedCodes({
        VL_FIXED_CODE(shell::eRouterMsg_MessageRecordLogged, 110),
        VL_FIXED_CODE(shell::eRouterMsg_OpenSettingsPage, 210),
        VL_FIXED_CODE(shell::eRouterMsg_FloatSeatPhoneItem, 211),
        VL_FIXED_CODE(shell::eRouterMsg_FloatSeatPhoneButton, 212),
        VL_FIXED_CODE(shell::eRouterMsg_AccountChanged, 304),
        VL_FIXED_CODE(shell::eRouterMsg_UserDetailChanged1, 305),
        VL_FIXED_CODE(shell::eRouterMsg_PictureChanged, 306),
        VL_FIXED_CODE(shell::eRouterMsg_RecordsChanged, 309),
        VL_FIXED_CODE(shell::eRouterMsg_IdentityChanged, 310),
        VL_FIXED_CODE(shell::eRouterMsg_CaptureModeChanged, 316),
        VL_FIXED_CODE(shell::eRouterMsg_MessageHotKeyChanged, 317),
        VL_FIXED_CODE(shell::eRouterMsg_CaptureHotKeyChanged, 318),
    });
}
