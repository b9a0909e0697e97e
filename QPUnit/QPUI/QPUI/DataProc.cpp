/*
 * Copies the engine's call records and turns them into the windows' member records and then into
 * dial records. Data runs one way: PartyArrayToMemberList makes a member of each party, and
 * MemberListToMakeCallArray makes a dial record of each member. The record builders open with a
 * StartCopy check and collect the outcome of their nested copies in one ok flag. A copy that fails
 * leaves what it had made in the target, for the matching free routine to take back. The rest are
 * stateless helpers for text conversion, phone-list order, result texts and the organisation
 * collection.
 */
#include "DataProc.h"

#include "com/runtime.h"
#include "com/variant.h"
#include "win/codepage.h"
#include "win/utf8.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <strings.h>

namespace qpui {

namespace {

// A phone part as a wide text; a null part reads as empty.
std::wstring Part(const char* s)
{
    return s ? vl::Utf8ToWide(s) : std::wstring();
}

} // namespace

CDataProc& CDataProc::Instance()
{
    // Built at the first call. The class has no data members, so the shared instance carries
    // nothing from one call to the next.
    static CDataProc proc;
    return proc;
}

int CDataProc::CopyPhoneInfo(PHONE_INFO* target, const PHONE_INFO* source)
{
    return vlqp::CopyPhoneInfo(target, source, kLimits) ? 1 : 0;
}

int CDataProc::CopyPhoneArray(PHONE_ARRAY* target, const PHONE_ARRAY* source)
{
    return vlqp::CopyPhoneArray(target, source, kLimits) ? 1 : 0;
}

int CDataProc::CopyCallPartyInfo(CALL_PARTY_INFO* target, const CALL_PARTY_INFO* source)
{
    return vlqp::CopyCallPartyInfo(target, source, kLimits) ? 1 : 0;
}

int CDataProc::CopyCallPartyArray(CALL_PARTY_ARRAY* target, const CALL_PARTY_ARRAY* source)
{
    return vlqp::CopyCallPartyArray(target, source, kLimits) ? 1 : 0;
}

int CDataProc::MakeMemberFromParty(tagSCallMember* member, const CALL_PARTY_INFO* party)
{
    if (!vlqp::StartCopy(member, party))
        return 0;
    bool ok = true;
    member->pCallParty = vlqp::NewCopyOf(party, true, ok,
        [this](CALL_PARTY_INFO* t, const CALL_PARTY_INFO* s) { return CopyCallPartyInfo(t, s); });
    return ok ? 1 : 0;
}

int CDataProc::CopySCallMember(tagSCallMember* target, const tagSCallMember* source)
{
    if (!vlqp::StartCopy(target, source))
        return 0;
    target->lSessionID = source->lSessionID;
    target->nMainSessionID = source->nMainSessionID;
    target->llRID = source->llRID;
    target->uMaxDur = source->uMaxDur;
    // Both nested copies run even when the first one fails; ok only gathers the outcome. On 0 the
    // target may therefore own one part and not the other, and the caller still has to clear or
    // free it.
    bool ok = true;
    target->pSelfPhone = vlqp::NewCopyOf(source->pSelfPhone, false, ok,
        [this](PHONE_INFO* t, const PHONE_INFO* s) { return CopyPhoneInfo(t, s); });
    target->pCallParty = vlqp::NewCopyOf(source->pCallParty, false, ok,
        [this](CALL_PARTY_INFO* t, const CALL_PARTY_INFO* s) { return CopyCallPartyInfo(t, s); });
    return ok ? 1 : 0;
}

// Releases the nested records and then zeroes the member, so a second clear finds null pointers
// instead of freed ones. The member's own memory is left alone, which is what lets elements inside
// an array be cleared.
void CDataProc::ClearSCallMember(tagSCallMember* p)
{
    if (!p)
        return;
    vlqp::FreePhoneInfo(p->pSelfPhone);
    vlqp::FreeCallPartyInfo(p->pCallParty);
    *p = {};
}

void CDataProc::FreeSCallMember(tagSCallMember* p)
{
    ClearSCallMember(p);
    free(p);
}

int CDataProc::PartyArrayToMemberList(tagSCallMemberList* target, const CALL_PARTY_ARRAY* source)
{
    if (!vlqp::StartCopy(target, source))
        return 0;
    return vlqp::CopyEach(target->pMembers, target->nCount, source->pCallPartyInfo, source->nCallPartyCount,
               [this](tagSCallMember* t, const CALL_PARTY_INFO* s) { return MakeMemberFromParty(t, s); })
        ? 1
        : 0;
}

void CDataProc::FreeSCallMemberList(tagSCallMemberList* p)
{
    if (!p)
        return;
    // The members lie side by side in one block, so each is cleared in place. FreeSCallMember
    // would pass an address inside that block to free.
    vlqp::FreeEach(p->pMembers, p->nCount, [this](tagSCallMember* e) { ClearSCallMember(e); });
    free(p);
}

// Flattens a member and its party into one dial record. A member without a party gives 0, since
// the ids, name and phone all come from there. The duration is capped on the way: 3000000000 does
// not fit the signed field and becomes 0x7FFFFFFF, while 600 stays 600.
int CDataProc::MemberToMakeCallInfo(MAKE_CALL_INFO* target, const tagSCallMember* source)
{
    if (!vlqp::StartCopy(target, source) || !source->pCallParty)
        return 0;
    const CALL_PARTY_INFO& party = *source->pCallParty;
    bool ok = true;
    target->iSessionID = source->lSessionID;
    target->nOrgId = party.uOrgID;
    target->uContactPersonID = party.uContactPersonID;
    // The engine's field is signed; a duration beyond it is as good as no limit.
    target->uMaxDur = source->uMaxDur > 0x7FFFFFFFu ? 0x7FFFFFFF : LONG(source->uMaxDur);
    target->nContactType = party.nContactType;
    target->pstrContactPersonName = vlqp::CopyText(party.pstrUsr, kNameChars, ok);
    target->pPhone = vlqp::NewCopyOf(party.pPhone, true, ok,
        [this](PHONE_INFO* t, const PHONE_INFO* s) { return CopyPhoneInfo(t, s); });
    return ok ? 1 : 0;
}

int CDataProc::MemberListToMakeCallArray(MAKE_CALL_ARRAY* target, const tagSCallMemberList* source)
{
    if (!vlqp::StartCopy(target, source))
        return 0;
    target->iMakeType = source->iMakeType;
    return vlqp::CopyEach(target->pMakeCallInfo, target->nMakeCallCount, source->pMembers, source->nCount,
        [this](MAKE_CALL_INFO* t, const tagSCallMember* s) { return MemberToMakeCallInfo(t, s); });
}

std::wstring CDataProc::AnsiToWide(const char* text)
{
    return text ? vl::Utf8ToWide(text) : std::wstring();
}

// The type is the caller's and replaces the phone's own nPhoneType. With no phone, eAbsentNull
// returns a record holding only the type, while eAbsentEmpty reads from an all-null stand-by
// phone, so that all four parts become empty texts.
vlsm::CServicePhone CDataProc::ServicePhoneOf(const PHONE_INFO* phone, INT type, AbsentParts absent)
{
    vlsm::CServicePhone made;
    made->nPhoneType = type;
    auto part = [absent](const char* text) -> LPWSTR {
        return text || absent == eAbsentEmpty ? vl::com::TaskStrDup(AnsiToWide(text)) : nullptr;
    };
    // Declared at function level because phone may be pointed at it below and is read until the
    // last part is copied.
    const PHONE_INFO none {};
    if (!phone && absent == eAbsentNull)
        return made;
    if (!phone)
        phone = &none;
    made->pstrCountry = part(phone->pstrCountry);
    made->pstrArea = part(phone->pstrArea);
    made->pstrPhone = part(phone->pstrPhone);
    made->pstrExtend = part(phone->pstrExtend);
    return made;
}

std::string CDataProc::WideToAnsi(const wchar_t* text)
{
    return text ? vl::WideToUtf8(text) : std::string();
}

// Appends to whatever the list already holds. Extensions are pushed to the front one by one, so
// several of them end up in reverse order: A, ext1, B, ext2 becomes ext2, ext1, A, B.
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

// Compares each node with all the others still in the list and drops it when an equal one remains.
// For A, B, A the first A goes because the last is still there, and the last then has no equal
// left, which gives B, A.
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
            // erase yields the node after the extension, and push_front on a list leaves that
            // iterator valid. The walk goes on from there and does not meet the moved node again;
            // it has already been found to have no equal.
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
    // The collection came by address with a reference that is now ours, so Attach takes it without
    // adding one. A plain VT_BYREF variant owns nothing, hence no VariantClear on this path.
    if (v.vt == VT_BYREF) {
        if (void* p = vl::com::ByRefAddress(&v))
            orgs.Attach(static_cast<IOrgCollect*>(p));
        return orgs;
    }
    // Here the variant owns its object. QueryInterface gives the result a reference of its own,
    // and the VariantClear below releases the variant's, so the two balance. An answer of another
    // type is just cleared and the result stays empty.
    if ((v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN) && v.punkVal)
        v.punkVal->QueryInterface(__uuidof(IOrgCollect), reinterpret_cast<void**>(&orgs));
    VariantClear(&v);
    return orgs;
}

} // namespace qpui
