// VLWebLink through COM against the quick-dial web double: what each method sends, what
// it makes of the answers, and what it leaves alone when something fails.
#include "WebLink/log_tail.h"
#include "WebLink_records.h"
#include "common/test_sockets.h"
#include "common/web_double_suite.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

namespace {

using vltest::LogTail;

// As a caller of the server must: the answers' own free routines.
void FreeArray(ST_QDTaskArray& a)
{
    // The overloads differ by record type alone, so a test writes FreeArray(a) for whichever list
    // it asked for and gets the matching routine.
    weblink::FreeTaskArray(&a);
}
void FreeArray(ST_QDPhoneInfoArray& a)
{
    weblink::FreePhoneInfoArray(&a);
}
void FreeArray(ST_QDFollowInfoArray& a)
{
    weblink::FreeFollowInfoArray(&a);
}
void FreeArray(ST_QDRankArray& a)
{
    weblink::FreeRankArray(&a);
}
void FreeArray(ST_QDPhoneStatusCountArray& a)
{
    weblink::FreePhoneStatusCountArray(&a);
}

// Turns a null text into "(null)", since building a std::wstring from a null pointer is undefined.
// It also keeps null apart from an empty text: a comparison with L"" fails when the field was
// never filled.
std::wstring W(LPCWSTR s)
{
    return s ? std::wstring(s) : L"(null)";
}

// Gives the numeric fields values that differ from one another, so two swapped parameters would
// show up in the expected request bodies.
ST_QDCallResult SampleCall()
{
    // Static, because the returned record holds bare pointers to these arrays after the function
    // has ended. They are not heap blocks, so the record must not go to a free routine.
    static wchar_t time[] = L"2015-09-30 10:00:00";
    static wchar_t ok[] = L"ok";
    ST_QDCallResult r {};
    // Zero is sent as an empty "id="; a test that wants a number there sets it on its own copy.
    r.id = 0;
    r.calltype = 2;
    r.phoneid = 7;
    r.taskid = 3;
    r.userid = 100;
    r.orgid = 200;
    r.duration = 35;
    r.connectstatus = 1;
    r.callresult = 5;
    r.dialedtime = time;
    r.description = ok;
    return r;
}

// Gives each test a new VLWebLink object that talks to the suite's web double. The object is
// released by the smart pointer, while the server address is shared between objects and so has to
// be set again for each test.
class VLWebLinkTest : public vltest::WebDoubleSuite {
protected:
    void SetUp() override
    {
        s_double->Reset();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use m_link
        // without checking it.
        ASSERT_EQ(vl::com::CreateInstance<IVLWebLink>(CLSID_VLWebLink, &m_link), S_OK);
        // An earlier test may have left the shared address on a closed port; this puts it back.
        PointAt(m_link, "127.0.0.1", s_double->Port());
    }

    // Returns void because the ASSERT macros leave the function with a plain return. A failure
    // here ends this helper and not the test that called it.
    static void PointAt(IVLWebLink* link, const wchar_t* host, int port)
    {
        CComBSTR h(host);
        ASSERT_EQ(link->SetHttpInfo(h, static_cast<USHORT>(port)), S_OK);
    }
    static void PointAt(IVLWebLink* link, const char* host, int port)
    {
        PointAt(link, std::wstring(host, host + strlen(host)).c_str(), port);
    }

