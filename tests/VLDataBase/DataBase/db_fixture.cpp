#include "db_fixture.h"

namespace dbtest {

namespace {
template <class... S>
void FreeStrings(S*&... s)
{
    ((CoTaskMemFree(s), s = nullptr), ...);
}
template <class T>
void FreeBlock(T*& block)
{
    CoTaskMemFree(block);
    block = nullptr;
}
} // namespace

std::string Utf8(const std::wstring& s)
{
    std::string out;
    for (wchar_t wc : s) {
        auto c = uint32_t(wc);
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

void Free(tagComSMessage& m)
{
    FreeStrings(m.pOAInternalID, m.pPhoneNumber, m.pMessageId, m.pMessageContent, m.pLocal, m.pServer, m.pSetTimer);
}

void Free(tagComSMessageArray& a)
{
    for (int i = 0; i < a.nCount && a.pSMessageInfo; ++i)
        Free(a.pSMessageInfo[i]);
    FreeBlock(a.pSMessageInfo);
    a.nCount = 0;
}

void Free(tagCommRecord& r)
{
    FreeStrings(r.pOAInternalID, r.pLinkmanName, r.pCalledPhone, r.pSeralise, r.pSeatPhone, r.pSeatOutPhone,
        r.pTalkingResult, r.pBeginDateTime, r.pEndDateTime, r.pLocalDateTime);
}

void Free(tagCommRecordArray& a)
{
    for (int i = 0; i < a.nCount && a.pCommRecord; ++i)
        Free(a.pCommRecord[i]);
    FreeBlock(a.pCommRecord);
    a.nCount = 0;
}

void Free(tagStrArray& a)
{
    for (int i = 0; i < a.nCount && a.pstrArray; ++i)
        CoTaskMemFree(a.pstrArray[i]);
    FreeBlock(a.pstrArray);
    a.nCount = 0;
}

void Free(tagMemoInfoArray& a)
{
    for (int i = 0; i < a.nCount && a.pMemoInfo; ++i) {
        auto& m = a.pMemoInfo[i];
        FreeStrings(m.pOAInternalID, m.pLinkmanName, m.pPhoneNumber, m.pMemoText, m.pDateTime);
    }
    FreeBlock(a.pMemoInfo);
    a.nCount = 0;
}

void Free(tagAccountInfoArray& a)
{
    for (int i = 0; i < a.nCount && a.pAccountInfo; ++i) {
        auto& x = a.pAccountInfo[i];
        FreeStrings(x.pOAInternalID, x.pLoginAccount, x.pQZID, x.pRegEmail, x.pRegPhone, x.pPassword, x.pLastDateTime);
    }
    FreeBlock(a.pAccountInfo);
    a.nCount = 0;
}

void Free(tagAccountConfig& c)
{
    FreeStrings(c.pOAInternalID, c.pAreaCode);
}

void Free(tagCountryArray& a)
{
    for (int i = 0; i < a.nCount && a.pCountry; ++i)
        FreeStrings(a.pCountry[i].pName);
    FreeBlock(a.pCountry);
    a.nCount = 0;
}

void Free(tagProvinceArray& a)
{
    for (int i = 0; i < a.nCount && a.pProvince; ++i)
        FreeStrings(a.pProvince[i].pName);
    FreeBlock(a.pProvince);
    a.nCount = 0;
}

void Free(tagCityArray& a)
{
    for (int i = 0; i < a.nCount && a.pCity; ++i)
        FreeStrings(a.pCity[i].pName, a.pCity[i].pAreaCode);
    FreeBlock(a.pCity);
    a.nCount = 0;
}

void Free(tagComMoreSMessage& m)
{
    FreeStrings(m.pOAInternalID, m.pSessionID, m.pMessageId, m.pTalkingID, m.pName, m.pPhoneNumber, m.pResult);
    if (m.pSMessageNode) {
        Free(*m.pSMessageNode);
        FreeBlock(m.pSMessageNode);
    }
}

void Free(tagVLOrgDetail& o)
{
    FreeStrings(o.pstrName, o.pstrShortName, o.pstrWebsite, o.pstrOrgAddress);
}

void Free(tagVLOrgArray& a)
{
    for (int i = 0; i < a.uSize && a.pArray; ++i)
        Free(a.pArray[i]);
    FreeBlock(a.pArray);
    a.uSize = 0;
}

void Free(tagVLSoundTipItem& s)
{
    FreeStrings(s.pstrFilePath);
}

void Free(tagVLSoundTip& t)
{
    for (int i = 0; i < t.Array.uSize && t.Array.pArray; ++i)
        Free(t.Array.pArray[i]);
    FreeBlock(t.Array.pArray);
    t.Array.uSize = 0;
}

void Free(tagQDSMTemplateArray& a)
{
    for (int i = 0; i < a.uSize && a.pArray; ++i)
        FreeStrings(a.pArray[i].pstrSmTemplate);
    FreeBlock(a.pArray);
    a.uSize = 0;
}

void Free(tagQDFollowTemplateArray& a)
{
    for (int i = 0; i < a.uSize && a.pArray; ++i)
        FreeStrings(a.pArray[i].pstrFollowTemplate);
    FreeBlock(a.pArray);
    a.uSize = 0;
}

void Free(tagVLSIMessageArray& a)
{
    FreeBlock(a.pArray);
    a.uSize = 0;
}

} // namespace dbtest
