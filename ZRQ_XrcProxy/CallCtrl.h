// The boundary of the call-control library: its three exported functions, the call-control
// object it hands out (ICallCtrl) and the event object the host hands in (IEvCall).
//
// Both are plain abstract classes, not COM interfaces. The host and the library are built
// apart and call each other through the tables of virtual operations, so the order of the
// operations below is part of the contract: add nothing in between, remove nothing.
//
// Texts crossing either class are zero-terminated narrow strings (UTF-8 in memory), owned
// by the caller and valid only during the call. 16-bit numbers are unsigned; 64-bit numbers
// are signed.
#pragma once

#include "win/types.h"

// Implemented by the host (the telephony engine). Every callback has an empty default body,
// so a host overrides only what it needs. Callbacks run on the access client's threads
// (its receive thread for platform events, its link threads for link states), concurrently
// with a waiting ICallCtrl operation.
class IEvCall {
public:
    virtual ~IEvCall() {}
    virtual void EvUserRing(USHORT callid, const char* time, USHORT userstate) {}
    virtual void EvUserAnswer(USHORT callid, const char* time, USHORT userstate) {}
    virtual void EvUserHook(USHORT callid, const char* account, USHORT type, const char* time, const char* userphone,
        const char* seatphone, const char* seatnum, const char* callres, const char* calldur, USHORT isrec,
        USHORT isseathook, ULONG rid) {}
    virtual void EvUserIncoming(USHORT callid, const char* userphone, const char* time, const char* seatphone,
        const char* corpname, ULONG rid, USHORT seatstate) {}
    virtual void EvUserStateChange(USHORT callid, USHORT userstate, USHORT isrec) {}
    virtual void EvSeatStateChange(USHORT seatstate, const char* userphone, LONGLONG confid, USHORT isrec) {}
    virtual void EvSeatRingBack(const char* time, USHORT seatstate) {}
    virtual void EvSeatAnswer(const char* time, USHORT userstate, const char* userphone) {}
    virtual void EvSeatHook(const char* time, USHORT isseathook, const char* callres, USHORT seatstate) {}
    virtual void EvConfClose() {}
    virtual void EvPlayRecFail(const char* res, const char* filename) {}
    virtual void EvOralMsgHook(const char* hooktime, const char* callres_trans, const char* callres,
        const char* oramsgid, const char* oramsgtitle, const char* oramsgfilename, const char* rectime,
        const char* from) {}
    virtual void EvOralMsgOutResultInd(const char* rid, const char* direct, const char* sendphonenum,
        const char* recvphonenum, const char* intendsendtime, const char* filename, const char* sendtime,
        const char* sendcount, const char* sendresult, const char* recvtimecount, const char* recvcount,
        const char* extra) {}
    virtual void EvOralMsgInReturnInd(const char* rid, const char* direct, const char* sendphonenum,
        const char* recvphonenum, const char* submittime, const char* filename, const char* title,
        const char* seq) {}
    virtual void EvExceedCall(const char* account, USHORT type, const char* time, const char* userphone,
        const char* seatphone, const char* seatnum, const char* res, const char* calldur, USHORT isrec,
        USHORT isseathook, USHORT rid) {}
    virtual void EvSeatReload(USHORT seatstate, const char* time, const char* userphone, const char* seatphone,
        LONGLONG confid, USHORT isrec) {}
    virtual void EvUserReload(USHORT callid, USHORT userstate, const char* time, const char* userphone,
        const char* seatphone, LONGLONG confid, char direct, USHORT isrec, ULONG rid) {}
    virtual void EvSeatDialing(USHORT seatstate) {}
    virtual void EvConfRecStop() {}
    virtual void EvCallRecStop(USHORT callid) {}
    virtual void EvLoginConflict() {}
    virtual void EvIVRStateChange(bool isivrexist) {}
    virtual void EvNetInterrupt(const char* description) {}
    virtual void EvDisconnectAccessServer() {}
    virtual void EvAddSeatPhone(USHORT callid, USHORT addresult) {}
};