    CComPtr<IVLWebLink> m_link;
};

TEST_F(VLWebLinkTest, EachMethodSendsItsPageWithItsParameters)
{
    // Static locals can be named inside the lambdas below without being captured.
    static wchar_t idList[] = L"7,8,9";
    static wchar_t from[] = L"13800138000";
    static wchar_t to[] = L"13900139000";
    static wchar_t hello[] = L"你好";
    static wchar_t tabbed[] = L"a\tb";
    static wchar_t sneaky[] = L"2015-09-30 10:00:00&orgId=1";
    // One call and the exact request it must cause. Parameter order is part of the expectation,
    // because path and body are compared as whole strings.
    struct Case {
        const char* name;
        std::function<void(IVLWebLink*)> call;
        std::string method;
        std::string path;
        std::string body;
    };
    const std::string base = "/qz-website/client/";
    const Case cases[] = {
        {"GetTaskList",
            [](IVLWebLink* l) {
                // Zeroed first: a failed request leaves the record as it was, and the free that
                // follows must then find null pointers.
                ST_QDTaskArray a {};
                l->GetTaskList(100, 200, &a);
                FreeArray(a);
            },
            "GET", base + "getTaskList.do?orgId=200&userId=100", ""},
        {"GetTaskList, ids above 2^63 as signed",
            [](IVLWebLink* l) {
                ST_QDTaskArray a {};
                // Ids go out as signed 64-bit numbers: 0x8000000000000005 is 5 above the lowest
                // value and prints as -9223372036854775803, and all bits set prints as -1.
                l->GetTaskList(0xFFFFFFFFFFFFFFFFull, 0x8000000000000005ull, &a);
                FreeArray(a);
            },
            "GET", base + "getTaskList.do?orgId=-9223372036854775803&userId=-1", ""},
        {"GetPhoneList",
            [](IVLWebLink* l) {
                ST_QDPhoneInfoArray a {};
                // The unknown status still goes out as a number, -2, rather than as an empty
                // value.
                l->GetPhoneList(3, 100, 200, 50, EN_QD_PHONE_STATUS_UNKNOWN, &a);
                FreeArray(a);
            },
            "GET", base + "getPhoneList.do?taskId=3&userId=100&orgId=200&getSize=50&phoneStatus=-2", ""},
        {"SetDialedInfo", [](IVLWebLink* l) { l->SetDialedInfo(SampleCall()); }, "POST", base + "setDialedInfo.do?",
            "phoneId=7&taskId=3&userId=100&orgId=200&duration=35&connectStatus=1&dialedStatus=5"
            "&dialedTime=2015-09-30 10:00:00&desc=%6F%6B"},
        {"SetDialedInfo, control characters and separators in the values",
            [](IVLWebLink* l) {
                ST_QDCallResult r = SampleCall();
                // The phone id is written as a signed 32-bit number, so all bits set becomes -1.
                r.phoneid = 0xFFFFFFFF;
                // The description is escaped byte by byte, giving %09 for the tab with its leading
                // zero, while the time below keeps its spaces and has just its "&" and "="
                // escaped.
                r.description = tabbed;
                r.dialedtime = sneaky;
                l->SetDialedInfo(r);
            },
            "POST", base + "setDialedInfo.do?",
            "phoneId=-1&taskId=3&userId=100&orgId=200&duration=35&connectStatus=1&dialedStatus=5"
            "&dialedTime=2015-09-30 10:00:00%26orgId%3D1&desc=%61%09%62"},
        {"GetDialedInfoList",
            [](IVLWebLink* l) {
                ST_QDFollowInfoArray a {};
                // User 100, task 3 and the status are accepted as arguments but go out as empty
                // values; the keys themselves stay in the query.
                l->GetDialedInfoList(7, 100, 3, 200, EN_QD_PHONE_STATUS_HAVE_INTENTION, &a);
                FreeArray(a);
            },
            "GET", base + "getDialedInfoList.do?phoneId=7&userId=&taskId=&orgId=200&dialedStatus=", ""},
        {"GetDialedInfoRank",
            [](IVLWebLink* l) {
                ST_QDRankArray a {};
                l->GetDialedInfoRank(3, 200, EN_QD_RANK_TARGET_INTENTION_RATE, &a);
                FreeArray(a);
            },
            "GET", base + "countDialedInfoRank.do?taskId=3&orgId=200&rankTag=4", ""},
        {"GetPhoneStatusCount",
            [](IVLWebLink* l) {
                ST_QDPhoneStatusCountArray a {};
                l->GetPhoneStatusCount(3, 100, 200, &a);
                FreeArray(a);
            },
            "GET", base + "countPhoneStatus.do?taskId=3&userId=100&orgId=200", ""},
        {"GetPhoneDialedInfoCount",
            [](IVLWebLink* l) {
                ST_QDPhoneDialInfo st {};
                // Here the task is the argument sent empty: 3 is passed and "taskId=" goes out,
                // while user 100 is sent.
                l->GetPhoneDialedInfoCount(7, 200, 3, 100, &st);
                weblink::FreePhoneDialInfo(&st);
            },
            "GET", base + "countPhoneDialedInfo.do?phoneId=7&orgId=200&taskId=&userId=100", ""},
        {"GetTaskProgress",
            [](IVLWebLink* l) {
                // This record is plain numbers with no texts, so there is nothing to free after
                // the call.
                ST_QDTaskProgress st {};
                l->GetTaskProgress(3, 100, 200, &st);
            },
            "GET", base + "countTaskExecution.do?taskId=3&userId=100&orgId=200", ""},
        {"PostPhoneCollection", [](IVLWebLink* l) { l->PostPhoneCollection({3, 100, 200, idList}); }, "GET",
            base + "phoneCollection.do?taskId=3&userId=100&orgId=200&phoneId=7,8,9", ""},
        {"GetPhoneIdFromNum",
            [](IVLWebLink* l) {
                ST_QDGetPhoneIdFromNum st {};
                CComBSTR number(L"13800138000");
                l->GetPhoneIdFromNum(100, 200, number, &st);
                weblink::FreePhoneIdAnswer(&st);
            },
            "GET", base + "showClientInfo.do?userId=100&orgId=200&phoneNo=13800138000", ""},
        {"GetPhoneIdFromNum, a number that would add parameters",
            [](IVLWebLink* l) {
                ST_QDGetPhoneIdFromNum st {};
                // The plus sign, space, "&", "=" and "#" must all be escaped to stay within
                // phoneNo. The space becomes %20 in this query, unlike the spaces kept in a posted
                // dialedTime.
                CComBSTR number(L"+86 138&orgId=1#");
                l->GetPhoneIdFromNum(100, 200, number, &st);
                weblink::FreePhoneIdAnswer(&st);
            },
            "GET", base + "showClientInfo.do?userId=100&orgId=200&phoneNo=%2B86%20138%26orgId%3D1%23", ""},
        {"CallResultHandler, id 0",
            [](IVLWebLink* l) {
                INT submit = 0;
                l->CallResultHandler(SampleCall(), &submit);
            },
            "POST", base + "callResultHandler.do?",
            "orgId=200&userId=100&phoneId=7&connectStatus=1&dialedStatus=5&dialedTime=2015-09-30 10:00:00"
            "&duration=35&desc=%6F%6B&callType=2&id="},
        {"CallResultHandler, id 12",
            [](IVLWebLink* l) {
                ST_QDCallResult r = SampleCall();
                r.id = 12;
                INT submit = 0;
                l->CallResultHandler(r, &submit);
            },
            "POST", base + "callResultHandler.do?",
            "orgId=200&userId=100&phoneId=7&connectStatus=1&dialedStatus=5&dialedTime=2015-09-30 10:00:00"
            "&duration=35&desc=%6F%6B&callType=2&id=12"},
        {"ClientSendSMS",
            [](IVLWebLink* l) {
                ST_QDSendSMSResp resp {};
                // The two mobile numbers pass unescaped and the message is escaped byte by byte:
                // "你" is E4 BD A0 and "好" is E5 A5 BD.
                l->ClientSendSMS({100, 200, from, to, hello}, &resp);
                weblink::FreeSendSMSResp(&resp);
            },
            "POST", base + "clientSendSMS.do?",
            "orgId=200&userId=100&fromMobile=13800138000&toMobile=13900139000&msgContent=%E4%BD%A0%E5%A5%BD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the request of the previous row, so the one read back below belongs to this call.
        s_double->Reset();
        c.call(m_link);
        auto seen = s_double->OnlyRequest();
        EXPECT_EQ(seen.method, c.method);
        EXPECT_EQ(seen.path, c.path);
        EXPECT_EQ(seen.body, c.body);
    }
}

TEST_F(VLWebLinkTest, InitAndSetHttpInfoSendNothing)
{
    EXPECT_EQ(m_link->Init(), S_OK);
    PointAt(m_link, "127.0.0.1", s_double->Port());
    EXPECT_TRUE(s_double->Requests().empty());
}

TEST_F(VLWebLinkTest, SetDialedInfoIsConfirmedOnlyByResultOne)
{
    struct Case {
        const char* answer;
        HRESULT expected;
    };
    // The number may come as 1 or as the text "1". The other values here, a missing key included,
    // give S_FALSE, and status 404 does so even with a result of 1 in the body, because a failed
    // request is not read as a confirmation.
    const Case cases[] = {
        {R"({"body": {"result": 1}})", S_OK},
        {R"({"body": {"result": "1"}})", S_OK},
        {R"({"body": {"result": 2}})", S_FALSE},
        {R"({"body": {"result": 0}})", S_FALSE},
        {R"({"body": {"result": "x"}})", S_FALSE},
        {R"({"body": {}})", S_FALSE},
        {R"({"status": 404, "body": {"result": 1}})", S_FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        s_double->Script(std::string(R"({"setDialedInfo": )") + c.answer + "}");
        EXPECT_EQ(m_link->SetDialedInfo(SampleCall()), c.expected);
    }
}

TEST_F(VLWebLinkTest, TaskListFillsOneRecordPerElement)
{
    // The answer has no datacount, so the count comes from the two elements. isPublic arrives once
    // as true and once as the text "0", which must become 1 and 0.
    s_double->Script(R"({"getTaskList": {"body": {"result": 1, "data": [
        {"taskId": 11, "taskName": "九月回访", "createUserName": "王芳", "createTime": "2015-09-01 09:00:00",
         "isPublic": true, "totalPhoneNum": 120, "totalMemberNum": 3},
        {"taskId": 12, "taskName": "", "createUserName": "李雷", "createTime": "2015-09-15", "isPublic": "0",
         "totalPhoneNum": 40, "totalMemberNum": 1}]}}})");
    LogTail log;
    ST_QDTaskArray a {};
    ASSERT_EQ(m_link->GetTaskList(100, 200, &a), S_OK);
    EXPECT_EQ(a.result, 1);
    ASSERT_EQ(a.nsize, 2u);
    ASSERT_NE(a.dataarray, nullptr);
    EXPECT_EQ(a.dataarray[0].taskid, 11u);
    EXPECT_EQ(W(a.dataarray[0].taskname), L"九月回访");
    EXPECT_EQ(W(a.dataarray[0].createusername), L"王芳");
    EXPECT_EQ(W(a.dataarray[0].createtime), L"2015-09-01 09:00:00");
    EXPECT_EQ(a.dataarray[0].ispublic, 1);
    EXPECT_EQ(a.dataarray[0].totalphonenum, 120u);
    EXPECT_EQ(a.dataarray[0].totalmembernum, 3u);
    EXPECT_EQ(W(a.dataarray[1].taskname), L"") << "an empty value is an empty string, not null";
    EXPECT_EQ(a.dataarray[1].ispublic, 0);
    FreeArray(a);

    // Four lines from two layers: the COM object logs the call, the HTTP class logs its arguments
    // and the parsed result, and the COM object logs the count it hands out. Has() checks presence
    // and not order.
    EXPECT_TRUE(log.Has("enter func CVLWebLink::GetTaskList"));
    EXPECT_TRUE(log.Has("enter func CQuickDialHttp::GetTaskList(userid = 100, orgid = 200)"));
    EXPECT_TRUE(log.Has("func CQuickDialHttp::GetTaskList info:taskrst.result = 1"));
    EXPECT_TRUE(log.Has("func CVLWebLink::GetTaskList info:parray->nsize = 2"));
}

