// The HTTP client against the loopback web double and against ports that misbehave.
#include "net/http.h"
#include "common/test_sockets.h"
#include "common/web_double_client.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/stat.h>

using namespace std::chrono_literals;
using vl::net::HttpError;
using vl::net::HttpRequest;

namespace {

// A file that can't be opened reads as "", the same as an empty one, so a comparison with "" does
// not show that the file exists. Tests for which that matters also look at FilesIn.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces what the file held before. The stream is a temporary, so it is flushed and closed at
// the end of the statement and the text can be read back as soon as this returns.
void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Skips names with a leading dot, which takes out "." and "..". A folder that can't be opened
// gives an empty list. The order is that of readdir, which promises none, so the tests compare
// only with lists of one name.
std::vector<std::string> FilesIn(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

std::string HexOf(const std::string& bytes)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    // The bytes must be taken as unsigned: where char is signed, 0xE4 would be negative and index
    // before the table. As it is, 0xE4 gives hex[14] and hex[4], that is "e4".
    for (unsigned char c : bytes) {
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

// One web double serves the whole suite: it is made before the first test and destroyed after the
// last. Each test starts with a Reset, which the checks through OnlyRequest and Requests count on,
// so that they see only their own traffic.
class HttpClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_double = std::make_unique<vltest::WebDouble>(); }
    static void TearDownTestSuite() { s_double.reset(); }
    void SetUp() override { s_double->Reset(); }

    HttpRequest Get(const std::string& page)
    {
        HttpRequest r;
        r.url = s_double->Page(page);
        // A ceiling for the whole exchange, so that an answer that never comes fails the test
        // instead of hanging it. Tests about time-outs set shorter limits of their own.
        r.totalTimeout = 10s;
        return r;
    }
    // A folder of its own under the test's program folder.
    std::string Folder(const std::string& name)
    {
        const char* home = std::getenv("VELMOR_HOME");
        // The name is joined without a separator, so VELMOR_HOME has to end in a slash as the
        // fallback does: without it, "dl" gives "/tmp/dl" and the result "/tmp/dl/". A folder that
        // already exists is simply used again, which lets a test call this twice with one name.
        std::string dir = std::string(home ? home : "/tmp/") + name;
        ::mkdir(dir.c_str(), 0755);
        return dir + "/";
    }

    static std::unique_ptr<vltest::WebDouble> s_double;
};
std::unique_ptr<vltest::WebDouble> HttpClientTest::s_double;

TEST_F(HttpClientTest, GetSendsItsHeadersAndReturnsStatusHeadersAndBody)
{
    s_double->Script(R"({"probe": {"body": "hello", "headers": {"X-Probe": "yes"}}})");
    HttpRequest r = Get("probe");
    // "%41" is an escaped "A". The path seen by the server must still hold "%41", so the client
    // may neither decode nor escape the query again.
    r.url += "?a=1&b=%41";
    r.headers = {{"X-Test", "a b"}, {"Accept", "*/*"}};
    r.userAgent = "velmor-test";

    auto response = vl::net::Send(r);

    EXPECT_EQ(response.error, HttpError::None) << response.errorText;
    EXPECT_TRUE(response.Ok());
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "hello");
    // The double sends "X-Probe" and the lookup asks for "x-probe": header names match whatever
    // their case. A header that did not come gives a result that tests false.
    EXPECT_EQ(response.Header("x-probe"), "yes");
    EXPECT_EQ(response.Header("content-length"), "5");
    EXPECT_FALSE(response.Header("X-Missing"));

    auto seen = s_double->OnlyRequest();
    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(seen.path, "/qz-website/client/probe.do?a=1&b=%41");
    EXPECT_EQ(seen.headers["X-Test"], "a b");
    EXPECT_EQ(seen.headers["User-Agent"], "velmor-test");
    EXPECT_EQ(seen.body, "");
}

TEST_F(HttpClientTest, PostSendsTheBodyBytesAsGivenAndNoExpectation)
{
    // Long enough for a client that asks "100-continue" first; non-ASCII, zero and "+" kept.
    std::string body = "name=%E4%B8%AD&raw=\xE4\xB8\xAD+x&zero=" + std::string(1, '\0') + std::string(2000, 'z');
    HttpRequest r = Get("probe");
    r.method = "POST";
    r.body = body;
    r.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};

    auto response = vl::net::Send(r);

    // No script is set here, so the test asks only that the exchange completed and leaves the
    // status of the answer open.
    EXPECT_TRUE(response.Completed()) << response.errorText;
    auto seen = s_double->OnlyRequest();
    EXPECT_EQ(seen.method, "POST");
    // Compared as hex because the body holds a zero byte and non-ASCII bytes, which must arrive
    // unchanged.
    EXPECT_EQ(seen.bodyHex, HexOf(body));
    EXPECT_EQ(seen.headers["Content-Type"], "application/x-www-form-urlencoded");
    // libcurl can add "Expect: 100-continue" to larger posts by itself and then hold the body back
    // for a while, waiting for the server's consent.
    EXPECT_EQ(seen.headers.count("Expect"), 0u);
}

