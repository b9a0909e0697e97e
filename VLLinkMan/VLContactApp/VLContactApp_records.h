// The contact records' routines for their receivers (VLContactApp_i.h's memory rule: every
// text, array header and item block is a CoTaskMemAlloc block): one free routine per record,
// the deep copies, owning wrappers that free a record when they go, and the windows' rows of a
// contact's phones and addresses.
#pragma once

#include "VLContactApp_i.h"

#include "com/owned_record.h"

struct tagPhoneInfoNode;
struct tagIMInfoNode;
struct tagEmailInfoNode;

namespace vl::contacts {

// Frees a task-memory text (null and the shared empty text are fine).
void FreeTaskText(LPWSTR text);

// Copies source into target: each non-null text (a null one leaves the target's field as it
// was), the scalars, and each array that exists with a count above 0 (otherwise the target's
// array pointer becomes null). Pointers the target held are overwritten, not freed. False
// when either record is null, or when an allocation failed (what was copied stays).
bool CopyContactInfo(_structVLLM_CONTACTINFO* target, const _structVLLM_CONTACTINFO* source);

// Free an array with its items and texts (null is fine).
void FreePhoneArray(_structVLLM_PHONEINFO_ARRAY* array);
void FreeImArray(_structVLLM_IMINFO_ARRAY* array);
void FreeEmailArray(_structVLLM_EMAILINFO_ARRAY* array);

// Frees everything the record points to and clears it; the record itself is the caller's.
void FreeContactInfo(_structVLLM_CONTACTINFO* info);

// Free the texts and blocks of the trade and member-group records (the headers themselves
// too: they are task-memory blocks handed out by the store).
void FreeTradeInfoArray(tagTradeInfoArray* array);
void FreeMemberDetailArray(tagMemberDetailArray* array);
void FreeMemberGroupArray(tagMemberGroupArray* array);

// A contact's content, freed when it goes.
using CContactInfo = vl::COwnedRecord<_structVLLM_CONTACTINFO, &FreeContactInfo>;
// Handed-out arrays, each freed with everything in it when it goes.
using PhoneArrayPtr = vl::RecordPtr<_structVLLM_PHONEINFO_ARRAY, &FreePhoneArray>;
using ImArrayPtr = vl::RecordPtr<_structVLLM_IMINFO_ARRAY, &FreeImArray>;
using EmailArrayPtr = vl::RecordPtr<_structVLLM_EMAILINFO_ARRAY, &FreeEmailArray>;
using TradeInfoArrayPtr = vl::RecordPtr<tagTradeInfoArray, &FreeTradeInfoArray>;
using MemberDetailArrayPtr = vl::RecordPtr<tagMemberDetailArray, &FreeMemberDetailArray>;
using MemberGroupArrayPtr = vl::RecordPtr<tagMemberGroupArray, &FreeMemberGroupArray>;

// An event's record is the application's until its event returns: a receiver that keeps one
// keeps a heap copy made here, which holds a reference of its own to the contact (group).
// Null for a null source or when memory runs out.
tagContactEventInfo* CopyContactEvent(const tagContactEventInfo* source);
tagDepartmentEventInfo* CopyDepartmentEvent(const tagDepartmentEventInfo* source);
// Free such a copy with its reference (null is fine).
void FreeContactEvent(tagContactEventInfo* event);
void FreeDepartmentEvent(tagDepartmentEventInfo* event);

using ContactEventPtr = vl::RecordPtr<tagContactEventInfo, &FreeContactEvent>;
using DepartmentEventPtr = vl::RecordPtr<tagDepartmentEventInfo, &FreeDepartmentEvent>;

// ---- rows ----------------------------------------------------------------------------------
// A contact's phones, messenger accounts and e-mail addresses as the windows' rows of them
// (tagPhoneInfoNode, tagIMInfoNode, tagEmailInfoNode of kxhelp/PhoneHelper.h, which the caller
// includes): the type and the texts, a null text read as "", every other field of the row at
// its default.

inline const wchar_t* RowText(const wchar_t* text)
{
    return text ? text : L"";
}

template <class Row = tagPhoneInfoNode>
Row PhoneRow(const _structVLLM_PHONEINFO& phone)
{
    Row row;
    row.nPhoneType = phone.Type;
    row.strCountryCode = RowText(phone.CountryCode);
    row.strAreaCode = RowText(phone.AreaCode);
    row.strPhoneNumber = RowText(phone.PhoneNumber);
    row.strExtention = RowText(phone.Extension);
    return row;
}

template <class Row = tagIMInfoNode>
Row ImRow(const _structVLLM_IMINFO& im)
{
    Row row;
    row.nType = im.Type;
    row.strAccount = RowText(im.ImAccount);
    return row;
}

template <class Row = tagEmailInfoNode>
Row EmailRow(const _structVLLM_EMAILINFO& email)
{
    Row row;
    row.nType = email.Type;
    row.strEmail = RowText(email.MailAddress);
    return row;
}

// Each item of `count` at `items` appended to `rows` as `rowOf` makes it; null items append
// nothing.
template <class Rows, class Item, class RowOf>
void AppendEachRow(const Item* items, INT count, Rows& rows, RowOf rowOf)
{
    for (INT i = 0; items && i < count; ++i)
        rows.push_back(rowOf(items[i]));
}

// Each item of the array appended to `rows` (a list or vector of rows) as its row, in order;
// a null array or item block appends nothing.
template <class Rows>
void AppendPhoneRows(const _structVLLM_PHONEINFO_ARRAY* phones, Rows& rows)
{
    if (phones)
        AppendEachRow(phones->pPhone, phones->nPhoneCount, rows, PhoneRow<typename Rows::value_type>);
}

template <class Rows>
void AppendImRows(const _structVLLM_IMINFO_ARRAY* ims, Rows& rows)
{
    if (ims)
        AppendEachRow(ims->pIM, ims->nIMCount, rows, ImRow<typename Rows::value_type>);
}

template <class Rows>
void AppendEmailRows(const _structVLLM_EMAILINFO_ARRAY* emails, Rows& rows)
{
    if (emails)
        AppendEachRow(emails->pEmail, emails->nEmailCount, rows, EmailRow<typename Rows::value_type>);
}

} // namespace vl::contacts
