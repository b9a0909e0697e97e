// The engine's own records: the call actions its action thread runs, their results, and
// the events of the call-control platform as the event module hands them on.
#pragma once

#include "QPKernel_i.h"

#include "win/text_copy.h"
#include "win/types.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace qpk {

// Texts go into the records' fixed buffers cut to size - 1 bytes, never inside a UTF-8
// character, always terminated; a null text gives "".
using vl::CopyText;
// The same cut for an owned text.
std::string CutText(std::string_view text, size_t maxBytes);

// Action types are the contract's: the windows read them back from OnActionReturn.
using QPActionType = ::emQPActionType;
using enum ::emQPActionType;

// One action, allocated by its poster and freed by the action thread after use.
struct QP_ACTION {
    INT type = 0;
    INT sessionId = 0; // -1 for the login; 0 for the seat's own actions
    // Payload by type; texts are cut to their buffer and always terminated.
    char account[64] = {};
    char password[32] = {};
    char productType[12] = {};
    LONGLONG serverId = 0;
    char number[64] = {};        // seat number (2), user number (4), transfer source (24)
    char displayNumber[64] = {}; // display number (4), transfer target (24)
    char choice[16] = {};        // transfer type (24), decision (25)
    char digits[8] = {};
    USHORT callId = 0;
    USHORT hide = 0;
    USHORT maxDuration = 0;
    USHORT dialType = 0;
    USHORT holdType = 0;
    USHORT confType = 0;
};

// What the engine's protocol thread hands it: an action's result or a platform event.
enum QPRecordKind : INT { eQPRecordActionResult = 0, eQPRecordEvent = 1 };

// What the action thread hands the engine for each action.
struct QP_ACTION_RESULT {
    INT kind = eQPRecordActionResult;
    INT type = 0;
    INT sessionId = 0;
    INT R = 0;     // the library's result
    USHORT P = 0;  // usually the platform's result code (1 success)
    USHORT V = 0;
    ULONG W = 0;
    USHORT X = 0;
    LONGLONG confId = 0; // the conference actions' id, in place of W and X
};

// Event codes of the platform's spontaneous news.
enum QPEventCode : INT {
    eEvSeatDialing = 1,
    eEvUserIncoming = 14,
    eEvUserStateChange = 15,
    eEvSeatStateChange = 16,
    eEvUserHook = 17,
    eEvSeatHook = 18,
    eEvSeatRingBack = 20,
    eEvUserAnswer = 21,
    eEvSeatAnswer = 22,
    eEvUserRing = 23,
    eEvCallRecStop = 24,
    eEvConfRecStop = 25,
    eEvConfClose = 26,
    eEvSeatReload = 27,
    eEvUserReload = 28,
    eEvExceedCall = 29,
    eEvPlayRecFail = 30,
    eEvLoginConflict = 31,
    eEvNetInterrupt = 32,
    eEvIVRStateChange = 33,
};

// Text fields of the platform's events are sized in the platform's double-byte code page;
// held in UTF-8 a text may need half as many bytes again.
constexpr size_t Utf8Bytes(size_t ansiBytes)
{
    return ansiBytes * 3 / 2;
}

// One platform event (kind 1), built on the caller's stack and valid during ProcessEvent.
// Each code uses the fields it needs; texts are cut to the size its code gives them.
struct QP_EVENT {
    INT kind = eQPRecordEvent;
    USHORT callId = 0xFFFF;
    INT code = 0;
    USHORT state = 0;    // the user or seat state the event carries
    USHORT rec = 0;      // recording
    USHORT seatHook = 0; // the seat hung up
    USHORT cdrType = 0;
    ULONG rid = 0;
    LONGLONG confId = 0;
    char direct = 0;
    USHORT flag = 0; // IVR present
    char time[Utf8Bytes(32)] = {};
    char account[Utf8Bytes(32)] = {};
    char userPhone[Utf8Bytes(64)] = {};
    char seatPhone[Utf8Bytes(64)] = {};
    char seatNum[Utf8Bytes(64)] = {};
    char callRes[Utf8Bytes(128)] = {};
    char callDur[Utf8Bytes(32)] = {};
    char corpName[Utf8Bytes(64)] = {};
    char fileName[Utf8Bytes(64)] = {};
    char text[Utf8Bytes(32)] = {}; // the network-interrupt description
};

// The call id of events about the seat or without a call.
inline constexpr USHORT kNoCallId = 0xFFFF;

} // namespace qpk