TEST_F(VLWebLinkTest, EmptyTaskListStillGetsABlock)
{
    s_double->Script(R"({"getTaskList": {"body": {"result": 0, "data": []}}})");
    ST_QDTaskArray a {};
    m_link->GetTaskList(100, 200, &a);
    EXPECT_EQ(a.result, 0);
    EXPECT_EQ(a.nsize, 0u);
    // An answer with no elements still allocates, whereas a failed request leaves the pointer
    // null. The caller has to free this block although the count is zero.
    EXPECT_NE(a.dataarray, nullptr);
    FreeArray(a);
}

TEST_F(VLWebLinkTest, ListRecordsAreFilledFromTheirElements)
{
    // One script holds four pages, and each call below finds its answer under its page name. The
    // second phone lacks "channel", and the status counts mix numbers with numbers written as
    // text.
    s_double->Script(R"({
      "getPhoneList": {"body": {"result": 1, "datacount": 2, "data": [
        {"phoneId": 501, "batchId": 7, "userName": "张三", "phoneNo": "13800138000", "desc": "老客户",
         "province": "广东", "city": "深圳", "channel": 2, "phoneType": 1, "isPublic": 1},
        {"phoneId": 502, "batchId": 7, "userName": "赵四", "phoneNo": "075512345678", "desc": "",
         "province": "广东", "city": "广州", "phoneType": 2, "isPublic": 0}]}},
      "getDialedInfoList": {"body": {"result": 1, "datacount": 1, "data": [
        {"callType": 1, "duration": 35, "connectStatus": 1, "dialedStatus": 5,
         "dialedTime": "2015-09-30 10:00:00", "userName": "王芳", "desc": "有意向"}]}},
      "countDialedInfoRank": {"body": {"result": 1, "datacount": 1, "data": [
        {"rank": 1, "userId": 100, "userName": "王芳", "totalDialedNum": 80, "totalConnectNum": 60,
         "totalPurposeNum": 12, "purposeRate": "20%"}]}},
      "countPhoneStatus": {"body": {"result": 1, "datacount": 2, "data": [
        {"phoneStatus": "3", "num": 5}, {"phoneStatus": 4, "num": "6"}]}}
    })");

    ST_QDPhoneInfoArray phones {};
    m_link->GetPhoneList(3, 100, 200, 50, EN_QD_PHONE_STATUS_UNDIAL, &phones);
    ASSERT_EQ(phones.nsize, 2u);
    EXPECT_EQ(phones.dataarray[0].phoneid, 501u);
    EXPECT_EQ(phones.dataarray[0].batchid, 7u);
    EXPECT_EQ(W(phones.dataarray[0].username), L"张三");
    EXPECT_EQ(W(phones.dataarray[0].phonenum), L"13800138000");
    EXPECT_EQ(W(phones.dataarray[0].description), L"老客户");
    EXPECT_EQ(W(phones.dataarray[0].province), L"广东");
    EXPECT_EQ(W(phones.dataarray[0].city), L"深圳");
    EXPECT_EQ(phones.dataarray[0].channal, 2);
    EXPECT_EQ(phones.dataarray[0].phonetype, 1);
    EXPECT_EQ(phones.dataarray[0].ispublic, 1);
    // -1 is EN_QD_CARRIER_NONE, since 0 would name a real carrier.
    EXPECT_EQ(phones.dataarray[1].channal, -1) << "no channel in the answer";
    EXPECT_EQ(phones.dataarray[1].ispublic, 0);
    FreeArray(phones);

    ST_QDFollowInfoArray follow {};
    m_link->GetDialedInfoList(7, 100, 3, 200, EN_QD_PHONE_STATUS_UNDIAL, &follow);
    ASSERT_EQ(follow.nsize, 1u);
    EXPECT_EQ(follow.dataarray[0].calltype, 1);
    EXPECT_EQ(follow.dataarray[0].duration, 35u);
    EXPECT_EQ(follow.dataarray[0].connectstatus, 1u);
    EXPECT_EQ(follow.dataarray[0].dialedstatus, 5u);
    EXPECT_EQ(W(follow.dataarray[0].dialedtime), L"2015-09-30 10:00:00");
    EXPECT_EQ(W(follow.dataarray[0].username), L"王芳");
    EXPECT_EQ(W(follow.dataarray[0].description), L"有意向");
    FreeArray(follow);

    ST_QDRankArray rank {};
    m_link->GetDialedInfoRank(3, 200, EN_QD_RANK_TARGET_DIALED_NUM, &rank);
    ASSERT_EQ(rank.nsize, 1u);
    EXPECT_EQ(rank.dataarray[0].rank, 1u);
    EXPECT_EQ(rank.dataarray[0].userid, 100u);
    EXPECT_EQ(W(rank.dataarray[0].username), L"王芳");
    EXPECT_EQ(rank.dataarray[0].totaldialednum, 80u);
    EXPECT_EQ(rank.dataarray[0].totalconnectnum, 60u);
    EXPECT_EQ(rank.dataarray[0].totalpurposenum, 12u);
    EXPECT_EQ(W(rank.dataarray[0].purposerate), L"20%");
    FreeArray(rank);

    ST_QDPhoneStatusCountArray status {};
    m_link->GetPhoneStatusCount(3, 100, 200, &status);
    EXPECT_EQ(status.result, 1);
    ASSERT_EQ(status.nsize, 2u);
    EXPECT_EQ(status.dataarray[0].phonestatus, 3);
    EXPECT_EQ(status.dataarray[0].num, 5u);
    EXPECT_EQ(status.dataarray[1].phonestatus, 4);
    EXPECT_EQ(status.dataarray[1].num, 6u);
    FreeArray(status);
}

