// The short-message texts and the received-record queue.
#include "ShortMessage_i.h"

#include "common/fixed_codes.h"
#include "kxhelp/PhoneHelper.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

using namespace shell;

// Pins down the exact results of the short-message helper functions by comparing them with literal
// tables, so a changed text, number or replacement order shows up as a failed row. Most tests call
// a helper directly on values built in place and need no window or service. The exceptions are the
// id test, which runs the generator on two threads at once, and the hot-key test, which works on
// one shared instance and so must start with the keys free and give them back at the end.
TEST(SMessageHtml, EscapingTableInItsOrder)
{
    struct Case {
        const wchar_t* in;
        const wchar_t* out;
    };
    // Matching is case-sensitive: "select" has its second e turned into &#101; while "SELECT"
    // passes unchanged.
    const Case cases[] = {
        {L"a < b", L"a&nbsp;&lt;&nbsp;b"},
        {L"=", L"&#061;"},
        {L"select", L"sel&#101;ct"},
        {L"SELECT", L"SELECT"},
        {L"where", L"wh&#101;re"},
        {L"line\r\nnext", L"line<br/>next"},
        {L"<script>", L"&lt;&#115;cript&gt;"},
        {L"[x]", L"&#091;x&#093;"},
        // Later rows see what earlier ones wrote: "nchar" is taken before "char".
        {L"nchar", L"nch&#097;r"},
        {L"execute", L"&#101xecute"},
        {L"pyramid", L"pyram&#105;d"},
        {L"", L""},
        {L"短信 内容", L"短信&nbsp;内容"},
    };
    for (const Case& c : cases) {
        // The escaper rewrites its argument in place, so each row works on its own copy of the
        // literal.
        std::wstring text = c.in;
        EscapeSMessageHtml(text);
        EXPECT_EQ(text, c.out) << "escaping \"" << testing::PrintToString(std::wstring(c.in)) << "\"";
    }
}

TEST(SMessageHtml, OtherValuesEscapeAmpersandFirstAndQuotes)
{
    EXPECT_EQ(EscapeHtmlValue(L"<b>x</b>"), L"&lt;b&gt;x&lt;/b&gt;");
    // The ampersand has to go first. Done last, it would also hit the entities just written, and
    // "<" would end as "&amp;lt;".
    EXPECT_EQ(EscapeHtmlValue(L"&lt;"), L"&amp;lt;");
    EXPECT_EQ(EscapeHtmlValue(L"a\"b'c"), L"a&quot;b&#39;c");
    // Spaces stay plain here, whereas EscapeSMessageHtml turns them into &nbsp;.
    EXPECT_EQ(EscapeHtmlValue(L"张三 138"), L"张三 138");
}

TEST(SMessageIds, ThirtyTwoDigitsWithoutRepeatAcrossThreads)
{
    std::set<std::wstring> seen;
    std::mutex lock;
    // A failed ASSERT leaves only this lambda, ending that thread's loop early; the final count
    // then falls short of 10000.
    auto make = [&](int n) {
        for (int i = 0; i < n; ++i) {
            std::wstring id;
            ASSERT_EQ(MakeSMessageId(id), 1);
            ASSERT_EQ(id.size(), 32u) << testing::PrintToString(id);
            ASSERT_EQ(id.find_first_not_of(L"0123456789"), std::wstring::npos) << testing::PrintToString(id);
            // The id is made before the lock is taken, so the two threads can really overlap in
            // the generator; only the shared set is serialised.
            std::lock_guard guard(lock);
            EXPECT_TRUE(seen.insert(id).second) << "repeated id";
        }
    };
    std::thread other(make, 5000);
    make(5000);
    // After the join no other thread touches the set, so its size can be read without the lock.
    other.join();
    EXPECT_EQ(seen.size(), 10000u);
}

TEST(SMessageErrors, FailureTexts)
{
    // Codes without a text give an empty string, including 271 and 273 on either side of 272.
    for (int code : {0, 1, 6, 7, 9, 15, 16, 100, 271, 273})
        EXPECT_EQ(GetSMessageErrorText(code), L"") << code;
    struct Case {
        int code;
        const wchar_t* text;
    };
    // Codes 11 and 12 share one text, so the text cannot be mapped back to a code.
    const Case cases[] = {{2, L"余额不足"}, {3, L"超出限额"}, {4, L"扣费失败"}, {5, L"未找到计费策略"},
        {8, L"有非法关键字"}, {10, L"内部错误"}, {11, L"发送失败"}, {12, L"发送失败"}, {13, L"内部连号"},
        {14, L"号码与用户id拼接错误"}, {272, L"发送超时"}};
    for (const Case& c : cases)
        EXPECT_EQ(GetSMessageErrorText(c.code), c.text) << c.code;
}

