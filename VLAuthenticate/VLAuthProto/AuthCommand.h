// Command numbers of the authentication protocol. Requests run 0x100000xx and are answered
// under the same number with the top digit 8; the server's pushes are 0x100000xx too and are
// acknowledged under their number with the top digit 8; server notices are 0x2000000x.
#pragma once

#include <cstdint>

namespace vlap::cmd {

// Requests (client to server).
inline constexpr uint32_t kLogin = 0x10000001;
inline constexpr uint32_t kLinkPacket = 0x10000002;
inline constexpr uint32_t kLogout = 0x10000003;
inline constexpr uint32_t kGetOrgList = 0x10000004;
inline constexpr uint32_t kGetOrgState = 0x10000005;
inline constexpr uint32_t kGetOutPhoneList = 0x10000006;
inline constexpr uint32_t kGetOrgBalance = 0x10000007;
inline constexpr uint32_t kSendSM = 0x10000008;
inline constexpr uint32_t kGetSeatPhoneList = 0x10000011;
inline constexpr uint32_t kSwitchSeatPhone = 0x10000012;
inline constexpr uint32_t kGetUserDetail = 0x10000013;
inline constexpr uint32_t kUpdateUserDetail = 0x10000014;
inline constexpr uint32_t kAddSeatPhone = 0x10000015;
inline constexpr uint32_t kClientInitReady = 0x10000016;
inline constexpr uint32_t kGetXRCAccountAndPsw = 0x10000017;
inline constexpr uint32_t kSwitchOutPhone = 0x10000018;
inline constexpr uint32_t kModifyPassword = 0x10000019;
inline constexpr uint32_t kModifySeatPhone = 0x10000020;
inline constexpr uint32_t kSetHideOutPhone = 0x10000021;
inline constexpr uint32_t kPullSMMaxLength = 0x10000022;
inline constexpr uint32_t kPullMobilePhoneDetail = 0x10000023;
inline constexpr uint32_t kGetConsumelimit = 0x10000024;
inline constexpr uint32_t kCompleteIVRInfo = 0x10000025;
inline constexpr uint32_t kPullBalancETC = 0x10000026;
inline constexpr uint32_t kPullMaxCallDur = 0x10000027;
inline constexpr uint32_t kDelSeatPhone = 0x10000028;
inline constexpr uint32_t kPullPhoneOPPermission = 0x10000032;
inline constexpr uint32_t kGetAreaCode = 0x10000043;
inline constexpr uint32_t kUpdateAreaCode = 0x10000044;
inline constexpr uint32_t kGetCurrentOrg = 0x10000045;
inline constexpr uint32_t kUpdateCurrentOrg = 0x10000046;
inline constexpr uint32_t kPullXrcDistributeServer = 0x10000047;
inline constexpr uint32_t kPullXrcDistributeAccountAndPsw = 0x10000048;
inline constexpr uint32_t kUpdateUPSMRecvMobile = 0x10000050;
inline constexpr uint32_t kGetUpdatePermission = 0x10000051;
inline constexpr uint32_t kUpdateUPSMRecvStrategy = 0x10000052;
inline constexpr uint32_t kSendGroupSM = 0x10000057;

// Pushes (server to client).
inline constexpr uint32_t kPushSMState = 0x10000009;
inline constexpr uint32_t kPushReplySM = 0x10000010;
inline constexpr uint32_t kPushIMNotice = 0x10000029;
inline constexpr uint32_t kPushIMPhoneChange = 0x10000030;
inline constexpr uint32_t kPushIMModifyMember = 0x10000031;
inline constexpr uint32_t kPushIVRSwitchSeatPhone = 0x10000037;
inline constexpr uint32_t kPushSMTmpState = 0x10000058;
inline constexpr uint32_t kPushInternetMessage = 0x10000059;
inline constexpr uint32_t kPushOperSynMsg = 0x10000060;
inline constexpr uint32_t kPushQDNewTask = 0x10000069;

// Acknowledgements of pushes (client to server), answered under the same number.
inline constexpr uint32_t kAckSMState = 0x80000009;
inline constexpr uint32_t kAckReplySM = 0x80000010;
inline constexpr uint32_t kAckIMNotice = 0x80000029;
inline constexpr uint32_t kAckIMPhoneChange = 0x80000030;
inline constexpr uint32_t kAckIMModifyMember = 0x80000031;
inline constexpr uint32_t kAckIVRSwitchSeatPhone = 0x80000037;
inline constexpr uint32_t kAckSMTmpState = 0x80000058;
inline constexpr uint32_t kAckInternetMessage = 0x80000059;
inline constexpr uint32_t kAckQDNewTask = 0x80000069;

// Server notices, not acknowledged.
inline constexpr uint32_t kNoticeForceOffline = 0x20000001;
inline constexpr uint32_t kNoticeIllegalRequest = 0x20000002;
inline constexpr uint32_t kNoticeDataInvalid = 0x20000003;

// The answer of a request, or the acknowledgement of a push: the top digit 1 becomes 8.
constexpr uint32_t AnswerOf(uint32_t command)
{
    return (command & 0x0FFFFFFFu) | 0x80000000u;
}
// Answers and acknowledgements carry the top bit; pushes and notices do not.
constexpr bool IsAnswer(uint32_t command)
{
    return (command & 0x80000000u) != 0;
}

} // namespace vlap::cmd

namespace vlap {

// The constant name of a command the client receives (answers, pushes, server notices);
// "AUTH_COMMAND_UNKNOWN" for every other number.
const char* AuthCommandName(uint32_t command);

} // namespace vlap
