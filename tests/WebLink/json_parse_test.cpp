// The readers of the quick-dial answers: values, optional keys, and the failure numbers
// they leave in the log.
#include "VLjsonParse.h"
#include "WebLink/log_tail.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using vltest::LogTail;
using namespace weblink;

// Feeds JSON texts to the parsers of VLjsonParse and checks the filled structures, the returned
// bool and the log. The first tests go through the answer types with plausible content, the middle
// ones pin down how flags, numbers, whole documents and the "data" container are read, and the
// last is a table of failures. Failed builds the log line that a parser writes for a given number,
// so a renumbered failure point in the parser breaks the expectations here. A parser may log a
// failure number and still succeed, so the bool and the log are checked separately.
std::string Failed(const std::string& parser, int point)
{
    return "func VLjsonParse::" + parser + " deal failed at " + std::to_string(point);
}

TEST(VLjsonParse, TaskListCountsItsElements)
{
    VLjsonParse p;
    QDList<QDTaskItem> out;
    ASSERT_TRUE(p.taskInfoParse(R"({"result":1,"extra":"ignored","data":[
        {"taskId":11,"taskName":"\u4e5d\u6708\u56de\u8bbf","createUserName":"王芳","createTime":"2015-09-01 09:00:00",
         "isPublic":1,"totalPhoneNum":"120","totalMemberNum":3},
        {"taskId":"12","taskName":"b","createUserName":"","createTime":"","isPublic":"false","totalPhoneNum":0,
         "totalMemberNum":0}]})",
        out));
    EXPECT_EQ(out.result, 1);
    EXPECT_EQ(out.datacount, 2u);
    ASSERT_EQ(out.data.size(), 2u);
    EXPECT_EQ(out.data[0].taskId, 11u);
    EXPECT_EQ(out.data[0].taskName, "九月回访");
    EXPECT_EQ(out.data[0].createUserName, "王芳");
    EXPECT_TRUE(out.data[0].isPublic);
    EXPECT_EQ(out.data[0].totalPhoneNum, 120u);
    EXPECT_EQ(out.data[1].taskId, 12u);
    EXPECT_FALSE(out.data[1].isPublic);

    // An empty list is a successful parse, not a failure.
    QDList<QDTaskItem> empty;
    ASSERT_TRUE(p.taskInfoParse(R"({"result":0,"data":[]})", empty));
    EXPECT_EQ(empty.result, 0);
    EXPECT_TRUE(empty.data.empty());
}

// One element quotes phoneStatus and the other quotes num, so both fields are tried in both forms.
TEST(VLjsonParse, StatusCountsAcceptNumbersGivenAsStrings)
{
    VLjsonParse p;
    QDList<QDStatusItem> out;
    ASSERT_TRUE(p.statusInfoParse(
        R"({"result":1,"datacount":2,"data":[{"phoneStatus":"3","num":5},{"phoneStatus":4,"num":"6"}]})", out));
    EXPECT_EQ(out.datacount, 2u);
    ASSERT_EQ(out.data.size(), 2u);
    EXPECT_EQ(out.data[0].phoneStatus, 3);
    EXPECT_EQ(out.data[0].num, 5u);
    EXPECT_EQ(out.data[1].phoneStatus, 4);
    EXPECT_EQ(out.data[1].num, 6u);
}

// The answer claims 5 but holds one element, and both facts must survive: datacount stays 5 while
// data has size 1. Code that walks the list must therefore go by data.size(), not by datacount.
TEST(VLjsonParse, ListsReportDatacountAsTheAnswerGivesIt)
{
    VLjsonParse p;
    QDList<QDRankItem> out;
    ASSERT_TRUE(p.rankInfoParse(R"({"result":1,"datacount":5,"data":[{"rank":1,"userId":100,"totalDialedNum":80,
        "totalConnectNum":60,"totalPurposeNum":12,"purposeRate":20,"userName":"王芳"}]})",
        out));
    EXPECT_EQ(out.datacount, 5u);
    ASSERT_EQ(out.data.size(), 1u);
    // purposeRate is a text field, so the bare 20 arrives as "20".
    EXPECT_EQ(out.data[0].purposeRate, "20") << "a number read as text gives its digits";
    EXPECT_EQ(out.data[0].totalPurposeNum, 12u);
}

