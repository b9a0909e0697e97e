/*
 * Turns the call-control library's callbacks into engine events. Each callback builds a QP_EVENT
 * on its own stack with MakeEvent, fills in what it was given, and Forward passes the record's
 * address to the target engine on the calling thread. The target pointer is the only shared state;
 * m_lock covers reading and swapping it but is never held during a call into the engine. Events
 * that arrive while no target is set are dropped.
 */
#include "QPEventModule.h"

#include <cstring>

namespace qpk {

namespace {

// Callers give a field's size in ANSI bytes, and Utf8Bytes maps it before CopyText sees it. The
// number at a call site is therefore not the limit CopyText works with, and has to stay in step
// with the field it fills.
void Copy(char* dst, size_t ansiBytes, const char* src)
{
    CopyText(dst, Utf8Bytes(ansiBytes), src);
}

// What the platform says of a call that ended (hang-up or exceeded call).
struct CallEnd {
    // The pointers are borrowed, so the texts behind them must live until FillCallEnd has copied
    // them.
    const char* account;
    USHORT cdrType;
    const char* time;
    const char* userPhone;
    const char* seatPhone;
    const char* seatNum;
    const char* callRes;
    const char* callDur;
    USHORT rec;
    USHORT seatHook;
    ULONG rid;
};

// The two events give their call result and duration fields of different sizes.
void FillCallEnd(QP_EVENT& e, const CallEnd& c, size_t callResBytes, size_t callDurBytes)
{
    Copy(e.account, 32, c.account);
    e.cdrType = c.cdrType;
    Copy(e.time, 32, c.time);
    Copy(e.userPhone, 64, c.userPhone);
    Copy(e.seatPhone, 64, c.seatPhone);
    Copy(e.seatNum, 64, c.seatNum);
    Copy(e.callRes, callResBytes, c.callRes);
    Copy(e.callDur, callDurBytes, c.callDur);
    e.rec = c.rec;
    e.seatHook = c.seatHook;
    e.rid = c.rid;
}

// Sets only the kind, code and call id; whatever a callback does not fill afterwards keeps the
// value QP_EVENT starts with. Events of the seat, the conference or the login pass kNoCallId.
QP_EVENT MakeEvent(INT code, USHORT callId)
{
    QP_EVENT e;
    e.kind = eQPRecordEvent;
    e.code = code;
    e.callId = callId;
    return e;
}

} // namespace

std::string RewriteHookUserPhone(const char* number)
{
    if (!number || !*number)
        return {};
    std::string n = number;
    std::string out;
    // Examples: "8675512345678" becomes "0086075512345678" and "861012345678" becomes "00861"
    // preceded by nothing but with the 0 inserted, "008601012345678", while "8613800000000" only
    // gains "00" and becomes "008613800000000". A number without the prefix, such as "10086",
    // becomes "0010086". The size test keeps a bare "861" from being read past its digits.
    if (n.compare(0, 2, "86") != 0)
        out = "00" + n;
    else if (n.compare(0, 3, "861") == 0 && !(n.size() > 3 && n[3] == '0'))
        out = "00" + n;
    else
        out = "00860" + n.substr(2);
    // The prefix can lengthen the number by three characters, so the cut has to come after the
    // rewriting.
    return CutText(out, 63);
}

CEventModule& TheEventModule()
{
    static CEventModule module;
    return module;
}

// The module's reference keeps the engine alive until another target replaces it or ClearTarget
// drops it. Taking the new reference before releasing the old one makes setting the same engine
// twice harmless.
void CEventModule::SetTarget(IQPProtoStub* engine)
{
    if (engine)
        engine->AddRef();
    IQPProtoStub* old = nullptr;
    {
        std::lock_guard lock(m_lock);
        old = m_pEngine;
        m_pEngine = engine;
    }
    // Released outside the lock: a last release may run the engine's teardown, and if that came
    // back into this module it would block on a mutex its own thread already holds.
    if (old)
        old->Release();
}

void CEventModule::ClearTarget(IQPProtoStub* engine)
{
    IQPProtoStub* old = nullptr;
    {
        std::lock_guard lock(m_lock);
        // An engine that stops late must not unhook one that has since taken its place, so a
        // mismatch leaves the target alone.
        if (m_pEngine != engine)
            return;
        old = m_pEngine;
        m_pEngine = nullptr;
    }
    if (old)
        old->Release();
}

void CEventModule::Forward(const QP_EVENT& event)
{
    CComPtr<IQPProtoStub> engine;
    {
        std::lock_guard lock(m_lock);
        // The copy takes its own reference under the lock, so the engine survives this delivery
        // even if ClearTarget runs meanwhile. It also means ProcessEvent may still be running, or
        // about to run, when ClearTarget returns.
        engine = m_pEngine;
    }
    if (!engine)
        return;
    // The VARIANT carries only the event's address, which is valid until ProcessEvent returns; a
    // receiver that needs the data later must copy it.
    VARIANT var = vl::com::ByRefVariant(&event);
    engine->ProcessEvent(&var);
}

void CEventModule::EvUserRing(USHORT callid, const char* time, USHORT userstate)
{
    QP_EVENT e = MakeEvent(eEvUserRing, callid);
    Copy(e.time, 32, time);
    e.state = userstate;
    Forward(e);
}

void CEventModule::EvUserAnswer(USHORT callid, const char* time, USHORT userstate)
{
    QP_EVENT e = MakeEvent(eEvUserAnswer, callid);
    Copy(e.time, 32, time);
    e.state = userstate;
    Forward(e);
}

void CEventModule::EvUserHook(USHORT callid, const char* account, USHORT type, const char* time,
    const char* userphone, const char* seatphone, const char* seatnum, const char* callres, const char* calldur,
    USHORT isrec, USHORT isseathook, ULONG rid)
{
    QP_EVENT e = MakeEvent(eEvUserHook, callid);
    // Only this callback rewrites the user's number; the others pass it on as the library gave it.
    // The string is a named local because CallEnd keeps just its c_str() pointer.
    const std::string rewritten = RewriteHookUserPhone(userphone);
    FillCallEnd(e, {account, type, time, rewritten.c_str(), seatphone, seatnum, callres, calldur, isrec, isseathook, rid},
        128, 32);
    Forward(e);
}

void CEventModule::EvUserIncoming(USHORT callid, const char* userphone, const char* time, const char* seatphone,
    const char* corpname, ULONG rid, USHORT seatstate)
{
    QP_EVENT e = MakeEvent(eEvUserIncoming, callid);
    Copy(e.userPhone, 64, userphone);
    Copy(e.time, 32, time);
    Copy(e.seatPhone, 64, seatphone);
    Copy(e.corpName, 64, corpname);
    e.rid = rid;
    e.state = seatstate; // the user state, as the library's last argument carries it
    Forward(e);
}

void CEventModule::EvUserStateChange(USHORT callid, USHORT userstate, USHORT isrec)
{
    QP_EVENT e = MakeEvent(eEvUserStateChange, callid);
    e.state = userstate;
    e.rec = isrec;
    Forward(e);
}

void CEventModule::EvSeatStateChange(USHORT seatstate, const char* userphone, LONGLONG confid, USHORT isrec)
{
    QP_EVENT e = MakeEvent(eEvSeatStateChange, kNoCallId);
    e.state = seatstate;
    Copy(e.userPhone, 64, userphone);
    e.confId = confid;
    e.rec = isrec;
    Forward(e);
}

void CEventModule::EvSeatRingBack(const char* time, USHORT seatstate)
{
    QP_EVENT e = MakeEvent(eEvSeatRingBack, kNoCallId);
    Copy(e.time, 32, time);
    e.state = seatstate;
    Forward(e);
}

void CEventModule::EvSeatAnswer(const char* time, USHORT userstate, const char* userphone)
{
    QP_EVENT e = MakeEvent(eEvSeatAnswer, kNoCallId);
    Copy(e.time, 32, time);
    e.state = userstate; // the seat state, as the library's second argument carries it
    Copy(e.userPhone, 64, userphone);
    Forward(e);
}

void CEventModule::EvSeatHook(const char* time, USHORT isseathook, const char* callres, USHORT seatstate)
{
    QP_EVENT e = MakeEvent(eEvSeatHook, kNoCallId);
    Copy(e.time, 32, time);
    e.seatHook = isseathook;
    Copy(e.callRes, 128, callres);
    e.state = seatstate;
    Forward(e);
}

void CEventModule::EvConfClose()
{
    Forward(MakeEvent(eEvConfClose, kNoCallId));
}

void CEventModule::EvPlayRecFail(const char* res, const char* filename)
{
    QP_EVENT e = MakeEvent(eEvPlayRecFail, kNoCallId);
    // The failure reason travels in callRes, the field that otherwise holds a call's result, here
    // with a limit of 64 rather than 128.
    Copy(e.callRes, 64, res);
    Copy(e.fileName, 64, filename);
    Forward(e);
}

void CEventModule::EvExceedCall(const char* account, USHORT type, const char* time, const char* userphone,
    const char* seatphone, const char* seatnum, const char* res, const char* calldur, USHORT isrec,
    USHORT isseathook, USHORT rid)
{
    QP_EVENT e = MakeEvent(eEvExceedCall, kNoCallId);
    // Shares the hang-up's fields but has no call id, keeps the number unrewritten and uses the
    // smaller limits of 64 and 16 for result and duration. The 16-bit rid widens to the record's
    // ULONG.
    FillCallEnd(e, {account, type, time, userphone, seatphone, seatnum, res, calldur, isrec, isseathook, rid}, 64, 16);
    Forward(e);
}

void CEventModule::EvSeatReload(USHORT seatstate, const char* time, const char* userphone, const char* seatphone,
    LONGLONG confid, USHORT isrec)
{
    QP_EVENT e = MakeEvent(eEvSeatReload, kNoCallId);
    e.state = seatstate;
    Copy(e.time, 32, time);
    Copy(e.userPhone, 64, userphone);
    Copy(e.seatPhone, 64, seatphone);
    e.confId = confid;
    e.rec = isrec;
    Forward(e);
}

void CEventModule::EvUserReload(USHORT callid, USHORT userstate, const char* time, const char* userphone,
    const char* seatphone, LONGLONG confid, char direct, USHORT isrec, ULONG rid)
{
    QP_EVENT e = MakeEvent(eEvUserReload, callid);
    e.state = userstate;
    Copy(e.time, 32, time);
    Copy(e.userPhone, 64, userphone);
    Copy(e.seatPhone, 64, seatphone);
    e.confId = confid;
    e.direct = direct;
    e.rec = isrec;
    e.rid = rid;
    Forward(e);
}

void CEventModule::EvSeatDialing(USHORT seatstate)
{
    QP_EVENT e = MakeEvent(eEvSeatDialing, kNoCallId);
    e.state = seatstate;
    Forward(e);
}

void CEventModule::EvConfRecStop()
{
    Forward(MakeEvent(eEvConfRecStop, kNoCallId));
}

void CEventModule::EvCallRecStop(USHORT callid)
{
    Forward(MakeEvent(eEvCallRecStop, callid));
}

void CEventModule::EvLoginConflict()
{
    Forward(MakeEvent(eEvLoginConflict, kNoCallId));
}

void CEventModule::EvIVRStateChange(bool isivrexist)
{
    QP_EVENT e = MakeEvent(eEvIVRStateChange, kNoCallId);
    e.flag = isivrexist ? 1 : 0;
    Forward(e);
}

void CEventModule::EvNetInterrupt(const char* description)
{
    QP_EVENT e = MakeEvent(eEvNetInterrupt, kNoCallId);
    Copy(e.text, 32, description);
    Forward(e);
}

} // namespace qpk
