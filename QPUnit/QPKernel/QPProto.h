// The engine's protocol object: the binding of the call-control library (loaded by path
// beside the program) and the action thread that calls it one action at a time.
#pragma once

#include "QPKernel_i.h"
#include "QPRecords.h"

#include "CallCtrl.h"

#include <initializer_list>
#include <memory>
#include <mutex>

namespace qpk {

// The call-control library's file, in the executable's own folder.
inline constexpr const char* kCallCtrlLibrary = "libZRQ_XrcProxy.so";

// Thread message carrying a QP_ACTION* in LPARAM.
inline constexpr UINT WM_QP_ACTION = WM_APP + 0x64;
// Exit code of the action thread.
inline constexpr DWORD kActionThreadExit = 0x2001;

// The process's call-control object while the library is bound, else null.
ICallCtrl* BoundCallCtrl();
bool IsCallCtrlBound();

class CQPProto {
public:
    CQPProto() = default;
    CQPProto(const CQPProto&) = delete;
    CQPProto& operator=(const CQPProto&) = delete;
    ~CQPProto();

    // Binds the library unless bound, creates the action thread unless one exists and points
    // the event module at `engine`. 0, or 1 when the engine is missing, the binding fails or
    // the thread cannot be created. The engine stays referenced until Stop.
    int Start(IQPProtoStub* engine);
    // Ends the action thread (waiting for the action in flight), then lets the library go.
    int Stop();
    bool HasThread() const;

    // Posters: 0 posted (or dropped when there is no thread), 1 no memory, 2 a needed text
    // is missing.
    int PostLoginXrc(const char* account, const char* password, LONGLONG serverId);
    int PostDialSeat(LONG sessionId, const char* number);
    int PostHookSeat() { return PostSimple(eActHookSeat, 0); }
    int PostDialUser(LONG sessionId, const char* userNumber, const char* displayNumber, USHORT hide,
        USHORT maxDuration, USHORT dialType);
    int PostHookUser(LONG sessionId, USHORT callId) { return PostSimple(eActHookUser, sessionId, callId); }
    int PostHoldUser(LONG sessionId, USHORT callId) { return PostSimple(eActHoldUser, sessionId, callId); }
    int PostStartCallRec(LONG sessionId, USHORT callId) { return PostSimple(eActStartCallRec, sessionId, callId); }
    int PostStopCallRec(LONG sessionId, USHORT callId) { return PostSimple(eActStopCallRec, sessionId, callId); }
    int PostAcceptUser(LONG sessionId, USHORT callId) { return PostSimple(eActAcceptUser, sessionId, callId); }
    int PostSendDTMF(LONG sessionId, USHORT callId, const char* digits);
    int PostSeatJoinConf() { return PostSimple(eActSeatJoinConf, 0); }
    int PostSeatLeaveConf() { return PostSimple(eActSeatLeaveConf, 0); }
    int PostUserJoinConf(LONG sessionId, USHORT callId) { return PostSimple(eActUserJoinConf, sessionId, callId); }
    int PostSetConfUser(LONG sessionId, USHORT callId, USHORT type)
    {
        return PostSimple(eActSetConfUser, sessionId, callId, type);
    }
    int PostConfToTalk(LONG sessionId, USHORT callId) { return PostSimple(eActConfToTalk, sessionId, callId); }
    int PostStartConfRec() { return PostSimple(eActStartConfRec, 0); }
    int PostStopConfRec() { return PostSimple(eActStopConfRec, 0); }
    int PostCallInTransfer(LONG sessionId, const char* source, const char* target, const char* type);
    int PostTransferDecide(LONG sessionId, const char* decision);

    // The one library call made on the caller's thread: 0 when logged out, else 1.
    int DirectLogout();

private:
    static DWORD WINAPI ThreadProc(LPVOID param);
    DWORD Run();
    int Post(std::unique_ptr<QP_ACTION> action);
    int PostSimple(INT type, LONG sessionId, USHORT callId = 0, USHORT extra = 0);
    template <class Fill>
    int Build(INT type, LONG sessionId, std::initializer_list<const char*> needed, Fill fill);

    mutable std::mutex m_lock; // thread id and engine, against the posters
    IQPProtoStub* m_pEngine = nullptr; // referenced from Start to Stop
    HANDLE m_hThread = nullptr;
    DWORD m_dwThreadId = 0;
    bool m_bUsesLibrary = false;
};

// Runs one action against the library and gives its result (outputs zeroed first).
QP_ACTION_RESULT ExecuteAction(ICallCtrl& ctrl, const QP_ACTION& action);

} // namespace qpk
