/*
 * Checks, reads and writes the dates of records, keeping "no date" apart from "unreadable date".
 * Parse only splits the text and leaves the range checks to the constructor; Format writes a form
 * that Parse reads back.
 */
#include "MessageRecords.h"

#include "win/format.h"

#include <chrono>

namespace shell {

CRecordDate::CRecordDate(int year, int month, int day, int hour, int minute, int second)
{
    using namespace std::chrono;
    year_month_day date {std::chrono::year(year), std::chrono::month(unsigned(month)), std::chrono::day(unsigned(day))};
    bool timeOk = hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60;
    // ok() knows month lengths and leap years: 2024-02-29 is valid, 2023-02-29 is not. The fields
    // stay 0 on refusal, so all invalid dates compare equal.
    if (!date.ok() || !timeOk || year < 100 || year > 9999) {
        m_status = Invalid;
        return;
    }
    m_status = Valid;
    m_year = year;
    m_month = month;
    m_day = day;
    m_hour = hour;
    m_minute = minute;
    m_second = second;
}

CRecordDate CRecordDate::Parse(const std::wstring& text)
{
    if (text.empty())
        return {};
    CRecordDate invalid;
    invalid.m_status = Invalid;
    size_t pos = 0;
    // Up to `width` digits; false when there are none.
    auto number = [&](int& out, size_t width) {
        size_t start = pos;
        out = 0;
        // Stops at the width as well as at a non-digit, so "20240105" yields 2024 and then fails
        // for want of a mark.
        while (pos < text.size() && pos - start < width && text[pos] >= L'0' && text[pos] <= L'9')
            out = out * 10 + (text[pos++] - L'0');
        return pos > start;
    };
    auto separator = [&](std::wstring_view allowed) {
        if (pos < text.size() && allowed.find(text[pos]) != std::wstring_view::npos) {
            ++pos;
            return true;
        }
        return false;
    };
    // Parts left out stay 0: "2024/3/5 8:07" becomes 2024-03-05 08:07:00.
    int part[6] = {};
    if (!number(part[0], 4) || pos >= text.size())
        return invalid;
    // The date's parts are kept apart by one and the same mark.
    const wchar_t mark = text[pos];
    if (!separator(L"-/.") || !number(part[1], 2) || !separator(std::wstring_view(&mark, 1)))
        return invalid;
    if (!number(part[2], 2))
        return invalid;
    if (pos < text.size()) {
        if (!separator(L" T") || !number(part[3], 2) || !separator(L":") || !number(part[4], 2))
            return invalid;
        // Seconds may be missing, but a second colon must be followed by a digit.
        if (separator(L":") && !number(part[5], 2))
            return invalid;
    }
    // Anything left over, such as a fraction after the seconds, makes the whole text invalid.
    if (pos != text.size())
        return invalid;
    return CRecordDate(part[0], part[1], part[2], part[3], part[4], part[5]);
}

std::wstring CRecordDate::Format() const
{
    if (m_status != Valid)
        return {};
    return vl::FormatW(L"%04d-%02d-%02d %02d:%02d:%02d", m_year, m_month, m_day, m_hour, m_minute, m_second);
}

} // namespace shell