TEST(VLjsonParse, MissingChannelGivesMinusOneAndKeepsTheElement)
{
    VLjsonParse p;
    // Holds every key of an element but the channel. The fragment has no comma at either end; a
    // channel put in front brings its own.
    const std::string element = R"("phoneId":501,"batchId":7,"userName":"张三","phoneNo":"13800138000","desc":"d",
        "province":"广东","city":"深圳","phoneType":1,"isPublic":true)";
    // A missing channel and one that is not a number are treated alike.
    for (const std::string& channel : {std::string(), std::string(R"("channel":"abc",)")}) {
        SCOPED_TRACE(channel);
        LogTail log;
        QDList<QDPhoneItem> out;
        ASSERT_TRUE(p.phoneInfoParse(R"({"result":1,"datacount":1,"data":[{)" + channel + element + "}]}", out));
        ASSERT_EQ(out.data.size(), 1u);
        EXPECT_EQ(out.data[0].channel, -1);
        EXPECT_EQ(out.data[0].phoneNo, "13800138000");
        EXPECT_EQ(out.data[0].city, "深圳");
        // 108 marks the unreadable channel, while 120 is the number logged when the whole phone
        // parse fails. Seeing the first without the second shows that the problem stayed within
        // the field.
        EXPECT_TRUE(log.Has(Failed("phoneInfoParse", 108)));
        EXPECT_FALSE(log.Has(Failed("phoneInfoParse", 120)));
    }
    QDList<QDPhoneItem> with;
    ASSERT_TRUE(p.phoneInfoParse(R"({"result":1,"datacount":1,"data":[{"channel":2,)" + element + "}]}", with));
    EXPECT_EQ(with.data[0].channel, 2);
}

// The same leniency as for the channel of a phone element: 198 is logged for the field, the value
// becomes -1 and the rest of the element is kept. A follow element that lacks its other keys does
// fail, with 213, as the table in the last test shows.
TEST(VLjsonParse, MissingCallTypeGivesMinusOneAndKeepsTheElement)
{
    VLjsonParse p;
    LogTail log;
    QDList<QDFollowItem> out;
    ASSERT_TRUE(p.followInfoParse(R"({"result":1,"datacount":1,"data":[{"duration":35,"connectStatus":1,
        "dialedStatus":5,"dialedTime":"2015-09-30 10:00:00","userName":"王芳","desc":"有意向"}]})",
        out));
    ASSERT_EQ(out.data.size(), 1u);
    EXPECT_EQ(out.data[0].callType, -1);
    EXPECT_EQ(out.data[0].duration, 35u);
    EXPECT_EQ(out.data[0].desc, "有意向");
    EXPECT_TRUE(log.Has(Failed("followInfoParse", 198)));
}

// The value is pasted into the document as raw JSON, so quoted and bare forms can both be tried.
// Four spellings are accepted, bare or quoted; 2, null and an empty text fail the parse instead of
// counting as false.
TEST(VLjsonParse, FlagsReadTrueFalseOneAndZero)
{
    struct Case {
        const char* value;
        bool ok;
        bool set;
    };
    const Case cases[] = {
        {"true", true, true}, {"1", true, true}, {R"("true")", true, true}, {R"("1")", true, true},
        {"false", true, false}, {"0", true, false}, {R"("false")", true, false}, {R"("0")", true, false},
        {"2", false, false}, {R"("yes")", false, false}, {"null", false, false}, {R"("")", false, false},
    };
    VLjsonParse p;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        QDPhoneIdResult out;
        bool ok = p.GetPhoneIdFromNum(std::string(R"({"result":1,"hasDialedInfo":)") + c.value + R"(,"data":[]})", out);
        EXPECT_EQ(ok, c.ok);
        // The flag is compared only after a successful parse; for failing rows the set column is a
        // filler.
        if (ok) {
            EXPECT_EQ(out.hasDialedInfo, c.set);
        }
    }
}

// The limits are those of int32_t: 2147483647 passes and 2147483648, one more, fails instead of
// wrapping to a negative value. 1.0 and 1e2 are valid JSON numbers with whole values, yet they
// fail because their text holds more than a sign and digits. Blanks inside a quoted number are
// refused too.
TEST(VLjsonParse, NumbersMustBeWholeDecimalTextInRange)
{
    struct Case {
        const char* value;
        bool ok;
        int32_t result;
    };
    const Case cases[] = {
        {"12", true, 12}, {R"("12")", true, 12}, {"-1", true, -1}, {"2147483647", true, 2147483647},
        {"2147483648", false, 0}, {R"("12a")", false, 0}, {"1.0", false, 0}, {"1e2", false, 0},
        {R"(" 12")", false, 0}, {R"("")", false, 0}, {"true", false, 0}, {"{}", false, 0}, {"[1]", false, 0},
    };
    VLjsonParse p;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        QDCallResultResp out;
        EXPECT_EQ(p.CallResultHandlerResp(std::string(R"({"result":)") + c.value + "}", out), c.ok);
        if (c.ok) {
            EXPECT_EQ(out.result, c.result);
        }
    }
    // Unsigned fields refuse a sign.
    QDList<QDStatusItem> status;
    EXPECT_FALSE(p.statusInfoParse(R"({"result":1,"datacount":"-1","data":[]})", status));
    // 4294967295 is the largest 32-bit unsigned value, so datacount has the full unsigned range
    // and is not read through the signed reader, which would stop at 2147483647.
    EXPECT_TRUE(p.statusInfoParse(R"({"result":1,"datacount":"4294967295","data":[]})", status));
    EXPECT_EQ(status.datacount, 4294967295u);
}

