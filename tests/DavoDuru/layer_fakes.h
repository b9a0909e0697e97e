// Fakes for the service layer's tests: router observers that record what they handle, a
// scripted service session, recording shell hooks and a manual timer pump.
#pragma once

#include "MessageRouter.h"
#include "ShellHooks.h"
#include "VLServiceLayer.h"
#include "mfc/testkit/testkit.h"

#include "com/atl.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace shell;

namespace svctest {

// An observer of one kind that records the types it handles (and lets a test look at the
// payload while the copy is alive).
class Recorder : public CRouterObserver {
public:
    explicit Recorder(INT kind, bool reg = true)
    {
        m_nObserverKind = kind;
        if (reg)
            CMessageRouter::GetInstance()->Subject().RegisterObserver(this);
    }
    void OnRouterMsg(tagRouterMessage* msg) override
    {
        types.push_back(msg->nType);
        params.push_back(msg->nParam);
        values.push_back(msg->lValue);
        if (onMessage)
            onMessage(msg);
    }
    std::vector<INT> types;
    std::vector<INT> params;
    std::vector<LONG_PTR> values;
    std::function<void(tagRouterMessage*)> onMessage;
};

// Runs the GUI thread's messages until nothing more arrives for a short while.
inline void Drain(int ms = 100)
{
    vl::mfc::test::PumpMessages(ms);
}

class FakeSession : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<IVLServiceSession> {
public:
    BEGIN_COM_MAP(FakeSession)
        COM_INTERFACE_ENTRY(IVLServiceSession)
        COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    struct LoginCall {
        std::wstring user, password;
        LONG reserved;
    };
    std::vector<LoginCall> logins;
    int logouts = 0;
    int ready = 0;
    HRESULT loginAnswer = S_OK;

    HRESULT StartServiceEngine(USHORT, USHORT, LONG* res) override
    {
        *res = 1;
        return S_OK;
    }
    HRESULT SetLogPath(BSTR) override { return S_OK; }
    HRESULT StopServiceEngine(LONG) override { return S_OK; }
    HRESULT SetServerParam(emVLSV_SERVER_TYPE, VL_SERVER_INFO_ARRAY*) override { return S_OK; }
    HRESULT Login(BSTR user, BSTR pw, LONG reserved) override
    {
        logins.push_back({user ? user : L"", pw ? pw : L"", reserved});
        return loginAnswer;
    }
    HRESULT Logout(LONG) override
    {
        ++logouts;
        return S_OK;
    }
    HRESULT GetModelState(emVLSV_MODEL_TYPE, emVLSV_MODEL_STATE* s) override
    {
        *s = eVLSV_MODEL_STATE_RUNNING;
        return S_OK;
    }
    USHORT ivrCode = 0;
    HRESULT CompleteIVRInfo(BSTR, BSTR, USHORT* code) override
    {
        *code = ivrCode;
        return S_OK;
    }
    HRESULT UpgradeCheck(BSTR, BSTR, BYTE, UINT* r) override
    {
        *r = 0;
        return S_OK;
    }
    HRESULT ClientIsReady() override
    {
        ++ready;
        return S_OK;
    }
};

// Window timers a test fires by hand.
class ManualTimers : public ITimerHost {
public:
    void SetTimer(HWND, UINT_PTR id, UINT ms) override { running[id] = ms; }
    void KillTimer(HWND, UINT_PTR id) override { running.erase(id); }
    std::map<UINT_PTR, UINT> running;
};

class RecordingLog : public IAppLog {
public:
    void Write(const std::wstring& line) override { lines.push_back(line); }
    bool Has(const std::wstring& part) const
    {
        for (const auto& l : lines)
            if (l.find(part) != std::wstring::npos)
                return true;
        return false;
    }
    std::vector<std::wstring> lines;
};

class NetworkUp : public IMainWindowHost {
public:
    bool CheckNetworkAlive() override { return alive; }
    bool alive = true;
};

// Installs hooks for one test and puts the previous ones back after it.
class HooksGuard {
public:
    explicit HooksGuard(const ShellHooks& hooks) : m_previous(SetShellHooks(hooks)) {}
    ~HooksGuard() { SetShellHooks(m_previous); }

private:
    ShellHooks m_previous;
};

} // namespace svctest
