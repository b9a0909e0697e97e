/*
 * Builds the texts that short messages need, such as ids, failure texts, HTML escapes and dialable
 * numbers, and records which window holds the shortcuts. Two pieces of state are shared between
 * threads, each behind its own mutex: the random generator for ids and the shortcut holder. The
 * other functions work on their arguments alone.
 */
#include "SMessageText.h"

#include "MessageRecords.h"

#include "kxhelp/PhoneHelper.h"

#include <chrono>
#include <ctime>
#include <random>

namespace shell {

namespace {

std::mutex g_idLock;

// The static is built once, even when threads race for the first call, but drawing from it is not
// synchronised. Callers must hold g_idLock.
std::mt19937_64& IdGenerator()
{
    static std::mt19937_64 generator([] {
        std::random_device device;
        std::seed_seq seed {device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }());
    return generator;
}

void ReplaceAll(std::wstring& text, std::wstring_view from, std::wstring_view to)
{
    // Most texts hold none of the words: nothing is copied for them.
    size_t at = from.empty() ? std::wstring::npos : text.find(from);
    if (at == std::wstring::npos)
        return;
    std::wstring out;
    out.reserve(text.size() + to.size());
    size_t start = 0;
    // The search goes on after the replaced piece in the source text, so a replacement containing
    // its own search word is not replaced again.
    for (; at != std::wstring::npos; at = text.find(from, start)) {
        out.append(text, start, at - start);
        out.append(to);
        start = at + from.size();
    }
    out.append(text, start, std::wstring::npos);
    text.swap(out);
}

struct Replacement {
    const wchar_t* from;
    const wchar_t* to;
};

// In this order: later rows see what earlier ones wrote.
constexpr Replacement kEscapes[] = {
    {L"<", L"&lt;"},
    {L">", L"&gt;"},
    {L"\r\n", L"<br/>"},
    {L" ", L"&nbsp;"},
    {L"script", L"&#115;cript"},
    {L"SCRIPT", L"&#083;CRIPT"},
    {L"Script", L"&#083;cript"},
    {L"object", L"&#111;bject"},
    {L"OBJECT", L"&#079;BJECT"},
    {L"Object", L"&#079;bject"},
    {L"applet", L"&#097;pplet"},
    {L"APPLET", L"&#065;PPLET"},
    {L"Applet", L"&#065;pplet"},
    {L"[", L"&#091;"},
    {L"]", L"&#093;"},
    {L"=", L"&#061;"},
    {L"select", L"sel&#101;ct"},
    {L"execute", L"&#101xecute"},
    {L"exec", L"&#101xec"},
    {L"join", L"jo&#105;n"},
    {L"union", L"un&#105;on"},
    {L"where", L"wh&#101;re"},
    {L"insert", L"ins&#101;rt"},
    {L"delete", L"del&#101;te"},
    {L"update", L"up&#100;ate"},
    {L"like", L"lik&#101;"},
    {L"drop", L"dro&#112;"},
    {L"create", L"cr&#101;ate"},
    {L"rename", L"ren&#097;me"},
    {L"count", L"co&#117;nt"},
    {L"chr", L"c&#104;r"},
    {L"mid", L"m&#105;d"},
    {L"truncate", L"trunc&#097;te"},
    {L"nchar", L"nch&#097;r"},
    {L"char", L"ch&#097;r"},
    {L"alter", L"alt&#101;r"},
    {L"cast", L"ca&#115;t"},
    {L"exists", L"e&#120;ists"},
};

} // namespace

// Joins the local time fields without padding, which gives at most 17 digits, then inserts random
// numbers until there are at least 32. The fields therefore have no fixed place in the id, and it
// cannot be read back as a time.
int MakeSMessageId(std::wstring& id)
{
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t seconds = system_clock::to_time_t(now);
    int millis = int(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm t {};
    localtime_r(&seconds, &t);
    std::wstring text = std::to_wstring(t.tm_year + 1900) + std::to_wstring(t.tm_mon + 1) +
        std::to_wstring(t.tm_mday) + std::to_wstring(t.tm_hour) + std::to_wstring(t.tm_min) +
        std::to_wstring(t.tm_sec) + std::to_wstring(millis);
    {
        std::lock_guard guard(g_idLock);
        auto& generator = IdGenerator();
        // An insertion adds 1 to 6 digits, so the text can end with up to 37.
        while (text.size() < 32) {
            std::wstring digits = std::to_wstring(generator() % 1000000);
            text.insert(size_t(generator() % text.size()), digits);
        }
    }
    // Cuts the excess from the front, so the length is exactly 32, which IsSMessageIdText relies
    // on.
    id = text.substr(text.size() - 32);
    return 1;
}

std::wstring MakeSMessageId()
{
    std::wstring id;
    MakeSMessageId(id);
    return id;
}

std::wstring GetSMessageErrorText(int code)
{
    switch (code) {
    case eSMStatus_NoBalance: return L"余额不足";
    case eSMStatus_OverLimit: return L"超出限额";
    case eSMStatus_ChargeFailed: return L"扣费失败";
    case eSMStatus_NoChargePolicy: return L"未找到计费策略";
    case eSMStatus_IllegalWords: return L"有非法关键字";
    case eSMStatus_InternalError: return L"内部错误";
    case eSMStatus_ReportFailed:
    case eSMStatus_ReportRefused: return L"发送失败";
    case eSMStatus_ConsecutiveNumbers: return L"内部连号";
    case eSMStatus_NumberUserMismatch: return L"号码与用户id拼接错误";
    case eSMStatus_Timeout: return L"发送超时";
    default: return {};
    }
}

// Row order matters. Angle brackets go first, so the <br/> written for a line break survives:
// "a<b" and a line break become "a&lt;b<br/>". Longer words stand before the words they contain,
// as "execute" before "exec" and "nchar" before "char".
void EscapeSMessageHtml(std::wstring& text)
{
    for (const Replacement& r : kEscapes)
        ReplaceAll(text, r.from, r.to);
}

// Works character by character into a new string, so the '&' of an entity just written is not
// escaped again. Calling it twice on one value does escape twice: "<" becomes "&lt;", then
// "&amp;lt;".
std::wstring EscapeHtmlValue(const std::wstring& text)
{
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        switch (c) {
        case L'&': out += L"&amp;"; break;
        case L'<': out += L"&lt;"; break;
        case L'>': out += L"&gt;"; break;
        case L'"': out += L"&quot;"; break;
        case L'\'': out += L"&#39;"; break;
        default: out += c; break;
        }
    }
    return out;
}

// Parts 1, 22 and 333 with extension 4 give "122333,4".
std::wstring PhoneNodeToText(const tagPhoneInfoNode& phone)
{
    std::wstring text = phone.strCountryCode + phone.strAreaCode + phone.strPhoneNumber;
    if (!phone.strExtention.empty())
        text += L"," + phone.strExtention;
    return text;
}

CSMessageHotKeys& CSMessageHotKeys::Instance()
{
    static CSMessageHotKeys keys;
    return keys;
}

// Records the holder and nothing more; no system hot key is set. The previous holder is not told,
// so a window has to compare itself with Holder() before acting.
int CSMessageHotKeys::Register(HWND window)
{
    std::lock_guard guard(m_lock);
    if (!window || window == m_holder)
        return 0;
    m_holder = window;
    return 1;
}

// A window that is deactivated late cannot take the shortcuts from the one that has registered
// since.
int CSMessageHotKeys::Unregister(HWND window)
{
    std::lock_guard guard(m_lock);
    if (!window || window != m_holder)
        return 0;
    m_holder = nullptr;
    return 1;
}

HWND CSMessageHotKeys::Holder()
{
    std::lock_guard guard(m_lock);
    return m_holder;
}

} // namespace shell