TEST(VLjsonParse, SingleValueAnswers)
{
    VLjsonParse p;
    QDSubmitResult submit;
    ASSERT_TRUE(p.SubmitDialResultResponese(R"({"result":1})", submit));
    EXPECT_TRUE(submit.confirmed);
    // The structure still holds confirmed == true from the call before, so this also shows that a
    // result other than 1 clears it. The parse itself succeeds: an unconfirmed submission is an
    // answer, not an error.
    ASSERT_TRUE(p.SubmitDialResultResponese(R"({"result":2})", submit));
    EXPECT_FALSE(submit.confirmed);
    EXPECT_EQ(submit.result, 2);

    QDSendSMSResult sms;
    ASSERT_TRUE(p.ParseSendSMSResp(R"({"responseKey":0,"desc":"发送成功"})", sms));
    EXPECT_EQ(sms.responseKey, 0);
    EXPECT_EQ(sms.desc, "发送成功");

    QDList<QDDialedItem> dialed;
    ASSERT_TRUE(p.dialedInfoParse(R"({"result":1,"datacount":1,"data":[{"connectTimes":2,"dialedTimes":3,
        "lastDialedTime":"2015-09-30 10:00:00"}]})",
        dialed));
    // at() throws on an empty list, so a lost element fails the test instead of reading out of
    // bounds.
    EXPECT_EQ(dialed.data.at(0).dialedTimes, 3u);
    EXPECT_EQ(dialed.data.at(0).lastDialedTime, "2015-09-30 10:00:00");

    QDList<QDExecutionItem> progress;
    ASSERT_TRUE(p.taskExecutionInfoParse(
        R"({"result":1,"datacount":1,"data":[{"totalNum":120,"totalFinishedNum":45,"selfFinishedNum":20}]})", progress));
    EXPECT_EQ(progress.data.at(0).totalFinishedNum, 45u);
}

// How the answer's JSON maps onto keys and texts, whatever the tree behind the readers:
// the rows a server could plausibly send that the readers above do not show.
TEST(VLjsonParse, DocumentShapes)
{
    // ParseSendSMSResp serves as the probe because its answer has one number and one text at the
    // top level. In rows with ok == false the last two columns are fillers and are not compared.
    struct Case {
        const char* text;
        bool ok;
        int32_t responseKey;
        const char* desc;
    };
    // The surrogate pair in the escape row combines as 0x10000 + (0x3d << 10) + 0x200 = 0x1f600,
    // which is f0 9f 98 80 in UTF-8; half a pair alone has no such value and fails the document.
    // Rows that need raw control or non-ASCII bytes use ordinary literals, since a raw string
    // would pass \t on as an escape for the parser.
    const Case cases[] = {
        // A key given twice: the first one counts.
        {R"({"responseKey":1,"desc":"a","responseKey":2,"desc":"b"})", true, 1, "a"},
        // Escapes, in keys too, and a pair of surrogates.
        {R"({"\u0072esponseKey":3,"desc":"\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00"})", true, 3,
            "\"\\/\b\f\n\r\t\xc3\xa9\xf0\x9f\x98\x80"},
        {R"({"responseKey":4,"desc":"\ud83d"})", false, 0, ""},
        {R"({"responseKey":4,"desc":"\ude00"})", false, 0, ""},
        {R"({"responseKey":4,"desc":"\x"})", false, 0, ""},
        // Words and numbers read as text, objects and arrays as empty text.
        {R"({"responseKey":5,"desc":null})", true, 5, "null"},
        {R"({"responseKey":5,"desc":false})", true, 5, "false"},
        {R"({"responseKey":5,"desc":-1.5e+3})", true, 5, "-1.5e+3"},
        {R"({"responseKey":5,"desc":{"x":"y"}})", true, 5, ""},
        {R"({"responseKey":5,"desc":["x"]})", true, 5, ""},
        // Nested keys are not the answer's own.
        {R"({"inner":{"responseKey":6,"desc":"x"}})", false, 0, ""},
        // White space and a byte-order mark around the document.
        {" \t\r\n{ \"responseKey\" : 7 , \"desc\" : \"\" } \n", true, 7, ""},
        {"\xef\xbb\xbf{\"responseKey\":8,\"desc\":\"\xe4\xb8\xad\"}", true, 8, "\xe4\xb8\xad"},
        // Broken documents.
        {R"({"responseKey":9,"desc":"x"} x)", false, 0, ""},
        {R"({"responseKey":9,"desc":"x",})", false, 0, ""},
        {R"({"responseKey":9 "desc":"x"})", false, 0, ""},
        {R"({"responseKey":09,"desc":"x"})", false, 0, ""},
        {"{\"responseKey\":9,\"desc\":\"a\tb\"}", false, 0, ""},
        {"{\"responseKey\":9,\"desc\":\"\xff\"}", false, 0, ""},
        {"{\"responseKey\":9,\"desc\":\"\xe4\xb8\"}", false, 0, ""},
        {R"({"responseKey":9,"desc":"x)", false, 0, ""},
        {R"(["responseKey",9])", false, 0, ""},
        {"9", false, 0, ""},
    };
    VLjsonParse p;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QDSendSMSResult out;
        ASSERT_EQ(p.ParseSendSMSResp(c.text, out), c.ok);
        if (c.ok) {
            EXPECT_EQ(out.responseKey, c.responseKey);
            EXPECT_EQ(out.desc, c.desc);
        }
    }
}

