// The engine's sink of the call-control library's events: each callback is packed into a
// QP_EVENT and handed at once to the engine that started last.
#pragma once

#include "QPKernel_i.h"
#include "QPRecords.h"

#include "CallCtrl.h"

#include <mutex>
#include <string>

namespace qpk {

// The number of a user's hang-up as the session and the call ticket keep it: "00" before a
// number that is not Chinese-prefixed or is a Chinese mobile ("861" not followed by "0"),
// "00860" before the rest of any other "86" number; at most 63 characters.
std::string RewriteHookUserPhone(const char* number);

class CEventModule final : public IEvCall {
public:
    // The engine events go to from now on; null drops them. The module holds a reference.
    void SetTarget(IQPProtoStub* engine);
    // Forgets `engine` when it is the current target.
    void ClearTarget(IQPProtoStub* engine);

    void EvUserRing(USHORT callid, const char* time, USHORT userstate) override;
    void EvUserAnswer(USHORT callid, const char* time, USHORT userstate) override;
    void EvUserHook(USHORT callid, const char* account, USHORT type, const char* time, const char* userphone,
        const char* seatphone, const char* seatnum, const char* callres, const char* calldur, USHORT isrec,
        USHORT isseathook, ULONG rid) override;
    void EvUserIncoming(USHORT callid, const char* userphone, const char* time, const char* seatphone,
        const char* corpname, ULONG rid, USHORT seatstate) override;
    void EvUserStateChange(USHORT callid, USHORT userstate, USHORT isrec) override;
    void EvSeatStateChange(USHORT seatstate, const char* userphone, LONGLONG confid, USHORT isrec) override;
    void EvSeatRingBack(const char* time, USHORT seatstate) override;
    void EvSeatAnswer(const char* time, USHORT userstate, const char* userphone) override;
    void EvSeatHook(const char* time, USHORT isseathook, const char* callres, USHORT seatstate) override;
    void EvConfClose() override;
    void EvPlayRecFail(const char* res, const char* filename) override;
    void EvExceedCall(const char* account, USHORT type, const char* time, const char* userphone,
        const char* seatphone, const char* seatnum, const char* res, const char* calldur, USHORT isrec,
        USHORT isseathook, USHORT rid) override;
    void EvSeatReload(USHORT seatstate, const char* time, const char* userphone, const char* seatphone,
        LONGLONG confid, USHORT isrec) override;
    void EvUserReload(USHORT callid, USHORT userstate, const char* time, const char* userphone,
        const char* seatphone, LONGLONG confid, char direct, USHORT isrec, ULONG rid) override;
    void EvSeatDialing(USHORT seatstate) override;
    void EvConfRecStop() override;
    void EvCallRecStop(USHORT callid) override;
    void EvLoginConflict() override;
    void EvIVRStateChange(bool isivrexist) override;
    void EvNetInterrupt(const char* description) override;

private:
    void Forward(const QP_EVENT& event);

    std::mutex m_lock;
    IQPProtoStub* m_pEngine = nullptr; // referenced
};

// The process's one event module.
CEventModule& TheEventModule();

} // namespace qpk
