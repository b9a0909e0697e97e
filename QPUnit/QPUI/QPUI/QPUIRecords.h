// The call windows' own call-member records: what a window keeps of each call it shows and
// what it hands to IQPSUI::MakeCall (a pointer VARIANT to a tagSCallMemberList).
#pragma once

#include "QPKernel_i.h"

#include <string>

namespace qpui {

struct tagSCallMember {
    LONG lSessionID;       // the engine's session of this member's call, 0 before one exists
    LONG nMainSessionID;   // the window's main session, the cookie of its notices to the main program
    LONGLONG llRID;        // the platform's call record id
    ULONG uMaxDur;         // seconds, from the duration answer; 0 is no limit
    PHONE_INFO* pSelfPhone;      // owned, may be null
    CALL_PARTY_INFO* pCallParty; // owned, may be null
};

struct tagSCallMemberList {
    BYTE iMakeType; // 0 a single call
    INT nCount;
    tagSCallMember* pMembers; // nCount entries, owned
};

// An action return held back while the single-call windows merge into the talking window.
struct tagActionReturn {
    LONG lSessionID;
    LONG lActionResult;
    USHORT nRes;
    LONG lReserved;
};

// A web service answer's result when it knows nothing.
inline constexpr LONG kQDNoAnswer = 0;

// The quick-dial server's answer for one number: its phone id and what it knows of it.
struct tagQDPhoneIdInfo {
    LONG nResult = kQDNoAnswer;
    ULONG uPhoneId = 0;  // the web service's id of the number
    BYTE bHasFollow = 0; // follow-up records exist
    std::wstring strUserName;
    std::wstring strRemark;
    std::wstring strPhoneNum; // the number as the call window asked for it
};

} // namespace qpui
