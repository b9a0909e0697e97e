// The web API against the web double: what goes on the wire per type, and what the
// window hears for each kind of answer.
#include "layer_fakes.h"
#include "ServiceMAgent.h"
#include "WebApi.h"
#include "win/codepage.h"

#include "common/web_double_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

using namespace shell;

using namespace svctest;

namespace {

class Config : public IClientConfig {
public:
    std::wstring GetHttpRequestUrl(int type) override
    {
        auto it = urls.find(type);
        return it == urls.end() ? L"" : it->second;
    }
    std::map<int, std::wstring> urls;
};

std::vector<std::pair<INT, tagWebApiRequest*>>* g_answers = nullptr;
LRESULT CALLBACK RecordAnswers(HWND h, UINT msg, WPARAM w, LPARAM l)
{
    if (msg == WM_WEBAPIRESULT && g_answers)
        g_answers->push_back({0, TakeWebApiAnswer(l).release()});
    return DefWindowProcW(h, msg, w, l);
}

class WebApiTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_double = std::make_unique<vltest::WebDouble>(); }
    static void TearDownTestSuite() { s_double.reset(); }

    WebApiTest() : m_guard(Hooks())
    {
        s_double->Reset();
        static LPCWSTR cls = [] {
            WNDCLASSW wc {};
            wc.lpfnWndProc = RecordAnswers;
            wc.lpszClassName = L"VelmorWebApiRecorder";
            RegisterClassW(&wc);
            return L"VelmorWebApiRecorder";
        }();
        hwnd = CreateWindowExW(0, cls, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        g_answers = &answers;
        layer.SetAccount(L"13800000001");
        layer.SetPasswordHash(L"0123456789abcdef0123456789abcdef");
        CVLServiceLayer::SetInstance(&layer);
        for (int type = 1; type <= 3; ++type) {
            const char* page[] = {"", "sendRetCode", "validRetCode", "sendEmailToValid"};
            config.urls[type] = vl::Utf8ToWide(s_double->Url(std::string("/qz-website/webapi/") + page[type] +
                ".do?ignored=1"));
        }
    }
    ~WebApiTest() override
    {
        CVLServiceLayer::SetInstance(nullptr);
        g_answers = nullptr;
        for (auto& a : answers)
            delete a.second;
        DestroyWindow(hwnd);
    }
    ShellHooks Hooks()
    {
        ShellHooks h;
        h.config = &config;
        h.log = &log;
        return h;
    }
    tagWebApiRequest* Post(int type, std::string phone = "", std::string code = "", std::string email = "")
    {
        auto* r = new tagWebApiRequest;
        r->nRequestId = NextWebApiRequestId();
        r->nType = type;
        r->hWnd = hwnd;
        r->strPhoneNo = phone;
        r->strValidateCode = code;
        r->strEmail = email;
        EXPECT_EQ(PostWebApiRequest(r), 1);
        return r;
    }
    // A second recording window, and a code request (type 1) for a window, not yet posted.
    static HWND RecorderWindow()
    {
        return CreateWindowExW(0, L"VelmorWebApiRecorder", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
            nullptr);
    }
    static tagWebApiRequest* CodeRequest(HWND window)
    {
        auto* r = new tagWebApiRequest;
        r->nType = 1;
        r->hWnd = window;
        r->strPhoneNo = "13800138000";
        return r;
    }
    tagWebApiRequest* Answer()
    {
        size_t before = answers.size();
        EXPECT_TRUE(vl::mfc::test::PumpUntil([&] { return answers.size() > before; }, 10000));
        return answers.size() > before ? answers.back().second : nullptr;
    }

    static inline std::unique_ptr<vltest::WebDouble> s_double;
    Config config;
    RecordingLog log;
    HooksGuard m_guard;
    CVLServiceLayer layer;
    HWND hwnd = nullptr;
    std::vector<std::pair<INT, tagWebApiRequest*>> answers;
};

} // namespace

