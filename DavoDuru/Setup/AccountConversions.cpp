/*
 * Converts phone, IM and e-mail records between the layer's counted arrays and lists of heap
 * nodes, and prepares lists of out-phone nodes for display. Array-to-list functions append nodes
 * that the list's holder must later delete with the matching free function; list-to-array
 * functions write into an array the caller has allocated, with nSize as its capacity. Conversions
 * return 1 or 0, and a 0 can come after part of the records was already converted.
 * FormatPhoneListShowNumbers and MovePtrListKeyToHead rework an existing list in place.
 */
#include "AccountConversions.h"

#include "PhoneText.h"

#include <algorithm>
#include <new>

namespace shell {

namespace {

// Ends at the first zero or at `capacity`, whichever comes first: with a capacity of four, four
// characters and no terminator give all four.
std::wstring Text(const WCHAR* array, size_t capacity)
{
    return std::wstring(array, std::find(array, array + capacity, L'\0'));
}

template <size_t N>
std::wstring Text(const WCHAR (&array)[N])
{
    return Text(array, N);
}

std::wstring Text(const wchar_t* text)
{
    return text ? std::wstring(text) : std::wstring();
}

// Deletes the nodes but keeps the list's length: each entry becomes null, so a second call deletes
// nothing twice. To use the list again the caller has to clear it, because the list-to-array
// functions return 0 at a null entry.
template <class T>
void FreeRecords(std::list<T*>* list)
{
    if (!list)
        return;
    for (T*& record : *list) {
        delete record;
        record = nullptr;
    }
}

// Writes only what the layer record holds; the description texts, menu ids and old phone of `info`
// keep their values.
void FillFromLayer(const tagVLALayerPhoneNode& item, tagPhoneInfoNode& info)
{
    info.nPhoneType = item.nType;
    info.bBind = item.bBind;
    info.bValidation = item.bValidation;
    info.bIsHardSeatPhone = item.bIsHardSeatPhone;
    info.bIsAnswerPhone = item.bIsAnswerPhone;
    info.bUPSMessageRecver = item.bUPSMessageRecver;
    info.lPhoneMainKeyId = item.llMainKeyId;
    info.strCountryCode = Text(item.TCountryCode);
    info.strAreaCode = Text(item.TAreaCode);
    info.strPhoneNumber = Text(item.TPhoneNumber);
    info.strExtention = Text(item.TExtention);
    info.strShowNumber = Text(item.TShowNumber);
}

} // namespace

// Country 86, area 10, number 5550100 and extension 12 give "86105550100,12"; without an extension
// the comma is left out too.
std::wstring BuildPhoneFullText(const std::wstring& country, const std::wstring& area, const std::wstring& number,
                                const std::wstring& extension)
{
    std::wstring text = country + area + number;
    if (!extension.empty())
        text += L"," + extension;
    return text;
}

int LayerPhoneArrayToList(const tagVLALayerPhoneArray* array, std::list<tagPhoneInfoNode*>* list)
{
    if (!array || !list)
        return 0;
    // A count without an array is refused before anything is appended. The IM, e-mail and
    // out-phone versions take the same case as an empty array and return 1.
    if (array->nSize > 0 && !array->pArray)
        return 0;
    for (INT i = 0; i < array->nSize; ++i) {
        auto* info = new (std::nothrow) tagPhoneInfoNode;
        if (!info)
            return 0;
        FillFromLayer(array->pArray[i], *info);
        list->push_back(info);
    }
    return 1;
}

// nSize is read as the capacity and not changed: two nodes for an array of five fill slots 0 and 1
// and leave the rest as they were, so the caller must keep the count itself.
int PhoneListToLayerPhoneArray(const std::list<tagPhoneInfoNode*>* list, tagVLALayerPhoneArray* array)
{
    if (!list || !array)
        return 0;
    if (!list->empty() && !array->pArray)
        return 0;
    // The records that fit are written; one too many (or a null one) makes the result 0.
    INT i = 0;
    for (const tagPhoneInfoNode* info : *list) {
        if (!info || i >= array->nSize)
            return 0;
        tagVLALayerPhoneNode& item = array->pArray[i++];
        item.nType = info->nPhoneType;
        item.bBind = BYTE(info->bBind);
        item.bValidation = BYTE(info->bValidation);
        item.bIsHardSeatPhone = BYTE(info->bIsHardSeatPhone);
        item.bIsAnswerPhone = BYTE(info->bIsAnswerPhone);
        item.bUPSMessageRecver = BYTE(info->bUPSMessageRecver);
        item.llMainKeyId = info->lPhoneMainKeyId;
        CopyText(item.TCountryCode, info->strCountryCode.c_str());
        CopyText(item.TAreaCode, info->strAreaCode.c_str());
        CopyText(item.TPhoneNumber, info->strPhoneNumber.c_str());
        CopyText(item.TExtention, info->strExtention.c_str());
        CopyText(item.TShowNumber, info->strShowNumber.c_str());
    }
    return 1;
}

int LayerPhoneNodeToPhoneInfo(const tagVLALayerPhoneNode* node, tagPhoneInfoNode* info)
{
    if (!node || !info)
        return 0;
    FillFromLayer(*node, *info);
    info->strPhoneFullDescription = BuildPhoneFullText(info->strCountryCode, info->strAreaCode,
        info->strPhoneNumber, info->strExtention);
    info->strPhoneFullDescriptionWithoutFlag = info->strPhoneFullDescription;
    // FillFromLayer leaves these fields alone, so a node used before would keep old values without
    // the reset.
    info->bValidationPhone = 0;
    info->bMobilePhone = 0;
    info->dwMenuItemId = 0;
    info->dwSMMenuId = 0;
    info->strOldPhone.clear();
    return 1;
}

// Sets the texts only; type, flags and key of `info` stay as they are.
int VLPhoneInfoToPhoneInfoNode(const VLPhoneInfo* phone, tagPhoneInfoNode* info)
{
    if (!phone || !info)
        return 0;
    info->strCountryCode = Text(phone->pCountryCode);
    info->strAreaCode = Text(phone->pAreacode);
    info->strPhoneNumber = Text(phone->pPhoneNumber);
    info->strExtention = Text(phone->pExtention);
    info->strPhoneFullDescription = BuildPhoneFullText(info->strCountryCode, info->strAreaCode,
        info->strPhoneNumber, info->strExtention);
    info->strPhoneFullDescriptionWithoutFlag = info->strPhoneFullDescription;
    return 1;
}

int LayerIMArrayToList(const tagVLALayerIMArray* array, std::list<tagIMInfoNode*>* list)
{
    if (!array || !list)
        return 0;
    // Entries already in the list stay in front; a null pArray ends the loop at once and counts as
    // no records.
    for (INT i = 0; array->pArray && i < array->nSize; ++i) {
        auto* info = new tagIMInfoNode;
        info->nType = array->pArray[i].nType;
        info->strAccount = Text(array->pArray[i].TIM);
        list->push_back(info);
    }
    return 1;
}

int LayerEmailArrayToList(const tagVLALayerEmailArray* array, std::list<tagEmailInfoNode*>* list)
{
    if (!array || !list)
        return 0;
    for (INT i = 0; array->pArray && i < array->nSize; ++i) {
        auto* info = new tagEmailInfoNode;
        info->nType = array->pArray[i].nType;
        info->strEmail = Text(array->pArray[i].TEmail);
        list->push_back(info);
    }
    return 1;
}

namespace {

// Shared by both InfoListToLayerArray overloads; `field` copies one record into one slot. A null
// record or a full array stops with 0 after the earlier slots were written: three records for two
// slots fill both and return 0.
template <class Record, class Item, class Field>
int ListToItems(const std::list<Record*>* list, Item* items, INT count, Field field)
{
    if (!list || (!items && !list->empty()))
        return 0;
    INT i = 0;
    for (const Record* record : *list) {
        if (!record || i >= count)
            return 0;
        field(*record, items[i++]);
    }
    return 1;
}

} // namespace

int InfoListToLayerArray(const std::list<tagIMInfoNode*>* list, tagVLALayerIMArray* array)
{
    if (!array)
        return 0;
    return ListToItems(list, array->pArray, array->nSize, [](const tagIMInfoNode& r, tagVLALayerIMNode& item) {
        item.nType = r.nType;
        CopyText(item.TIM, r.strAccount.c_str());
    });
}

int InfoListToLayerArray(const std::list<tagEmailInfoNode*>* list, tagVLALayerEmailArray* array)
{
    if (!array)
        return 0;
    return ListToItems(list, array->pArray, array->nSize, [](const tagEmailInfoNode& r, tagVLALayerEmailNode& item) {
        item.nType = r.nType;
        CopyText(item.TEmail, r.strEmail.c_str());
    });
}

// TShowNumber is not set here: LayerOutPhoneArrayToList copies it from the layer record
// afterwards, and FormatPhoneListShowNumbers computes it anew.
int LayerOutPhoneToOutPhoneInfo(const tagVLALayerOutPhone* phone, tagOutPhoneInfoNode* info)
{
    if (!phone || !info)
        return 0;
    info->nType = LONG(phone->eType);
    info->llMainKeyId = phone->llMainKeyId;
    info->llUserId = phone->llUserId;
    info->llOrgId = phone->llOrgId;
    info->llOwnServerId = phone->llBelongServerId;
    CopyText(info->TCountryCode, Text(phone->TCountryCode).c_str());
    CopyText(info->TAreaCode, Text(phone->TAreaCode).c_str());
    CopyText(info->TPhoneNumber, Text(phone->TPhoneNumber).c_str());
    info->nBind = SHORT(phone->bBind);
    info->nStatus = SHORT(phone->bStatus);
    return 1;
}

int LayerOutPhoneArrayToList(const tagVLALayerOutPhoneArray* array, std::list<tagOutPhoneInfoNode*>* list)
{
    if (!array || !list)
        return 0;
    for (INT i = 0; array->pArray && i < array->nSize; ++i) {
        auto* info = new (std::nothrow) tagOutPhoneInfoNode;
        if (!info)
            return 0;
        LayerOutPhoneToOutPhoneInfo(&array->pArray[i], info);
        CopyText(info->TShowNumber, Text(array->pArray[i].TDisplyNumber).c_str());
        list->push_back(info);
    }
    return 1;
}

void FreePhoneInfoList(std::list<tagPhoneInfoNode*>* list)
{
    FreeRecords(list);
}

void FreeInfoNodeList(std::list<tagIMInfoNode*>* list)
{
    FreeRecords(list);
}

void FreeInfoNodeList(std::list<tagEmailInfoNode*>* list)
{
    FreeRecords(list);
}

void FreePointerList(std::list<tagOutPhoneInfoNode*>* list)
{
    FreeRecords(list);
}

// Replaces each TShowNumber with a text built from country, area and number; the extension goes in
// empty. Null entries, as FreePointerList leaves them, are skipped.
void FormatPhoneListShowNumbers(std::list<tagOutPhoneInfoNode*>* list)
{
    if (!list)
        return;
    for (tagOutPhoneInfoNode* info : *list) {
        if (!info)
            continue;
        std::wstring text;
        CPhoneHelper::ShowPhoneNumber(Text(info->TCountryCode), Text(info->TAreaCode), Text(info->TPhoneNumber),
            L"", 0, text, eToTelrecords);
        CopyText(info->TShowNumber, text.c_str());
    }
}

// Moves nodes of type `key` to the front while the others keep their order. Each hit goes before
// the earlier ones, so a1 b2 c1 d2 with key 2 becomes b2 a1 c1 d2 and then d2 b2 a1 c1.
void MovePtrListKeyToHead(std::list<tagOutPhoneInfoNode*>* list, LONG key)
{
    if (!list)
        return;
    auto matches = [key](const tagOutPhoneInfoNode* info) { return info && info->nType == key; };
    // At most 100 nodes move in one call; with more, the remaining ones stay where they are.
    for (int moves = 0; moves < 100; ++moves) {
        // Searching behind the matching run at the head is what lets the loop end early; from
        // begin() the node just moved would be found again.
        auto headRunEnd = std::find_if_not(list->begin(), list->end(), matches);
        auto next = std::find_if(headRunEnd, list->end(), matches);
        if (next == list->end())
            return;
        list->splice(list->begin(), *list, next);
    }
}

} // namespace shell
