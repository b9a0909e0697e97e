// The call-control object: the ICallCtrl operations over the access client's AccessCom and
// XrcProxy objects, the answer wait, and the decoding of the platform's events.
#pragma once

#include "CallCtrl.h"
#include "XrcPacket.h"

#include "com/atl.h"
#include "gatelink_i.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace xrc {

struct XrcSettings {
    DWORD answerWaitMs = 15000; // a packet operation's wait for the platform's answer
    DWORD linkWaitMs = 15000;   // an access-level operation's wait for the link state
};

// The number of answer payload bytes the library reads for an answer command; 0 for a
// command that is no answer to a waiting operation.
size_t AnswerFieldBytes(USHORT command);

class CProcCtrl;

// Calls one host callback; an exception thrown there is caught and logged as
// "<name> catch an exception" so that it never reaches the access client's threads.
void LogHostException(const char* name);
template <class Call>
void CallHost(IEvCall* sink, const char* name, Call&& call)
{
    if (!sink)
        return;
    try {
        call(*sink);
    } catch (...) {
        LogHostException(name);
    }
}

// One of the library's two sinks on the access objects, embedded in CProcCtrl: its count
// never frees it, and it answers only for its event interface.
template <class EventItf>
class CEventSink : public CEmbeddedSink<EventItf> {
public:
    explicit CEventSink(CProcCtrl* owner) : m_owner(owner) {}
    DWORD m_cookie = 0;

protected:
    CProcCtrl* m_owner;
};

// Hands each packet XrcProxy received to the call-control object.
class CEventHandle final : public CEventSink<_IXrcProxyEvents> {
public:
    using CEventSink::CEventSink;
    HRESULT OnReceiveData(ULONG nCommandType, VARIANT varBuf, INT length) override;
};

// Hands each link state AccessCom reports to the call-control object.
class CAccessEventHandle final : public CEventSink<_IAccessComEvents> {
public:
    using CEventSink::CEventSink;
    HRESULT OnStateChangeNotify(INT eState, VARIANT varDescrible, SHORT Reserved) override;
};

class CProcCtrl final : public ICallCtrl {
public:
    explicit CProcCtrl(XrcSettings settings = {});
    ~CProcCtrl() override;
    CProcCtrl(const CProcCtrl&) = delete;
    CProcCtrl& operator=(const CProcCtrl&) = delete;

    // Creates AccessCom and XrcProxy, connects the sinks, sets packet mode 0: 0, or 999
    // when an object cannot be created or set up (the reason is logged).
    int InitAccess();
    // Disconnects the sinks and releases both access objects.
    void ReleaseAccess();
    void SetSettings(const XrcSettings& settings) { m_settings = settings; }

    int IConnectServer(const char* ServerIp, USHORT ServerPort, SHORT* result) override;
    int ILogin(const char* account, const char* pwd, SHORT* result) override;
    int ILogOut(SHORT* result) override;
    int ILoginXrc(const char* logid, const char* pwd, const char* type, LONGLONG serverid, USHORT* res) override;
    int ILogOutXrc(USHORT* result) override;
    int IDialSeat(const char* phonenumber, USHORT* res, USHORT* seatstate) override;
    int IHookSeat(USHORT* res, USHORT* seatstate) override;
    int IDialUser(const char* userphone, const char* phonenumber, USHORT ishide, USHORT maxcalldur,
        USHORT bDialType, USHORT* res, USHORT* callid, USHORT* userstate, ULONG* rid) override;
    int IHookUser(USHORT callid, USHORT* res, USHORT* userstate) override;
    int IHoldUser(USHORT callid, USHORT holdtype, USHORT* res, USHORT* seatstate) override;
    int IAcceptUser(USHORT callid, USHORT* res, USHORT* seatstate) override;
    int IUserJoinConf(USHORT callid, USHORT* res, USHORT* userstate, LONGLONG* confid) override;
    int ISeatJoinConf(USHORT* res, USHORT* userstate, LONGLONG* confid) override;
    int IConfToTalk(USHORT callid, USHORT* res, USHORT* seatstate) override;
    int ISetConfUser(USHORT callid, USHORT type, USHORT* res, USHORT* userstate) override;
    int ISeatLeaveConf(USHORT* res, USHORT* seatstate) override;
    int IKeepConf(USHORT time, USHORT* res) override;
    int IStartCallRec(USHORT callid, USHORT* res) override;
    int IStopCallRec(USHORT callid, USHORT* res) override;
    int IStartConfRec(USHORT* res) override;
    int IStopConfRec(USHORT* res) override;
    int ISendDTMF(USHORT callid, const char* dtmf, USHORT* res) override;
    int IPlayRec(const char* filename, USHORT* res) override;
    int IRecordOralMsg(const char* title, USHORT* res) override;
    int ICallInTransferInd(const char* srcphone, const char* destphone, const char* type) override;
    int ITransferDecideInd(const char* type) override;
    int IAddSeatPhone(const char* SeatPhone, USHORT* addres, USHORT* callid) override;
    void SetEventSink(IEvCall* sink) override { m_sink.store(sink); }
    int OnReceiveData(const BYTE* data, int length) override;
    int OnAccessState(int state, const char* text) override;

private:
    // One operation waiting for one answer command, and the answer it got.
    struct Waiter {
        HANDLE event = nullptr;  // auto-reset
        USHORT expected = 0;     // the answer command awaited; 0 when none is outstanding
        bool filled = false;
        std::vector<BYTE> answer;
    };
    // What a head line turns into when the packet cannot be handed over or is not answered.
    struct Lines {
        std::string sendError;
        std::string timeout;
    };
    static Lines Head(const std::string& head);

    Request NewRequest(USHORT command, size_t total);
    // Logs the request's dump, hands it over and waits for its answer. 0 with the answer
    // in `answer`; else the operation's result (1, 6 or 999) with its line logged.
    int Call(const Request& req, const Lines& lines, std::vector<BYTE>& answer);
    // As Call; an answer's first field is the result, and `take` reads the other fields into
    // the out-parameters and gives the success line.
    using AnswerReader = std::function<std::string(PacketReader& answer, USHORT first)>;
    int CallWithAnswer(const Request& req, const Lines& lines, const AnswerReader& take);
    // Logs the request's dump and hands it over; false on a send error.
    bool Send(const Request& req);
    int CallForState(const Request& req, const std::string& head, const char* stateName, bool called, USHORT* res,
        USHORT* state);
    int CallForResult(const Request& req, const std::string& head, bool called, USHORT* res);
    int CallForConference(const Request& req, const std::string& head, USHORT* res, USHORT* userstate,
        LONGLONG* confid);
    int WaitLink(HANDLE event, const std::string& head, SHORT* result);
    void TakeAnswer(const PacketReader& packet);
    void DecodeEvent(PacketReader& packet);
    std::string ProductType();

    XrcSettings m_settings;
    std::atomic<IEvCall*> m_sink {nullptr};
    Waiter m_action;
    Waiter m_login;
    HANDLE m_linkConnect = nullptr;
    HANDLE m_linkLogin = nullptr;
    std::atomic<USHORT> m_sequence {0};
    std::atomic<ULONGLONG> m_userId {0};
    CEventHandle m_xrcSink {this};
    CAccessEventHandle m_accessSink {this};
    CComPtr<IAccessCom> m_access;
    CComPtr<IXrcProxy> m_xrc;
    std::atomic<int> m_linkResult {-1};
    std::mutex m_lock; // the waiters and the product type
    std::string m_productType;
};

} // namespace xrc
