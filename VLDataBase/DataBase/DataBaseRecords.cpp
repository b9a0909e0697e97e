/*
 * Releases and deep-copies the records that the database calls exchange, all of them held in COM
 * task memory. Each record type has a Texts overload listing the addresses of its string fields;
 * TextsOf hands that list to the shared helpers, which do the actual freeing and copying.
 * FreeArray applies the same scheme to a counted array and then clears its header. Two types need
 * more than the list: account records have their password blanked first, and tagComMoreSMessage
 * owns a nested message that is freed and copied by hand.
 */
#include "DataBase_records.h"

#include <algorithm>
#include "com/task_records.h"

#include <array>
#include <cwchar>

namespace vldb {

namespace {

// A string field missing from its overload is reached by neither the free nor the copy helper, so
// a new text member must be added here and the array size raised.
std::array<LPWSTR*, 1> Texts(tagCountry& c)
{
    return {&c.pName};
}
std::array<LPWSTR*, 1> Texts(tagProvince& p)
{
    return {&p.pName};
}
std::array<LPWSTR*, 2> Texts(tagCity& c)
{
    return {&c.pName, &c.pAreaCode};
}
std::array<LPWSTR*, 7> Texts(tagAccountInfo& a)
{
    return {&a.pOAInternalID, &a.pLoginAccount, &a.pQZID, &a.pRegEmail, &a.pRegPhone, &a.pPassword,
        &a.pLastDateTime};
}
std::array<LPWSTR*, 2> Texts(tagAccountConfig& c)
{
    return {&c.pOAInternalID, &c.pAreaCode};
}
std::array<LPWSTR*, 10> Texts(tagCommRecord& r)
{
    return {&r.pOAInternalID, &r.pLinkmanName, &r.pCalledPhone, &r.pSeralise, &r.pSeatPhone, &r.pSeatOutPhone,
        &r.pTalkingResult, &r.pBeginDateTime, &r.pEndDateTime, &r.pLocalDateTime};
}
std::array<LPWSTR*, 5> Texts(tagMemoInfo& m)
{
    return {&m.pOAInternalID, &m.pLinkmanName, &m.pPhoneNumber, &m.pMemoText, &m.pDateTime};
}
std::array<LPWSTR*, 7> Texts(tagComSMessage& m)
{
    return {&m.pOAInternalID, &m.pPhoneNumber, &m.pMessageId, &m.pMessageContent, &m.pLocal, &m.pServer,
        &m.pSetTimer};
}
std::array<LPWSTR*, 7> Texts(tagComMoreSMessage& m)
{
    return {&m.pOAInternalID, &m.pSessionID, &m.pMessageId, &m.pTalkingID, &m.pName, &m.pPhoneNumber, &m.pResult};
}
// No strings to list, but the overload must exist for FreeArray to compile for FreeSIMessageArray.
std::array<LPWSTR*, 0> Texts(tagSystemIMessageDetail&)
{
    return {};
}
std::array<LPWSTR*, 4> Texts(tagVLOrgDetail& o)
{
    return {&o.pstrName, &o.pstrShortName, &o.pstrWebsite, &o.pstrOrgAddress};
}
std::array<LPWSTR*, 1> Texts(tagVLSoundTipItem& s)
{
    return {&s.pstrFilePath};
}
std::array<LPWSTR*, 1> Texts(tagQDSMTemplate& t)
{
    return {&t.pstrSmTemplate};
}
std::array<LPWSTR*, 1> Texts(tagQDFollowTemplate& t)
{
    return {&t.pstrFollowTemplate};
}
// In a tagStrArray the item is itself the string, so the address of the element is returned.
std::array<LPWSTR*, 1> Texts(LPWSTR& text)
{
    return {&text};
}

// An overload set cannot be passed as an argument, so this generic lambda stands in for it. The
// overloads must be declared above: the records are global types, so argument-dependent lookup
// would not search this namespace for later ones.
auto TextsOf = [](auto& item) { return Texts(item); };

// The member pointers name the item and count fields, which differ between arrays (nCount or
// uSize). The header itself is not freed, only emptied, so a second call finds a null pointer and
// a count of 0.
template <class Array, class Item, class Count>
void FreeArray(Array* array, Item* Array::*items, Count Array::*count)
{
    if (!array)
        return;
    vl::FreeTaskItems(array->*items, array->*count, TextsOf);
    *array = {};
}

} // namespace

void FreeCountryArray(tagCountryArray* array)
{
    FreeArray(array, &tagCountryArray::pCountry, &tagCountryArray::nCount);
}
void FreeProvinceArray(tagProvinceArray* array)
{
    FreeArray(array, &tagProvinceArray::pProvince, &tagProvinceArray::nCount);
}
void FreeCityArray(tagCityArray* array)
{
    FreeArray(array, &tagCityArray::pCity, &tagCityArray::nCount);
}
// pPassword must be null-terminated, since wcslen sets how much is blanked: for a text of 32
// characters, 32 are overwritten and the terminator is already zero.
void FreeAccountInfo(tagAccountInfo* info)
{
    if (!info)
        return;
    // The digest lets anyone in as the account: it is wiped before its block goes back.
    if (info->pPassword)
        std::fill(info->pPassword, info->pPassword + wcslen(info->pPassword), L'\0');
    vl::FreeTaskRecord(info, TextsOf);
}
// Works in two passes: the first blanks and frees the texts of each record, the second releases
// the block. The second visits the same records again, so it depends on the first leaving their
// text pointers null.
void FreeAccountInfoArray(tagAccountInfoArray* array)
{
    // The null test sits in the loop condition because FreeArray makes its own only afterwards.
    for (int32_t i = 0; array && array->pAccountInfo && i < array->nCount; ++i)
        FreeAccountInfo(&array->pAccountInfo[i]);
    FreeArray(array, &tagAccountInfoArray::pAccountInfo, &tagAccountInfoArray::nCount);
}
void FreeAccountConfig(tagAccountConfig* config)
{
    vl::FreeTaskRecord(config, TextsOf);
}
void FreeCommRecord(tagCommRecord* record)
{
    vl::FreeTaskRecord(record, TextsOf);
}
void FreeCommRecordArray(tagCommRecordArray* array)
{
    FreeArray(array, &tagCommRecordArray::pCommRecord, &tagCommRecordArray::nCount);
}
void FreeMemoInfo(tagMemoInfo* memo)
{
    vl::FreeTaskRecord(memo, TextsOf);
}
void FreeMemoInfoArray(tagMemoInfoArray* array)
{
    FreeArray(array, &tagMemoInfoArray::pMemoInfo, &tagMemoInfoArray::nCount);
}
void FreeComSMessage(tagComSMessage* message)
{
    vl::FreeTaskRecord(message, TextsOf);
}
void FreeComSMessageArray(tagComSMessageArray* array)
{
    FreeArray(array, &tagComSMessageArray::pSMessageInfo, &tagComSMessageArray::nCount);
}
void FreeStrArray(tagStrArray* array)
{
    FreeArray(array, &tagStrArray::pstrArray, &tagStrArray::nCount);
}
void FreeComMoreSMessage(tagComMoreSMessage* message)
{
    if (!message)
        return;
    // The nested message's texts go before its block; the other way round, their pointers would be
    // read from freed memory.
    FreeComSMessage(message->pSMessageNode);
    CoTaskMemFree(message->pSMessageNode);
    // Comes last, so that pSMessageNode is read while the record is still intact.
    vl::FreeTaskRecord(message, TextsOf);
}
void FreeSIMessageArray(tagVLSIMessageArray* array)
{
    FreeArray(array, &tagVLSIMessageArray::pArray, &tagVLSIMessageArray::uSize);
}
void FreeOrgDetail(tagVLOrgDetail* org)
{
    vl::FreeTaskRecord(org, TextsOf);
}
void FreeOrgArray(tagVLOrgArray* array)
{
    FreeArray(array, &tagVLOrgArray::pArray, &tagVLOrgArray::uSize);
}
void FreeSoundTipItem(tagVLSoundTipItem* item)
{
    vl::FreeTaskRecord(item, TextsOf);
}
void FreeSoundItemArray(tagVLSoundItemArray* array)
{
    FreeArray(array, &tagVLSoundItemArray::pArray, &tagVLSoundItemArray::uSize);
}
// The second reset also clears whatever fields the struct has besides the array.
void FreeSoundTip(tagVLSoundTip* tip)
{
    if (!tip)
        return;
    FreeSoundItemArray(&tip->Array);
    *tip = {};
}
void FreeQDSMTemplateArray(tagQDSMTemplateArray* array)
{
    FreeArray(array, &tagQDSMTemplateArray::pArray, &tagQDSMTemplateArray::uSize);
}
void FreeQDFollowTemplateArray(tagQDFollowTemplateArray* array)
{
    FreeArray(array, &tagQDFollowTemplateArray::pArray, &tagQDFollowTemplateArray::uSize);
}

bool CopyComSMessage(tagComSMessage* target, const tagComSMessage* source)
{
    return vl::CopyTaskRecord(target, source, TextsOf);
}

// Copies all or nothing: on false the target owns neither texts nor a node.
bool CopyComMoreSMessage(tagComMoreSMessage* target, const tagComMoreSMessage* source)
{
    if (!vl::CopyTaskRecord(target, source, TextsOf))
        return false;
    // The text list does not cover the nested pointer. Clearing it keeps the target from sharing
    // the source's node, which both would later free.
    target->pSMessageNode = nullptr;
    if (!source->pSMessageNode)
        return true;
    auto* node = static_cast<tagComSMessage*>(CoTaskMemAlloc(sizeof(tagComSMessage)));
    // The node is fresh, uninitialised memory, so the copy must not free old texts in its target.
    // A target that already holds a record has to be freed by the caller first.
    if (node && CopyComSMessage(node, source->pSMessageNode)) {
        target->pSMessageNode = node;
        return true;
    }
    // Only the block is released here; node may be null, which CoTaskMemFree accepts.
    CoTaskMemFree(node);
    // pSMessageNode is still null at this point, so this frees the texts already copied without
    // touching the node again.
    FreeComMoreSMessage(target);
    return false;
}

bool CopyCommRecord(tagCommRecord* target, const tagCommRecord* source)
{
    return vl::CopyTaskRecord(target, source, TextsOf);
}
bool CopyMemoInfo(tagMemoInfo* target, const tagMemoInfo* source)
{
    return vl::CopyTaskRecord(target, source, TextsOf);
}
// The copy includes pPassword, so it too should end in FreeAccountInfo to be blanked.
bool CopyAccountInfo(tagAccountInfo* target, const tagAccountInfo* source)
{
    return vl::CopyTaskRecord(target, source, TextsOf);
}
bool CopyOrgDetail(tagVLOrgDetail* target, const tagVLOrgDetail* source)
{
    return vl::CopyTaskRecord(target, source, TextsOf);
}
bool CopySoundTipItem(tagVLSoundTipItem* target, const tagVLSoundTipItem* source)
{
    return vl::CopyTaskRecord(target, source, TextsOf);
}

} // namespace vldb
