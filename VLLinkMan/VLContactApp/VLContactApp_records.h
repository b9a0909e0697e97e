// The contact records' routines for their receivers (VLContactApp_i.h's memory rule: every
// text, array header and item block is a CoTaskMemAlloc block): one free routine per record,
// the deep copies, and owning wrappers that free a record when they go.
#pragma once

#include "VLContactApp_i.h"

#include "com/owned_record.h"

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

} // namespace vl::contacts
