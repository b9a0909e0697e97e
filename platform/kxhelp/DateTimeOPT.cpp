/*
 * Formats the local time and tests date and digit texts. IsDate works from the front of the text:
 * TakeNumber and TakeSeparator cut off what they accept, so the calls must follow the order of the
 * parts. The calendar and today's date are consulted only once the form is right.
 */
#include "DateTimeOPT.h"

#include "SOperation.h"

#include <ctime>
#include <cwchar>

namespace {

// Reads 1 to maxDigits decimal digits from the front of the text.
bool TakeNumber(std::wstring_view& text, size_t minDigits, size_t maxDigits, int& value)
{
    size_t n = 0;
    value = 0;
    // Stops at maxDigits even when more digits follow; in "19800-1-1" the year takes 1980 and the
    // leftover 0 then fails as a separator.
    while (n < text.size() && n < maxDigits && text[n] >= L'0' && text[n] <= L'9')
        value = value * 10 + (text[n++] - L'0');
    if (n < minDigits)
        return false;
    text.remove_prefix(n);
    return true;
}

bool TakeSeparator(std::wstring_view& text, wchar_t separator)
{
    if (text.empty() || text.front() != separator)
        return false;
    text.remove_prefix(1);
    return true;
}

std::tm LocalNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

} // namespace

std::wstring CDateTimeOPT::GetCurrentDTString()
{
    const std::tm now = LocalNow();
    wchar_t text[32] = {};
    std::wcsftime(text, 32, L"%Y-%m-%d %H:%M:%S", &now);
    return text;
}

BOOL CDateTimeOPT::IsDate(std::wstring_view text)
{
    int year = 0, month = 0, day = 0;
    if (!TakeNumber(text, 4, 4, year) || text.empty())
        return FALSE;
    // The first separator fixes the style for the rest, so "1980-1/2" is refused.
    const bool chinese = text.front() == L'年';
    const wchar_t separator = text.front();
    if (!chinese && separator != L'-' && separator != L'/' && separator != L'.')
        return FALSE;
    text.remove_prefix(1);
    if (!TakeNumber(text, 1, 2, month) || !TakeSeparator(text, chinese ? L'月' : separator) ||
        !TakeNumber(text, 1, 2, day))
        return FALSE;
    if (chinese && !TakeSeparator(text, L'日'))
        return FALSE;
    // Catches leftovers such as a third day digit: "1980-01-011" still has a 1 here.
    if (!text.empty() && text.front() != L' ' && text.front() != L'T')
        return FALSE;
    if (year < 1900 || day < 1 || day > CSOperation::SOPT_GetDayCountByYearAndMonth(year, month))
        return FALSE;
    const std::tm now = LocalNow();
    // Packed this way, dates compare as plain numbers: 5 January 1980 is 19800105. tm_year counts
    // from 1900 and tm_mon from 0.
    const int today = (now.tm_year + 1900) * 10000 + (now.tm_mon + 1) * 100 + now.tm_mday;
    return year * 10000 + month * 100 + day <= today ? TRUE : FALSE;
}

BOOL CStringOPT::IsNumber(std::wstring_view text)
{
    if (text.empty())
        return FALSE;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return FALSE;
    }
    return TRUE;
}
