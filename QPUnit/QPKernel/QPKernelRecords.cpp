/*
 * Deep-copies and frees the engine's records, whose texts and nested records are separate malloc
 * blocks. Copying goes top down, from arrays to entries to texts, and a failed allocation is
 * reported as false. The Clear functions free what a record points to and reset it, so they suit
 * embedded records and array entries; most Free functions also free the record's own block.
 * Session arrays are the exception, as they come from the task allocator.
 */
#include "QPKernel_records.h"

#include "win/utf8.h"

#include <cstring>
#include <cwchar>

namespace vlqp {

namespace {

// A narrow text cut to `bytes` at a character boundary, or null for null. A failed
// allocation reports through `ok`.
char* CopyPart(const char* s, size_t bytes, bool& ok)
{
    // Null in gives null out without touching `ok`. The flag is only ever lowered, so one flag can
    // collect the outcome of several copies.
    if (!s)
        return nullptr;
    std::string_view cut = vl::Utf8Cut(s, bytes);
    char* d = static_cast<char*>(std::malloc(cut.size() + 1));
    if (!d) {
        ok = false;
        return nullptr;
    }
    std::memcpy(d, cut.data(), cut.size());
    d[cut.size()] = 0;
    return d;
}

// The pointers arrive by value, so the record's fields still hold the freed addresses afterwards;
// callers reset the record for that reason.
template <class... Texts>
void FreeTexts(Texts... texts)
{
    (std::free(texts), ...);
}

} // namespace

LPWSTR CopyText(const wchar_t* s, size_t maxChars, bool& ok)
{
    if (!s)
        return nullptr;
    // Reads at most maxChars characters, so a longer text is cut: L"Alice" with a limit of 3 gives
    // L"Ali" in a block of four wchar_t.
    size_t n = wcsnlen(s, maxChars);
    auto* d = static_cast<wchar_t*>(std::malloc((n + 1) * sizeof(wchar_t)));
    if (!d) {
        ok = false;
        return nullptr;
    }
    wmemcpy(d, s, n);
    d[n] = 0;
    return d;
}

bool ReplaceText(LPWSTR& field, const wchar_t* text)
{
    bool ok = true;
    // Copied before the old text is freed, so `text` may point into `field` itself. The limit is
    // half of what size_t can address, which keeps the size computation in CopyText from
    // overflowing. If the allocation fails, the old text is still freed and the field becomes
    // null.
    LPWSTR copy = CopyText(text, size_t(-1) / sizeof(wchar_t) / 2, ok);
    std::free(field);
    field = copy;
    return ok;
}

bool CopyPhoneInfo(PHONE_INFO* target, const PHONE_INFO* source, const CopyLimits& limits)
{
    if (!StartCopy(target, source))
        return false;
    bool ok = true;
    target->nPhoneType = source->nPhoneType;
    // A failed part does not stop the others: each pointer ends up as a copy or null, so
    // ClearPhoneInfo can release a partly copied record.
    target->pstrArea = CopyPart(source->pstrArea, limits.phonePartBytes, ok);
    target->pstrCountry = CopyPart(source->pstrCountry, limits.phonePartBytes, ok);
    target->pstrExtend = CopyPart(source->pstrExtend, limits.phonePartBytes, ok);
    target->pstrPhone = CopyPart(source->pstrPhone, limits.phonePartBytes, ok);
    return ok;
}

void ClearPhoneInfo(PHONE_INFO* p)
{
    if (!p)
        return;
    FreeTexts(p->pstrCountry, p->pstrArea, p->pstrPhone, p->pstrExtend);
    *p = {};
}

// For a PHONE_INFO that is its own malloc block; an embedded one or an array entry must go through
// ClearPhoneInfo instead.
void FreePhoneInfo(PHONE_INFO* p)
{
    ClearPhoneInfo(p);
    std::free(p);
}

bool CopyPhoneArray(PHONE_ARRAY* target, const PHONE_ARRAY* source, const CopyLimits& limits)
{
    if (!StartCopy(target, source))
        return false;
    return CopyEach(target->pPhone, target->nPhoneCount, source->pPhone, source->nPhoneCount,
        [&](PHONE_INFO* t, const PHONE_INFO* s) { return CopyPhoneInfo(t, s, limits); });
}

void FreePhoneArray(PHONE_ARRAY* p)
{
    if (!p)
        return;
    // Entries share one array block, so each is cleared, not freed.
    FreeEach(p->pPhone, p->nPhoneCount, ClearPhoneInfo);
    std::free(p);
}

bool CopyCallPartyInfo(CALL_PARTY_INFO* target, const CALL_PARTY_INFO* source, const CopyLimits& limits)
{
    if (!StartCopy(target, source))
        return false;
    bool ok = true;
    // The caller's name limit applies to pstrUsr alone; the other texts take the default one.
    const size_t unlimited = CopyLimits {}.nameChars;
    target->uContactPersonID = source->uContactPersonID;
    target->uOrgID = source->uOrgID;
    target->uHeadImageID = source->uHeadImageID;
    target->uWhoIsCall = source->uWhoIsCall;
    target->nContactType = source->nContactType;
    target->nDefaultPhoneNum = source->nDefaultPhoneNum;
    target->pstrLocate = CopyText(source->pstrLocate, unlimited, ok);
    target->pstrUsr = CopyText(source->pstrUsr, limits.nameChars, ok);
    target->pstrOrgName = CopyText(source->pstrOrgName, unlimited, ok);
    target->pstrDepartment = CopyText(source->pstrDepartment, unlimited, ok);
    target->pPhone = NewCopyOf(source->pPhone, true, ok,
        [&](PHONE_INFO* t, const PHONE_INFO* s) { return CopyPhoneInfo(t, s, limits); });
    target->pPhoneArray = NewCopyOf(source->pPhoneArray, false, ok,
        [&](PHONE_ARRAY* t, const PHONE_ARRAY* s) { return CopyPhoneArray(t, s, limits); });
    return ok;
}

void ClearCallPartyInfo(CALL_PARTY_INFO* p)
{
    if (!p)
        return;
    FreeTexts(p->pstrLocate, p->pstrUsr, p->pstrOrgName, p->pstrDepartment);
    // The phone and the phone array are blocks of their own, hence the Free variants here.
    FreePhoneInfo(p->pPhone);
    FreePhoneArray(p->pPhoneArray);
    *p = {};
}

void FreeCallPartyInfo(CALL_PARTY_INFO* p)
{
    ClearCallPartyInfo(p);
    std::free(p);
}

bool CopyCallPartyArray(CALL_PARTY_ARRAY* target, const CALL_PARTY_ARRAY* source, const CopyLimits& limits)
{
    if (!StartCopy(target, source))
        return false;
    return CopyEach(target->pCallPartyInfo, target->nCallPartyCount, source->pCallPartyInfo,
        source->nCallPartyCount,
        [&](CALL_PARTY_INFO* t, const CALL_PARTY_INFO* s) { return CopyCallPartyInfo(t, s, limits); });
}

void FreeCallPartyArray(CALL_PARTY_ARRAY* p)
{
    if (!p)
        return;
    FreeEach(p->pCallPartyInfo, p->nCallPartyCount, ClearCallPartyInfo);
    std::free(p);
}

void ClearMakeCallInfo(MAKE_CALL_INFO* p)
{
    if (!p)
        return;
    std::free(p->pstrContactPersonName);
    FreePhoneInfo(p->pPhone);
    *p = {};
}

void FreeMakeCallArray(MAKE_CALL_ARRAY* p)
{
    if (!p)
        return;
    FreeEach(p->pMakeCallInfo, p->nMakeCallCount, ClearMakeCallInfo);
    std::free(p);
}

// Unlike the other Free functions for single records, this leaves the record itself to the caller,
// so it may be a local variable. The texts must come from malloc.
void FreeContactPerson(CONTACT_PERSON* c)
{
    if (!c)
        return;
    FreeTexts(c->pstrDepartment, c->pstrUsr);
    FreePhoneArray(c->pPhoneArray);
    *c = CONTACT_PERSON {};
}

void FreeSessionArray(SESSION_ARRAY* sessions)
{
    if (!sessions)
        return;
    // The texts lie inside this one block and must not be freed singly. The SESSION_ARRAY itself
    // stays the caller's and is reset to empty.
    CoTaskMemFree(sessions->pSessionInfo);
    *sessions = SESSION_ARRAY {};
}

} // namespace vlqp
