#include "DataProc.h"

#include "com/variant.h"
#include "win/codepage.h"
#include "win/utf8.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <strings.h>

namespace qpui {

namespace {

// A narrow text cut to `chars` bytes at a character boundary (phone parts are digits), or
// null for null. A failed allocation reports through `ok`.
char* DupPart(const char* s, size_t chars, bool& ok)
{
    if (!s)
        return nullptr;
    std::string_view cut = vl::Utf8Cut(s, chars);
    char* d = static_cast<char*>(malloc(cut.size() + 1));
    if (!d) {
        ok = false;
        return nullptr;
    }
    memcpy(d, cut.data(), cut.size());
    d[cut.size()] = 0;
    return d;
}

wchar_t* DupWide(const wchar_t* s, size_t maxChars, bool& ok)
{
    if (!s)
        return nullptr;
    size_t n = wcsnlen(s, maxChars);
    auto* d = static_cast<wchar_t*>(malloc((n + 1) * sizeof(wchar_t)));
    if (!d) {
        ok = false;
        return nullptr;
    }
    wmemcpy(d, s, n);
    d[n] = 0;
    return d;
}

constexpr size_t kNoLimit = size_t(-1) / sizeof(wchar_t) / 2;

// A phone part as a wide text; a null part reads as empty.
std::wstring Part(const char* s)
{
    return s ? vl::Utf8ToWide(s) : std::wstring();
}

// The start of every copy: the target zero-filled, and whether there is anything to copy.
template <class T, class S>
bool Start(T* target, const S* source)
{
    if (target)
        *target = {};
    return target && source;
}

// An owned array of `count` target records, each made from its source record by `copyOne`.
// Nothing to copy is a success that leaves the target empty; the copy that failed half way
// keeps what it made, for the free operation to release.
template <class T, class S, class CopyOne>
int CopyEach(T*& items, INT& itemCount, const S* source, INT count, CopyOne copyOne)
{
    if (count <= 0 || !source)
        return 1;
    items = static_cast<T*>(calloc(size_t(count), sizeof(T)));
    if (!items)
        return 0;
    itemCount = count;
    int ok = 1;
    for (INT i = 0; i < count; ++i)
        ok &= copyOne(&items[i], &source[i]);
    return ok;
}

// Releases what each record of an owned array owns, last first, then the array.
template <class T, class ClearOne>
void FreeEach(T* items, INT count, ClearOne clearOne)
{
    for (INT i = count - 1; items && i >= 0; --i)
        clearOne(&items[i]);
    free(items);
}

template <class... Texts>
void FreeTexts(Texts... texts)
{
    (free(texts), ...);
}

} // namespace

CDataProc& CDataProc::Instance()
{
    static CDataProc proc;
    return proc;
}

// A record of its own from malloc for an optional source record: null for null, and a failed
// allocation or copy reports through `ok`. With `always` the record is there even for a null
// source, zero-filled.
template <class T, class Copy>
static T* CopyOwned(const T* source, bool always, bool& ok, Copy copy)
{
    if (!source && !always)
        return nullptr;
    T* copyOf = CDataProc::New<T>();
    if (!copyOf)
        ok = false;
    else if (source && !copy(copyOf, source))
        ok = false;
    return copyOf;
}

int CDataProc::CopyPhoneInfo(PHONE_INFO* target, const PHONE_INFO* source)
{
    if (!Start(target, source))
        return 0;
    bool ok = true;
    target->nPhoneType = source->nPhoneType;
    target->pstrArea = DupPart(source->pstrArea, kPhonePartChars, ok);
    target->pstrCountry = DupPart(source->pstrCountry, kPhonePartChars, ok);
    target->pstrExtend = DupPart(source->pstrExtend, kPhonePartChars, ok);
    target->pstrPhone = DupPart(source->pstrPhone, kPhonePartChars, ok);
    return ok ? 1 : 0;
}

void CDataProc::ClearPhoneInfo(PHONE_INFO* p)
{
    if (!p)
        return;
    FreeTexts(p->pstrCountry, p->pstrArea, p->pstrPhone, p->pstrExtend);
    *p = {};
}

void CDataProc::FreePhoneInfo(PHONE_INFO* p)
{
    ClearPhoneInfo(p);
    free(p);
}

int CDataProc::CopyPhoneArray(PHONE_ARRAY* target, const PHONE_ARRAY* source)
{
    if (!Start(target, source))
        return 0;
    return CopyEach(target->pPhone, target->nPhoneCount, source->pPhone, source->nPhoneCount,
        [this](PHONE_INFO* t, const PHONE_INFO* s) { return CopyPhoneInfo(t, s); });
}

void CDataProc::FreePhoneArray(PHONE_ARRAY* p)
{
    if (!p)
        return;
    FreeEach(p->pPhone, p->nPhoneCount, [this](PHONE_INFO* e) { ClearPhoneInfo(e); });
    free(p);
}

int CDataProc::CopyCallPartyInfo(CALL_PARTY_INFO* target, const CALL_PARTY_INFO* source)
{
    if (!Start(target, source))
        return 0;
    bool ok = true;
    target->uContactPersonID = source->uContactPersonID;
    target->uOrgID = source->uOrgID;
    target->uHeadImageID = source->uHeadImageID;
    target->uWhoIsCall = source->uWhoIsCall;
    target->nContactType = source->nContactType;
    target->nDefaultPhoneNum = source->nDefaultPhoneNum;
    target->pstrLocate = DupWide(source->pstrLocate, kNoLimit, ok);
    target->pstrUsr = DupWide(source->pstrUsr, kNameChars, ok);
    target->pstrOrgName = DupWide(source->pstrOrgName, kNoLimit, ok);
    target->pstrDepartment = DupWide(source->pstrDepartment, kNoLimit, ok);
    // The copy always has a phone, zero-filled when the party came without one.
    auto copyPhone = [this](PHONE_INFO* t, const PHONE_INFO* s) { return CopyPhoneInfo(t, s); };
    target->pPhone = CopyOwned(source->pPhone, true, ok, copyPhone);
    target->pPhoneArray = CopyOwned(source->pPhoneArray, false, ok,
        [this](PHONE_ARRAY* t, const PHONE_ARRAY* s) { return CopyPhoneArray(t, s); });
    return ok ? 1 : 0;
}

void CDataProc::ClearCallPartyInfo(CALL_PARTY_INFO* p)
{
    if (!p)
        return;
    FreeTexts(p->pstrLocate, p->pstrUsr, p->pstrOrgName, p->pstrDepartment);
    FreePhoneInfo(p->pPhone);
    FreePhoneArray(p->pPhoneArray);
    *p = {};
}

void CDataProc::FreeCallPartyInfo(CALL_PARTY_INFO* p)
{
    ClearCallPartyInfo(p);
    free(p);
}

int CDataProc::CopyCallPartyArray(CALL_PARTY_ARRAY* target, const CALL_PARTY_ARRAY* source)
{
    if (!Start(target, source))
        return 0;
    return CopyEach(target->pCallPartyInfo, target->nCallPartyCount, source->pCallPartyInfo,
        source->nCallPartyCount,
        [this](CALL_PARTY_INFO* t, const CALL_PARTY_INFO* s) { return CopyCallPartyInfo(t, s); });
}

void CDataProc::FreeCallPartyArray(CALL_PARTY_ARRAY* p)
{
    if (!p)
        return;
    FreeEach(p->pCallPartyInfo, p->nCallPartyCount, [this](CALL_PARTY_INFO* e) { ClearCallPartyInfo(e); });
    free(p);
}

int CDataProc::MakeMemberFromParty(tagSCallMember* member, const CALL_PARTY_INFO* party)
{
    if (!Start(member, party))
        return 0;
    bool ok = true;
    member->pCallParty = CopyOwned(party, true, ok,
        [this](CALL_PARTY_INFO* t, const CALL_PARTY_INFO* s) { return CopyCallPartyInfo(t, s); });
    return ok ? 1 : 0;
}

int CDataProc::CopySCallMember(tagSCallMember* target, const tagSCallMember* source)
{
    if (!Start(target, source))
        return 0;
    target->lSessionID = source->lSessionID;
    target->nMainSessionID = source->nMainSessionID;
    target->llRID = source->llRID;
    target->uMaxDur = source->uMaxDur;
    bool ok = true;
    target->pSelfPhone = CopyOwned(source->pSelfPhone, false, ok,
        [this](PHONE_INFO* t, const PHONE_INFO* s) { return CopyPhoneInfo(t, s); });
    target->pCallParty = CopyOwned(source->pCallParty, false, ok,
        [this](CALL_PARTY_INFO* t, const CALL_PARTY_INFO* s) { return CopyCallPartyInfo(t, s); });
    return ok ? 1 : 0;
}

void CDataProc::ClearSCallMember(tagSCallMember* p)
{
    if (!p)
        return;
    FreePhoneInfo(p->pSelfPhone);
    FreeCallPartyInfo(p->pCallParty);
    *p = {};
}

void CDataProc::FreeSCallMember(tagSCallMember* p)
{
    ClearSCallMember(p);
    free(p);
}

int CDataProc::PartyArrayToMemberList(tagSCallMemberList* target, const CALL_PARTY_ARRAY* source)
{
    if (!Start(target, source))
        return 0;
    return CopyEach(target->pMembers, target->nCount, source->pCallPartyInfo, source->nCallPartyCount,
        [this](tagSCallMember* t, const CALL_PARTY_INFO* s) { return MakeMemberFromParty(t, s); });
}

void CDataProc::FreeSCallMemberList(tagSCallMemberList* p)
{
    if (!p)
        return;
    FreeEach(p->pMembers, p->nCount, [this](tagSCallMember* e) { ClearSCallMember(e); });
    free(p);
}

int CDataProc::MemberToMakeCallInfo(MAKE_CALL_INFO* target, const tagSCallMember* source)
{
    if (!Start(target, source) || !source->pCallParty)
        return 0;
    const CALL_PARTY_INFO& party = *source->pCallParty;
    bool ok = true;
    target->iSessionID = source->lSessionID;
    target->nOrgId = party.uOrgID;
    target->uContactPersonID = party.uContactPersonID;
    // The engine's field is signed; a duration beyond it is as good as no limit.
    target->uMaxDur = source->uMaxDur > 0x7FFFFFFFu ? 0x7FFFFFFF : LONG(source->uMaxDur);
    target->nContactType = party.nContactType;
    target->pstrContactPersonName = DupWide(party.pstrUsr, kNameChars, ok);
    target->pPhone = CopyOwned(party.pPhone, true, ok,
        [this](PHONE_INFO* t, const PHONE_INFO* s) { return CopyPhoneInfo(t, s); });
    return ok ? 1 : 0;
}

int CDataProc::MemberListToMakeCallArray(MAKE_CALL_ARRAY* target, const tagSCallMemberList* source)
{
    if (!Start(target, source))
        return 0;
    target->iMakeType = source->iMakeType;
    return CopyEach(target->pMakeCallInfo, target->nMakeCallCount, source->pMembers, source->nCount,
        [this](MAKE_CALL_INFO* t, const tagSCallMember* s) { return MemberToMakeCallInfo(t, s); });
}

void CDataProc::FreeMakeCallArray(MAKE_CALL_ARRAY* p)
{
    if (!p)
        return;
    FreeEach(p->pMakeCallInfo, p->nMakeCallCount, [this](MAKE_CALL_INFO* e) {
        free(e->pstrContactPersonName);
        FreePhoneInfo(e->pPhone);
    });
    free(p);
}

std::wstring CDataProc::AnsiToWide(const char* text)
{
    return text ? vl::Utf8ToWide(text) : std::wstring();
}

std::string CDataProc::WideToAnsi(const wchar_t* text)
{
    return text ? vl::WideToUtf8(text) : std::string();
}

void CDataProc::PhoneArrayToList(std::list<tagPhoneInfoNode>& list, const PHONE_ARRAY* phones)
{
    if (!phones || !phones->pPhone)
        return;
    for (INT i = 0; i < phones->nPhoneCount; ++i) {
        const PHONE_INFO& p = phones->pPhone[i];
        tagPhoneInfoNode node;
        node.nPhoneType = p.nPhoneType;
        node.strCountryCode = Part(p.pstrCountry);
        node.strAreaCode = Part(p.pstrArea);
        node.strPhoneNumber = Part(p.pstrPhone);
        node.strExtention = Part(p.pstrExtend);
        if (p.nPhoneType == eSYSTEM_PType_SubPhone)
            list.push_front(std::move(node));
        else
            list.push_back(std::move(node));
    }
}

void CDataProc::RemoveDuplicatePhones(std::list<tagPhoneInfoNode>& list)
{
    bool extensionMoved = false;
    for (auto it = list.begin(); it != list.end();) {
        bool duplicate = false;
        for (auto other = list.begin(); other != list.end() && !duplicate; ++other)
            duplicate = other != it && CPhoneHelper::CmpPhone(*it, *other);
        if (duplicate) {
            it = list.erase(it);
            continue;
        }
        if (!extensionMoved && it->nPhoneType == eSYSTEM_PType_SubPhone) {
            extensionMoved = true;
            tagPhoneInfoNode head;
            head.nPhoneType = it->nPhoneType;
            head.strCountryCode = it->strCountryCode;
            head.strAreaCode = it->strAreaCode;
            head.strPhoneNumber = it->strPhoneNumber;
            head.strExtention = it->strExtention;
            it = list.erase(it);
            list.push_front(std::move(head));
            continue;
        }
        ++it;
    }
}

std::wstring CDataProc::GetCallResultText(const char* keyword)
{
    static const struct {
        const char* keyword;
        const wchar_t* text;
    } kTexts[] = {
        {"ABusy", L"接听话机正在通话中"},
        {"ANoAnswer", L"无法接通接听话机"},
        {"Answer", L""},
        {"AnswerCallFailure", L"坐席拨号失败"},
        {"APlaceCallFailure", L"接听话机无人接听"},
        {"BlackList", L"无法接通对方！"},
        {"ExceedUserNum", L"系统繁忙，请稍后重试！"},
        {"InexistentAccount", L"无法接通对方！"},
        {"InvalidAccount", L"无法接通对方！"},
        {"InvalidPhone", L"呼叫失败。"},
        {"IsReject", L"无法接通对方！"},
        {"NoCarrier", L"系统繁忙，请稍后重试！"},
        {"NoLine", L"系统繁忙，请稍后重试！"},
        {"NoMoney", L"无法接通对方！"},
        {"NoUserRate", L"无法接通对方！"},
        {"Ring", L""},
        {"SQLError", L"无法接通对方！"},
        {"StoppedAccount", L"无法接通对方！"},
        {"StoppedPhone", L"无法接通对方！"},
        {"SysHook", L"无法接通对方！"},
        {"Talk", L""},
        {"Ubusy", L"对方正在通话中"},
        {"UNoAnswer", L"对方无应答"},
        {"UPlaceCallFailure", L"对方无人接听"},
        // The engine's own result for a call cut by a lost link.
        {"NetInterrupt", L"网络中断"},
    };
    if (!keyword)
        return {};
    for (const auto& t : kTexts)
        if (strcasecmp(keyword, t.keyword) == 0)
            return t.text;
    return {};
}

CComPtr<IOrgCollect> TakeOrgCollect(IVLContactService* service)
{
    CComPtr<IOrgCollect> orgs;
    VARIANT v;
    VariantInit(&v);
    if (!service || FAILED(service->GetOrgs(0, &v)))
        return orgs;
    if (v.vt == VT_BYREF) {
        if (void* p = vl::com::ByRefAddress(&v))
            orgs.Attach(static_cast<IOrgCollect*>(p));
        return orgs;
    }
    if ((v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN) && v.punkVal)
        v.punkVal->QueryInterface(__uuidof(IOrgCollect), reinterpret_cast<void**>(&orgs));
    VariantClear(&v);
    return orgs;
}

} // namespace qpui
