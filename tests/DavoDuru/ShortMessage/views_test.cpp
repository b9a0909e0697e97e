// The HTML the conversation views are given: exact fragments, the report kinds, the history
// page's day groups, escaped names, and the resend link.
#include "sms_fixture.h"

using namespace smstest;

namespace {

tagSMessage At(const wchar_t* when, int io, int status = 0, const wchar_t* content = L"你好")
{
    tagSMessage m;
    // Both times are the same, so this record cannot show which of the two a view prints.
    m.tLocal = CRecordDate::Parse(when);
    m.tServer = m.tLocal;
    m.bIOFlag = io;
    m.nStatusFlag = status;
    m.strMessageContent = content;
    m.strPhoneNumber = L"13900001111";
    // 32 characters, the same length as a generated id.
    m.strMessageId = L"12345678901234567890123456789012";
    return m;
}

size_t Occurrences(const std::wstring& text, const std::wstring& part)
{
    size_t n = 0;
    // Goes on behind each match, so overlapping ones are not counted: "aa" is found twice in
    // "aaaa". The part must not be empty, or the search would stay on the same spot.
    for (size_t at = text.find(part); at != std::wstring::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

} // namespace

TEST(SMessageViews, ExactLiveFragments)
{
    // The whole string is compared, so a change to spacing or style in the fragment has to be made
    // here too. The outgoing record takes the first name and the colour #0066FF; the incoming one
    // below takes the second name and #006600.
    EXPECT_EQ(LiveMessageHtml(At(L"2024-06-01 09:05:07", 1), true, L"张伟", L"李四"),
        L"<DIV style='word-break:break-all;line-height: 10px;display:block;'><br/><FONT style='FONT-SIZE: 12px' "
        L"family=Tahoma><FONT style='color=#0066FF'>张伟 2024-06-01 09:05:07</FONT><FONT "
        L"style='line-height:20px'><br />&nbsp;&nbsp;你好</FONT></FONT><br /></DIV>");
    // The space inside the content has to come out as a non-breaking one, which HTML does not
    // collapse.
    EXPECT_EQ(LiveMessageHtml(At(L"2024-06-01 09:05:07", 0, 0, L"a b"), false, L"张伟", L"李四"),
        L"<DIV style='word-break:break-all;line-height: 10px;display:block;'><br/><FONT style='FONT-SIZE: 12px' "
        L"family=Tahoma><FONT style='color=#006600'>李四 2024-06-01&nbsp09:05:07</FONT><FONT "
        L"style='line-height:20px'><br />&nbsp;&nbsp;a&nbsp;b</FONT></FONT><br /></DIV>");
    // Status 2 gives the general failure box. Its button shows the phone number, and its link
    // target is the bare message id, the key by which ResendFromLink finds the record.
    EXPECT_EQ(LiveReportHtml(At(L"2024-06-01 09:05:07", 1, 2), L"S/Phonestyle/SMessageCancel.png"),
        L"<DIV style='line-height: 10px' display=block;><br /><FONT style='FONT-SIZE: 12px' family=宋体 "
        L"color=#0066FF>&nbsp;短信报告 2024-06-01 09:05:07<br /><br /><div style='width: 320px; height: 27px; "
        L"border-right: red 1px solid; border-top: red 1px solid; border-left: red 1px solid; color: #9c9c9c; "
        L"border-bottom: red 1px solid; background-color: #ffecec;'><img alt='' "
        L"src='S/Phonestyle/SMessageCancel.png' style='margin-top: 5px; margin-bottom: -3px; margin-left: 5px; "
        L"border-top-style: none; border-right-style: none; border-left-style: none; border-bottom-style: none;' "
        L"id='dlgimg' height='16' width='16' />发送失败 <input id='Button1' style='color: #9c9c9c; "
        L"border-top-style: none; border-right-style: none;border-left-style: none; background-color: "
        L"transparent;border-bottom-style: none; height: 16px;' type='button' value='13900001111' "
        L"/>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;<A "
        L"href='12345678901234567890123456789012'><FONT style='FONT-SIZE:12px' family=宋体 "
        L"color=#0066FF>重新发送</FONT></A></div></FONT></DIV>");
    // Status 0 has nothing to report, so the result is empty even though an image is passed.
    EXPECT_EQ(LiveReportHtml(At(L"2024-06-01 09:05:07", 1, 0), L"x"), L"");
}

TEST(SMessageViews, ReportKindsByStatus)
{
    struct Case {
        int status;
        const wchar_t* marker;
    };
    // 1, 3, 4 and 8 have a text of their own, while 2, 10 and 272 share the box with the resend
    // link. 272 is the status store_ack_test.cpp expects for a request left unanswered.
    const Case cases[] = {{1, L"失败: 余额不足, 请充值。"}, {3, L"失败: 超出限额。"}, {4, L"失败: 扣费失败。"},
        {8, L"短信包含敏感字"}, {2, L"重新发送"}, {272, L"重新发送"}, {10, L"重新发送"}};
    for (const Case& c : cases) {
        // Looking for the marker is enough here, as the full box is compared in the test above.
        std::wstring html = LiveReportHtml(At(L"2024-06-01 09:05:07", 1, c.status), L"i.png");
        EXPECT_NE(html.find(c.marker), std::wstring::npos) << c.status;
    }
}

TEST(SMessageViews, NamesNumbersAndMomentsShowAsText)
{
    std::wstring html = LiveMessageHtml(At(L"2024-06-01 09:05:07", 0), false, L"me", L"<b>x</b>");
    EXPECT_NE(html.find(L"&lt;b&gt;x&lt;/b&gt;"), std::wstring::npos);
    // Catches a name that went in raw beside the escaped one. The fragment's own line breaks do
    // not match, because their tag goes on after the b.
    EXPECT_EQ(html.find(L"<b>"), std::wstring::npos);
    tagSMessage timed = At(L"2024-06-01 09:05:07", 1);
    // A set timer adds a line with that moment and the recipient. The name passed below is the
    // placeholder for a blank one, so the number stands alone.
    timed.strSetTimer = L"2024-06-02 08:00:00";
    EXPECT_NE(LiveMessageHtml(timed, true, L"me", L"(空白)").find(L"将于2024-06-02 08:00:00发送给:13900001111!"),
        std::wstring::npos)
        << "a bare number names the conversation";
    tagSMessage odd = At(L"2024-06-01 09:05:07", 1, 2);
    // A raw quote would end the single-quoted attribute, and the rest, here onclick, would be read
    // as an attribute of its own. Number and id must both have it written as an entity.
    odd.strPhoneNumber = L"1' onclick='x";
    odd.strMessageId = L"a'b";
    std::wstring report = LiveReportHtml(odd, L"i.png");
    EXPECT_NE(report.find(L"value='1&#39; onclick=&#39;x'"), std::wstring::npos);
    EXPECT_NE(report.find(L"href='a&#39;b'"), std::wstring::npos);
}

TEST(SMessageViews, HistoryPageGroupsByDay)
{
    // Four records on three days: the first two share June 1, and the third has status 1 to bring
    // a failure report into the page.
    std::list<tagSMessage> page = {At(L"2024-06-01 09:00:00", 1), At(L"2024-06-01 10:00:00", 0),
        At(L"2024-06-02 09:00:00", 1, 1), At(L"2024-06-03 09:00:00", 0)};
    SMessageHistoryPaths paths {L"r.png", L"C:\\s\\up.png", L"C:\\s\\down.png"};
    std::wstring html = HistoryPageHtml(page, L"张伟", L"李四", paths);
    // One clickable header per day, not per record.
    EXPECT_EQ(Occurrences(html, L"<span onClick=controlDiv("), 3u);
    // The separator stands between groups, so three days have two; the last group is closed by the
    // page's tail.
    EXPECT_EQ(Occurrences(html, L"</DIV><DIV style='margin:5px'></DIV>"), 2u);
    // With position 0 rfind can match only at the very start, which makes this a prefix check.
    EXPECT_EQ(html.rfind(L"<html><head><title>DIV隐藏</title>", 0), 0u);
    EXPECT_NE(html.find(L"C:\\\\s\\\\up.png"), std::wstring::npos) << "backslashes doubled in the script";
    EXPECT_NE(html.find(L"失败: 余额不足, 请充值。"), std::wstring::npos);
    // The tail is exactly 20 characters: 6 for the DIV and 7 each for head and html.
    EXPECT_EQ(html.substr(html.size() - 20), L"</DIV></head></html>");
    EXPECT_EQ(EmptyHistoryHtml(), L"<DIV>&nbsp; &nbsp;&nbsp; &nbsp;&nbsp; &nbsp;</DIV>");
}

namespace {
// Brings in the database for the resend test; the view tests above build their HTML from plain
// values and need no service layer.
class ResendTest : public SmsTest {};
} // namespace

TEST_F(ResendTest, LinkGivesTheStoredRecordUnderANewId)
{
    tagSMessage m = NewSMessage();
    m.strOAInternalID = owner;
    m.strMessageId = MakeSMessageId();
    m.strPhoneNumber = L"13900001111";
    m.bIOFlag = 1;
    // A failed send, so that the reset to 0 further down is visible.
    m.nStatusFlag = 2;
    m.strMessageContent = L"重发的内容";
    // Zeroed before the conversion fills it; FreeComSMessage releases its contents once the record
    // has been added.
    tagComSMessage com {};
    CStructProc::SMessageToCom(&m, &com);
    DataBase_SM_AddRecord(&com);
    vldb::FreeComSMessage(&com);

    // The id arrives with about:blank in front and a space behind, and both have to be stripped
    // before the lookup can find the record.
    auto again = ResendFromLink(L"about:blank" + m.strMessageId + L" ");
    ASSERT_TRUE(again);
    // The new id lets the resend be kept as a record of its own beside the failed one.
    EXPECT_NE(again->strMessageId, m.strMessageId);
    EXPECT_EQ(again->strMessageId.size(), 32u);
    EXPECT_EQ(again->nStatusFlag, 0);
    EXPECT_EQ(again->strMessageContent, L"重发的内容");
    EXPECT_EQ(again->strPhoneNumber, L"13900001111");
    // A link without an id gives nothing; the next one carries an id, but no stored record has it.
    EXPECT_FALSE(ResendFromLink(L"about:blank"));
    EXPECT_FALSE(ResendFromLink(L"99999999999999999999999999999999"));
}