TEST_F(VLWebLinkTest, ListCountFollowsDatacountButNeverPassesTheElements)
{
    struct Case {
        int datacount;
        ULONG nsize;
    };
    // The count is the smaller of datacount and the elements present: 5 against two elements gives
    // 2, 1 gives 1, and 0 gives 0. Going by datacount alone would report three records that do not
    // exist.
    for (Case c : {Case {5, 2}, Case {1, 1}, Case {0, 0}}) {
        SCOPED_TRACE(c.datacount);
        s_double->Script(R"({"countPhoneStatus": {"body": {"result": 1, "datacount": )" + std::to_string(c.datacount)
            + R"(, "data": [{"phoneStatus": 0, "num": 70}, {"phoneStatus": 5, "num": 12}]}}})");
        ST_QDPhoneStatusCountArray a {};
        m_link->GetPhoneStatusCount(3, 100, 200, &a);
        EXPECT_EQ(a.nsize, c.nsize);
        // Fatal, because the next check reads through this pointer; the block is there even when
        // the count is zero.
        ASSERT_NE(a.dataarray, nullptr);
        if (c.nsize > 0) {
            EXPECT_EQ(a.dataarray[0].num, 70u);
        }
        FreeArray(a);
    }
}

TEST_F(VLWebLinkTest, SingleRecordAnswers)
{
    // The pages differ in which element they take: the dial count answer uses the first of its two
    // and the number lookup uses the last. The SMS answer carries its result under "responseKey".
    s_double->Script(R"({
      "countPhoneDialedInfo": {"body": {"result": 1, "datacount": 2, "data": [
        {"connectTimes": 2, "dialedTimes": 3, "lastDialedTime": "2015-09-30 10:00:00"},
        {"connectTimes": 9, "dialedTimes": 9, "lastDialedTime": "later"}]}},
      "countTaskExecution": {"body": {"result": 1, "datacount": 1, "data": [
        {"totalNum": 120, "totalFinishedNum": 45, "selfFinishedNum": 20}]}},
      "showClientInfo": {"body": {"result": 1, "hasDialedInfo": "true", "data": [
        {"phoneId": 501, "userName": "张三", "desc": "first"}, {"phoneId": 502, "userName": "赵四", "desc": "second"}]}},
      "callResultHandler": {"body": {"result": 3}},
      "clientSendSMS": {"body": {"responseKey": 0, "desc": "发送成功"}}
    })");

    ST_QDPhoneDialInfo dial {};
    m_link->GetPhoneDialedInfoCount(7, 200, 3, 100, &dial);
    EXPECT_EQ(dial.result, 1);
    EXPECT_EQ(dial.connecttime, 2) << "from the first element";
    EXPECT_EQ(dial.dialedtime, 3);
    EXPECT_EQ(W(dial.lastdialtime), L"2015-09-30 10:00:00");
    weblink::FreePhoneDialInfo(&dial);

    ST_QDTaskProgress progress {};
    m_link->GetTaskProgress(3, 100, 200, &progress);
    EXPECT_EQ(progress.result, 1);
    EXPECT_EQ(progress.totalnum, 120u);
    EXPECT_EQ(progress.totalfinishednum, 45u);
    EXPECT_EQ(progress.selffinishednum, 20u);

    ST_QDGetPhoneIdFromNum who {};
    CComBSTR number(L"13800138000");
    m_link->GetPhoneIdFromNum(100, 200, number, &who);
    EXPECT_EQ(who.result, 1);
    // "true" arrives as text and must still become 1.
    EXPECT_EQ(who.hasdialedinfo, 1);
    EXPECT_EQ(who.phoneid, 502u) << "the last element is reported";
    EXPECT_EQ(W(who.username), L"赵四");
    EXPECT_EQ(W(who.remark), L"second");
    weblink::FreePhoneIdAnswer(&who);

    // -7 is neither the scripted result nor zero, so finding 3 shows that the answer was written.
    INT submit = -7;
    m_link->CallResultHandler(SampleCall(), &submit);
    EXPECT_EQ(submit, 3);

    ST_QDSendSMSResp resp {};
    static wchar_t from[] = L"1", to[] = L"2", text[] = L"hi";
    m_link->ClientSendSMS({100, 200, from, to, text}, &resp);
    EXPECT_EQ(resp.result, 0);
    EXPECT_EQ(W(resp.desc), L"发送成功");
    weblink::FreeSendSMSResp(&resp);
}

