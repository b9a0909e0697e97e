// Reads whole received packets (answers, pushes, server notices) into the record that the
// event of their command carries, and frees what reading allocated.
#pragma once

#include "VLAuthProto_i.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vlap {

// The body of a decoded packet: the record of its command. Answers and answers to
// acknowledgements begin with their 16-bit result code (`head`).
union AuthAnswerBody {
    struct {
        SHORT nRetCode;
    } head;
    tagVLAPLoginResponse login;
    tagVLAPLogoutResponse logout;
    tagVLAPOrgListResponse orgList;
    tagVLAPOrgStateResponse orgState;
    tagVLAPOutPhoneListResponse outPhoneList;
    tagVLAPBalanceResponse balance;
    tagVLAPSendSMResponse sendSM;
    tagVLAPSeatPhoneListResponse seatPhoneList;
    tagVLAPSwtichSeatPhoneResponse switchSeatPhone;
    tagVLAPGetLADetailResponse getDetail;
    tagVLAPUpdateLADetailResponse updateDetail;
    tagVLAPAddSeatPhoneResponse addSeatPhone;
    tagVLAPClientReadiedResponse clientReadied;
    tagVLAPZRQAccountAndPswResponse xrcAccountAndPsw;
    tagVLAPSwitchOutPhoneResponse switchOutPhone;
    tagVLAPModifyPasswordResponse modifyPassword;
    tagVLAPModifySeatPhoneResponse modifySeatPhone;
    tagVLAPResetOutPhoneBindResponse resetOutPhoneBind;
    tagVLAPPullSMMaxLengthResponse smMaxLength;
    tagVLAPMobileDetailResponse mobileDetail;
    tagVLAPConsumeLimitResponse consumeLimit;
    tagVLAPCompleteIVRInfoResponse completeIVRInfo;
    tagVLAPPullBalanceEtcResponse balanceEtc;
    tagVLAPPullMaxCallDurResponse maxCallDur;
    tagVLAPDelSeatPhoneResponse delSeatPhone;
    tagVLAPPhoneOPPermissionResponse phoneOPPermission;
    tagVLAPPullAreaCodeResponse pullAreaCode;
    tagVLAPUpdateAreaCodeResponse updateAreaCode;
    tagVLAPPullLastLoginOrgResponse pullLastOrg;
    tagVLAPUpdateLastLoginOrgResponse updateLastOrg;
    tagVLAPPullDistributeXrcIpResponse xrcIp;
    tagVLAPPullDistributeXrcAccountResponse xrcAccount;
    tagVLAPUpdateUPSMRecvMobileResponse updateUPSMRecvMobile;
    tagVLAPUpdatePermissionResponse updatePermission;
    tagVLAPUpdateUPSMRecvStrategyResponse updateUPSMRecvStrategy;
    tagVLAPSMStateMessage smState;
    tagVLAPSMTmpStateMessage smTmpState;
    tagVLAPUPSMMessage upsm;
    tagVLAPUPInternetMessage internetMessage;
    tagVLAPIMNoticeMessage imNotice;
    tagVLAPIMPhoneOPTMessage imPhoneChange;
    tagVLAPIMModifyOrgMemberMessage imModifyMember;
    tagVLAPIVRSwitchSeatPhoneMessage ivrSwitchSeatPhone;
    tagVLAPForceOffLineMessage forceOffLine;
    tagVLAPReqRejectResponse reqReject;
    tagVLAPDataInvalidResponse dataInvalid;
    tagVLAPOperateSynchronousMessagePush operSynMsg;
    tagVLQDNewTask qdNewTask;
    tagVLAPSMStateMessageRecvNotify ackSMState;
    tagVLAPSMTmpStateMessageRecvNotify ackSMTmpState;
    tagVLAPUPSMMessageRecvNotify ackReplySM;
    tagVLAPIMMessageRecvNotify ackIM;
    tagVLAPIVRSwitchSeatPhoneMessageRecvNotify ackIVRSwitchSeatPhone;
};

// A decoded answer or push: serial, command, and the body, zero until filled.
struct tagAuthAnswer {
    tagAuthAnswer() { std::memset(static_cast<void*>(this), 0, sizeof *this); }
    uint32_t serial;
    uint32_t command;
    uint16_t reserved;
    AuthAnswerBody body;
};

using AuthEventFn = HRESULT (_IVLAuthProtocolEvents::*)(VARIANT, ULONG);

