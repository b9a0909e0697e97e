// The web client's transport against the web double and against ports that misbehave.
#include "HttpConnect.h"
#include "WebLink/log_tail.h"
#include "win/codepage.h"
#include "common/test_sockets.h"
#include "common/web_double_client.h"

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

using vltest::LogTail;
using namespace weblink;

// Sends GET and POST requests through HttpConnect to a scripted local web server and checks what
// arrives there, what comes back and what is logged. The fixture keeps one server for the suite,
// clears it before each test and shortens the shared timeouts for the test's duration. A test
// scripts an answer under the page's name without its ".do", makes the request, then asks the
// server for what it saw. Base64 lets a script carry bodies whose exact bytes matter, such as zero
// bytes.
std::string Base64(const std::string& bytes)
{
    static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    // Written as an addition because size() - 2 would wrap round for inputs shorter than two
    // bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
        for (int s = 18; s >= 0; s -= 6)
            out += table[(v >> s) & 63];
    }
    // One or two bytes are left over and padded to four characters: the single byte "a" (0x61)
    // gives "YQ==".
    if (size_t rest = bytes.size() - i) {
        uint32_t v = uint8_t(bytes[i]) << 16 | (rest == 2 ? uint8_t(bytes[i + 1]) << 8 : 0);
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += rest == 2 ? table[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

class WebLinkTransport : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_double = std::make_unique<vltest::WebDouble>(); }
    static void TearDownTestSuite() { s_double.reset(); }
    void SetUp() override
    {
        s_double->Reset();
        m_saved = HttpConnect::GetSettings();
        // Starts from the saved settings, so the retry count stays as it was and just the two
        // timeouts change.
        HttpConnect::Settings quick = m_saved;
        quick.connectTimeout = 150ms;
        quick.readTimeout = 300ms;
        HttpConnect::SetSettings(quick);
    }
    // The settings outlive the test, so the old ones must go back for later tests in the same
    // process.
    void TearDown() override { HttpConnect::SetSettings(m_saved); }

    static USHORT Port() { return static_cast<USHORT>(s_double->Port()); }

    static std::unique_ptr<vltest::WebDouble> s_double;
    HttpConnect::Settings m_saved;
};
std::unique_ptr<vltest::WebDouble> WebLinkTransport::s_double;

TEST_F(WebLinkTransport, DefaultsAreTheServicesOwn)
{
    // A freshly built Settings is used because SetUp has already shortened the active ones.
    HttpConnect::Settings defaults;
    EXPECT_EQ(defaults.connectTimeout, 5000ms);
    EXPECT_EQ(defaults.connectRetries, 1);
}

TEST_F(WebLinkTransport, GetCarriesTheQueryAndReturnsTheDecodedAnswer)
{
    s_double->Script(R"({"probe": {"body": "{\"desc\":\"发送成功\"}"}})");
    std::wstring answer;
    // Taken before the request, or its first log line would fall before the starting point.
    LogTail log;
    ASSERT_TRUE(HttpConnect::HttpGetMsg(L"127.0.0.1", Port(), L"/qz-website/client/probe.do?a=1&b=", answer));
    EXPECT_EQ(answer, L"{\"desc\":\"发送成功\"}");
    EXPECT_TRUE(log.Has("enter func HttpConnect::HttpGetMsg, url = /qz-website/client/probe.do?a=1&b="));

    auto seen = s_double->OnlyRequest();
    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(seen.path, "/qz-website/client/probe.do?a=1&b=");
    EXPECT_EQ(seen.headers["Content-Type"], "application/x-www-form-urlencoded");
    EXPECT_EQ(seen.headers["Accept"], "*/*");
}

TEST_F(WebLinkTransport, PostSendsTheFormBodyAsUtf8)
{
    s_double->Script(R"({"probe": {"body": "{}"}})");
    std::wstring answer;
    LogTail log;
    ASSERT_TRUE(HttpConnect::HttpPostMsg(L"localhost", Port(), L"/qz-website/client/probe.do?", L"a=中&b=2", answer));
    EXPECT_EQ(answer, L"{}");
    auto seen = s_double->OnlyRequest();
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.path, "/qz-website/client/probe.do?");
    // The hex reads "a=", the three bytes e4 b8 ad of "中", then "&b=2": the body goes out as
    // given, without percent escapes.
    EXPECT_EQ(seen.bodyHex, "613de4b8ad26623d32");
    EXPECT_TRUE(log.Has("enter func HttpConnect::HttpPostMsg, url = /qz-website/client/probe.do?, urlparam = "));
    EXPECT_TRUE(log.Has("func HttpConnect::HttpPostMsg() value:a=中&b=2"));
}