TEST_F(VLWebLinkTest, SingleRecordAnswersWithoutElementsGiveTheResultAndZeros)
{
    s_double->Script(R"({
      "countPhoneDialedInfo": {"body": {"result": 0, "datacount": 1, "data": []}},
      "countTaskExecution": {"body": {"result": 0, "datacount": 1, "data": []}},
      "showClientInfo": {"body": {"result": 0, "hasDialedInfo": 0, "data": []}}
    })");
    // The fields start at -1 so that the zeros found afterwards must have been written. This is
    // the difference from a failed request, which leaves the record alone.
    ST_QDPhoneDialInfo dial {-1, -1, -1, nullptr};
    m_link->GetPhoneDialedInfoCount(7, 200, 3, 100, &dial);
    EXPECT_EQ(dial.result, 0);
    EXPECT_EQ(dial.connecttime, 0);
    EXPECT_EQ(dial.dialedtime, 0);
    // An empty text and not null: W() would give "(null)" for a null pointer. The record therefore
    // still has to be freed.
    EXPECT_EQ(W(dial.lastdialtime), L"");
    weblink::FreePhoneDialInfo(&dial);

    ST_QDTaskProgress progress {-1, 9, 9, 9};
    m_link->GetTaskProgress(3, 100, 200, &progress);
    EXPECT_EQ(progress.result, 0);
    EXPECT_EQ(progress.totalnum, 0u);
    EXPECT_EQ(progress.selffinishednum, 0u);

    ST_QDGetPhoneIdFromNum who {-1, 9, -1, nullptr, nullptr};
    CComBSTR number(L"1");
    m_link->GetPhoneIdFromNum(100, 200, number, &who);
    EXPECT_EQ(who.result, 0);
    EXPECT_EQ(who.phoneid, 0u);
    EXPECT_EQ(W(who.username), L"");
    weblink::FreePhoneIdAnswer(&who);
}

