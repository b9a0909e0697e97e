/*
 * Builds, deep-copies and frees contact records whose texts, headers and item blocks all come from
 * the COM task allocator. A copy gets its own block for each non-null text, so it can be freed
 * apart from its source. Freeing runs from the inside out: texts first, then the item block, then
 * the header. The shared empty text and empty lists are static storage, so the free routines
 * compare addresses and pass them by. Event records differ: they are freed with delete and hold a
 * counted reference to one COM object.
 */
#include "ContactRecords.h"

#include "VLContactAppCom_i.h"

#include <cstring>
#include <cwchar>

namespace vl::contacts {

namespace {

// The block comes zero-filled, so a new header already reads as an empty list: count 0 and no item
// block.
template <class Array>
Array* NewHeader()
{
    return TaskAllocItems<Array>(1);
}

// Copies a text when the source has one; false only when the allocation failed.
bool CopyText(LPWSTR* target, const wchar_t* source)
{
    // A null source counts as success and leaves the target untouched, so the target field must
    // already be null or hold something the caller still owns.
    if (!source)
        return true;
    LPWSTR copy = TaskCopy(source);
    if (!copy)
        return false;
    *target = copy;
    return true;
}

void FreeText(LPWSTR* text)
{
    // The pointer is cleared after the free, so a second pass over the same record frees nothing.
    FreeTaskText(*text);
    *text = nullptr;
}

} // namespace

LPWSTR SharedEmptyText()
{
    static wchar_t empty[1] = {L'\0'};
    return empty;
}

_structVLLM_PHONEINFO_ARRAY* SharedEmptyPhoneArray()
{
    static _structVLLM_PHONEINFO_ARRAY empty {};
    return &empty;
}

_structVLLM_EMAILINFO_ARRAY* SharedEmptyEmailArray()
{
    static _structVLLM_EMAILINFO_ARRAY empty {};
    return &empty;
}

// Compares the address, not the characters: an empty text in a block of its own is still freed.
// Null is fine too, since CoTaskMemFree ignores it.
void FreeTaskText(LPWSTR text)
{
    if (text != SharedEmptyText())
        CoTaskMemFree(text);
}

LPWSTR TaskCopy(const wchar_t* text)
{
    // Null is tested first because a wstring_view cannot be built from a null pointer.
    return text ? TaskCopy(std::wstring_view(text)) : nullptr;
}

LPWSTR TaskCopy(std::wstring_view text)
{
    return vl::com::TaskStrDup(text);
}

namespace {

// A header with `count` zero-filled items in one block.
template <class Array, class Item>
Array* NewArray(int count, INT Array::*countField, Item* Array::*itemsField)
{
    auto* array = NewHeader<Array>();
    // A count of 0 or less still yields a header, so null from here means only that an allocation
    // failed.
    if (!array || count <= 0)
        return array;
    array->*itemsField = TaskAllocItems<Item>(count);
    if (!(array->*itemsField)) {
        // Without its items the header is of no use, so it goes too and the caller has a single
        // null to check.
        CoTaskMemFree(array);
        return nullptr;
    }
    // The count is set only once the items exist, so a header never announces items it lacks.
    array->*countField = count;
    return array;
}

} // namespace

_structVLLM_PHONEINFO_ARRAY* NewPhoneArray(int count)
{
    return NewArray(count, &_structVLLM_PHONEINFO_ARRAY::nPhoneCount, &_structVLLM_PHONEINFO_ARRAY::pPhone);
}

_structVLLM_IMINFO_ARRAY* NewImArray(int count)
{
    return NewArray(count, &_structVLLM_IMINFO_ARRAY::nIMCount, &_structVLLM_IMINFO_ARRAY::pIM);
}

_structVLLM_EMAILINFO_ARRAY* NewEmailArray(int count)
{
    return NewArray(count, &_structVLLM_EMAILINFO_ARRAY::nEmailCount, &_structVLLM_EMAILINFO_ARRAY::pEmail);
}

void FreePhoneArray(_structVLLM_PHONEINFO_ARRAY* array)
{
    // Only the list address is tested here; shared empty texts inside an ordinary list are passed
    // by through the FreeTaskText callback.
    if (array != SharedEmptyPhoneArray())
        FreeVLLMPhoneArray(array, &FreeTaskText);
}

void FreeImArray(_structVLLM_IMINFO_ARRAY* array)
{
    FreeVLLMImArray(array, &FreeTaskText);
}

void FreeEmailArray(_structVLLM_EMAILINFO_ARRAY* array)
{
    if (array != SharedEmptyEmailArray())
        FreeVLLMEmailArray(array, &FreeTaskText);
}

// Fills a target whose text fields should start out null, as in a zero-filled block. A failed
// allocation does not stop the copy: the remaining fields are still tried and false is returned,
// so the target may be partly filled and still has to go through FreeContactInfo.
bool CopyContactInfo(_structVLLM_CONTACTINFO* target, const _structVLLM_CONTACTINFO* source)
{
    if (!target || !source)
        return false;
    bool ok = CopyText(&target->pName, source->pName);
    target->bSex = source->bSex;
    // The copy stands before "&& ok" on purpose: the other way round, one earlier failure would
    // short-circuit all later copies.
    ok = CopyText(&target->pJobTitle, source->pJobTitle) && ok;
    target->bBirthdayType = source->bBirthdayType;
    ok = CopyText(&target->pBirthday, source->pBirthday) && ok;
    ok = CopyText(&target->pHomeAddress, source->pHomeAddress) && ok;
    ok = CopyText(&target->pHomeZipcode, source->pHomeZipcode) && ok;
    target->nTradeCode = source->nTradeCode;
    ok = CopyText(&target->pCompanyName, source->pCompanyName) && ok;
    ok = CopyText(&target->pComAddress, source->pComAddress) && ok;
    ok = CopyText(&target->pComZipcode, source->pComZipcode) && ok;
    ok = CopyText(&target->pDepartmentName, source->pDepartmentName) && ok;
    ok = CopyText(&target->pRemark, source->pRemark) && ok;
    ok = CopyText(&target->pWebSite, source->pWebSite) && ok;

    // Any list the target held before is dropped without being freed.
    target->pPhoneArray = nullptr;
    // A list with no items becomes a null pointer, so the shared empty list is never carried into
    // a copy.
    if (const auto* src = source->pPhoneArray; src && src->nPhoneCount > 0 && src->pPhone) {
        target->pPhoneArray = NewPhoneArray(src->nPhoneCount);
        ok = target->pPhoneArray != nullptr && ok;
        for (int i = 0; target->pPhoneArray && i < src->nPhoneCount; ++i) {
            const _structVLLM_PHONEINFO& from = src->pPhone[i];
            _structVLLM_PHONEINFO& to = target->pPhoneArray->pPhone[i];
            to.Type = from.Type;
            ok = CopyText(&to.CountryCode, from.CountryCode) && ok;
            ok = CopyText(&to.AreaCode, from.AreaCode) && ok;
            ok = CopyText(&to.PhoneNumber, from.PhoneNumber) && ok;
            ok = CopyText(&to.Extension, from.Extension) && ok;
        }
    }
    target->pImArray = nullptr;
    if (const auto* src = source->pImArray; src && src->nIMCount > 0 && src->pIM) {
        target->pImArray = NewImArray(src->nIMCount);
        ok = target->pImArray != nullptr && ok;
        for (int i = 0; target->pImArray && i < src->nIMCount; ++i) {
            target->pImArray->pIM[i].Type = src->pIM[i].Type;
            ok = CopyText(&target->pImArray->pIM[i].ImAccount, src->pIM[i].ImAccount) && ok;
        }
    }
    target->pEmailArray = nullptr;
    if (const auto* src = source->pEmailArray; src && src->nEmailCount > 0 && src->pEmail) {
        target->pEmailArray = NewEmailArray(src->nEmailCount);
        ok = target->pEmailArray != nullptr && ok;
        for (int i = 0; target->pEmailArray && i < src->nEmailCount; ++i) {
            target->pEmailArray->pEmail[i].Type = src->pEmail[i].Type;
            ok = CopyText(&target->pEmailArray->pEmail[i].MailAddress, src->pEmail[i].MailAddress) && ok;
        }
    }
    return ok;
}

void FreeContactInfo(_structVLLM_CONTACTINFO* info)
{
    if (!info)
        return;
    // The shared lists are detached first, because the general routine below knows only how to
    // pass by shared texts, not shared lists.
    if (info->pPhoneArray == SharedEmptyPhoneArray())
        info->pPhoneArray = nullptr;
    if (info->pEmailArray == SharedEmptyEmailArray())
        info->pEmailArray = nullptr;
    FreeVLLMContactInfo(info, &FreeTaskText);
}

void FreeTradeInfoArray(tagTradeInfoArray* array)
{
    if (!array)
        return;
    for (int i = 0; array->pTradeInfo && i < array->nCount; ++i)
        FreeText(&array->pTradeInfo[i].pName);
    CoTaskMemFree(array->pTradeInfo);
    CoTaskMemFree(array);
}

void FreeMemberDetailArray(tagMemberDetailArray* array)
{
    if (!array)
        return;
    // The count is trusted only when there is an item block; a header with a count but no items
    // just loses its header.
    for (int i = 0; array->pArray && i < array->nCount; ++i) {
        tagMemberDetail& d = array->pArray[i];
        FreeText(&d.pstrID);
        FreeText(&d.pstrMGID);
        FreeText(&d.pstrLMName);
        FreeText(&d.pstrMailBox);
    }
    CoTaskMemFree(array->pArray);
    CoTaskMemFree(array);
}

void FreeMemberGroupArray(tagMemberGroupArray* array)
{
    if (!array)
        return;
    for (int i = 0; array->pArray && i < array->nCount; ++i) {
        tagMemberGroup& g = array->pArray[i];
        FreeText(&g.pstrID);
        FreeText(&g.pstrName);
        // Each group owns its member list, so that goes before the block that holds the groups.
        FreeMemberDetailArray(g.pMDArray);
        g.pMDArray = nullptr;
    }
    CoTaskMemFree(array->pArray);
    CoTaskMemFree(array);
}

// The copied record carries the same object pointer as the source, so it takes a reference of its
// own. Source and copy can then be freed in either order, each through FreeContactEvent.
tagContactEventInfo* CopyContactEvent(const tagContactEventInfo* source)
{
    auto* copy = vl::NewRecordCopy(source);
    if (copy && copy->pContact)
        copy->pContact->AddRef();
    return copy;
}

tagDepartmentEventInfo* CopyDepartmentEvent(const tagDepartmentEventInfo* source)
{
    auto* copy = vl::NewRecordCopy(source);
    if (copy && copy->pDepartment)
        copy->pDepartment->AddRef();
    return copy;
}

// Gives back the reference the record holds, then deletes the record; a null event does nothing.
void FreeContactEvent(tagContactEventInfo* event)
{
    if (event && event->pContact)
        event->pContact->Release();
    delete event;
}

void FreeDepartmentEvent(tagDepartmentEventInfo* event)
{
    if (event && event->pDepartment)
        event->pDepartment->Release();
    delete event;
}

} // namespace vl::contacts
