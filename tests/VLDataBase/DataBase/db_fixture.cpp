#include "db_fixture.h"

#include "win/codepage.h"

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
    return vl::WideToUtf8(s);
}

// Frees each record's strings, then the block; the array is left empty.
template <class Count, class Rec, class FreeRecord>
void FreeArray(Count& count, Rec*& block, FreeRecord freeRecord)
{
    for (Count i = 0; i < count && block; ++i)
        freeRecord(block[i]);
    FreeBlock(block);
    count = 0;
}

void Free(tagComSMessage& m)
{
    FreeStrings(m.pOAInternalID, m.pPhoneNumber, m.pMessageId, m.pMessageContent, m.pLocal, m.pServer, m.pSetTimer);
}

void Free(tagComSMessageArray& a)
{
    FreeArray(a.nCount, a.pSMessageInfo, [](tagComSMessage& m) { Free(m); });
}

void Free(tagCommRecord& r)
{
    FreeStrings(r.pOAInternalID, r.pLinkmanName, r.pCalledPhone, r.pSeralise, r.pSeatPhone, r.pSeatOutPhone,
        r.pTalkingResult, r.pBeginDateTime, r.pEndDateTime, r.pLocalDateTime);
}

void Free(tagCommRecordArray& a)
{
    FreeArray(a.nCount, a.pCommRecord, [](tagCommRecord& r) { Free(r); });
}

void Free(tagStrArray& a)
{
    FreeArray(a.nCount, a.pstrArray, [](LPWSTR& s) { FreeStrings(s); });
}

void Free(tagMemoInfoArray& a)
{
    FreeArray(a.nCount, a.pMemoInfo, [](tagMemoInfo& m) {
        FreeStrings(m.pOAInternalID, m.pLinkmanName, m.pPhoneNumber, m.pMemoText, m.pDateTime);
    });
}

void Free(tagAccountInfoArray& a)
{
    FreeArray(a.nCount, a.pAccountInfo, [](tagAccountInfo& x) {
        FreeStrings(x.pOAInternalID, x.pLoginAccount, x.pQZID, x.pRegEmail, x.pRegPhone, x.pPassword, x.pLastDateTime);
    });
}

void Free(tagAccountConfig& c)
{
    FreeStrings(c.pOAInternalID, c.pAreaCode);
}

void Free(tagCountryArray& a)
{
    FreeArray(a.nCount, a.pCountry, [](tagCountry& c) { FreeStrings(c.pName); });
}

void Free(tagProvinceArray& a)
{
    FreeArray(a.nCount, a.pProvince, [](tagProvince& p) { FreeStrings(p.pName); });
}

void Free(tagCityArray& a)
{
    FreeArray(a.nCount, a.pCity, [](tagCity& c) { FreeStrings(c.pName, c.pAreaCode); });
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
    FreeArray(a.uSize, a.pArray, [](tagVLOrgDetail& o) { Free(o); });
}

void Free(tagVLSoundTipItem& s)
{
    FreeStrings(s.pstrFilePath);
}

void Free(tagVLSoundTip& t)
{
    FreeArray(t.Array.uSize, t.Array.pArray, [](tagVLSoundTipItem& s) { Free(s); });
}

void Free(tagQDSMTemplateArray& a)
{
    FreeArray(a.uSize, a.pArray, [](tagQDSMTemplate& t) { FreeStrings(t.pstrSmTemplate); });
}

void Free(tagQDFollowTemplateArray& a)
{
    FreeArray(a.uSize, a.pArray, [](tagQDFollowTemplate& t) { FreeStrings(t.pstrFollowTemplate); });
}

void Free(tagVLSIMessageArray& a)
{
    FreeArray(a.uSize, a.pArray, [](tagSystemIMessageDetail&) {});
}

} // namespace dbtest