// Implemented by the library; one object for the life of the library. The waiting
// operations block up to 15000 ms for the platform's answer and return its first field,
// or 1 (the packet could not be handed over), 6 (no answer in time), 999 (woken without an
// answer). Their out-parameters are written only when an answer was read.
class ICallCtrl {
public:
    virtual ~ICallCtrl() {}
    // Access level: 0 with *result 1 (success), 2 (failure) or -1 (unknown); 6 on time-out;
    // 999 without an access object.
    virtual int IConnectServer(const char* ServerIp, USHORT ServerPort, SHORT* result) = 0;
    virtual int ILogin(const char* account, const char* pwd, SHORT* result) = 0;
    virtual int ILogOut(SHORT* result) = 0;
    // Call-control platform.
    virtual int ILoginXrc(const char* logid, const char* pwd, const char* type, LONGLONG serverid, USHORT* res) = 0;
    virtual int ILogOutXrc(USHORT* result) = 0;
    virtual int IDialSeat(const char* phonenumber, USHORT* res, USHORT* seatstate) = 0;
    virtual int IHookSeat(USHORT* res, USHORT* seatstate) = 0;
    virtual int IDialUser(const char* userphone, const char* phonenumber, USHORT ishide, USHORT maxcalldur,
        USHORT bDialType, USHORT* res, USHORT* callid, USHORT* userstate, ULONG* rid) = 0;
    virtual int IHookUser(USHORT callid, USHORT* res, USHORT* userstate) = 0;
    virtual int IHoldUser(USHORT callid, USHORT holdtype, USHORT* res, USHORT* seatstate) = 0;
    virtual int IAcceptUser(USHORT callid, USHORT* res, USHORT* seatstate) = 0;
    virtual int IUserJoinConf(USHORT callid, USHORT* res, USHORT* userstate, LONGLONG* confid) = 0;
    virtual int ISeatJoinConf(USHORT* res, USHORT* userstate, LONGLONG* confid) = 0;
    virtual int IConfToTalk(USHORT callid, USHORT* res, USHORT* seatstate) = 0;
    virtual int ISetConfUser(USHORT callid, USHORT type, USHORT* res, USHORT* userstate) = 0;
    virtual int ISeatLeaveConf(USHORT* res, USHORT* seatstate) = 0;
    virtual int IKeepConf(USHORT time, USHORT* res) = 0;
    virtual int IStartCallRec(USHORT callid, USHORT* res) = 0;
    virtual int IStopCallRec(USHORT callid, USHORT* res) = 0;
    virtual int IStartConfRec(USHORT* res) = 0;
    virtual int IStopConfRec(USHORT* res) = 0;
    virtual int ISendDTMF(USHORT callid, const char* dtmf, USHORT* res) = 0;
    virtual int IPlayRec(const char* filename, USHORT* res) = 0;
    virtual int IRecordOralMsg(const char* title, USHORT* res) = 0;
    // Indications the platform answers without anyone waiting: 0 when handed over, else 1.
    virtual int ICallInTransferInd(const char* srcphone, const char* destphone, const char* type) = 0;
    virtual int ITransferDecideInd(const char* type) = 0;
    virtual int IAddSeatPhone(const char* SeatPhone, USHORT* addres, USHORT* callid) = 0;
    // Every event after this call goes to `sink`; before it, none reaches the host.
    virtual void SetEventSink(IEvCall* sink) = 0;
    // Called by the library's own sinks on the access client's threads, not by the host.
    virtual int OnReceiveData(const BYTE* data, int length) = 0;
    virtual int OnAccessState(int state, const char* text) = 0;
};

// The exports, bound by name: IDllInit once per process (0 success, 999 failure),
// IGetCallCtrlObj (always 0), then ICallCtrl::SetEventSink, the operations, and
// IDllRelease (always 0) last, before the library is unloaded.
extern "C" {
using PFN_IDllInit = int (*)();
using PFN_IGetCallCtrlObj = int (*)(ICallCtrl** ppCtrl);
using PFN_IDllRelease = int (*)();
}
