/*
 * Sends requests as HTTP form posts from detached threads and passes each finished request to its
 * window in a posted message. PostWebApiRequest adds the account data, enters the request in
 * g_pending and starts RequestThread; that runs RunWebApiExchange, moves the request to g_answered
 * and posts it; TakeWebApiAnswer then gives it to the window. g_pending only tracks what is
 * running, while g_answered owns what it lists. g_lock guards both lists and the agent counter and
 * is not held during the network exchange.
 */
#include "WebApi.h"

#include "ServiceMAgent.h"
#include "ShellHooks.h"
#include "net/http.h"
#include "win/codepage.h"
#include "win/percent.h"

#include <algorithm>
#include <atomic>
#include <list>
#include <map>
#include <mutex>
#include <thread>

namespace shell {

namespace {

std::mutex g_lock;
std::list<tagWebApiRequest*> g_pending;
// Posted answers not yet taken by their windows; freed at exit if still here.
struct Answered {
    std::list<tagWebApiRequest*> list;
    ~Answered()
    {
        for (tagWebApiRequest* r : list)
            delete r;
    }
} g_answered;
unsigned g_agentCounter = 1;
std::atomic<INT> g_requestCounter {0};

std::wstring Trim(const std::wstring& text)
{
    const wchar_t* space = L" \t\r\n";
    size_t a = text.find_first_not_of(space);
    if (a == std::wstring::npos)
        return {};
    size_t b = text.find_last_not_of(space);
    return text.substr(a, b - a + 1);
}

std::string TrimNarrow(const std::string& text)
{
    const char* space = " \t\r\n";
    size_t a = text.find_first_not_of(space);
    if (a == std::string::npos)
        return {};
    size_t b = text.find_last_not_of(space);
    return text.substr(a, b - a + 1);
}

// A zero character counts too, so a value holding one is refused like a value with a line break.
bool HasLineBreak(const std::string& value)
{
    return std::any_of(value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

// The URL split as the request needs it: scheme, host, port and path; the query is not used.
bool SplitUrl(const std::string& url, std::string& out)
{
    size_t scheme = url.find("://");
    if (scheme == std::string::npos)
        return false;
    std::string name = url.substr(0, scheme);
    // tolower is undefined for negative values, so the characters go in as unsigned.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(tolower(c)); });
    if (name != "http" && name != "https")
        return false;
    size_t hostStart = scheme + 3;
    // A query or fragment may follow the host directly, so all three characters end it: with h?x=1
    // after the scheme, the host is h and the path stays "/".
    size_t pathStart = url.find_first_of("/?#", hostStart);
    std::string host = url.substr(hostStart, pathStart == std::string::npos ? std::string::npos : pathStart - hostStart);
    std::string path = "/";
    if (pathStart != std::string::npos && url[pathStart] == '/') {
        size_t end = url.find_first_of("?#", pathStart);
        path = url.substr(pathStart, end == std::string::npos ? std::string::npos : end - pathStart);
    }
    // The host part still holds the port, which counts towards its 255 characters.
    if (host.empty() || host.size() > 255 || path.size() > 255)
        return false;
    out = name + "://" + host + path;
    return true;
}

} // namespace

INT NextWebApiRequestId()
{
    return ++g_requestCounter;
}

std::wstring WebApiMessage(const std::wstring& code)
{
    static const std::map<std::wstring, std::wstring> messages = {
        {L"000000", L"操作成功"}, {L"000001", L"数据库操作失败"}, {L"000002", L"无效参数"},
        {L"000003", L"服务器响应失败"}, {L"000004", L"账户不存在或密码错误"}, {L"000005", L"ENCODER ERROR"},
        {L"000099", L"未知错误"}, {L"000100", L"更新用户信息失败"},
        {L"000101", L"账户信息与更新的用户信息不匹配"}, {L"000102", L"获取用户信息失败,请重试"},
        {L"000103", L"该号码未激活"}, {L"000104", L"修改接听手机失败"}, {L"000200", L"消息发送失败"},
        {L"000201", L"返回码解析出错"}, {L"000202", L"无效的确认码"},
        {L"000203", L"超过验证次数,请重新获取确认码"}, {L"000204", L"超过发送次数,请在2小时后重试"},
        {L"000205", L"确认码失效"}, {L"000206", L"格式错误"}, {L"000210", L"验证失败"},
        {L"000211", L"超出当天发送次数"}, {L"000215", L"邮箱不正确,发送失败"}, {L"011000", L"消息发送成功"},
        {L"011001", L"用户不存在或密码出错"}, {L"011002", L"用户被停用"}, {L"011003", L"余额不足"},
        {L"011004", L"请求频繁"}, {L"011005", L"内容超长"}, {L"011006", L"非法手机号码"},
        {L"011007", L"关键字过滤"}, {L"011008", L"接收号码数量过多"}, {L"011009", L"帐户过期"},
        {L"011010", L"参数格式错误"}, {L"011011", L"其它错误"}, {L"011012", L"数据库繁忙"},
        {L"011013", L"非法发送时间"}, {L"111000", L"网络超时，请求失败"}, {L"311000", L"网络超时，请求失败"},
    };
    // The code is trimmed before the lookup; one that is not in the table gets the fallback text
    // for other internal errors.
    auto it = messages.find(Trim(code));
    return it == messages.end() ? L"程序内部其他错误" : it->second;
}

// The request must already hold account and password: PostWebApiRequest fills them, a direct
// caller has to do so itself.
void RunWebApiExchange(tagWebApiRequest* request)
{
    const std::string account = TrimNarrow(vl::WideToUtf8(request->strAccount));
    const std::string password = TrimNarrow(vl::WideToUtf8(request->strPassword));
    std::string userId = vl::WideToUtf8(CVLServiceMAgent::GetInstance()->GetUserIdString());
    // Form values go out in the ANSI code page, each one encoded for the form.
    auto form = [](const std::string& utf8) { return vl::PercentEncode(vl::Utf8ToGbk(utf8)); };

    vl::net::HttpRequest http;
    http.method = "POST";
    http.headers.push_back({"Content-type", "application/x-www-form-urlencoded"});
    http.headers.push_back({"QZ-ACCOUNT", account});
    http.headers.push_back({"QZ-PWD", password});
    // Collects the variable header values for the line-break check below; a new header taken from
    // the request must be added here too, or it goes out unchecked.
    std::vector<std::string> headerValues = {account, password};
    switch (request->nType) {
    case eWebApi_SendCode:
        http.headers.push_back({"QZ-PHONENO", request->strPhoneNo});
        http.body = "QZ-PHONENO=" + form(request->strPhoneNo);
        headerValues.push_back(request->strPhoneNo);
        break;
    case eWebApi_CheckCode:
        http.headers.push_back({"QZ-PHONENO", request->strPhoneNo});
        http.headers.push_back({"QZ-VALIDATECODE", request->strValidateCode});
        http.body = "QZ-PHONENO=" + form(request->strPhoneNo) + "&QZ-VALIDATECODE=" + form(request->strValidateCode);
        headerValues.push_back(request->strPhoneNo);
        headerValues.push_back(request->strValidateCode);
        break;
    case eWebApi_SendMail:
        http.headers.push_back({"QZ-EMAIL", request->strEmail});
        http.headers.push_back({"QZ-USERID", userId});
        http.body = "QZ-EMAIL=" + form(request->strEmail) + "&QZ-USERID=" + form(userId);
        headerValues.push_back(request->strEmail);
        headerValues.push_back(userId);
        break;
    default:
        break;
    }
    // Stays when nothing was sent or no answer completed. A completed answer gives the code in its
    // QZ-RTCODE header, or 311000 when that is missing or blank; 111000 and 311000 show the same
    // text.
    std::string code = "111000";
    std::string url;
    // These are the enum's three values; a request of another type is not sent and ends with
    // 111000.
    bool sendable = request->nType >= 1 && request->nType <= 3;
    if (sendable && std::any_of(headerValues.begin(), headerValues.end(), HasLineBreak)) {
        // A value with a line break would add headers of its own: the request is not sent.
        AppLogWriteF(L"[Velmor]WebApi request %d (type %d) refused: a value holds a line break", request->nRequestId,
            request->nType);
        sendable = false;
    }
    if (sendable && !SplitUrl(vl::WideToUtf8(Shell().config->GetHttpRequestUrl(request->nType)), url)) {
        AppLogWriteF(L"[Velmor]WebApi request %d (type %d): no usable URL", request->nRequestId, request->nType);
        sendable = false;
    }
    if (sendable) {
        {
            std::lock_guard<std::mutex> lock(g_lock);
            // The User-Agent is a running number: 1, 2, up to 65535, then 1 again. Reading and
            // advancing it under one lock keeps two threads from taking the same number.
            http.userAgent = std::to_string(g_agentCounter);
            g_agentCounter = g_agentCounter >= 65535 ? 1 : g_agentCounter + 1;
        }
        http.url = url;
        http.connectTimeout = std::chrono::milliseconds(50000);
        http.readTimeout = std::chrono::milliseconds(50000);
        vl::net::HttpResponse answer = vl::net::Send(http);
        if (answer.Completed()) {
            std::string header = TrimNarrow(answer.Header("QZ-RTCODE").value_or(""));
            code = header.empty() ? "311000" : header;
        } else {
            // The headers carry the password digest: only the address and the failure are logged.
            AppLogWriteF(L"[Velmor]WebApi request %d to %S failed: %S", request->nRequestId, url.c_str(),
                answer.errorText.c_str());
        }
    }
    request->strRetCode = vl::Utf8ToWide(code);
    request->strRetMsg = WebApiMessage(request->strRetCode);
}

namespace {

void RequestThread(tagWebApiRequest* request)
{
    RunWebApiExchange(request);
    {
        std::lock_guard<std::mutex> lock(g_lock);
        // Taken out before the post, so a window that handles the answer no longer finds it
        // counted as running.
        g_pending.remove(request);
    }
    // One owner: the window that takes the answer, else this code. A null window would make
    // the post a thread message that no one reads; an answer whose window went after the post
    // is never read either and goes at the next request's end.
    std::list<tagWebApiRequest*> orphans;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        // Listed before the message is posted, because the window may take the answer at once and
        // TakeWebApiAnswer accepts only listed requests.
        if (::IsWindow(request->hWnd))
            g_answered.list.push_back(request);
        else
            orphans.push_back(request);
        for (auto it = g_answered.list.begin(); it != g_answered.list.end();) {
            // The current request is passed over, since its post is still to come and needs its
            // window handle.
            if (*it != request && !::IsWindow((*it)->hWnd)) {
                orphans.push_back(*it);
                it = g_answered.list.erase(it);
            } else {
                ++it;
            }
        }
    }
    if (std::find(orphans.begin(), orphans.end(), request) == orphans.end() &&
        !PostMessageW(request->hWnd, WM_WEBAPIRESULT, 0, reinterpret_cast<LPARAM>(request))) {
        std::lock_guard<std::mutex> lock(g_lock);
        g_answered.list.remove(request);
        orphans.push_back(request);
    }
    for (tagWebApiRequest* r : orphans)
        delete r;
}

} // namespace

int PostWebApiRequest(tagWebApiRequest* request)
{
    if (!request)
        return 0;
    CVLServiceMAgent* agent = CVLServiceMAgent::GetInstance();
    // Copied on the calling thread, so the request keeps the account of the moment it was posted
    // even if the login changes later. The user id, by contrast, is read by the request thread.
    request->strAccount = agent->GetAccount();
    request->strPassword = agent->GetPasswordHash();
    {
        std::lock_guard<std::mutex> lock(g_lock);
        // Entered before the thread starts; a quick thread could otherwise remove the request
        // first and leave a stale entry here.
        g_pending.push_back(request);
    }
    try {
        // From here the thread may delete the request at any time, so it is not touched again
        // after a successful start.
        std::thread(RequestThread, request).detach();
    } catch (...) {
        // No thread could be started: the request leaves the list undeleted and remains the
        // caller's.
        std::lock_guard<std::mutex> lock(g_lock);
        g_pending.remove(request);
        return 0;
    }
    return 1;
}

std::unique_ptr<tagWebApiRequest> TakeWebApiAnswer(LPARAM lParam)
{
    // The pointer is only compared with the listed ones, not dereferenced, so a value that is not
    // listed, such as an answer already taken, gives null.
    auto* request = reinterpret_cast<tagWebApiRequest*>(lParam);
    std::lock_guard<std::mutex> lock(g_lock);
    auto it = std::find(g_answered.list.begin(), g_answered.list.end(), request);
    if (it == g_answered.list.end())
        return nullptr;
    g_answered.list.erase(it);
    return std::unique_ptr<tagWebApiRequest>(request);
}

size_t UntakenWebApiAnswers()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_answered.list.size();
}

size_t PendingWebApiRequests()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_pending.size();
}

} // namespace shell
