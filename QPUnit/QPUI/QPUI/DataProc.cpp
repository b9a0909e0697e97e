#include "DataProc.h"

#include "win/codepage.h"
#include "win/utf8.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <strings.h>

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

} // namespace

CDataProc& CDataProc::Instance()
{
    static CDataProc proc;
    return proc;
}

int CDataProc::CopyPhoneInfo(PHONE_INFO* target, const PHONE_INFO* source)
{
    if (!target)
        return 0;
    *target = {};
    if (!source)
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
    free(p->pstrCountry);
    free(p->pstrArea);
    free(p->pstrPhone);
    free(p->pstrExtend);
    *p = {};
}

void CDataProc::FreePhoneInfo(PHONE_INFO* p)
{
    ClearPhoneInfo(p);
    free(p);
}

int CDataProc::CopyPhoneArray(PHONE_ARRAY* target, const PHONE_ARRAY* source)
{
    if (!target)
        return 0;
    *target = {};
    if (!source)
        return 0;
    if (source->nPhoneCount <= 0 || !source->pPhone)
        return 1;
    target->pPhone = static_cast<PHONE_INFO*>(calloc(size_t(source->nPhoneCount), sizeof(PHONE_INFO)));
    if (!target->pPhone)
        return 0;
    target->nPhoneCount = source->nPhoneCount;
    int ok = 1;
    for (INT i = 0; i < source->nPhoneCount; ++i)
        ok &= CopyPhoneInfo(&target->pPhone[i], &source->pPhone[i]);
    return ok;
}

void CDataProc::FreePhoneArray(PHONE_ARRAY* p)
{
    if (!p)
        return;
    for (INT i = p->nPhoneCount - 1; p->pPhone && i >= 0; --i)
        ClearPhoneInfo(&p->pPhone[i]);
    free(p->pPhone);
    free(p);
}

int CDataProc::CopyCallPartyInfo(CALL_PARTY_INFO* target, const CALL_PARTY_INFO* source)
{
    if (!target)
        return 0;
    *target = {};
    if (!source)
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
    target->pPhone = New<PHONE_INFO>();
    if (!target->pPhone)
        return 0;
    if (source->pPhone && !CopyPhoneInfo(target->pPhone, source->pPhone))
        ok = false;
    if (source->pPhoneArray) {
        target->pPhoneArray = New<PHONE_ARRAY>();
        if (!target->pPhoneArray || !CopyPhoneArray(target->pPhoneArray, source->pPhoneArray))
            ok = false;
    }
    return ok ? 1 : 0;
}

void CDataProc::ClearCallPartyInfo(CALL_PARTY_INFO* p)
{
    if (!p)
        return;
    free(p->pstrLocate);
    free(p->pstrUsr);
    free(p->pstrOrgName);
    free(p->pstrDepartment);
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
    if (!target)
        return 0;
    *target = {};
    if (!source)
        return 0;
    if (source->nCallPartyCount <= 0 || !source->pCallPartyInfo)
        return 1;
    target->pCallPartyInfo =
        static_cast<CALL_PARTY_INFO*>(calloc(size_t(source->nCallPartyCount), sizeof(CALL_PARTY_INFO)));
    if (!target->pCallPartyInfo)
        return 0;
    target->nCallPartyCount = source->nCallPartyCount;
    int ok = 1;
    for (INT i = 0; i < source->nCallPartyCount; ++i)
        ok &= CopyCallPartyInfo(&target->pCallPartyInfo[i], &source->pCallPartyInfo[i]);
    return ok;
}

void CDataProc::FreeCallPartyArray(CALL_PARTY_ARRAY* p)
{
    if (!p)
        return;
    for (INT i = p->nCallPartyCount - 1; p->pCallPartyInfo && i >= 0; --i)
        ClearCallPartyInfo(&p->pCallPartyInfo[i]);
    free(p->pCallPartyInfo);
    free(p);
}