// "data" is walked in order whatever holds it: an object's members are elements too, and a
// text or number holds none.
TEST(VLjsonParse, DataElementsInOrder)
{
    // Every row announces a datacount of 0, so the elements found show that the walk does not
    // depend on it.
    struct Case {
        const char* data;
        std::vector<uint32_t> statuses;
    };
    // In the object row "b" stands before "a" and 5 is expected before 4: members come in document
    // order, not sorted by key. The quoted "[]" is a text, so it is not parsed again as a list.
    const Case cases[] = {
        {R"([{"phoneStatus":1,"num":1},{"phoneStatus":2,"num":1},{"phoneStatus":3,"num":1}])", {1, 2, 3}},
        {R"({"b":{"phoneStatus":5,"num":1},"a":{"phoneStatus":4,"num":1}})", {5, 4}},
        {R"("[]")", {}},
        {"7", {}},
        {"[]", {}},
    };
    VLjsonParse p;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        QDList<QDStatusItem> out;
        ASSERT_TRUE(p.statusInfoParse(std::string(R"({"result":1,"datacount":0,"data":)") + c.data + "}", out));
        std::vector<uint32_t> got;
        for (const QDStatusItem& item : out.data)
            got.push_back(static_cast<uint32_t>(item.phoneStatus));
        EXPECT_EQ(got, c.statuses);
    }
    // Each element is read from its own object, not from the one before it.
    QDList<QDStatusItem> out;
    // The second element has no num. If the lookup fell back to the first element it would find 1
    // there and succeed, so the expected false proves the separation.
    EXPECT_FALSE(p.statusInfoParse(R"({"result":1,"datacount":0,"data":[{"phoneStatus":1,"num":1},{"phoneStatus":2}]})", out));
}