TEST_F(HttpClientTest, EmptyPostStillSendsAPost)
{
    HttpRequest r = Get("probe");
    r.method = "POST";
    EXPECT_TRUE(vl::net::Send(r).Completed());
    auto seen = s_double->OnlyRequest();
    EXPECT_EQ(seen.method, "POST");
    // The length has to be stated even when it is zero, so that the server knows no body follows.
    EXPECT_EQ(seen.headers["Content-Length"], "0");
}

// The error tells whether the exchange worked, Ok() whether the status was a good one too. A 404
// therefore has error None and Ok() false, and callers that look at the error alone would take it
// for a success.
TEST_F(HttpClientTest, AnswersOtherThan2xxCompleteWithTheirStatusAndBody)
{
    struct Case {
        int status;
        const char* body;
    };
    for (Case c : {Case {404, "gone"}, Case {500, "broken"}, Case {302, ""}}) {
        SCOPED_TRACE(c.status);
        // For the first case this gives {"probe": {"status": 404, "body": "gone"}}. The body goes
        // in without JSON escaping, so the texts in the table must hold no quotes or backslashes.
        s_double->Script(R"({"probe": {"status": )" + std::to_string(c.status) + R"(, "body": ")" + c.body + "\"}}");
        auto response = vl::net::Send(Get("probe"));
        EXPECT_EQ(response.error, HttpError::None);
        EXPECT_FALSE(response.Ok());
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(response.body, c.body);
    }
}

TEST_F(HttpClientTest, RedirectsAreFollowedOnlyWhenAsked)
{
    s_double->Script(R"({"moved": {"status": 302, "headers": {"Location": "/qz-website/client/target.do"}},
                         "target": {"body": "arrived"}})");
    HttpRequest r = Get("moved");
    auto stay = vl::net::Send(r);
    EXPECT_EQ(stay.status, 302);
    EXPECT_EQ(stay.Header("Location"), "/qz-website/client/target.do");

    // The same request is sent again with only this flag changed; the first round shows that it is
    // off by default. Location holds a path without a host, so it has to be resolved against the
    // address of the first request.
    r.followRedirects = true;
    auto follow = vl::net::Send(r);
    EXPECT_EQ(follow.status, 200);
    EXPECT_EQ(follow.body, "arrived");
    EXPECT_FALSE(follow.Header("Location")) << "headers belong to the final answer";
}

TEST_F(HttpClientTest, LargeBodyArrivesWhole)
{
    s_double->Script(R"({"big": {"body": "0123456789abcdef", "repeat": 65536}})"); // 1 MiB
    auto response = vl::net::Send(Get("big"));
    // Fatal checks, because the tail is cut out below: with a body shorter than 16 bytes, size() -
    // 16 would wrap around and substr would throw.
    ASSERT_TRUE(response.Ok()) << response.errorText;
    ASSERT_EQ(response.body.size(), 16u * 65536u);
    EXPECT_EQ(response.body.substr(response.body.size() - 16), "0123456789abcdef");
}

TEST_F(HttpClientTest, SinkGetsTheBodyInPiecesAndCanStopIt)
{
    s_double->Script(R"({"big": {"body": "x", "repeat": 300000, "pieces": [1000]}})");
    std::string got;
    // The sink returns true to go on. All pieces together must make up the 300000 bytes, however
    // they were split on the way.
    auto all = vl::net::Send(Get("big"), [&](const char* d, size_t n) {
        got.append(d, n);
        return true;
    });
    EXPECT_TRUE(all.Ok());
    EXPECT_EQ(got.size(), 300000u);
    EXPECT_TRUE(all.body.empty()) << "the body went to the sink";

    size_t pieces = 0;
    // The first call already returns false, since 1 < 1 does not hold. A count of exactly 1 then
    // shows that the sink is not called again after it has refused.
    auto stopped = vl::net::Send(Get("big"), [&](const char*, size_t) { return ++pieces < 1; });
    EXPECT_EQ(stopped.error, HttpError::Cancelled);
    EXPECT_EQ(pieces, 1u);
}

