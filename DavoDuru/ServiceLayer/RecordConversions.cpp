// The main program's message, contact and memo records to and from the services' records.
#include "StructProc.h"

#include "ServiceMAgent.h"
#include "ServiceWrappers.h"
#include "VLContactApp_records.h"
#include "com/runtime.h"

#include <cstdlib>
#include <cwchar>
#include <new>

namespace shell {

namespace {

// Building a std::wstring from a null pointer is undefined, so a null text in a service record
// becomes an empty string here. Null and empty therefore look the same in the program's records.
std::wstring Text(const wchar_t* p)
{
    return p ? std::wstring(p) : std::wstring();
}

// The copy comes from the task allocator and belongs to the record it is stored in, so it must be
// released by that allocator and not with delete.
LPWSTR Dup(const std::wstring& text)
{
    return vl::com::TaskStrDup(text);
}

// Lends the message's own buffers to the send record without copying. The message must outlive dst
// and keep its texts unchanged while dst is in use, and these pointers must not be freed through
// dst.
void FillSendText(const tagSMessage& message, tagVLMSG_SEND_SM* dst)
{
    dst->llOrgId = message.lOrgServerId;
    dst->llBillOrgId = message.lBillOrgId;
    dst->pstrMsgContent = const_cast<LPWSTR>(message.strMessageContent.c_str());
    // Without a set time neither the time nor the flag is written, so dst keeps whatever it held.
    // Callers should pass a zeroed record if an unset timer is to mean an immediate send.
    if (!message.strSetTimer.empty()) {
        dst->pstrFixedTime = const_cast<LPWSTR>(message.strSetTimer.c_str());
        dst->bEnableFixTime = 1;
    }
}

} // namespace

// ---- from the services' records ---------------------------------------------------------------

void CStructProc::ComToSMessage(const tagComSMessage* src, tagSMessage* dst)
{
    // A null on either side makes the call do nothing, and dst keeps its former values. The other
    // conversions here follow the same rule.
    if (!src || !dst)
        return;
    dst->strOAInternalID = Text(src->pOAInternalID);
    dst->lOrgServerId = src->lOrgServerId;
    dst->lBillOrgId = src->lBillOrgId;
    dst->lLMServerId = src->lLMServerId;
    dst->strPhoneNumber = Text(src->pPhoneNumber);
    dst->strMessageId = Text(src->pMessageId);
    dst->nMessageType = src->nMessageType;
    dst->bIOFlag = src->bIOFlag;
    dst->bIsReadFlag = src->bIsReadFlag;
    dst->bIsSendFlag = src->bIsSendFlag;
    dst->nStatusFlag = src->nStatusFlag;
    dst->strMessageContent = Text(src->pMessageContent);
    // Times arrive as text and are kept as parsed dates. A null text reaches Parse as an empty
    // string. SMessageToCom makes the reverse step with Format.
    dst->tLocal = CRecordDate::Parse(Text(src->pLocal));
    dst->tServer = CRecordDate::Parse(Text(src->pServer));
    dst->strSetTimer = Text(src->pSetTimer);
}

// Copies the group's own fields, then fills the nested message only if the caller has already
// attached one to dst. Nothing is allocated here, so a dst without pSMessage simply loses the
// node's content. A null source node leaves the attached message as it was.
void CStructProc::CopyMoreSMessage(const tagComMoreSMessage* src, tagMoreSMessage* dst)
{
    if (!src || !dst)
        return;
    dst->nCount = src->nCount;
    dst->strOAInternalID = Text(src->pOAInternalID);
    dst->strSessionID = Text(src->pSessionID);
    dst->strMessageId = Text(src->pMessageId);
    dst->strTalkingID = Text(src->pTalkingID);
    dst->strName = Text(src->pName);
    dst->strPhoneNumber = Text(src->pPhoneNumber);
    dst->strResult = Text(src->pResult);
    if (dst->pSMessage)
        ComToSMessage(src->pSMessageNode, dst->pSMessage);
}

// Adds to the end of dst without clearing it. A null entry still adds an empty string, so
// positions match the source: {"a", null, "b"} with nCount 3 adds "a", "" and "b". A null array,
// or a count of zero or less, adds nothing.
void CStructProc::AppendStrArray(const tagStrArray* src, std::vector<std::wstring>& dst)
{
    for (int32_t i = 0; src && src->pstrArray && i < src->nCount; ++i)
        dst.push_back(Text(src->pstrArray[i]));
}

// Works on a content record that is already in memory and does not release it. The trade code is
// stored as received, without the lookup of parent trade and names that ContactToRecord makes.
void CStructProc::ContactInfoToRecord(const _structVLLM_CONTACTINFO* src, tagLinkManInfo* dst)
{
    if (!src || !dst)
        return;
    dst->strName = Text(src->pName);
    dst->strJobTitle = Text(src->pJobTitle);
    dst->strHomeAddress = Text(src->pHomeAddress);
    dst->strHomeZipcode = Text(src->pHomeZipcode);
    dst->strCompanyName = Text(src->pCompanyName);
    dst->strCompanyAddress = Text(src->pComAddress);
    dst->strCompanyZipcode = Text(src->pComZipcode);
    dst->strDepartmentName = Text(src->pDepartmentName);
    dst->strRemark = Text(src->pRemark);
    dst->strWebSite = Text(src->pWebSite);
    dst->nSex = src->bSex;
    dst->nBirthdayType = src->bBirthdayType;
    dst->nTradeCode = src->nTradeCode;
    dst->tBirthday = CRecordDate::Parse(Text(src->pBirthday));
    vl::contacts::AppendPhoneRows(src->pPhoneArray, dst->Phones);
    vl::contacts::AppendImRows(src->pImArray, dst->IMs);
    vl::contacts::AppendEmailRows(src->pEmailArray, dst->Emails);
}

// Fills the record in two stages: ids, name, sex and type come from the contact's properties, the
// rest from its content record. A failing call leaves through ThrowIfFailed, so dst may then be
// only partly filled.
void CStructProc::ContactToRecord(IContact* src, tagLinkManInfo* dst)
{
    if (!src || !dst)
        return;
    CComBSTR name;
    BYTE sex = 0;
    emContactType type {};
    ThrowIfFailed(src->get_GroupServerID(&dst->lDepartmentId));
    ThrowIfFailed(src->get_LMServerID(&dst->lLMServerId));
    ThrowIfFailed(src->get_OrgServerID(&dst->lOrgServerId));
    ThrowIfFailed(src->get_MapUserID(&dst->lMapUserId));
    ThrowIfFailed(src->get_Name(&name));
    ThrowIfFailed(src->get_Sex(&sex));
    ThrowIfFailed(src->get_ContactType(&type));
    dst->strName = Text(name);
    dst->nSex = sex;
    dst->nContactType = INT(type);
    dst->pContact = src;

    // If this allocation fails, the method returns quietly and dst keeps just the fields from the
    // first stage.
    auto* content = static_cast<_structVLLM_CONTACTINFO*>(CoTaskMemAlloc(sizeof(_structVLLM_CONTACTINFO)));
    if (!content)
        return;
    *content = {};
    // Frees the content on every way out, including an exception from GetContactContent. The inner
    // texts and arrays go first, because their pointers lie in the block that CoTaskMemFree then
    // releases. The block is cleared beforehand, so a call that fails early leaves null pointers
    // and not stray ones.
    struct Release {
        _structVLLM_CONTACTINFO* p;
        ~Release()
        {
            FreeVLLMContactInfo(p);
            CoTaskMemFree(p);
        }
    } release {content};
    ThrowIfFailed(src->GetContactContent(content));
    vl::contacts::AppendPhoneRows(content->pPhoneArray, dst->Phones);
    vl::contacts::AppendEmailRows(content->pEmailArray, dst->Emails);
    dst->nBirthdayType = content->bBirthdayType;
    dst->tBirthday = CRecordDate::Parse(Text(content->pBirthday));
    dst->strDepartmentName = Text(content->pDepartmentName);
    dst->strHomeAddress = Text(content->pHomeAddress);
    dst->strHomeZipcode = Text(content->pHomeZipcode);
    dst->strCompanyAddress = Text(content->pComAddress);
    dst->strCompanyName = Text(content->pCompanyName);
    dst->strJobTitle = Text(content->pJobTitle);
    // The contact's code is a trade's sub-code; the record keeps its trade beside it.
    LONG parent = ContactService_GetTradePCodeBySubCode(content->nTradeCode);
    // Both levels are kept: for a sub-code 305 whose parent is 3, nTradeCode becomes 3 and
    // nTradeSubCode 305, each with its own name.
    dst->nTradeCode = parent;
    dst->nTradeSubCode = content->nTradeCode;
    dst->strTradeName = ContactService_TradeCodeToName(parent);
    dst->strTradeSubName = ContactService_TradeCodeToName(content->nTradeCode);
}

// The message key stays 64 bits wide, but both organisation ids are narrowed to LONG and must fit
// its range. The send time is kept as text, not parsed.
void CStructProc::SMStateToRecord(const tagVLMSG_SHORT_MSG* src, tagReceivedSMessage* dst)
{
    if (!src || !dst)
        return;
    dst->llMKeyId = src->llMKeyId;
    dst->lOrgId = LONG(src->llOrgId);
    dst->lBillOrgId = LONG(src->llBillOrgId);
    dst->strSendUser = Text(src->pstrSendUser);
    dst->strContent = Text(src->pstrMsgContent);
    dst->strSendTime = Text(src->pstrSendTime);
}

// Turns a request into a memo with exactly one member, built from the request's person and phone
// fields. Any members dst held before are released by the reset.
void CStructProc::MemoRequestToMemoInfo(const tagVLMSG_INTER_MEMO_REQUEST* src, tagMemoRequestInfo* dst)
{
    if (!src || !dst)
        return;
    dst->nKind = src->eType;
    dst->lPayOrgId = src->lPayOrgId;
    dst->llSessionId = src->llSessionId;
    // The nothrow form gives null when memory runs out. The count then becomes 0, so nMemberCount
    // never promises a member that pMembers does not have.
    dst->pMembers.reset(new (std::nothrow) tagMemoMember {});
    dst->nMemberCount = dst->pMembers ? 1 : 0;
    if (!dst->pMembers)
        return;
    tagMemoMember& m = *dst->pMembers;
    m.lOrgId = src->lOrgId;
    m.lDepartmentId = src->lDepartmentId;
    m.lLMId = src->lLMId;
    m.nLMType = src->nLMType;
    m.nHeadImage = src->nHeadImage;
    m.nSex = src->nLMSex;
    // The request's buffers may lack their terminator: never read past them.
    auto bounded = [](const WCHAR (&buffer)[64]) { return std::wstring(buffer, wcsnlen(buffer, 64)); };
    CopyText(m.TName, bounded(src->TLMName).c_str());
    CopyText(m.TOrgName, bounded(src->TOrgName).c_str());
    CopyText(m.TDepartment, bounded(src->TDepartment).c_str());
    const VLSV_PHONE_INFO& phone = src->PhoneItem;
    CopyText(m.Phone.TAreaCode, phone.pstrArea);
    CopyText(m.Phone.TCountryCode, phone.pstrCountry);
    CopyText(m.Phone.TExtention, phone.pstrExtend);
    CopyText(m.Phone.TPhoneNumber, phone.pstrPhone);
}

// Stored history items carry no direction, read or send state, so fixed values are set: read is 1,
// the other flags and the status are 0. The owner is the user signed in now, not one named by the
// item.
void CStructProc::MsgRecordToSMessage(const tagMAItemInfo* src, tagSMessage* dst)
{
    if (!src || !dst)
        return;
    dst->bIOFlag = 0;
    dst->bIsReadFlag = 1;
    dst->bIsSendFlag = 0;
    dst->nStatusFlag = 0;
    dst->lBillOrgId = src->lBillOrgId;
    dst->lOrgServerId = src->lOrgId;
    dst->lLMServerId = src->lLMServerId;
    dst->nMessageType = src->nMessageType;
    dst->strMessageContent = src->strContent;
    dst->strMessageId = src->strMessageId;
    dst->strPhoneNumber = src->strPhoneNumber;
    dst->strOAInternalID = CVLServiceMAgent::GetInstance()->FormatUserId();
    dst->tLocal = CRecordDate::Parse(src->strDateTime);
    // The item has a single time, so both dates get it.
    dst->tServer = dst->tLocal;
}

// ---- to the services' records -----------------------------------------------------------------

void CStructProc::SMessageToCom(const tagSMessage* src, tagComSMessage* dst)
{
    // Each text is a fresh copy that dst owns from then on. Pointers already in dst are
    // overwritten without being freed, so pass an empty record.
    if (!src || !dst)
        return;
    dst->pOAInternalID = Dup(src->strOAInternalID);
    dst->lOrgServerId = src->lOrgServerId;
    dst->lBillOrgId = src->lBillOrgId;
    dst->lLMServerId = src->lLMServerId;
    dst->pPhoneNumber = Dup(src->strPhoneNumber);
    dst->pMessageId = Dup(src->strMessageId);
    dst->nMessageType = src->nMessageType;
    dst->bIOFlag = src->bIOFlag;
    dst->bIsReadFlag = src->bIsReadFlag;
    dst->bIsSendFlag = src->bIsSendFlag;
    dst->nStatusFlag = src->nStatusFlag;
    dst->pMessageContent = Dup(src->strMessageContent);
    dst->pLocal = Dup(src->tLocal.Format());
    dst->pServer = Dup(src->tServer.Format());
    dst->pSetTimer = Dup(src->strSetTimer);
    dst->lToUserId = src->lToUserId;
}

// Makes a deep copy, including the nested message in a block of its own. When src has no message,
// or the allocation fails, no node is filled, so dst should come in zeroed to have a null pointer
// there.
void CStructProc::MoreSMessageToCom(const tagMoreSMessage* src, tagComMoreSMessage* dst)
{
    if (!src || !dst)
        return;
    dst->nCount = src->nCount;
    dst->pOAInternalID = Dup(src->strOAInternalID);
    dst->pSessionID = Dup(src->strSessionID);
    dst->pMessageId = Dup(src->strMessageId);
    dst->pTalkingID = Dup(src->strTalkingID);
    dst->pName = Dup(src->strName);
    dst->pPhoneNumber = Dup(src->strPhoneNumber);
    dst->pResult = Dup(src->strResult);
    if (src->pSMessage) {
        // CoTaskMemAlloc does not clear its memory, hence the reset to zero before SMessageToCom
        // fills the node.
        dst->pSMessageNode = static_cast<tagComSMessage*>(CoTaskMemAlloc(sizeof(tagComSMessage)));
        if (dst->pSMessageNode) {
            *dst->pSMessageNode = {};
            SMessageToCom(src->pSMessage, dst->pSMessageNode);
        }
    }
}

// All texts in dst are borrowed from src, as in FillSendText. Keep src alive and unchanged until
// the send call is done with dst.
void CStructProc::SMessageToSendSM(const tagSMessage* src, tagVLMSG_SEND_SM* dst)
{
    if (!src || !dst)
        return;
    FillSendText(*src, dst);
    dst->lToUserId = src->lToUserId;
    dst->pstrMsId = const_cast<LPWSTR>(src->strMessageId.c_str());
    dst->pstrReceiveMoblieNo = const_cast<LPWSTR>(src->strPhoneNumber.c_str());
}

// Content, timer and organisation ids come from the nested message, the number from the group
// record itself. Without a nested message dst is not touched. Both source records must outlive
// dst.
void CStructProc::MoreSMessageToSendSM(const tagMoreSMessage* src, tagVLMSG_SEND_SM* dst)
{
    if (!src || !dst || !src->pSMessage)
        return;
    FillSendText(*src->pSMessage, dst);
    // A group send is answered by its talking id, not by the recipient's message id.
    dst->pstrMsId = const_cast<LPWSTR>(src->strTalkingID.c_str());
    dst->pstrReceiveMoblieNo = const_cast<LPWSTR>(src->strPhoneNumber.c_str());
}

// ---- releases ---------------------------------------------------------------------------------

void CStructProc::ClearMoreSMessage(tagMoreSMessage* p)
{
    // Empties the texts only. The count and the nested message stay, so the record can still lead
    // to its message afterwards.
    if (!p)
        return;
    for (std::wstring* text : {&p->strOAInternalID, &p->strSessionID, &p->strMessageId, &p->strTalkingID,
             &p->strName, &p->strPhoneNumber, &p->strResult})
        text->clear();
}

// Use this when the group record owns its nested message, which must then have been made with new.
// Anyone else holding that message is left with a dangling pointer.
void CStructProc::DeleteMoreSMessage(tagMoreSMessage* p)
{
    if (!p)
        return;
    delete p->pSMessage;
    p->pSMessage = nullptr;
    DeleteMoreSMessageOnly(p);
}

// Frees the group record but not pSMessage, so the caller must hold that message elsewhere or it
// is lost. Null is accepted, since both the clearing and delete ignore it.
void CStructProc::DeleteMoreSMessageOnly(tagMoreSMessage* p)
{
    ClearMoreSMessage(p);
    delete p;
}

} // namespace shell