// One row per parser and way of failing, with the number the failure leaves in the log.
TEST(VLjsonParse, FailuresAreLoggedWithTheParsersNumbers)
{
    using Parse = std::function<bool(const std::string&)>;
    VLjsonParse p;
    struct Case {
        const char* parser;
        Parse parse;
        std::string text;
        int point;
    };
    // Shared by all rows of a parser. Their content after a failure is not checked here, just the
    // bool and the log.
    QDList<QDTaskItem> task;
    QDList<QDPhoneItem> phone;
    QDList<QDFollowItem> follow;
    QDList<QDRankItem> rank;
    QDList<QDStatusItem> status;
    QDList<QDDialedItem> dialed;
    QDList<QDExecutionItem> execution;
    QDSubmitResult submit;
    QDPhoneIdResult phoneId;
    QDCallResultResp callResult;
    QDSendSMSResult sms;
    const Parse taskP = [&](const std::string& t) { return p.taskInfoParse(t, task); };
    const Parse phoneP = [&](const std::string& t) { return p.phoneInfoParse(t, phone); };
    const Parse followP = [&](const std::string& t) { return p.followInfoParse(t, follow); };
    const Parse rankP = [&](const std::string& t) { return p.rankInfoParse(t, rank); };
    const Parse statusP = [&](const std::string& t) { return p.statusInfoParse(t, status); };
    const Parse dialedP = [&](const std::string& t) { return p.dialedInfoParse(t, dialed); };
    const Parse executionP = [&](const std::string& t) { return p.taskExecutionInfoParse(t, execution); };
    const Parse submitP = [&](const std::string& t) { return p.SubmitDialResultResponese(t, submit); };
    const Parse phoneIdP = [&](const std::string& t) { return p.GetPhoneIdFromNum(t, phoneId); };
    const Parse callResultP = [&](const std::string& t) { return p.CallResultHandlerResp(t, callResult); };
    const Parse smsP = [&](const std::string& t) { return p.ParseSendSMSResp(t, sms); };

    const std::string notJson = "<html>Service Unavailable</html>";
    // 100000 nested arrays would exhaust the stack of a reader that recursed without a limit; the
    // rows that use this expect an ordinary logged failure instead.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // The reader skips three bytes after a leading 0xEF, taking them for a byte-order mark
    // whatever they are; a quote among them must not hide the nesting that follows.
    const std::string deepAfterMark = "\xef\x90\"" + deep;
    // Many parsers log one number for an empty text and another for a text that cannot be read,
    // such as 23 and 56 for taskInfoParse; SubmitDialResultResponese and CallResultHandlerResp use
    // one for both. The long phoneInfoParse row lacks just phoneType, which, unlike channel, fails
    // the whole parse. The statusInfoParse row without "datacount" fails with 308, although
    // taskInfoParse does without that key.
    const Case cases[] = {
        {"taskInfoParse", taskP, "", 23},
        {"taskInfoParse", taskP, notJson, 56},
        {"taskInfoParse", taskP, R"({"result":1})", 56},
        {"taskInfoParse", taskP, R"({"result":1,"data":[{"taskId":1}]})", 56},
        {"taskInfoParse", taskP, deep, 56},
        {"phoneInfoParse", phoneP, "", 72},
        {"phoneInfoParse", phoneP, notJson, 120},
        {"phoneInfoParse", phoneP, R"({"result":1,"datacount":1,"data":[{"phoneId":1,"batchId":1,"userName":"",
            "phoneNo":"","desc":"","province":"","city":"","channel":1,"isPublic":1}]})", 120},
        {"followInfoParse", followP, "", 168},
        {"followInfoParse", followP, notJson, 213},
        {"followInfoParse", followP, R"({"result":1,"datacount":1,"data":[{"callType":1}]})", 213},
        {"rankInfoParse", rankP, "", 227},
        {"rankInfoParse", rankP, notJson, 262},
        {"statusInfoParse", statusP, "", 278},
        {"statusInfoParse", statusP, notJson, 308},
        {"statusInfoParse", statusP, R"({"result":1,"data":[]})", 308},
        {"dialedInfoParse", dialedP, "", 323},
        {"dialedInfoParse", dialedP, notJson, 354},
        {"taskExecutionInfoParse", executionP, "", 367},
        {"taskExecutionInfoParse", executionP, notJson, 398},
        {"SubmitDialResultResponese", submitP, "", 476},
        {"SubmitDialResultResponese", submitP, R"({"result":"x"})", 476},
        {"GetPhoneIdFromNum", phoneIdP, "", 491},
        {"GetPhoneIdFromNum", phoneIdP, notJson, 521},
        {"GetPhoneIdFromNum", phoneIdP, R"({"result":1,"hasDialedInfo":1})", 521},
        {"CallResultHandlerResp", callResultP, R"({"result":"x"})", 545},
        {"CallResultHandlerResp", callResultP, "", 545},
        {"CallResultHandlerResp", callResultP, deep, 545},
        {"CallResultHandlerResp", callResultP, deepAfterMark, 545},
        {"ParseSendSMSResp", smsP, R"({"responseKey":0})", 570},
        {"ParseSendSMSResp", smsP, notJson, 570},
        {"ParseSendSMSResp", smsP, "[1,2", 570},
    };
    for (const Case& c : cases) {
        // Cut to 80 characters because the nested texts are over 200000 long and would flood the
        // output.
        SCOPED_TRACE(std::string(c.parser) + " " + c.text.substr(0, 80));
        // Created anew before each parse, since several rows expect the same line and one row's
        // entry must not satisfy the next.
        LogTail log;
        EXPECT_FALSE(c.parse(c.text));
        // The entry line is expected for failing input too, the empty text included, so a parser
        // has to log it before it looks at the text.
        EXPECT_TRUE(log.Has("enter func VLjsonParse::" + std::string(c.parser)));
        EXPECT_TRUE(log.Has(Failed(c.parser, c.point))) << log.Text();
    }
}

} // namespace