TEST_F(HttpClientTest, DownloadWritesTheFileAndReportsProgress)
{
    s_double->Script(R"({"file": {"body": "abcdefgh", "repeat": 40000, "pieces": [100000]}})");
    std::string dir = Folder("download-ok");
    std::string target = dir + "update.bin";
    // An existing file shows that the download replaces it: the result must be 8 * 40000 = 320000
    // bytes, where appending to "old" would give 320003.
    WriteFile(target, "old");
    std::vector<std::pair<uint64_t, uint64_t>> progress;

    auto response = vl::net::Download(Get("file"), target, [&](uint64_t got, uint64_t total) {
        progress.emplace_back(got, total);
        return true;
    });

    ASSERT_TRUE(response.Ok()) << response.errorText;
    EXPECT_EQ(ReadFile(target).size(), 320000u);
    EXPECT_EQ(ReadFile(target).substr(0, 8), "abcdefgh");
    // Fatal, because back() on an empty vector is undefined.
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().first, 320000u);
    EXPECT_EQ(progress.back().second, 320000u);
    // Progress may repeat a number but never go back. The loop starts at 1 so that each entry has
    // one before it.
    for (size_t i = 1; i < progress.size(); ++i)
        EXPECT_LE(progress[i - 1].first, progress[i].first);
    EXPECT_EQ(FilesIn(dir), std::vector<std::string> {"update.bin"}) << "no temporary file stays";
}

