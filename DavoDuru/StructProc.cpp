/*
 * Deep-copies the records passed between the services and the main program, and releases those
 * copies again. Numbers are assigned, fixed buffers are copied whole and terminated again, and
 * pointer texts are duplicated through AllocAndCopy, so a copy does not depend on the texts of its
 * source. The copy functions overwrite the target's pointers without freeing them, so the target
 * must not own anything yet. The free functions release the owned texts and references first and
 * then delete the record itself. A separate conversion flattens an organisation notice into fixed
 * buffers, cutting texts instead of allocating them.
 */
#include "StructProc.h"

#include "kxhelp/TString.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace shell {

// The copies below get their owned texts here, and the free functions call free on them directly,
// so the allocator behind this call has to stay the C heap.
LPWSTR CStructProc::AllocAndCopy(const wchar_t* text)
{
    return CTString::AllocAndCopy(text);
}

namespace {

// Duplicates the four texts only. nPhoneType is left to the caller, which is why both callers set
// it themselves.
void CopyPhone(const VLSV_PHONE_INFO& src, VLSV_PHONE_INFO& dst)
{
    dst.pstrCountry = CStructProc::AllocAndCopy(src.pstrCountry);
    dst.pstrArea = CStructProc::AllocAndCopy(src.pstrArea);
    dst.pstrPhone = CStructProc::AllocAndCopy(src.pstrPhone);
    dst.pstrExtend = CStructProc::AllocAndCopy(src.pstrExtend);
}

// free accepts null, so a partly filled phone record is fine. Clearing the record afterwards means
// a second call finds only nulls.
void FreePhone(VLSV_PHONE_INFO& p)
{
    free(p.pstrCountry);
    free(p.pstrArea);
    free(p.pstrPhone);
    free(p.pstrExtend);
    p = {};
}

// Both arrays share the one parameter N, so buffers of different capacity do not compile instead
// of being overrun.
template <size_t N>
void CopyBuffer(WCHAR (&dst)[N], const WCHAR (&src)[N])
{
    wmemcpy(dst, src, N);
    // Guards against a source without a terminator: with N = 4, the characters "abcd" arrive as
    // "abc".
    dst[N - 1] = 0;
}

} // namespace

// The copied fields are plain values and one buffer inside the record, so this copy leaves nothing
// on the heap to release.
void CStructProc::CopyMcrRequest(const tagVLMSG_INTER_MCR_REQUEST* src, tagVLMSG_INTER_MCR_REQUEST* dst)
{
    // With a null on either side the target stays exactly as it was, and the caller gets no signal
    // of it.
    if (!src || !dst)
        return;
    dst->llCofId = src->llCofId;
    dst->lLMOrgId = src->lLMOrgId;
    dst->lLMId = src->lLMId;
    dst->eLMType = src->eLMType;
    dst->lPayOrgId = src->lPayOrgId;
    CopyBuffer(dst->TDescription, src->TDescription);
}

// The result owns four phone texts and possibly one object reference; FreePopRequest gives back
// both.
void CStructProc::CopyPopRequest(const tagVLMSG_INTER_POP_REQUEST* src, tagVLMSG_INTER_POP_REQUEST* dst)
{
    if (!src || !dst)
        return;
    dst->lOrgServerId = src->lOrgServerId;
    dst->lLMGroupServerId = src->lLMGroupServerId;
    dst->lLMServerId = src->lLMServerId;
    dst->nLMType = src->nLMType;
    dst->nSeesionId = src->nSeesionId;
    // The phone type is not carried: a copied request always has phone type 0.
    dst->PhoneDetail.nPhoneType = 0;
    CopyPhone(src->PhoneDetail, dst->PhoneDetail);
    // The copy outlives the event that carried the object, so it holds its own reference.
    dst->pObject = src->pObject;
    if (dst->pObject)
        dst->pObject->AddRef();
}

// The names are held in buffers inside the record, so the four phone texts are the only heap
// memory the copy owns, and FreeMemoRequest releases just those.
void CStructProc::CopyMemoRequest(const tagVLMSG_INTER_MEMO_REQUEST* src, tagVLMSG_INTER_MEMO_REQUEST* dst)
{
    if (!src || !dst)
        return;
    dst->eType = src->eType;
    dst->lOrgId = src->lOrgId;
    dst->lDepartmentId = src->lDepartmentId;
    dst->lLMId = src->lLMId;
    dst->nLMType = src->nLMType;
    dst->lPayOrgId = src->lPayOrgId;
    dst->llSessionId = src->llSessionId;
    CopyBuffer(dst->TLMName, src->TLMName);
    dst->nHeadImage = src->nHeadImage;
    dst->nLMSex = src->nLMSex;
    CopyBuffer(dst->TOrgName, src->TOrgName);
    CopyBuffer(dst->TDepartment, src->TDepartment);
    dst->PhoneItem.nPhoneType = 0;
    CopyPhone(src->PhoneItem, dst->PhoneItem);
}

// pstrReport is not written here, yet FreeSMStatus frees it. The target must therefore start
// zeroed, or that free would get an undefined pointer.
void CStructProc::CopySMStatus(const tagSMStatusInfo* src, tagSMStatusInfo* dst)
{
    if (!src || !dst)
        return;
    dst->nStatus = src->nStatus;
    dst->pstrSendTime = AllocAndCopy(src->pstrSendTime);
    dst->pstrIllegalWords = AllocAndCopy(src->pstrIllegalWords);
    dst->pstrMessageId = AllocAndCopy(src->pstrMessageId);
    dst->pstrToMobile = AllocAndCopy(src->pstrToMobile);
    dst->nReserved = src->nReserved;
}

