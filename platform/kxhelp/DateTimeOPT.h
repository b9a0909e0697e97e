// Date-time texts and checks.
#pragma once

#include "win/types.h"

#include <string>
#include <string_view>

class CDateTimeOPT {
public:
    // The local date and time as "YYYY-MM-DD hh:mm:ss".
    static std::wstring GetCurrentDTString();

    // Non-zero for a calendar date from 1900 up to today (local time), written
    // "YYYY-M-D" with '-', '/' or '.' between the parts, or "YYYY年M月D日"; a time after
    // the date ("1980-01-01 00:00:00") is allowed and not looked at.
    static BOOL IsDate(std::wstring_view text);
};

class CStringOPT {
public:
    // Non-zero for a non-empty text of the digits 0 to 9 only.
    static BOOL IsNumber(std::wstring_view text);
};