// Each case puts "old" in place, ends the download in another way and expects the same bytes and
// no second file afterwards.
TEST_F(HttpClientTest, FailedDownloadsLeaveTheTargetAsItWas)
{
    struct Case {
        const char* name;
        const char* answer;
        bool cancel;
        HttpError error;
        // The status as far as it was known at the end: 200 for the cancelled download, whose
        // headers had come, and 0 for the server that never answered.
        int status;
    };
    const Case cases[] = {
        {"not found", R"({"status": 404, "body": "no such file"})", false, HttpError::None, 404},
        {"cancelled", R"({"body": "x", "repeat": 200000, "pieces": [1000]})", true, HttpError::Cancelled, 200},
        {"server stops sending", R"({"hang": true})", false, HttpError::ReadTimeout, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_double->Script(std::string(R"({"file": )") + c.answer + "}");
        // Gives each case a folder of its own: "download-404", "download-cancel" and "download-0".
        // A new case needs a status that is not taken yet, or it shares a folder.
        std::string dir = Folder(std::string("download-") + (c.cancel ? "cancel" : std::to_string(c.status)));
        std::string target = dir + "update.bin";
        WriteFile(target, "old");
        HttpRequest r = Get("file");
        // Far below the 10 s total limit from Get, so the silent server ends in ReadTimeout and
        // not in Timeout.
        r.readTimeout = 300ms;

        // Refuses only once bytes have arrived, so the cancelled case stops in the middle of the
        // body and not before it.
        auto response = vl::net::Download(r, target, [&](uint64_t got, uint64_t) { return !(c.cancel && got > 0); });

        EXPECT_EQ(response.error, c.error) << response.errorText;
        EXPECT_EQ(response.status, c.status);
        EXPECT_FALSE(response.Ok());
        EXPECT_EQ(ReadFile(target), "old");
        EXPECT_EQ(FilesIn(dir), std::vector<std::string> {"update.bin"});
        // The text of an error page is handed over in the response and must not end up in the
        // target file.
        if (c.status == 404) {
            EXPECT_EQ(response.body, "no such file");
        }
    }
}

TEST_F(HttpClientTest, DownloadIntoAMissingFolderIsAFileError)
{
    // The empty body matters as well: no byte is ever written then, and the failure has to show
    // all the same. Status 200 with error File means that the exchange worked and only the storing
    // failed.
    for (const char* body : {"hello", ""}) {
        SCOPED_TRACE(body);
        s_double->Script(std::string(R"({"probe": {"body": ")") + body + "\"}}");
        auto response = vl::net::Download(Get("probe"), Folder("dl") + "missing/x.bin");
        EXPECT_EQ(response.error, HttpError::File);
        EXPECT_EQ(response.status, 200);
        EXPECT_FALSE(response.errorText.empty());
    }
}

TEST_F(HttpClientTest, DownloadOfAnEmptyBodyGivesAnEmptyFile)
{
    s_double->Script(R"({"probe": {"body": ""}})");
    std::string target = Folder("dl-empty") + "empty.bin";
    auto response = vl::net::Download(Get("probe"), target);
    ASSERT_TRUE(response.Ok()) << response.errorText;
    EXPECT_EQ(ReadFile(target), "");
    // This is the check that the file was made at all, since ReadFile returns "" for a missing one
    // too.
    EXPECT_EQ(FilesIn(Folder("dl-empty")), std::vector<std::string> {"empty.bin"});
}

TEST_F(HttpClientTest, RefusedRequests)
{
    struct Case {
        const char* name;
        std::string url;
        std::vector<vl::net::HttpHeader> headers;
        std::string method;
        HttpError error;
    };
    // An address that does answer, so the cases built on it can fail only through their own bad
    // header, method or line break.
    const std::string ok = s_double->Page("probe");
    // Names under ".invalid" are reserved and never resolve. The line breaks would otherwise reach
    // the wire as further lines: "1\r\nX-B: 2" would add a second header, X-B.
    const Case cases[] = {
        {"closed port", "http://127.0.0.1:" + std::to_string(vltest::ClosedPort()) + "/", {}, "GET", HttpError::Connect},
        {"unknown host", "http://no-such-host.invalid/", {}, "GET", HttpError::Resolve},
        {"other scheme", "file:///etc/passwd", {}, "GET", HttpError::InvalidRequest},
        {"empty address", "", {}, "GET", HttpError::InvalidRequest},
        {"line break in address", ok + "\r\nX: y", {}, "GET", HttpError::InvalidRequest},
        {"line break in header", ok, {{"X-A", "1\r\nX-B: 2"}}, "GET", HttpError::InvalidRequest},
        {"bad method", ok, {}, "get\r\n", HttpError::InvalidRequest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest r;
        r.url = c.url;
        r.headers = c.headers;
        r.method = c.method;
        r.connectTimeout = 2s;
        auto response = vl::net::Send(r);
        EXPECT_EQ(response.error, c.error) << vl::net::ErrorName(response.error) << ": " << response.errorText;
        EXPECT_EQ(response.status, 0);
        EXPECT_FALSE(response.errorText.empty());
    }
    // The cases that use the double's own address must be turned down before anything is sent to
    // it.
    EXPECT_TRUE(s_double->Requests().empty());
}

TEST_F(HttpClientTest, ReadTimeoutEndsASilentServerButNotASlowOne)
{
    // The four delays of 0.15 s add up to 0.6 s, more than the slow request's limit of 400 ms,
    // while each one alone stays well under it.
    s_double->Script(R"({"silent": {"hang": true},
                         "slow": {"body": "0123456789", "pieces": [2, 2, 2, 2], "piece_delay": 0.15}})");
    HttpRequest silent = Get("silent");
    silent.readTimeout = 300ms;
    auto start = std::chrono::steady_clock::now();
    auto response = vl::net::Send(silent);
    EXPECT_EQ(response.error, HttpError::ReadTimeout);
    EXPECT_EQ(response.status, 0);
    // The lower bound shows that the error came from waiting out the limit and not from an early
    // failure. The steady clock is not moved by changes to the system time.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);

    HttpRequest slow = Get("slow");
    slow.readTimeout = 400ms; // each piece comes within it, the whole answer does not
    auto slowResponse = vl::net::Send(slow);
    EXPECT_TRUE(slowResponse.Ok()) << slowResponse.errorText;
    EXPECT_EQ(slowResponse.body, "0123456789");
}

TEST_F(HttpClientTest, TotalTimeoutBoundsTheWholeExchange)
{
    s_double->Script(R"({"late": {"delay": 5, "body": "late"}})");
    HttpRequest r = Get("late");
    // The answer would come after 5 s, so this limit ends the exchange first. It has an error of
    // its own, Timeout, apart from ReadTimeout and ConnectTimeout.
    r.totalTimeout = 300ms;
    auto response = vl::net::Send(r);
    EXPECT_EQ(response.error, HttpError::Timeout);
}

TEST(HttpClientConnect, ConnectTimeoutIsRetriedAsAskedThenReported)
{
    vltest::FullListener listener;
    HttpRequest r;
    r.url = "http://127.0.0.1:" + std::to_string(listener.Port()) + "/";
    r.connectTimeout = 200ms;
    // Counts the attempts after the first: 1 makes two attempts of 200 ms each, hence at least 400
    // ms before the error is reported.
    r.connectRetries = 1;
    auto start = std::chrono::steady_clock::now();
    auto response = vl::net::Send(r);
    auto spent = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(response.error, HttpError::ConnectTimeout) << response.errorText;
    EXPECT_GE(spent, 400ms) << "two attempts of 200 ms";
}

} // namespace
