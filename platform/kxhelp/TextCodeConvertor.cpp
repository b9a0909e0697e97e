/*
 * Hands each conversion to the vl helpers; EncodeURI works on bytes, so the caller picks the
 * encoding beforehand.
 */
#include "TextCodeConvertor.h"

#include "win/codepage.h"
#include "win/percent.h"

std::string CTextCodeConvertor::ConvertUnicodeToANSI(std::wstring_view text)
{
    return vl::WideToGbk(text);
}

std::string CTextCodeConvertor::ConvertUnicodeToUtf8(std::wstring_view text)
{
    return vl::WideToUtf8(text);
}

std::string CTextCodeConvertor::EncodeURI(std::string_view ansiBytes)
{
    return vl::PercentEncode(ansiBytes);
}
