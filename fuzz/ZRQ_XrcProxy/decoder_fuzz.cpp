// Received call-control packets of any shape: as events, and as the answer a waiting
// operation reads. Any bytes must end in a callback, a log line or a refusal, never in a
// crash, a hang or a read out of bounds.
#include "ProcCtrl.h"
#include "fake_access.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Lines are formatted as in the library, then dropped.
class NullLog : public xrc::ILog {
public:
    bool Open(const char*, const char*) override { return true; }
    bool Close() override { return true; }
    bool WriteLine(const char*, int, const char*, const char*) override { return true; }
    bool WriteDump(const char*, int, const char*, const char*, const BYTE*, size_t) override { return true; }
    bool Flush() override { return true; }
};

struct Harness {
    NullLog log;
    xrctest::ClassRegistration access {CLSID_AccessCom, &xrctest::FakeAccessCom::CreateInstance};
    xrctest::ClassRegistration channel {CLSID_XrcProxy, &xrctest::FakeXrcProxy::CreateInstance};
    xrctest::RecordingSink sink;
    // No real wait: an answer is handed in while the request is handed over.
    xrc::CProcCtrl ctrl {xrc::XrcSettings {0, 0}};
    xrctest::FakeXrcProxy* xrcp = nullptr;
    const uint8_t* answer = nullptr;
    size_t answerSize = 0;
    bool throwing = false;

    Harness()
    {
        xrc::ReplaceProcessLog(&log);
        if (ctrl.InitAccess() != 0)
            abort();
        xrcp = xrctest::FakeXrcProxy::Last();
        xrcp->onSend = [this](const xrctest::Bytes&) {
            ctrl.OnReceiveData(answer, int(answerSize));
        };
        sink.onCall = [this](const std::string&) {
            if (throwing)
                throw 1;
        };
        ctrl.SetEventSink(&sink);
    }
};

Harness& TheHarness()
{
    static Harness* h = new Harness();
    return *h;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    Harness& h = TheHarness();
    const uint8_t mode = data[0];
    data += 1;
    size -= 1;
    h.throwing = (mode & 0x80) != 0;
    h.sink.calls.clear();
    h.xrcp->sent.clear();

    // Every packet as an event or an answer nobody waits for.
    h.ctrl.OnReceiveData(data, int(size));

    // The same bytes as the answer to one waiting operation.
    h.answer = data;
    h.answerSize = size;
    USHORT a = 0, b = 0, c = 0;
    ULONG r = 0;
    LONGLONG conf = 0;
    switch (mode & 0x0F) {
    case 0: h.ctrl.ILoginXrc("1001", "pw", "PC", 1, &a); break;
    case 1: h.ctrl.IDialSeat("10086", &a, &b); break;
    case 2: h.ctrl.IHookSeat(&a, &b); break;
    case 3: h.ctrl.IDialUser("139", "800", 0, 60, mode & 0x10 ? 1 : 0, &a, &b, &c, &r); break;
    case 4: h.ctrl.IHookUser(1, &a, &b); break;
    case 5: h.ctrl.IHoldUser(1, 1, &a, &b); break;
    case 6: h.ctrl.IAcceptUser(1, &a, &b); break;
    case 7: h.ctrl.IUserJoinConf(1, &a, &b, &conf); break;
    case 8: h.ctrl.ISeatJoinConf(&a, &b, &conf); break;
    case 9: h.ctrl.IConfToTalk(1, &a, &b); break;
    case 10: h.ctrl.ISetConfUser(1, 1, &a, &b); break;
    case 11: h.ctrl.ISeatLeaveConf(&a, &b); break;
    case 12: h.ctrl.IKeepConf(1, &a); break;
    case 13: h.ctrl.ISendDTMF(1, "1", &a); break;
    case 14: h.ctrl.IAddSeatPhone("1003", &a, &b); break;
    default: h.ctrl.IStopConfRec(&a); break;
    }
    return 0;
}