// Calls f(record, event) with the body's record for the command and the event that carries
// it; false for a command without an event (0x80000002, 0x80000059, 0x80000069, any
// unknown number), whose body holds nothing.
template <class F>
bool VisitAnswer(uint32_t command, AuthAnswerBody& b, F&& f)
{
    using E = _IVLAuthProtocolEvents;
    switch (command) {
    case 0x80000001: f(b.login, &E::OnLoginResponse); return true;
    case 0x80000003: f(b.logout, &E::OnLogoutResponse); return true;
    case 0x80000004: f(b.orgList, &E::OnPullOrgListResponse); return true;
    case 0x80000005: f(b.orgState, &E::OnPullOrgStateResponse); return true;
    case 0x80000006: f(b.outPhoneList, &E::OnPullOrgOutPhoneListResponse); return true;
    case 0x80000007: f(b.balance, &E::OnPullOrgBalanceResponse); return true;
    case 0x80000008: f(b.sendSM, &E::OnSendSMSResponse); return true;
    case 0x10000009: f(b.smState, &E::OnSMStateResponse); return true;
    case 0x10000010: f(b.upsm, &E::OnUPSMSResponse); return true;
    case 0x80000011: f(b.seatPhoneList, &E::OnPullSeatPhoneListResponse); return true;
    case 0x80000012: f(b.switchSeatPhone, &E::OnSwitchSeatPhoneResponse); return true;
    case 0x80000013: f(b.getDetail, &E::OnPullUserDetailResponse); return true;
    case 0x80000014: f(b.updateDetail, &E::OnUpdateUserDetailResponse); return true;
    case 0x80000015: f(b.addSeatPhone, &E::OnAddSeatPhoneResponse); return true;
    case 0x80000016: f(b.clientReadied, &E::OnClientReadiedResponse); return true;
    case 0x80000017: f(b.xrcAccountAndPsw, &E::OnPullXrcAccountAndPasswordResponse); return true;
    case 0x80000018: f(b.switchOutPhone, &E::OnSwtichOutPhoneResponse); return true;
    case 0x80000019: f(b.modifyPassword, &E::OnModifyPasswordResponse); return true;
    case 0x80000020: f(b.modifySeatPhone, &E::OnModifySeatPhoneResponse); return true;
    case 0x80000021: f(b.resetOutPhoneBind, &E::OnCancelOutPhoneBindResponse); return true;
    case 0x80000022: f(b.smMaxLength, &E::OnSMessageMaxLenResponse); return true;
    case 0x80000023: f(b.mobileDetail, &E::OnPullMobileDetailResponse); return true;
    case 0x80000024: f(b.consumeLimit, &E::OnPullConsumeLimitedResponse); return true;
    case 0x80000025: f(b.completeIVRInfo, &E::OnIVRInfoCompleteResponse); return true;
    case 0x80000026: f(b.balanceEtc, &E::OnPullBalanceETCResponse); return true;
    case 0x80000027: f(b.maxCallDur, &E::OnPullMaxCallDurResponse); return true;
    case 0x80000028: f(b.delSeatPhone, &E::OnDelSeatPhoneResponse); return true;
    case 0x10000029: f(b.imNotice, &E::OnIMNoticeMessage); return true;
    case 0x10000030: f(b.imPhoneChange, &E::OnIMPhoneOPMessage); return true;
    case 0x10000031: f(b.imModifyMember, &E::OnIMModifyMemberMessage); return true;
    case 0x80000032: f(b.phoneOPPermission, &E::OnPullPhoneOPPermissionResponse); return true;
    case 0x10000037: f(b.ivrSwitchSeatPhone, &E::OnIVRSwitchSeatPhoneMessage); return true;
    case 0x80000043: f(b.pullAreaCode, &E::OnPullAreaCodeResponse); return true;
    case 0x80000044: f(b.updateAreaCode, &E::OnUpdateAreaCodeResponse); return true;
    case 0x80000045: f(b.pullLastOrg, &E::OnPullLastLoginOrgResponse); return true;
    case 0x80000046: f(b.updateLastOrg, &E::OnUpdateLastLoginOrgResponse); return true;
    case 0x80000047: f(b.xrcIp, &E::OnPullXrcDistributeIPResponse); return true;
    case 0x80000048: f(b.xrcAccount, &E::OnPullXrcDistributeAccountResponse); return true;
    case 0x20000001: f(b.forceOffLine, &E::OnForceOffLineMessage); return true;
    case 0x20000002: f(b.reqReject, &E::OnRequestRejectNotify); return true;
    case 0x20000003: f(b.dataInvalid, &E::OnDataInvalidNotify); return true;
    case 0x80000050: f(b.updateUPSMRecvMobile, &E::OnUpdateUPSMRecvMobileResponse); return true;
    case 0x80000051: f(b.updatePermission, &E::OnPullUpdatePermission); return true;
    case 0x80000052: f(b.updateUPSMRecvStrategy, &E::OnUpdateUPSMRecvStrategyResponse); return true;
    case 0x80000009: f(b.ackSMState, &E::OnSMStateRecvNotify); return true;
    case 0x80000010: f(b.ackReplySM, &E::OnUPSMRecvNotify); return true;
    case 0x80000029:
    case 0x80000030:
    case 0x80000031: f(b.ackIM, &E::OnIMMessageRecvNotify); return true;
    case 0x80000037: f(b.ackIVRSwitchSeatPhone, &E::OnIVRSwitchSeatPhoneMessageRecvNotify); return true;
    // A group message that timed out is answered under its request number.
    case 0x80000057:
    case 0x10000057: f(b.sendSM, &E::OnSendGSMSResponse); return true;
    case 0x10000058: f(b.smTmpState, &E::OnSMTmpStateResponse); return true;
    case 0x80000058: f(b.ackSMTmpState, &E::OnSMTmpStateRecvNotify); return true;
    case 0x10000059: f(b.internetMessage, &E::OnUPInternetMessageResponse); return true;
    case 0x10000060: f(b.operSynMsg, &E::OnOperSynMsgResponse); return true;
    case 0x10000069: f(b.qdNewTask, &E::OnQDNewTask); return true;
    }
    return false;
}

// Process-wide and stateless between packets; runs on the thread that delivers received
// data, one packet at a time.
class CAPDecoderAgent {
public:
    static CAPDecoderAgent& Instance();

    // Reads the header (and logs it) and the body of the command. False, with the record
    // untouched, for fewer than 12 bytes. The body is read from the bytes held, whatever
    // TotalLen claims, and never past them.
    bool Decode(const uint8_t* packet, size_t length, tagAuthAnswer& answer) const;
    // Frees every text and array in the body (decoded or copied from the request) and
    // leaves the body zero.
    void ReleaseBody(tagAuthAnswer& answer) const;
};

} // namespace vlap
