// The record dump: before the layer acts on an answer or a push it writes the record into its
// log, a header line and, for a successful answer, the fields (category 1, level 1). A null
// record writes nothing. Call-server passwords are written masked, never as sent.
#pragma once

#include "VLAuthProto_i.h"

namespace vlau::dump {

// The text written in place of a secret.
inline constexpr const wchar_t* kMasked = L"******";

// Each dump reads its record through a pointer to const and returns nothing, so the record cannot
// be changed through that pointer and the caller is not told whether a line was written. The
// functions have names of their own instead of being overloads of one name, so a new record type
// needs a new declaration here.
void Login(const tagVLAPLoginResponse* r);
void Logout(const tagVLAPLogoutResponse* r);
void OrgList(const tagVLAPOrgListResponse* r);
void OrgState(const tagVLAPOrgStateResponse* r);
void OutPhoneList(const tagVLAPOutPhoneListResponse* r);
void Balance(const tagVLAPBalanceResponse* r);
void SendSM(const tagVLAPSendSMResponse* r);
// Message and Response records stand mixed in this list, so the parameter type, not the position,
// tells which of the two a function takes.
void SMState(const tagVLAPSMStateMessage* r);
void UPSMS(const tagVLAPUPSMMessage* r);
void SeatPhoneList(const tagVLAPSeatPhoneListResponse* r);
// The record type is spelled tagVLAPSwtichSeatPhoneResponse; a search for the usual spelling
// misses it.
void SwitchSeatPhone(const tagVLAPSwtichSeatPhoneResponse* r);
void UserDetail(const tagVLAPGetLADetailResponse* r);
void UpdateUserDetail(const tagVLAPUpdateLADetailResponse* r);
void AddSeatPhone(const tagVLAPAddSeatPhoneResponse* r);
void ClientReadied(const tagVLAPClientReadiedResponse* r);
void SwitchOutPhone(const tagVLAPSwitchOutPhoneResponse* r);
void ModifyPassword(const tagVLAPModifyPasswordResponse* r);
void ModifySeatPhone(const tagVLAPModifySeatPhoneResponse* r);
void CancelOutPhoneBind(const tagVLAPResetOutPhoneBindResponse* r);
void SMMaxLength(const tagVLAPPullSMMaxLengthResponse* r);
void MobileDetail(const tagVLAPMobileDetailResponse* r);
void ConsumeLimit(const tagVLAPConsumeLimitResponse* r);
void CompleteIVRInfo(const tagVLAPCompleteIVRInfoResponse* r);
void BalanceEtc(const tagVLAPPullBalanceEtcResponse* r);
void MaxCallDur(const tagVLAPPullMaxCallDurResponse* r);
void DelSeatPhone(const tagVLAPDelSeatPhoneResponse* r);
void IMNotice(const tagVLAPIMNoticeMessage* r);
void IMPhoneOP(const tagVLAPIMPhoneOPTMessage* r);
void IMModifyMember(const tagVLAPIMModifyOrgMemberMessage* r);
void PhoneOPPermission(const tagVLAPPhoneOPPermissionResponse* r);
void IVRSwitchSeatPhone(const tagVLAPIVRSwitchSeatPhoneMessage* r);
void PullAreaCode(const tagVLAPPullAreaCodeResponse* r);
void UpdateAreaCode(const tagVLAPUpdateAreaCodeResponse* r);
void PullLastLoginOrg(const tagVLAPPullLastLoginOrgResponse* r);
void UpdateLastLoginOrg(const tagVLAPUpdateLastLoginOrgResponse* r);
void XrcServers(const tagVLAPPullDistributeXrcIpResponse* r);
// A secret in the record has to go to the log as kMasked. That text has a fixed six characters, so
// the log shows neither the secret nor its length.
void XrcAccounts(const tagVLAPPullDistributeXrcAccountResponse* r);
void ForceOffLine(const tagVLAPForceOffLineMessage* r);
void RequestReject(const tagVLAPReqRejectResponse* r);
void DataInvalid(const tagVLAPDataInvalidResponse* r);
void UpdateUPSMRecvMobile(const tagVLAPUpdateUPSMRecvMobileResponse* r);
void UpdatePermission(const tagVLAPUpdatePermissionResponse* r);
void UpdateUPSMRecvStrategy(const tagVLAPUpdateUPSMRecvStrategyResponse* r);
void SMTmpState(const tagVLAPSMTmpStateMessage* r);
// Takes a record type of its own, not the one SMTmpState takes, although the two names differ only
// in their ending.
void SMTmpStateRecvNotify(const tagVLAPSMTmpStateMessageRecvNotify* r);
void UPInternetMessage(const tagVLAPUPInternetMessage* r);
void OperSynMsg(const tagVLAPOperateSynchronousMessagePush* r);
// The one record in this list whose type name starts with tagVLQD instead of tagVLAP.
void QDNewTask(const tagVLQDNewTask* r);

} // namespace vlau::dump