TEST_F(WebApiTest, EachTypeSendsItsHeadersAndEncodedBody)
{
    struct Case {
        int type;
        std::string phone, code, email;
        std::string path;
        std::map<std::string, std::string> headers;
        std::string body;
    };
    const Case cases[] = {
        {1, "13800138000", "", "", "/qz-website/webapi/sendRetCode.do", {{"QZ-PHONENO", "13800138000"}},
            "QZ-PHONENO=13800138000"},
        {2, "13800138000", "123456", "", "/qz-website/webapi/validRetCode.do",
            {{"QZ-PHONENO", "13800138000"}, {"QZ-VALIDATECODE", "123456"}},
            "QZ-PHONENO=13800138000&QZ-VALIDATECODE=123456"},
        {3, "", "", "a+b@example.com", "/qz-website/webapi/sendEmailToValid.do",
            {{"QZ-EMAIL", "a+b@example.com"}, {"QZ-USERID", ""}}, "QZ-EMAIL=a%2Bb%40example.com&QZ-USERID="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        s_double->Reset();
        Post(c.type, c.phone, c.code, c.email);
        tagWebApiRequest* r = Answer();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->strRetCode, L"000000");
        EXPECT_EQ(r->strRetMsg, L"操作成功");
        auto got = s_double->OnlyRequest();
        EXPECT_EQ(got.method, "POST");
        EXPECT_EQ(got.path, c.path); // the URL's query is not used
        EXPECT_EQ(got.headers["QZ-ACCOUNT"], "13800000001");
        EXPECT_EQ(got.headers["QZ-PWD"], "0123456789abcdef0123456789abcdef");
        EXPECT_EQ(got.headers["Content-type"], "application/x-www-form-urlencoded");
        for (const auto& [name, value] : c.headers)
            EXPECT_EQ(got.headers[name], value) << name;
        EXPECT_EQ(got.body, c.body);
    }
    EXPECT_FALSE(log.Has(L"0123456789abcdef0123456789abcdef"));
}

TEST_F(WebApiTest, ResultCodesBecomeTheirMessages)
{
    struct Case {
        std::string script; // the page's answer
        std::wstring code, message;
    };
    const Case cases[] = {
        {R"({"status":200,"headers":{"QZ-RTCODE":"000204"}})", L"000204", L"超过发送次数,请在2小时后重试"},
        {R"({"status":200,"headers":{"QZ-RTCODE":" 000202 "}})", L"000202", L"无效的确认码"},
        {R"({"status":200,"headers":{"QZ-RTCODE":"123456"}})", L"123456", L"程序内部其他错误"},
        {R"({"status":200,"headers":{"X-Other":"1"}})", L"311000", L"网络超时，请求失败"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        s_double->Reset();
        s_double->Script("{\"/qz-website/webapi/sendRetCode.do\":" + c.script + "}");
        Post(1, "13800138000");
        tagWebApiRequest* r = Answer();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->strRetCode, c.code);
        EXPECT_EQ(r->strRetMsg, c.message);
    }
}

TEST_F(WebApiTest, FailedExchangesAnswer111000)
{
    // A refused connection, an unknown type, a value that would add a header of its own.
    config.urls[1] = L"http://127.0.0.1:1/refused.do";
    Post(1, "13800138000");
    tagWebApiRequest* refused = Answer();
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->strRetCode, L"111000");
    EXPECT_EQ(refused->strRetMsg, L"网络超时，请求失败");

    s_double->Reset();
    Post(4);
    tagWebApiRequest* unknown = Answer();
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->strRetCode, L"111000");

    Post(2, "13800138000", "1\r\nQZ-ACCOUNT: other");
    tagWebApiRequest* injected = Answer();
    ASSERT_NE(injected, nullptr);
    EXPECT_EQ(injected->strRetCode, L"111000");
    EXPECT_TRUE(s_double->Requests().empty());
}

TEST_F(WebApiTest, AnAnswerForAClosedWindowIsFreedOnce)
{
    HWND closed = RecorderWindow();
    tagWebApiRequest* r = CodeRequest(closed);
    DestroyWindow(closed);
    ASSERT_EQ(PostWebApiRequest(r), 1);
    ASSERT_TRUE(vl::mfc::test::PumpUntil([] { return PendingWebApiRequests() == 0; }, 10000));
    Drain(100);
    EXPECT_TRUE(answers.empty()); // and the leak checker sees the request freed
}

// An answer posted to a window that then goes, and a request without a window, are freed
// here: no one else would ever read them.
TEST_F(WebApiTest, AnswersNoWindowReadsAreFreed)
{
    HWND going = RecorderWindow();
    tagWebApiRequest* r = CodeRequest(going);
    ASSERT_EQ(PostWebApiRequest(r), 1);
    // The answer is posted while nothing is dispatched; then the window goes before it is read.
    for (int i = 0; i < 1000 && PendingWebApiRequests() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(UntakenWebApiAnswers(), 1u);
    DestroyWindow(going);
    Drain(100);
    EXPECT_TRUE(answers.empty());

    ASSERT_EQ(PostWebApiRequest(CodeRequest(nullptr)), 1);
    ASSERT_TRUE(vl::mfc::test::PumpUntil([] { return PendingWebApiRequests() == 0; }, 10000));
    Drain(100);
    // The next request's end freed the one whose window went; the one without a window went at
    // once (the leak checker sees both freed).
    EXPECT_EQ(UntakenWebApiAnswers(), 0u);
    EXPECT_TRUE(answers.empty());
}