// Every failure gives false, leaves the answer as it was and logs one numbered line.
TEST_F(WebLinkTransport, FailuresGiveFalseWithTheirNumbers)
{
    s_double->Script(R"({"missing": {"status": 404, "body": "{\"result\":1}"},
                         "silent": {"hang": true},
                         "cut": {"body": "{\"result\":1,\"data\":[]}", "stall_after": 5}})");
    const std::wstring host = L"127.0.0.1";
    struct Case {
        const char* name;
        std::wstring host;
        USHORT port;
        std::wstring page;
        int getPoint;
        int postPoint;
    };
    const USHORT closed = static_cast<USHORT>(vltest::ClosedPort());
    // In these rows the POST number is the GET number plus 70, for example 37 and 107. A cut
    // answer counts as a failure even though some bytes arrived.
    const Case cases[] = {
        {"status 404", host, Port(), L"missing", 48, 118},
        {"unreachable", host, closed, L"missing", 37, 107},
        {"accepts and never answers", host, Port(), L"silent", 37, 107},
        {"answer stops half way", host, Port(), L"cut", 75, 145},
        {"no host set", L"", 0, L"missing", 75, 145},
        {"host that would change the address", L"evil.example@127.0.0.1", Port(), L"missing", 75, 145},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring path = L"/qz-website/client/" + c.page + L".do?";
        std::wstring answer = L"untouched";
        // A new tail per request keeps out lines of earlier rows, some of which log the same
        // number.
        LogTail getLog;
        EXPECT_FALSE(HttpConnect::HttpGetMsg(c.host, c.port, path, answer));
        EXPECT_EQ(answer, L"untouched");
        EXPECT_TRUE(getLog.Has("func HttpConnect::HttpGetMsg deal failed at " + std::to_string(c.getPoint)))
            << getLog.Text();

        LogTail postLog;
        EXPECT_FALSE(HttpConnect::HttpPostMsg(c.host, c.port, path, L"x=1", answer));
        EXPECT_EQ(answer, L"untouched");
        EXPECT_TRUE(postLog.Has("func HttpConnect::HttpPostMsg deal failed at " + std::to_string(c.postPoint)))
            << postLog.Text();
    }
}

TEST_F(WebLinkTransport, ConnectIsTriedTwiceBeforeGivingUp)
{
    vltest::FullListener listener;
    std::wstring answer;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(HttpConnect::HttpGetMsg(L"127.0.0.1", static_cast<USHORT>(listener.Port()), L"/", answer));
    // One attempt and one retry at 150 ms each give 300 ms; no upper bound is set, as a busy
    // machine may take longer.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms) << "two attempts of 150 ms";
}

TEST_F(WebLinkTransport, LongAnswerWithACharacterAcrossTwoReadsDecodesWhole)
{
    // "中" (3 bytes) starts at byte 1022, so the first 1023-byte read ends inside it; the
    // double also sends it in two pieces there.
    std::string prefix = R"({"desc":")";
    // The prefix is 9 bytes, so 1013 letters follow before the character at 1022.
    std::string body = prefix + std::string(1022 - prefix.size(), 'a') + "中" + std::string(600, 'b') + "\"}";
    ASSERT_EQ(body.find("中"), 1022u);
    s_double->Script(R"({"long": {"body_b64": ")" + Base64(body) + R"(", "pieces": [1023]}})");
    std::wstring answer;
    ASSERT_TRUE(HttpConnect::HttpGetMsg(L"127.0.0.1", Port(), L"/qz-website/client/long.do", answer));
    EXPECT_EQ(answer, vl::Utf8ToWide(body));
    // The index is the same in wide characters because ASCII alone comes before it.
    EXPECT_EQ(answer.find(L"中"), 1022u);
    EXPECT_EQ(answer.find(L'\xFFFD'), std::wstring::npos);
}

TEST_F(WebLinkTransport, EachReadEndsAtItsFirstZeroByte)
{
    // A zero in the first 1023-byte read drops the rest of that read only.
    std::string first = std::string("{\"result\":1}") + '\0' + std::string(1023 - 13, 'x');
    // 12 text bytes, one zero and 1010 "x" fill the first 1023 bytes exactly, so "tail" begins the
    // second read.
    std::string body = first + "tail";
    s_double->Script(R"({"zero": {"body_b64": ")" + Base64(body) + R"("}})");
    std::wstring answer;
    ASSERT_TRUE(HttpConnect::HttpGetMsg(L"127.0.0.1", Port(), L"/qz-website/client/zero.do", answer));
    EXPECT_EQ(answer, L"{\"result\":1}tail");
}

} // namespace