// A failed request or an unreadable answer changes nothing in the caller's record and
// leaves the numbers of the failing steps in the log.
TEST_F(VLWebLinkTest, FailuresLeaveTheRecordsUntouched)
{
    struct Case {
        const char* name;
        const char* answer;
        std::vector<std::string> logged;
    };
    // The HTTP or parse step logs where it stopped, and GetTaskList adds its own number: 31 when
    // the request failed, 43 when the answer could not be read. One element without its keys makes
    // the whole list unreadable, result included.
    const Case cases[] = {
        {"not found", R"({"status": 404})",
            {"func HttpConnect::HttpGetMsg deal failed at 48", "func CQuickDialHttp::GetTaskList deal failed at 31"}},
        {"not JSON", R"({"body": "<html>busy</html>"})",
            {"func VLjsonParse::taskInfoParse deal failed at 56", "func CQuickDialHttp::GetTaskList deal failed at 43"}},
        {"empty answer", R"({"body": ""})",
            {"func VLjsonParse::taskInfoParse deal failed at 23", "func CQuickDialHttp::GetTaskList deal failed at 43"}},
        {"element without its keys", R"({"body": {"result": 1, "data": [{"taskId": 1}]}})",
            {"func VLjsonParse::taskInfoParse deal failed at 56", "func CQuickDialHttp::GetTaskList deal failed at 43"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_double->Script(std::string(R"({"getTaskList": )") + c.answer + "}");
        // New for each row, because 43 is expected in three of them and an older line would
        // satisfy the check.
        LogTail log;
        ST_QDTaskArray a {};
        // The call returns S_OK even though it failed, so a caller has to tell from the record,
        // where the null block marks the failure.
        EXPECT_EQ(m_link->GetTaskList(100, 200, &a), S_OK);
        EXPECT_EQ(a.result, 0);
        EXPECT_EQ(a.nsize, 0u);
        EXPECT_EQ(a.dataarray, nullptr);
        for (const std::string& line : c.logged)
            EXPECT_TRUE(log.Has(line)) << line << "\n" << log.Text();
    }

    // The SMS answer has its responseKey but no desc, which is enough to refuse it: the 5 set
    // below must not turn into 0.
    s_double->Script(R"({"callResultHandler": {"status": 500}, "clientSendSMS": {"body": {"responseKey": 0}}})");
    INT submit = 77;
    m_link->CallResultHandler(SampleCall(), &submit);
    EXPECT_EQ(submit, 77);
    ST_QDSendSMSResp resp {5, nullptr};
    static wchar_t from[] = L"1", to[] = L"2", text[] = L"hi";
    m_link->ClientSendSMS({100, 200, from, to, text}, &resp);
    EXPECT_EQ(resp.result, 5);
    EXPECT_EQ(resp.desc, nullptr);
}

TEST_F(VLWebLinkTest, UnreachableServerLeavesTheResultUnchanged)
{
    PointAt(m_link, "127.0.0.1", vltest::ClosedPort());
    LogTail log;
    INT submit = 77;
    // CallResultHandler reports S_OK here and shows the failure just by leaving submit at 77,
    // whereas SetDialedInfo returns S_FALSE.
    EXPECT_EQ(m_link->CallResultHandler(SampleCall(), &submit), S_OK);
    EXPECT_EQ(submit, 77);
    EXPECT_EQ(m_link->SetDialedInfo(SampleCall()), S_FALSE);
    EXPECT_TRUE(log.Has("func CQuickDialHttp::CallResultHandler deal failed at 481"));
    EXPECT_TRUE(log.Has("func CQuickDialHttp::SetDialedInfo deal failed at 153"));
}

TEST_F(VLWebLinkTest, PostPhoneCollectionChangesNothingWhateverTheAnswer)
{
    static wchar_t ids[] = L"1";
    // A refusal, a missing page and an unreadable body must look the same to the caller: there is
    // no output record, and the return value is S_OK for the three.
    for (const char* answer : {R"({"body": {"result": 0}})", R"({"status": 404})", R"({"body": "rubbish"})"}) {
        SCOPED_TRACE(answer);
        s_double->Script(std::string(R"({"phoneCollection": )") + answer + "}");
        EXPECT_EQ(m_link->PostPhoneCollection({3, 100, 200, ids}), S_OK);
    }
}

TEST_F(VLWebLinkTest, TwoObjectsShareOneServerAddress)
{
    CComPtr<IVLWebLink> other;
    ASSERT_EQ(vl::com::CreateInstance<IVLWebLink>(CLSID_VLWebLink, &other), S_OK);
    // Set through the second object, yet the first one's next call goes to the closed port too.
    PointAt(other, "127.0.0.1", vltest::ClosedPort());
    EXPECT_EQ(m_link->SetDialedInfo(SampleCall()), S_FALSE);
    EXPECT_TRUE(s_double->Requests().empty());

    PointAt(other, "127.0.0.1", s_double->Port());
    EXPECT_EQ(m_link->SetDialedInfo(SampleCall()), S_OK);
    // One request, not two: the call made while the address was wrong never reached the double.
    EXPECT_EQ(s_double->Requests().size(), 1u);
}

TEST_F(VLWebLinkTest, NullOutputRecordsAreRefusedBeforeSending)
{
    CComBSTR number(L"1");
    // The output pointer is checked before anything is sent, so arbitrary input values will do.
    EXPECT_EQ(m_link->GetTaskList(1, 2, nullptr), E_POINTER);
    EXPECT_EQ(m_link->GetPhoneList(1, 2, 3, 4, EN_QD_PHONE_STATUS_UNDIAL, nullptr), E_POINTER);
    EXPECT_EQ(m_link->GetDialedInfoList(1, 2, 3, 4, EN_QD_PHONE_STATUS_UNDIAL, nullptr), E_POINTER);
    EXPECT_EQ(m_link->GetDialedInfoRank(1, 2, EN_QD_RANK_TARGET_DIALED_NUM, nullptr), E_POINTER);
    EXPECT_EQ(m_link->GetPhoneStatusCount(1, 2, 3, nullptr), E_POINTER);
    EXPECT_EQ(m_link->GetPhoneDialedInfoCount(1, 2, 3, 4, nullptr), E_POINTER);
    EXPECT_EQ(m_link->GetTaskProgress(1, 2, 3, nullptr), E_POINTER);
    EXPECT_EQ(m_link->GetPhoneIdFromNum(1, 2, number, nullptr), E_POINTER);
    EXPECT_EQ(m_link->CallResultHandler(SampleCall(), nullptr), E_POINTER);
    EXPECT_EQ(m_link->ClientSendSMS({}, nullptr), E_POINTER);
    EXPECT_TRUE(s_double->Requests().empty());
}

TEST_F(VLWebLinkTest, NullInputTextsGoOutEmpty)
{
    ST_QDCallResult r = SampleCall();
    r.dialedtime = nullptr;
    r.description = nullptr;
    m_link->SetDialedInfo(r);
    // The keys stay in the body with nothing after the equals sign, so a null text is sent like an
    // empty one.
    EXPECT_EQ(s_double->OnlyRequest().body,
        "phoneId=7&taskId=3&userId=100&orgId=200&duration=35&connectStatus=1&dialedStatus=5&dialedTime=&desc=");
}

TEST_F(VLWebLinkTest, OffersItsInterfacesAndAnEventSourceThatNeverFires)
{
    CComPtr<IDispatch> dispatch;
    EXPECT_EQ(m_link->QueryInterface(__uuidof(IDispatch), reinterpret_cast<void**>(&dispatch)), S_OK);
    CComPtr<ISupportErrorInfo> errorInfo;
    // Fatal, unlike the check above, because the next line calls through the pointer.
    ASSERT_EQ(m_link->QueryInterface(__uuidof(ISupportErrorInfo), reinterpret_cast<void**>(&errorInfo)), S_OK);
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(IID_IVLWebLink), S_OK);
    CComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(m_link->QueryInterface(__uuidof(IConnectionPointContainer), reinterpret_cast<void**>(&container)), S_OK);
    CComPtr<IConnectionPoint> point;
    // Finding the connection point is what a client needs before it can subscribe; no sink is
    // connected in this test.
    EXPECT_EQ(container->FindConnectionPoint(DIID__IVLWebLinkEvents, &point), S_OK);

    // The name without a version and the one ending in .1 must lead to the same class id.
    for (const wchar_t* progId : {L"WebLink.VLWebLink", L"WebLink.VLWebLink.1"}) {
        CLSID clsid {};
        EXPECT_EQ(CLSIDFromProgID(progId, &clsid), S_OK);
        EXPECT_EQ(clsid, CLSID_VLWebLink);
    }
}

} // namespace
