// The engine's records for their receivers. Copies a receiver keeps (the call windows' parties
// and phones, the dial records they build) own their texts and nested records, all from malloc,
// and are freed with free; so is a contact the host filled for the engine's look-up. The
// monitor's session list is one task block. A free routine frees what the record points to
// (inner parts first, null members skipped, so a copy that failed half way is freed the same
// way); Free* frees a record block from malloc too, Clear* only what a record in place owns.
// Null is fine everywhere. The wrappers call the free routine when they go.
#pragma once

#include "QPKernel_i.h"

#include "com/owned_record.h"

#include <cstddef>
#include <cstdlib>

namespace vlqp {

// How long the texts of a copy may be: a phone part in bytes (cut at a UTF-8 character
// boundary), a party's name in characters. No limit unless told.
struct CopyLimits {
    size_t phonePartBytes = size_t(-1);
    size_t nameChars = size_t(-1) / sizeof(wchar_t) / 2;
};

// Each zero-fills the target and copies the source into it; false when a pointer is null or
// memory runs out (what was made stays in the target, for its free routine). A copied party
// always has a phone, zero-filled when the source came without one.
bool CopyPhoneInfo(PHONE_INFO* target, const PHONE_INFO* source, const CopyLimits& limits = {});
bool CopyPhoneArray(PHONE_ARRAY* target, const PHONE_ARRAY* source, const CopyLimits& limits = {});
bool CopyCallPartyInfo(CALL_PARTY_INFO* target, const CALL_PARTY_INFO* source, const CopyLimits& limits = {});
bool CopyCallPartyArray(CALL_PARTY_ARRAY* target, const CALL_PARTY_ARRAY* source, const CopyLimits& limits = {});

// A zero-filled record from malloc, null when memory runs out.
template <class T>
T* NewRecord()
{
    return static_cast<T*>(std::calloc(1, sizeof(T)));
}

// A record of its own from malloc for an optional source record: null for null, and a failed
// allocation or copy reports through `ok`. With `always` the record is there even for a null
// source, zero-filled.
template <class T, class Copy>
T* NewCopyOf(const T* source, bool always, bool& ok, Copy copy)
{
    if (!source && !always)
        return nullptr;
    T* made = NewRecord<T>();
    if (!made)
        ok = false;
    else if (source && !copy(made, source))
        ok = false;
    return made;
}

// The start of every copy: the target zero-filled, and whether there is anything to copy.
template <class T, class S>
bool StartCopy(T* target, const S* source)
{
    if (target)
        *target = {};
    return target && source;
}

// An owned array from malloc of `count` target records, each made from its source record by
// `copyOne`. Nothing to copy is a success that leaves the target empty; the copy that failed
// half way keeps what it made, for the free routine to release.
template <class T, class S, class CopyOne>
bool CopyEach(T*& items, INT& itemCount, const S* source, INT count, CopyOne copyOne)
{
    if (count <= 0 || !source)
        return true;
    items = static_cast<T*>(std::calloc(size_t(count), sizeof(T)));
    if (!items)
        return false;
    itemCount = count;
    bool ok = true;
    for (INT i = 0; i < count; ++i)
        ok &= bool(copyOne(&items[i], &source[i]));
    return ok;
}

// Releases what each record of an owned array owns, last first, then the array.
template <class T, class ClearOne>
void FreeEach(T* items, INT count, ClearOne clearOne)
{
    for (INT i = count - 1; items && i >= 0; --i)
        clearOne(&items[i]);
    std::free(items);
}

// A text of its own from malloc, at most `maxChars` characters; null for null. A failed
// allocation reports through `ok`.
LPWSTR CopyText(const wchar_t* text, size_t maxChars, bool& ok);
// A kept record's text replaced by a copy of its own of `text` (null clears it), the old one
// freed; false when memory runs out, the field then null.
bool ReplaceText(LPWSTR& field, const wchar_t* text);

void ClearPhoneInfo(PHONE_INFO* phone);
void FreePhoneInfo(PHONE_INFO* phone);
void FreePhoneArray(PHONE_ARRAY* phones);
void ClearCallPartyInfo(CALL_PARTY_INFO* party);
void FreeCallPartyInfo(CALL_PARTY_INFO* party);
void FreeCallPartyArray(CALL_PARTY_ARRAY* parties);
void ClearMakeCallInfo(MAKE_CALL_INFO* callee);
void FreeMakeCallArray(MAKE_CALL_ARRAY* callees);

void FreeContactPerson(CONTACT_PERSON* contact);
void FreeSessionArray(SESSION_ARRAY* sessions);

// Records in place, freed when they go.
using CPhoneInfo = vl::COwnedRecord<PHONE_INFO, &ClearPhoneInfo>;
using CCallPartyInfo = vl::COwnedRecord<CALL_PARTY_INFO, &ClearCallPartyInfo>;
// A contact to hand to QueryContactPersonFromPhone (get()) and read.
using CContactPerson = vl::COwnedRecord<CONTACT_PERSON, &FreeContactPerson>;
using CSessionArray = vl::COwnedRecord<SESSION_ARRAY, &FreeSessionArray>;
// Record blocks from malloc.
using PhoneInfoPtr = vl::RecordPtr<PHONE_INFO, &FreePhoneInfo>;
using PhoneArrayPtr = vl::RecordPtr<PHONE_ARRAY, &FreePhoneArray>;
using CallPartyInfoPtr = vl::RecordPtr<CALL_PARTY_INFO, &FreeCallPartyInfo>;
using CallPartyArrayPtr = vl::RecordPtr<CALL_PARTY_ARRAY, &FreeCallPartyArray>;
using MakeCallArrayPtr = vl::RecordPtr<MAKE_CALL_ARRAY, &FreeMakeCallArray>;

} // namespace vlqp
