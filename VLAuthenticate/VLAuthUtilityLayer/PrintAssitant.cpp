/*
 * Writes the protocol's answers and pushed messages to the layer's day log as readable lines. A
 * public function receives one record pointer, logs nothing when it is null, and otherwise formats
 * the fields through Line, which hands them to LogW at level 1. Small templates carry the shared
 * patterns: Answer adds the fields only after a successful result, HeaderOnly logs just the result
 * code, and Items walks a counted array. The records are only read, and no state is kept between
 * calls.
 */
#include "PrintAssitant.h"

#include "LayerLog.h"

namespace vlau::dump {

namespace {

// Arguments are matched to the format by position and size only, as in printf. Small integers and
// enums are therefore cast to int for %d, 64-bit values go with %I64d, and wide strings with %s.
// When a field is added, the format and the argument list must change together and in the same
// order.
template <class... Args>
void Line(const wchar_t* format, Args... args)
{
    LogW(1, format, args...);
}

// A 64-bit id written under a 32-bit label: its low 32 bits.
int Low32(LONGLONG v)
{
    // A %d reads 32 bits, so handing it a 64-bit value could misalign the arguments after it. The
    // result is the id modulo 2^32, read as signed: 4294967301 is logged as 5, and 4294967295 as
    // -1. Such a number cannot be turned back into the full id.
    return int(uint32_t(uint64_t(v) & 0xFFFFFFFFu));
}

// Header line with the result; the field line only for a successful answer.
template <class R, class Fields>
void Answer(const R* r, const wchar_t* header, Fields fields)
{
    // A null record is skipped entirely, so callers may pass on whatever pointer they received.
    if (!r)
        return;
    // `header` must hold exactly one %d, for the result code.
    Line(header, int(r->nRetCode));
    // After any other code `fields` is not called, so a failed answer leaves one entry in the log
    // and its remaining fields are never read.
    if (r->nRetCode == eVLAP_Ret_Success)
        fields(*r);
}

// Works for any record with an nRetCode member. It suits answers whose result code is all that
// gets logged, and, like Answer, it ignores null.
template <class R>
void HeaderOnly(const R* r, const wchar_t* header)
{
    if (r)
        Line(header, int(r->nRetCode));
}

template <class ArrayRecord, class Item>
void Items(const ArrayRecord& a, Item item)
{
    // The pointer is tested along with the count, so a null array with a positive count logs
    // nothing, and neither does a count of zero or less.
    for (INT i = 0; a.pArray && i < a.nSize; ++i)
        item(a.pArray[i]);
}

// Shared by the seat phone list, the phones of a user detail and the IVR switch message. Their
// phone lines look alike in the log, and only the entry written before them tells which record
// they came from.
void SeatPhoneItem(const tagVLAPPhoneNode& p)
{
    Line(L"SeatPhoneItem->[llOrgId:%I64d],[llUserId:%I64d],[llMainKeyId:%I64d],[nType:%d],[pstrCountryCode:%s],"
         L"[pstrAreaCode:%s],[pstrPhoneNumber:%s],[pstrExtention:%s],[pstrShowNumber:%s],[bIsAnswerPhone:%d],"
         L"[bIsHardSeatPhone:%d],[bValidation:%d],[bBind:%d],[bUPSMessageRecver:%d]",
        p.llOrgId, p.llUserId, p.llMainKeyId, int(p.nType), p.pstrCountryCode, p.pstrAreaCode, p.pstrPhoneNumber,
        p.pstrExtention, p.pstrShowNumber, int(p.bIsAnswerPhone), int(p.bIsHardSeatPhone), int(p.bValidation),
        int(p.bBind), int(p.bUPSMessageRecver));
}

// The format has 26 places: five 64-bit ids, seven numbers, thirteen texts and the transfer type.
// The arguments follow the order of the labels, so a new field must go into the same position in
// both. The phone, e-mail and IM arrays are not part of this line; UserDetail logs them
// separately.
void DetailLine(const tagVLAPLADetail& d)
{
    Line(L"LADetail->[llOrgId:%I64d],[llUserDetailId:%I64d],[llUserId:%I64d],[llLocation:%I64d],[llHomeTown:%I64d],"
         L"[nAge:%d],[nAnswerPhoneFlag:%d],[nBirthdayType:%d],[nExclusivePhoneFlag:%d],[nOrgState:%d],[nSex:%d],"
         L"[nTradeCode:%d],[pstrBirthdayDT:%s],[pstrCompanyAddr:%s],[pstrCompanyName:%s],"
         L"[pstrCompanyNameAbbreciation:%s],[pstrCompanyPostCode:%s],[pstrDepartment:%s],[pstrFamilyAddr:%s],"
         L"[pstrFamilyPostCode:%s],[pstrHeadShip:%s],[pstrName:%s],[pstrPosition:%s],[pstrProfession:%s],"
         L"[pstrRemark:%s],[bUPSMessageTransfertype:%d]",
        d.llOrgId, d.llUserDetailId, d.llUserId, d.llLocation, d.llHomeTown, int(d.nAge), int(d.nAnswerPhoneFlag),
        int(d.nBirthdayType), int(d.nExclusivePhoneFlag), int(d.nOrgState), int(d.nSex), int(d.nTradeCode),
        d.pstrBirthdayDT, d.pstrCompanyAddr, d.pstrCompanyName, d.pstrCompanyNameAbbreciation, d.pstrCompanyPostCode,
        d.pstrDepartment, d.pstrFamilyAddr, d.pstrFamilyPostCode, d.pstrHeadShip, d.pstrName, d.pstrPosition,
        d.pstrProfession, d.pstrRemark, int(d.bUPSMessageTransfertype));
}

// Logs the part that the three IM messages have in common. It names no message type, so the entry
// that follows it, written by the calling function, shows which message it belongs to.
void MessageDetailLine(const tagVLAPIMessageDetail& m)
{
    Line(L"IMessageDetail->[llOrgId:%I64d],[llUserId:%I64d],[llMsgId:%I64d],[llUserDetailId:%I64d],[nType:%d],"
         L"[pstrCountryType:%s],[pstrAreaCode:%s],[pstrShortName:%s],[pstrMsgTitle:%s],[pstrInstantMsgContent:%s]",
        m.llOrgId, m.llUserId, m.llMsgId, m.llUserDetailId, int(m.nType), m.pstrCountryType, m.pstrAreaCode,
        m.pstrShortName, m.pstrMsgTitle, m.pstrInstantMsgContent);
}

} // namespace

void Login(const tagVLAPLoginResponse* r)
{
    // The code appears twice for a successful login, in the header and in the field line, so that
    // the second entry can be read by itself.
    Answer(r, L"AuthProtoEventSink OnLoginResponse [nRetCode:%d]", [](const tagVLAPLoginResponse& a) {
        Line(L"[nRetCode:%d],[llUserId:%I64d],[pstrQZID:%s],[pstrAreaCode:%s],[pstrRegMobilePhone:%s]",
            int(a.nRetCode), a.llUserId, a.pstrQZID, a.pstrAreaCode, a.pstrRegMobilePhone);
    });
}

void Logout(const tagVLAPLogoutResponse* r)
{
    Answer(r, L"AuthProtoEventSink lpLogoutResponse [nRetCode:%d]", [](const tagVLAPLogoutResponse& a) {
        Line(L"[nRetCode:%d],[pstrQZID:%s]", int(a.nRetCode), a.pstrQZID);
    });
}

void OrgList(const tagVLAPOrgListResponse* r)
{
    Answer(r, L"AuthProtoEventSink OnPullOrgListResponse [nRetCode:%d]", [](const tagVLAPOrgListResponse& a) {
        // One entry is written per organisation. A successful answer with an empty list leaves
        // only the header, which looks the same as a failed one except for the code.
        Items(a.OrgArray, [](const tagVLAPOrgDetail& o) {
            Line(L"OrgDetail->[llOrgId:%I64d],[pstrName:%s],[pstrShortName:%s],[pstrOrgAddress:%s],[pstrWebsite:%s],"
                 L"[bHasRole:%d],[nStatus:%d]",
                o.llOrgId, o.pstrName, o.pstrShortName, o.pstrOrgAddress, o.pstrWebsite, int(o.bHasRole),
                int(o.nStatus));
        });
    });
}

void OrgState(const tagVLAPOrgStateResponse* r)
{
    Answer(r, L"AuthProtoEventSink OnPullOrgStateResponse [nRetCode:%d]", [](const tagVLAPOrgStateResponse& a) {
        Line(L"[nRetCode:%d],[nState:%d]", int(a.nRetCode), int(a.nState));
    });
}

void OutPhoneList(const tagVLAPOutPhoneListResponse* r)
{
    Answer(r, L"AuthProtoEventSink OrgOutPhoneListResponse [nRetCode:%d]", [](const tagVLAPOutPhoneListResponse& a) {
        // Phones are logged with the raw protocol values: nStatus is written in full here, while
        // OutPhoneFromProto keeps only its low byte.
        Items(a.OutPhoneArray, [](const tagVLAPOutPhone& p) {
            Line(L"OutPhoneItem->[llOrgId:%I64d],[llUserId:%I64d],[llMainKeyId:%I64d],[llBelongServerId:%I64d],"
                 L"[bBind:%d],[nStatus:%d],[nType:%d],[pstrCountryCode:%s],[pstrAreaCode:%s],[pstrPhoneNumber:%s],"
                 L"[pstrExtention:%s],[pstrShowNumber:%s]",
                p.llOrgId, p.llUserId, p.llMainKeyId, p.llBelongServerId, int(p.bBind), int(p.nStatus), int(p.nType),
                p.pstrCountryCode, p.pstrAreaCode, p.pstrPhoneNumber, p.pstrExtention, p.pstrShowNumber);
        });
    });
}

void Balance(const tagVLAPBalanceResponse* r)
{
    Answer(r, L"OnPullOrgBalanceResponse->[nRetCode:%d]", [](const tagVLAPBalanceResponse& a) {
        Line(L"OnPullOrgBalanceResponse->[nRetCode:%d],[nState:%I64d],[llAdditionalBalance:%I64d]", int(a.nRetCode),
            a.llBalance, a.llAdditionalBalance);
    });
}

void SendSM(const tagVLAPSendSMResponse* r)
{
    Answer(r, L"OnSendSMSResponse->[nRetCode:%d]", [](const tagVLAPSendSMResponse& a) {
        Line(L"OnSendSMSResponse->[nRetCode:%d],[pstrSendTime:%s],[pstrIllegalStr:%s]", int(a.nRetCode),
            a.pstrSendTime, a.pstrIllegalStr);
    });
}

// This push has no result code, so there is neither a header nor a success test, and a single
// entry holds everything. The server id is cut to 32 bits by Low32.
void SMState(const tagVLAPSMStateMessage* r)
{
    if (r)
        Line(L"OnSMStateResponse->[nState:%d],[pstrSMessageId:%s],[pstrReport:%s],[lSmsServerId:%d],[pstrToMobile:%s]",
            int(r->nState), r->pstrSMessageId, r->pstrReport, Low32(r->lSmsServerId), r->pstrToMobile);
}

void UPSMS(const tagVLAPUPSMMessage* r)
{
    if (r)
        Line(L"OnUPSMSResponse->[llMKeyId:%I64d],[llOrgId:%I64d],[llBillOrgId:%I64d],[pstrSendUser:%s],"
             L"[pstrSendTime:%s],[pstrMsgContent:%s]",
            r->llMKeyId, r->llOrgId, r->llBillOrgId, r->pstrSendUser, r->pstrSendTime, r->pstrMsgContent);
}

// Answer is not used here: the phones are logged whatever the result code says, so entries may
// follow a header with a failure code.
void SeatPhoneList(const tagVLAPSeatPhoneListResponse* r)
{
    if (!r)
        return;
    Line(L"OnPullSeatPhoneListResponse GetOrgSeatPhoneListResponse [nRetCode:%d]", int(r->nRetCode));
    Items(r->SeatPhoneArray, SeatPhoneItem);
}

void SwitchSeatPhone(const tagVLAPSwtichSeatPhoneResponse* r)
{
    HeaderOnly(r, L"OnSwitchSeatPhoneResponse->[nRetCode:%d]");
}

// The detail is logged for failed answers too, so a line of zeros or missing texts after a failure
// code says nothing about the stored user. The order is fixed: header, detail line, phones,
// e-mails, then IM accounts.
void UserDetail(const tagVLAPGetLADetailResponse* r)
{
    if (!r)
        return;
    Line(L"OnPullUserDetailResponse OnPullOrgListResponse [nRetCode:%d]", int(r->nRetCode));
    DetailLine(r->LADetail);
    Items(r->LADetail.PhoneArray, SeatPhoneItem);
    Items(r->LADetail.EmailArray, [](const tagVLAPEmailNode& e) {
        Line(L"EmailItem->[llOrgId:%I64d],[llUserId:%I64d],[llMainKeyId:%I64d],[nType:%d],[pstrAccount:%s],"
             L"[bActivation:%d]",
            e.llOrgId, e.llUserId, e.llMainKeyId, int(e.nType), e.pstrAccount, int(e.bActivation));
    });
    Items(r->LADetail.IMArray, [](const tagVLAPIMNode& m) {
        Line(L"IMItem->[llOrgId:%I64d],[llUserId:%I64d],[llMainKeyId:%I64d],[nType:%d],[pstrAccount:%s]", m.llOrgId,
            m.llUserId, m.llMainKeyId, int(m.nType), m.pstrAccount);
    });
}

void UpdateUserDetail(const tagVLAPUpdateLADetailResponse* r)
{
    HeaderOnly(r, L"OnUpdateUserDetailResponse->[nRetCode:%d]");
}

void AddSeatPhone(const tagVLAPAddSeatPhoneResponse* r)
{
    Answer(r, L"OnAddSeatPhoneResponse->[nRetCode:%d]", [](const tagVLAPAddSeatPhoneResponse& a) {
        Line(L"OnAddSeatPhoneResponse->[nRetCode:%d],[llUserPhoneId:%I64d]", int(a.nRetCode), a.llUserPhoneId);
    });
}

void ClientReadied(const tagVLAPClientReadiedResponse* r)
{
    HeaderOnly(r, L"OnClientReadiedResponse->[nRetCode:%d]");
}

void SwitchOutPhone(const tagVLAPSwitchOutPhoneResponse* r)
{
    HeaderOnly(r, L"OnSwtichOutPhoneResponse->[nRetCode:%d]");
}

// Only the result code is logged; no other field of the answer is read.
void ModifyPassword(const tagVLAPModifyPasswordResponse* r)
{
    HeaderOnly(r, L"OnModifyPasswordResponse->[nRetCode:%d]");
}

void ModifySeatPhone(const tagVLAPModifySeatPhoneResponse* r)
{
    HeaderOnly(r, L"OnModifySeatPhoneResponse->[nRetCode:%d]");
}

void CancelOutPhoneBind(const tagVLAPResetOutPhoneBindResponse* r)
{
    HeaderOnly(r, L"OnCancelOutPhoneBindResponse->[nRetCode:%d]");
}

// The four lengths are logged only after success, so a missing second entry means the request
// failed, not that the limits are zero.
void SMMaxLength(const tagVLAPPullSMMaxLengthResponse* r)
{
    Answer(r, L"OnSMessageMaxLenResponse->[nRetCode:%d]", [](const tagVLAPPullSMMaxLengthResponse& a) {
        Line(L"OnSMessageMaxLenResponse->[nRetCode:%d],[nSingleSmsMaxLength:%d],[nEnglishSmsMaxLength:%d],"
             L"[nEnAndChSmsMaxLength:%d],[nLongSmsMaxLength:%d]",
            int(a.nRetCode), int(a.nSingleSmsMaxLength), int(a.nEnglishSmsMaxLength), int(a.nEnAndChSmsMaxLength),
            int(a.nLongSmsMaxLength));
    });
}

void MobileDetail(const tagVLAPMobileDetailResponse* r)
{
    Answer(r, L"OnPullMobileDetailResponse->[nRetCode:%d]", [](const tagVLAPMobileDetailResponse& a) {
        // The detail is a member of the answer and not a pointer, so it needs no null test of its
        // own.
        const tagVLAPMobileDetail& m = a.MobileDetail;
        Line(L"OnPullMobileDetailResponse->[nRetCode:%d],[llMobilePrex:%I64d],[pstrBossType:%s],[pstrCityName:%s],"
             L"[pstrMobileType:%s],[pstrProvinceName:%s]",
            int(a.nRetCode), m.llMobilePrex, m.pstrBossType, m.pstrCityName, m.pstrMobileType, m.pstrProvinceName);
    });
}

// The limit and the amount consumed are 64-bit values logged as received, with no scaling.
void ConsumeLimit(const tagVLAPConsumeLimitResponse* r)
{
    Answer(r, L"OnPullConsumeLimitedResponse->[nRetCode:%d]", [](const tagVLAPConsumeLimitResponse& a) {
        Line(L"OnPullConsumeLimitedResponse->[nRetCode:%d],[bIsLimit:%d],[llConsumeLimit:%I64d],[llConsumeed:%I64d]",
            int(a.nRetCode), int(a.bIsLimit), a.llConsumeLimit, a.llConsumeed);
    });
}

void CompleteIVRInfo(const tagVLAPCompleteIVRInfoResponse* r)
{
    HeaderOnly(r, L"OnIVRInfoCompleteResponse->[nRetCode:%d]");
}

// Some labels differ from the field names: llBalance is logged as llOrgAccontBalance and bIsLimit
// as nLimitedAccont. MaxCallDur uses the same balance label but writes bIsLimit under its own
// name, so a search across both entries needs both spellings.
void BalanceEtc(const tagVLAPPullBalanceEtcResponse* r)
{
    Answer(r, L"OnPullBalanceETCResponse->[nRetCode:%d]", [](const tagVLAPPullBalanceEtcResponse& a) {
        Line(L"OnPullBalanceETCResponse->[nRetCode:%d],[nServiceType:%d],[llOrgAccontBalance:%I64d],"
             L"[llOrgAccontAdditionalBalance:%I64d],[nLimitedAccont:%d],[llConsumeed:%I64d],[llConsumeLimit:%I64d],"
             L"[llPrice:%I64d],[pstrCallPhoneNo:%s],[pstrCalledPhoneNo:%s]",
            int(a.nRetCode), int(a.nServiceType), a.llBalance, a.llAdditionalBalance, int(a.bIsLimit), a.llConsumeed,
            a.llConsumeLimit, a.llPrice, a.pstrCallPhoneNo, a.pstrCalledPhoneNo);
    });
}

// All fields go into one entry whatever the result code is. A duration or balance should therefore
// be read together with the nRetCode at the start of the same line.
void MaxCallDur(const tagVLAPPullMaxCallDurResponse* r)
{
    if (r)
        Line(L"OnPullMaxCallDurResponse->[nRetCode:%d],[llOrgId:%I64d],[llUserId:%I64d],[llOrgAccontBalance:%I64d],"
             L"[llOrgAccontAdditionalBalance:%I64d][bIsLimit:%d],[llConsumeed:%I64d],[llConsumeLimit:%I64d],"
             L"[llMaxCallDur:%I64d],[llPrice:%I64d],[pstrCallPhoneNo:%s],[pstrCalledPhoneNo:%s]",
            int(r->nRetCode), r->llOrgId, r->llUserId, r->llBalance, r->llAdditionalBalance, int(r->bIsLimit),
            r->llConsumeed, r->llConsumeLimit, r->llMaxCallDur, r->llPrice, r->pstrCallPhoneNo, r->pstrCalledPhoneNo);
}

void DelSeatPhone(const tagVLAPDelSeatPhoneResponse* r)
{
    HeaderOnly(r, L"OnDelSeatPhoneResponse->[nRetCode:%d]");
}

// Writes two entries, the common message part first and the notice's own fields second. The log
// call is made separately for each, so they are tied together only by their order.
void IMNotice(const tagVLAPIMNoticeMessage* r)
{
    if (!r)
        return;
    MessageDetailLine(r->IMessageDetail);
    Line(L"PrintIMessageNoticeResponse->[pstrCreateTime:%s],[pstrViewUrl:%s]", r->pstrCreateTime, r->pstrViewUrl);
}

void IMPhoneOP(const tagVLAPIMPhoneOPTMessage* r)
{
    if (!r)
        return;
    // The common part comes first, as in IMNotice, and the second entry carries the name of the
    // message.
    MessageDetailLine(r->IMessageDetail);
    Line(L"OnIMPhoneOPMessage->[bListenPhoneFlag:%d],[bDisplayPhoneFlag:%d],[pstrPhoneNO:%s]", int(r->bListenPhoneFlag),
        int(r->bDisplayPhoneFlag), r->pstrPhoneNO);
}

void IMModifyMember(const tagVLAPIMModifyOrgMemberMessage* r)
{
    if (!r)
        return;
    // The department id in the second entry passes through Low32 because its label is paired with
    // %d, whereas the organisation and user ids in this first entry keep all 64 bits.
    MessageDetailLine(r->IMessageDetail);
    Line(L"OnIMModifyMemberMessage->[llNewDeptId:%d],[pstrUserName:%s],[pstrSeatPhone:%s],[pstrNewDeptName:%s],"
         L"[pstrInstantPosition:%s]",
        Low32(r->llNewDeptId), r->pstrUserName, r->pstrSeatPhone, r->pstrNewDeptName, r->pstrInstantPosition);
}

// Because the field line shares its prefix with PullAreaCode, the two are told apart by their
// labels, here the two phone flags, or by the header before them.
void PhoneOPPermission(const tagVLAPPhoneOPPermissionResponse* r)
{
    // The field line keeps the area-code answer's prefix.
    Answer(r, L"OnPullPhoneOPPermissionResponse->[nRetCode:%d]", [](const tagVLAPPhoneOPPermissionResponse& a) {
        Line(L"OnPullAreaCodeResponse->[nRetCode:%d],[bAnswerPhoneFlag:%d],[bExclusivePhoneFlag:%d]", int(a.nRetCode),
            int(a.bAnswerPhoneFlag), int(a.bExclusivePhoneFlag));
    });
}

void IVRSwitchSeatPhone(const tagVLAPIVRSwitchSeatPhoneMessage* r)
{
    if (!r)
        return;
    // This format has no places to fill, so Line is called without arguments. The entry serves as
    // the heading for the phone line that follows.
    Line(L"OnIVRSwitchSeatPhoneMessage");
    SeatPhoneItem(r->SeatPhone);
}

void PullAreaCode(const tagVLAPPullAreaCodeResponse* r)
{
    Answer(r, L"OnPullAreaCodeResponse->[nRetCode:%d]", [](const tagVLAPPullAreaCodeResponse& a) {
        Line(L"OnPullAreaCodeResponse->[nRetCode:%d],[pstrQzid:%s],[pstrAreaCode:%s]", int(a.nRetCode), a.pstrQZID,
            a.pstrAreaCode);
    });
}

void UpdateAreaCode(const tagVLAPUpdateAreaCodeResponse* r)
{
    HeaderOnly(r, L"OnUpdateAreaCodeResponse->[nRetCode:%d]");
}

// The organisation id is logged only after success. UpdateLastLoginOrg follows the same pattern,
// so the entries for reading and for updating can be compared by id.
void PullLastLoginOrg(const tagVLAPPullLastLoginOrgResponse* r)
{
    Answer(r, L"OnPullLastLoginOrgResponse->[nRetCode:%d]", [](const tagVLAPPullLastLoginOrgResponse& a) {
        Line(L"OnPullLastLoginOrgResponse->[nRetCode:%d],[llOrgId:%I64d]", int(a.nRetCode), a.llOrgId);
    });
}

void UpdateLastLoginOrg(const tagVLAPUpdateLastLoginOrgResponse* r)
{
    Answer(r, L"OnUpdateLastLoginOrgResponse->[nRetCode:%d]", [](const tagVLAPUpdateLastLoginOrgResponse& a) {
        Line(L"OnUpdateLastLoginOrgResponse->[nRetCode:%d],[llOrgId:%I64d]", int(a.nRetCode), a.llOrgId);
    });
}

// The server entries are written for any result code, as in SeatPhoneList. The port is widened to
// int to match %d.
void XrcServers(const tagVLAPPullDistributeXrcIpResponse* r)
{
    if (!r)
        return;
    Line(L"OnPullXrcDistributeIPResponse->[nRetCode:%d]", int(r->nRetCode));
    Items(r->XrcIPArray, [](const tagVLAPXrcDistributeIpDetail& s) {
        Line(L"XrcDistributeIp->[llId:%I64d],[llBelongServerId:%I64d],[pstrXrcIp:%s],[uPort:%d]", s.llId,
            s.llBelongServerId, s.pstrXrcIp, int(s.uPort));
    });
}

void XrcAccounts(const tagVLAPPullDistributeXrcAccountResponse* r)
{
    if (!r)
        return;
    Line(L"OnPullXrcDistributeAccountResponse->[nRetCode:%d]", int(r->nRetCode));
    // The password place in the format is filled with kMasked and not with a.pstrPassword, so the
    // received password is not passed to the log. Any field added to this line should keep that
    // rule.
    Items(r->XrcAccountArray, [](const tagVLAPXrcDistributeAccountDetail& a) {
        Line(L"XrcDistributeAccount->[bDefaultServer:%d],[llBelongServerId:%I64d],[pstrAccount:%s],[pstrPassword:%s]",
            int(a.bDefaultServer), a.llBelongServerId, a.pstrAccount, kMasked);
    });
}

// A push without a result code, logged as a single entry that names the account concerned.
void ForceOffLine(const tagVLAPForceOffLineMessage* r)
{
    if (r)
        Line(L"OnForceOffLineMessage->[pstrQZId:%s]", r->pstrQZID);
}

// From here to UpdateUPSMRecvStrategy only result codes are logged, so these entries show that an
// answer arrived and how it ended, but not which request it belongs to.
void RequestReject(const tagVLAPReqRejectResponse* r)
{
    HeaderOnly(r, L"OnRequestRejectNotify->[nRetCode:%d]");
}

void DataInvalid(const tagVLAPDataInvalidResponse* r)
{
    HeaderOnly(r, L"OnDataInvalidNotify->[nRetCode:%d]");
}

void UpdateUPSMRecvMobile(const tagVLAPUpdateUPSMRecvMobileResponse* r)
{
    HeaderOnly(r, L"UpdateUPSMRecvMobile->[nRetCode:%d]");
}

void UpdatePermission(const tagVLAPUpdatePermissionResponse* r)
{
    HeaderOnly(r, L"OnPullUpdatePermission->[nRetCode:%d]");
}

void UpdateUPSMRecvStrategy(const tagVLAPUpdateUPSMRecvStrategyResponse* r)
{
    HeaderOnly(r, L"UpdateUPSMRecvStrategyResponse->[nRetCode:%d]");
}

// Differs from SMState in having no report text. Both cut the server id in the same way, so their
// entries can be matched by message id and by the shortened server id.
void SMTmpState(const tagVLAPSMTmpStateMessage* r)
{
    if (r)
        Line(L"OnSMTmpStateResponse->[nState:%d],[pstrSMessageId:%s],[lSmsServerId:%d],[pstrToMobile:%s]",
            int(r->nState), r->pstrSMessageId, Low32(r->lSmsServerId), r->pstrToMobile);
}

// This record names its code uRetCode, while Answer and HeaderOnly read nRetCode, so the null test
// and both entries are written out here. The second entry follows whatever the code is.
void SMTmpStateRecvNotify(const tagVLAPSMTmpStateMessageRecvNotify* r)
{
    if (!r)
        return;
    Line(L"VLAPSMTmpStateMessageRecvNotify->[nRetCode:%d]", int(r->uRetCode));
    Line(L"[uRetCode:%d],[pstrSMessageId:%s],[uResultCode:%d],[lSmsServerId:%d]", int(r->uRetCode), r->pstrSMessageId,
        int(r->uResultCode), Low32(r->lSmsServerId));
}

// The server id is logged with all 64 bits here, unlike in the message state entries: an id of
// 4294967301 appears in full here but as 5 there. The tabs and spaces before pstrReceiveMoblieNo
// are part of the logged text, so a tool that splits the line at "],[" must allow for them.
void UPInternetMessage(const tagVLAPUPInternetMessage* r)
{
    if (r)
        Line(L"OnUpInternetMessageResponse->[llOrgId:%I64d],[llBillOrgId:%I64d],[fromUserId:%I64d],"
             L"[lSmsServerId:%I64d],[pstrSMessageId:%s],\t\t   [pstrReceiveMoblieNo:%s],[pstrMsgContent:%s]",
            r->llOrgId, r->llBillOrgId, r->fromUserId, r->lSmsServerId, r->pstrSMessageId, r->pstrReceiveMoblieNo,
            r->pstrMsgContent);
}

// The organisation id is shortened by Low32, so it equals the id in other entries only while that
// id fits in a signed 32-bit number, up to 2147483647.
void OperSynMsg(const tagVLAPOperateSynchronousMessagePush* r)
{
    if (r)
        Line(L"OnOperSynMsgResponse->[MsgType:%d],[OrgID:%d],[Resend:%d]", int(r->nMessageType), Low32(r->llOrgId),
            int(r->bResend));
}

// Both ids are written in full, and a null record leaves no entry.
void QDNewTask(const tagVLQDNewTask* r)
{
    if (r)
        Line(L"OnQDNewTask->[llOrgId:%I64d],[llUserId:%I64d]", r->llOrgId, r->llUserId);
}

} // namespace vlau::dump
