// The codes the call windows compare against: the state line's codes (each has its text in
// CSCallBaseDlg::GetCallStateText), the telephone service's answers to the call-duration
// query, and the main program's window messages. The numbers are the windows' contract with
// the engine, the services and the main program, so they never change.
#pragma once

#include "QPKernel_i.h"
#include "VLServiceM_i.h"

namespace qpui {

enum emCallStateCode : int {
    eCallConnectingSeat = 0, // "正在接通您的接听话机", as 1 and 15
    eCallDiallingSeat = 1,
    eCallDisconnected = 2,
    eCallVoiceMail = 3,
    eCallUnreachable = 4,
    eCallNoNumber = 5,
    eCallHangingUp = 6,
    eCallHangUpFailed = 7,
    eCallNoBalance = 8,
    eCallReadingAccount = 9,
    eCallBalanceFailed = 10,
    eCallTalking = 11,
    eCallHoldFailed = 12,
    eCallResumeFailed = 13,
    eCallOnHold = 14,
    eCallReconnectingSeat = 15,
    eCallCalleeRinging = 16,
    eCallSeatRinging = 17,
    // 18 to 22 and 24 to 27: an action the platform refused ("呼叫失败\n"); 18 also when the
    // engine cannot open a session while another one is being set up.
    eCallFailed = 18,
    eCallTimedOut = 23,
    eCallLinesFull = 28,
    eCallSeatUpDiallingPeer = 29,
    eCallPeerUpDiallingSeat = 30,
    eCallRequestTimedOut = 31,
    // The charge refusals; the charge message box tells the reason.
    eChargePersonalBalance = 32,
    eChargeEnterpriseBalance = 33,
    eChargeNoPolicy = 34,
    eChargeOverLimit = 35,
    eCallNumberDisabled = 36,
    eChargeSystemError = 37,
    eCallNew = 38,
    eCallSwitchLine = 39,
    eCallConnectingPeer = 40, // shown with its own text while the line already talks
};

// The state code an outgoing call's action answer shows; `unchanged` for any other pair.
inline int ActionReturnCode(LONG result, USHORT res, int unchanged)
{
    if (result == eQPAction_Answered) {
        if (res == eQPPlatform_LinesFull)
            return eCallLinesFull;
        return res == eQPPlatform_ExecutionFailed ? eCallFailed : unchanged;
    }
    // Each library failure has a code of its own; all but the time-out read "呼叫失败\n".
    static constexpr struct {
        LONG result;
        int code;
    } kFailures[] = {{eQPAction_ExecutionFailed, eCallFailed}, {eQPAction_ParameterError, 19},
        {eQPAction_StateError, 20}, {eQPAction_MemoryError, 21}, {eQPAction_NetworkError, 22},
        {eQPAction_TimedOut, eCallTimedOut}, {eQPAction_LengthError, 24}, {eQPAction_SessionUnknown, 25},
        {eQPAction_DataExists, 26}, {eQPAction_Exception, 27}};
    for (const auto& failure : kFailures)
        if (failure.result == result)
            return failure.code;
    return unchanged;
}

// The telephone service's return code of a call-duration query; any other is no answer.
enum emMaxCallDurResult : int {
    eMaxDurUnlimited = 1,
    eMaxDurLimited = 2,      // allowed for the duration given
    eMaxDurOverLimit = 3,    // the monthly spending limit is used up
    eMaxDurLowBalance = 4,   // personal or organisation account
    eMaxDurNoPolicy = 5,     // no charging policy
    eMaxDurNumberDisabled = 8, // the answering phone or the outgoing number
    eMaxDurQueryFailed = 10,
};

// The main program's message about a call window (message type
// eVLMSG_MESSAGE_INTER_MASSISTANT both ways): the window shows itself, or (back, its value
// the record's first integer) is asked forward.
enum emAssistantAction : INT {
    eAssistantShown = 2,
    eAssistantRaise = 3,
};

} // namespace qpui