int CDataProc::MakeMemberFromParty(tagSCallMember* member, const CALL_PARTY_INFO* party)
{
    if (!member)
        return 0;
    *member = {};
    if (!party)
        return 0;
    member->pCallParty = New<CALL_PARTY_INFO>();
    return member->pCallParty ? CopyCallPartyInfo(member->pCallParty, party) : 0;
}

int CDataProc::CopySCallMember(tagSCallMember* target, const tagSCallMember* source)
{
    if (!target)
        return 0;
    *target = {};
    if (!source)
        return 0;
    target->lSessionID = source->lSessionID;
    target->nMainSessionID = source->nMainSessionID;
    target->llRID = source->llRID;
    target->uMaxDur = source->uMaxDur;
    int ok = 1;
    if (source->pSelfPhone) {
        target->pSelfPhone = New<PHONE_INFO>();
        ok &= target->pSelfPhone ? CopyPhoneInfo(target->pSelfPhone, source->pSelfPhone) : 0;
    }
    if (source->pCallParty) {
        target->pCallParty = New<CALL_PARTY_INFO>();
        ok &= target->pCallParty ? CopyCallPartyInfo(target->pCallParty, source->pCallParty) : 0;
    }
    return ok;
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
    if (!target)
        return 0;
    *target = {};
    if (!source)
        return 0;
    if (source->nCallPartyCount <= 0 || !source->pCallPartyInfo)
        return 1;
    target->pMembers = static_cast<tagSCallMember*>(calloc(size_t(source->nCallPartyCount), sizeof(tagSCallMember)));
    if (!target->pMembers)
        return 0;
    target->nCount = source->nCallPartyCount;
    int ok = 1;
    for (INT i = 0; i < source->nCallPartyCount; ++i)
        ok &= MakeMemberFromParty(&target->pMembers[i], &source->pCallPartyInfo[i]);
    return ok;
}

void CDataProc::FreeSCallMemberList(tagSCallMemberList* p)
{
    if (!p)
        return;
    for (INT i = p->nCount - 1; p->pMembers && i >= 0; --i)
        ClearSCallMember(&p->pMembers[i]);
    free(p->pMembers);
    free(p);
}

int CDataProc::MemberToMakeCallInfo(MAKE_CALL_INFO* target, const tagSCallMember* source)
{
    if (!target)
        return 0;
    *target = {};
    if (!source || !source->pCallParty)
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
    target->pPhone = New<PHONE_INFO>();
    if (!target->pPhone)
        return 0;
    if (party.pPhone && !CopyPhoneInfo(target->pPhone, party.pPhone))
        ok = false;
    return ok ? 1 : 0;
}

int CDataProc::MemberListToMakeCallArray(MAKE_CALL_ARRAY* target, const tagSCallMemberList* source)
{
    if (!target)
        return 0;
    *target = {};
    if (!source)
        return 0;
    target->iMakeType = source->iMakeType;
    if (source->nCount <= 0 || !source->pMembers)
        return 1;
    target->pMakeCallInfo = static_cast<MAKE_CALL_INFO*>(calloc(size_t(source->nCount), sizeof(MAKE_CALL_INFO)));
    if (!target->pMakeCallInfo)
        return 0;
    target->nMakeCallCount = source->nCount;
    int ok = 1;
    for (INT i = 0; i < source->nCount; ++i)
        ok &= MemberToMakeCallInfo(&target->pMakeCallInfo[i], &source->pMembers[i]);
    return ok;
}

void CDataProc::FreeMakeCallArray(MAKE_CALL_ARRAY* p)
{
    if (!p)
        return;
    for (INT i = p->nMakeCallCount - 1; p->pMakeCallInfo && i >= 0; --i) {
        free(p->pMakeCallInfo[i].pstrContactPersonName);
        FreePhoneInfo(p->pMakeCallInfo[i].pPhone);
    }
    free(p->pMakeCallInfo);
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
    };
    if (!keyword)
        return {};
    for (const auto& t : kTexts)
        if (strcasecmp(keyword, t.keyword) == 0)
            return t.text;
    return {};
}
