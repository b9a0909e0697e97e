/*
 * Gives the tests one name, Free, for releasing whatever record the table layer handed out, and a
 * conversion from wide text to UTF-8. The argument's type picks the overload, which passes the
 * record's address to the matching vldb routine. The record struct itself stays with the caller,
 * usually on the stack.
 */
#include "db_fixture.h"

#include "DataBase_records.h"

#include "win/codepage.h"

namespace dbtest {

// RawDb takes and returns UTF-8, so wide text has to be converted before it can be compared with
// what the file holds.
std::string Utf8(const std::wstring& s)
{
    return vl::WideToUtf8(s);
}

// The database's own free routines, by record.
void Free(tagComSMessage& m)
{
    vldb::FreeComSMessage(&m);
}

void Free(tagComSMessageArray& a)
{
    vldb::FreeComSMessageArray(&a);
}

void Free(tagCommRecord& r)
{
    vldb::FreeCommRecord(&r);
}

void Free(tagCommRecordArray& a)
{
    vldb::FreeCommRecordArray(&a);
}

void Free(tagStrArray& a)
{
    vldb::FreeStrArray(&a);
}

void Free(tagMemoInfoArray& a)
{
    vldb::FreeMemoInfoArray(&a);
}

void Free(tagAccountInfoArray& a)
{
    vldb::FreeAccountInfoArray(&a);
}

void Free(tagAccountConfig& c)
{
    vldb::FreeAccountConfig(&c);
}

void Free(tagCountryArray& a)
{
    vldb::FreeCountryArray(&a);
}

void Free(tagProvinceArray& a)
{
    vldb::FreeProvinceArray(&a);
}

void Free(tagCityArray& a)
{
    vldb::FreeCityArray(&a);
}

void Free(tagComMoreSMessage& m)
{
    vldb::FreeComMoreSMessage(&m);
}

void Free(tagVLOrgDetail& o)
{
    vldb::FreeOrgDetail(&o);
}

void Free(tagVLOrgArray& a)
{
    vldb::FreeOrgArray(&a);
}

void Free(tagVLSoundTipItem& s)
{
    vldb::FreeSoundTipItem(&s);
}

// Passes on the nested Array and not the tip itself, unlike the other overloads.
void Free(tagVLSoundTip& t)
{
    vldb::FreeSoundItemArray(&t.Array);
}

void Free(tagQDSMTemplateArray& a)
{
    vldb::FreeQDSMTemplateArray(&a);
}

void Free(tagQDFollowTemplateArray& a)
{
    vldb::FreeQDFollowTemplateArray(&a);
}

void Free(tagVLSIMessageArray& a)
{
    vldb::FreeSIMessageArray(&a);
}

} // namespace dbtest
