/*
 * Works out the numbers and texts behind a group send from plain values, with no window and no
 * shared state; apart from the clock read in MoreSMessageNowText, each result depends on the
 * arguments alone. Before a send, a text is turned into billable units, and units times price
 * times recipients is weighed against what the account can spend. Afterwards the submitted count
 * and the status code become the report line. The rest covers titles, paging, the record date
 * filter and the splitter's limits.
 */
#include "MoreShortMessageRules.h"

#include "SMessageText.h"

#include "MessageRecords.h"

#include "mfc/afx.h"

#include <cstdio>

namespace shell {

namespace {

size_t Utf8Length(const std::wstring& text)
{
    size_t bytes = 0;
    for (wchar_t c : text) {
        auto u = uint32_t(c);
        bytes += u < 0x80 ? 1 : u < 0x800 ? 2 : u < 0x10000 ? 3 : 4;
    }
    return bytes;
}

int CeilDiv(LONGLONG a, LONGLONG b)
{
    // A limit of zero or less gives 0 rather than a division fault, so balance data not yet filled
    // in yields 0 units.
    return b > 0 ? int((a + b - 1) / b) : 0;
}

std::wstring Printf(const wchar_t* format, int a, double b, int c)
{
    wchar_t text[160];
    std::swprintf(text, 160, format, a, b, c);
    return text;
}

} // namespace

// The text is measured against the single-message limit first; only if it needs two or more is it
// divided again by the long-message limit. With limits of 70 and 67, 140 characters give 2, then
// 3.
int MoreSMessageUnits(const std::wstring& input, bool signature, const std::wstring& userName,
    const tagSMSBalanceInfo& limits)
{
    LONGLONG a = LONGLONG(input.size());
    std::wstring t = input;
    if (signature) {
        t += L"[" + userName + L"]";
        // The name counts towards the length but the two brackets do not; they only take part in
        // the choice of limit below.
        a += LONGLONG(userName.size());
    }
    size_t L = t.size(), U = Utf8Length(t);
    // Bytes equal to characters means all ASCII, three bytes each means all CJK or similar,
    // anything else is mixed. The signature's ASCII brackets make an otherwise Chinese text mixed.
    int size = U <= L ? limits.nEnglishSmsMaxLength : U == 3 * L ? limits.nSingleSmsMaxLength
                                                                 : limits.nEnAndChSmsMaxLength;
    int n = CeilDiv(a, size);
    if (n < 2)
        return n;
    return CeilDiv(a, limits.nLongSmsMaxLength);
}

// Each account kind must first afford one recipient's message; only then is the whole send
// compared. Credit counts for personal accounts (orgId 0) only.
MoreSMessageBalanceVerdict CheckMoreSMessageBalance(const tagSMSBalanceInfo& balance, LONGLONG orgId, int recipients,
    int units)
{
    MoreSMessageBalanceVerdict v;
    if (!balance.bValid) {
        v.kind = MoreSMessageBalanceVerdict::AskAgain;
        return v;
    }
    LONGLONG per = LONGLONG(units) * balance.llPrice;
    LONGLONG total = LONGLONG(recipients) * per;
    LONGLONG available = 0;
    if (orgId == 0) {
        available = balance.llBalance + balance.llCredit;
        if (per > available) {
            v.text = L"您的账户余额不足，请及时充值！";
            return v;
        }
    } else if (balance.bQuotaMode) {
        available = balance.llQuota - balance.llUsed;
        if (balance.llUsed + per > balance.llQuota) {
            v.text = L"您本月的消费额度已用完，请联系企业管理员！";
            return v;
        }
    } else {
        available = balance.llBalance;
        if (per > available) {
            v.text = L"您的账户余额不足，请联系企业管理员！";
            return v;
        }
    }
    if (total <= available) {
        v.kind = MoreSMessageBalanceVerdict::All;
        v.count = recipients;
        return v;
    }
    // A free send (price 0) always passes above, so per is positive here.
    v.kind = MoreSMessageBalanceVerdict::Confirm;
    // With 1000 available, 2 units at 60 cost 120 each, so 8 recipients can be served.
    v.count = int(available / per);
    wchar_t text[160];
    std::swprintf(text, 160, L"本次共发送%d条短信,您的余额还可以发送%d条短信,是否继续？", recipients, v.count);
    v.text = text;
    return v;
}

// The failed count is the number of separators, so "a|b|" gives "a,b" and 2. Every fifth separator
// becomes a line break.
std::wstring FormatIllegalWords(const std::wstring& words, int* failed)
{
    std::wstring out;
    int commas = 0;
    for (wchar_t c : words) {
        if (c == L'|' || c == L',') {
            ++commas;
            out += commas % 5 == 0 ? L'\n' : L',';
        } else {
            out += c;
        }
    }
    if (!out.empty() && out.back() == L',')
        out.pop_back();
    if (failed)
        *failed = commas;
    return out;
}

std::wstring MoreSMessageResultText(int submitted, int code, int rows, const std::wstring& illegalWords)
{
    if (rows <= 0 || submitted > rows)
        return {};
    int s = submitted;
    int rate = s * 100 / rows;
    if (s < rows && code != eSMStatus_Ok) {
        std::wstring reason = GetSMessageErrorText(code);
        if (!illegalWords.empty() && code == eSMStatus_ConsecutiveNumbers) {
            int f = 0;
            reason += L"\n" + FormatIllegalWords(illegalWords, &f);
            // The word list overrides the submitted count: 10 rows with 3 separators give 7 sent,
            // 70 % and 3 failed.
            s = rows - f;
            if (s < 1)
                s = 0;
            rate = s * 100 / rows;
        }
        // The reason is appended after formatting, so its length is not bound by Printf's buffer.
        return Printf(L"发送总数%d条, 提交成功率%.1f %%, 失败%d条。失败原因:", rows, double(rate), rows - s) + reason;
    }
    return Printf(L"发送总数%d条, 提交成功率%.1f %%, 失败%d条。", rows, double(rate), rows - s);
}

std::wstring MoreSMessageTitle(const std::vector<std::wstring>& names)
{
    wchar_t text[160];
    if (names.empty()) {
        std::swprintf(text, 160, L"多人短信: 共%d人", 0);
        return text;
    }
    std::wstring joined;
    for (const std::wstring& name : names) {
        // The list cell is read into 20 characters.
        joined += name.substr(0, 19) + L",";
        if (joined.size() > 9)
            break;
    }
    // Commas count too: "Alice" and "Bob" join to 10 characters and show as "Alice,B...", while
    // the total still covers all names.
    if (joined.size() > 9)
        std::swprintf(text, 160, L"多人短信:%ls... 共%d人", joined.substr(0, 7).c_str(), int(names.size()));
    else
        std::swprintf(text, 160, L"多人短信:%ls 共%d人", joined.c_str(), int(names.size()));
    return text;
}

std::wstring MoreSMessageHeader(int count)
{
    return L"接收人 (" + std::to_wstring(count) + L"/100)";
}

int MoreSMessagePageCount(int count)
{
    // One more page than the full pages, so a multiple of 20 ends on an empty page.
    return (count < 0 ? 0 : count) / kMoreSMessagePageSize + 1;
}

std::wstring MoreSMessageNowText()
{
    SYSTEMTIME t {};
    ::GetLocalTime(&t);
    wchar_t text[64];
    std::swprintf(text, 64, L"%04d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
        t.wSecond);
    return text;
}

MoreSMessageDayBounds MoreSMessageDayFilter(int year, int month, int day)
{
    auto text = [&](int d) {
        wchar_t out[32];
        std::swprintf(out, 32, L"%4d-%2d-%2d", year, month, d);
        std::wstring s = out;
        for (wchar_t& c : s)
            if (c == L' ')
                c = L'0';
        return s;
    };
    // The end bound is not carried into the next month: 31 January ends at "2024-01-32", which
    // still sorts as text after that day's times and before "2024-02-01".
    return {text(day), text(day + 1)};
}

bool MoreSMessageSplitAllowed(int y, int viewTop, int inputBottom)
{
    return y >= viewTop + 50 && y <= inputBottom - 50;
}

// Outside the limits the current height is kept, so both panes retain their 50-pixel margin.
int MoreSMessageSplitHeight(int y, int clientTop, int viewTop, int inputBottom, int current)
{
    return MoreSMessageSplitAllowed(y, viewTop, inputBottom) ? y - clientTop - 27 : current;
}

bool MoreSMessageLowBalance(const tagSMSBalanceInfo& balance, LONGLONG orgId)
{
    return orgId == 0 && balance.bValid && balance.llBalance < 10000;
}

} // namespace shell