// The statuses are stored in the database's rows and come from the service as numbers.
TEST(SMessageErrors, TheDeliveryStatusesKeepTheirNumbers)
{
    vltest::ExpectFixedCodes({
        VL_FIXED_CODE(eSMStatus_Ok, 0),
        VL_FIXED_CODE(eSMStatus_ShownNoBalance, 1),
        VL_FIXED_CODE(eSMStatus_NoBalance, 2),
        VL_FIXED_CODE(eSMStatus_OverLimit, 3),
        VL_FIXED_CODE(eSMStatus_ChargeFailed, 4),
        VL_FIXED_CODE(eSMStatus_NoChargePolicy, 5),
        VL_FIXED_CODE(eSMStatus_IllegalWords, 8),
        VL_FIXED_CODE(eSMStatus_InternalError, 10),
        VL_FIXED_CODE(eSMStatus_ReportFailed, 11),
        VL_FIXED_CODE(eSMStatus_ReportRefused, 12),
        VL_FIXED_CODE(eSMStatus_ConsecutiveNumbers, 13),
        VL_FIXED_CODE(eSMStatus_NumberUserMismatch, 14),
        VL_FIXED_CODE(eSMStatus_Timeout, 272),
    });
}

TEST(SMessagePhone, DialableText)
{
    tagPhoneInfoNode phone;
    phone.strCountryCode = L"86";
    phone.strAreaCode = L"755";
    phone.strPhoneNumber = L"26543210";
    // The parts are joined without separators: 86, 755 and 26543210. Only an extension adds a
    // comma.
    EXPECT_EQ(PhoneNodeToText(phone), L"8675526543210");
    phone.strExtention = L"801";
    EXPECT_EQ(PhoneNodeToText(phone), L"8675526543210,801");
    phone.strCountryCode.clear();
    phone.strAreaCode.clear();
    EXPECT_EQ(PhoneNodeToText(phone), L"26543210,801");
}

TEST(SMessageHotKeys, HeldByTheLastActivatedWindow)
{
    auto& keys = CSMessageHotKeys::Instance();
    // Made-up handle values; the test only needs two that differ.
    HWND first = reinterpret_cast<HWND>(0x1001), second = reinterpret_cast<HWND>(0x1002);
    EXPECT_EQ(RegisterSMessageHotKeys(first), 1);
    EXPECT_EQ(RegisterSMessageHotKeys(first), 0) << "already held";
    // A second window takes the keys over without the first giving them up.
    EXPECT_EQ(RegisterSMessageHotKeys(second), 1);
    EXPECT_EQ(keys.Holder(), second);
    // A late release from a window that has already lost the keys must not take them from the
    // current holder.
    EXPECT_EQ(UnregisterSMessageHotKeys(first), 0) << "not the holder";
    EXPECT_EQ(keys.Holder(), second);
    EXPECT_EQ(UnregisterSMessageHotKeys(second), 1);
    EXPECT_EQ(keys.Holder(), nullptr);
}

TEST(SMessageRecords, NewRecordAndQueue)
{
    tagSMessage fresh = NewSMessage();
    EXPECT_TRUE(fresh.strMessageId.empty() && fresh.strMessageContent.empty() && fresh.strPhoneNumber.empty());
    EXPECT_EQ(fresh.lOrgServerId, 0);
    EXPECT_EQ(fresh.nStatusFlag, 0);
    EXPECT_EQ(fresh.tLocal.GetStatus(), CRecordDate::Valid);
    EXPECT_EQ(fresh.tLocal, fresh.tServer);

    tagSMessageQueue queue;
    // A null record is ignored and adds no entry.
    AppendToSMessageQueue(nullptr, &queue);
    EXPECT_EQ(SMessageQueueSize(&queue), 0u);
    {
        // The queue stores a copy, so the caller still owns this record and must free it.
        auto* sent = new tagSMessage(NewSMessage());
        sent->strMessageContent = L"copied";
        AppendToSMessageQueue(sent, &queue);
        FreeSMessage(sent); // the queued copy stays whole
    }
    CSMessageList taken = TakeSMessageQueue(&queue);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken.front().strMessageContent, L"copied");
    ClearSMessageQueue(&queue);
    // Clearing again is allowed: the second call meets an empty queue.
    ClearSMessageQueue(&queue);
    EXPECT_EQ(SMessageQueueSize(&queue), 0u);
}