// A copy made here is released by FreeSMState, which frees the same three texts.
void CStructProc::CopyShortMessage(const tagVLMSG_SHORT_MSG* src, tagVLMSG_SHORT_MSG* dst)
{
    if (!src || !dst)
        return;
    dst->llMKeyId = src->llMKeyId;
    dst->llOrgId = src->llOrgId;
    dst->llBillOrgId = src->llBillOrgId;
    dst->pstrSendUser = AllocAndCopy(src->pstrSendUser);
    dst->pstrSendTime = AllocAndCopy(src->pstrSendTime);
    dst->pstrMsgContent = AllocAndCopy(src->pstrMsgContent);
}

void CStructProc::CopyBalanceResponse(const tagVLALayerPullBalanceEtcResponse* src,
    tagVLALayerPullBalanceEtcResponse* dst)
{
    // A plain structure assignment: no text is duplicated on this path, and a null on either side
    // makes it do nothing.
    if (src && dst)
        *dst = *src;
}

void CStructProc::CopyOrgNotice(const tagVLALayerIMNoticeMessage* src, tagVLALayerIMNoticeMessage* dst)
{
    if (!src || !dst)
        return;
    // The notice nests its message detail, so texts are duplicated on two levels: five in the
    // detail, two in the notice itself. FreeOrgNotice has to mirror both.
    const tagVLALayerIMessageDetail& s = src->IMessageDetail;
    tagVLALayerIMessageDetail& d = dst->IMessageDetail;
    d.llMsgId = s.llMsgId;
    d.nType = s.nType;
    d.llUserId = s.llUserId;
    d.llOrgId = s.llOrgId;
    d.llUserDetailId = s.llUserDetailId;
    d.pstrAreaCode = AllocAndCopy(s.pstrAreaCode);
    d.pstrCountryType = AllocAndCopy(s.pstrCountryType);
    d.pstrShortName = AllocAndCopy(s.pstrShortName);
    d.pstrMsgTitle = AllocAndCopy(s.pstrMsgTitle);
    d.pstrInstantMsgContent = AllocAndCopy(s.pstrInstantMsgContent);
    dst->pstrViewUrl = AllocAndCopy(src->pstrViewUrl);
    dst->pstrCreateTime = AllocAndCopy(src->pstrCreateTime);
}

// Expects a record created with new whose texts are C-heap copies. Null is accepted and ignored.
void CStructProc::FreePopRequest(tagVLMSG_INTER_POP_REQUEST* p)
{
    if (!p)
        return;
    FreePhone(p->PhoneDetail);
    // Gives back the reference that CopyPopRequest took with AddRef. It has to come before the
    // delete, because the pointer is read from the record.
    if (p->pObject)
        p->pObject->Release();
    delete p;
}

void CStructProc::FreeMemoRequest(tagVLMSG_INTER_MEMO_REQUEST* p)
{
    if (!p)
        return;
    FreePhone(p->PhoneItem);
    delete p;
}

void CStructProc::FreeSMState(tagVLMSG_SHORT_MSG* p)
{
    if (!p)
        return;
    free(p->pstrSendUser);
    free(p->pstrSendTime);
    free(p->pstrMsgContent);
    delete p;
}

void CStructProc::FreeSMStatus(tagSMStatusInfo* p)
{
    if (!p)
        return;
    free(p->pstrSendTime);
    free(p->pstrIllegalWords);
    free(p->pstrMessageId);
    free(p->pstrReport);
    free(p->pstrToMobile);
    delete p;
}

// Any text added to CopyOrgNotice needs its free here, before the delete that ends access to the
// nested detail.
void CStructProc::FreeOrgNotice(tagVLALayerIMNoticeMessage* p)
{
    if (!p)
        return;
    tagVLALayerIMessageDetail& d = p->IMessageDetail;
    free(d.pstrAreaCode);
    free(d.pstrCountryType);
    free(d.pstrShortName);
    free(d.pstrMsgTitle);
    free(d.pstrInstantMsgContent);
    free(p->pstrViewUrl);
    free(p->pstrCreateTime);
    delete p;
}

namespace {

template <size_t N>
void CopyCut(wchar_t (&dst)[N], const wchar_t* src)
{
    // A null source leaves the buffer untouched, so an empty result relies on the caller having
    // zeroed the record.
    if (!src)
        return;
    size_t i = 0;
    // Stops while one place is still left for the terminator: with N = 4, "abcdef" becomes "abc",
    // and "ab" is copied whole.
    for (; src[i] && i + 1 < N; ++i)
        dst[i] = src[i];
    dst[i] = 0;
}

} // namespace

// Nothing is allocated for the target, so it needs no release function and stays valid after the
// notice is freed.
void CStructProc::OrgMsgToSysIMessage(const tagVLALayerIMNoticeMessage* src, tagSystemIMessageDetail* dst)
{
    if (!src || !dst)
        return;
    const tagVLALayerIMessageDetail& d = src->IMessageDetail;
    dst->llMsgId = d.llMsgId;
    dst->llAccontInternalId = d.llUserId;
    dst->llOrgId = d.llOrgId;
    dst->llAccontDetailId = d.llUserDetailId;
    // The service's number is cast without a range check, so the two numberings have to agree.
    dst->eType = tagESystemIMessageType(INT(d.nType));
    dst->eState = tagESystemIMessageState(0);
    CopyCut(dst->TOrgShortName, d.pstrShortName);
    CopyCut(dst->TAreaCode, d.pstrAreaCode);
    CopyCut(dst->TConutryCode, d.pstrCountryType);
    CopyCut(dst->TMsgTitle, d.pstrMsgTitle);
    CopyCut(dst->TMsgContent, d.pstrInstantMsgContent);
    CopyCut(dst->TWebUrl, src->pstrViewUrl);
    CopyCut(dst->TCreateDT, src->pstrCreateTime);
}

} // namespace shell
