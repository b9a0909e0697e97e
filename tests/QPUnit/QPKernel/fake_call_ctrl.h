// The scripting face of the fake call-control library that the engine tests bind in place of
// ZRQ_XrcProxy. The library exports the same three functions as the real one, plus
// FakeCallCtrl(), which hands the test this control object.
#pragma once

#include "CallCtrl.h"

#include <string>
#include <vector>

namespace qpktest {

// What one call-control operation answers: its result, its platform result code and the
// further out-values in the order the operation lists them (a, b: states or call id;
// rid; conference id). The library writes the out-values only for result 0.
struct FakeReply {
    int ret = 0;
    USHORT res = 1;
    USHORT a = 0;
    USHORT b = 0;
    ULONG rid = 0;
    LONGLONG confId = 0;
};

class FakeCallCtrlControl {
public:
    // Forgets calls, scripts and counters; IDllInit answers 0 again.
    virtual void Reset() = 0;
    virtual void SetInitResult(int result) = 0;
    // The answer of the next call of `op` ("IDialUser", ...); later calls take the default.
    virtual void Script(const std::string& op, FakeReply reply) = 0;
    virtual void SetDefault(const std::string& op, FakeReply reply) = 0;
    // While held, every operation (or only `op`) waits inside the library until released.
    virtual void Hold(bool held, const std::string& op = {}) = 0;
    // Each call as "op(arg,arg,...)", in the order the library was entered.
    virtual std::vector<std::string> Calls() = 0;
    // Waits until at least n calls were made; false after `ms` milliseconds.
    virtual bool WaitForCalls(size_t n, int ms) = 0;
    // The most operations that ran at the same time.
    virtual int MaxConcurrent() = 0;
    virtual IEvCall* Sink() = 0;
    virtual int InitCount() = 0;
    virtual int ReleaseCount() = 0;

protected:
    ~FakeCallCtrlControl() = default;
};

} // namespace qpktest

extern "C" {
using PFN_FakeCallCtrl = qpktest::FakeCallCtrlControl* (*)();
}
