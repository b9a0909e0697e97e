#include "QPProto.h"

#include "QPEventModule.h"

#include "win/codepage.h"
#include "win/files.h"
#include "win/kernel.h"
#include "win/program_folder.h"

#include <dlfcn.h>
#include <new>

namespace qpk {

namespace {

// The binding of the library, one per process. Several engines may use it; it goes when
// the last of them stops, so no engine's action thread runs on in unloaded code.
struct Binding {
    std::mutex lock;
    void* module = nullptr;
    PFN_IGetCallCtrlObj getCallCtrlObj = nullptr;
    PFN_IDllInit dllInit = nullptr;
    PFN_IDllRelease dllRelease = nullptr;
    ICallCtrl* ctrl = nullptr;
    bool bound = false;
    int users = 0;
};

Binding& TheBinding()
{
    static Binding binding;
    return binding;
}

// Called with the binding's lock held.
bool BindCallCtrl(Binding& b)
{
    // Code is loaded only from the program's own folder, by absolute path, never through a
    // search path or a user-writable data folder.
    const std::string path = vl::ExecutableFolder() + kCallCtrlLibrary;
    if (!vl::FileExists(vl::Utf8ToWide(path)))
        return false;
    void* module = b.module ? b.module : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        return false;
    auto get = reinterpret_cast<PFN_IGetCallCtrlObj>(dlsym(module, "IGetCallCtrlObj"));
    auto init = reinterpret_cast<PFN_IDllInit>(dlsym(module, "IDllInit"));
    auto release = reinterpret_cast<PFN_IDllRelease>(dlsym(module, "IDllRelease"));
    if (!get || !init || !release) {
        if (module != b.module)
            dlclose(module);
        return false;
    }
    // A library whose start-up failed may have left handlers pointing into its code, so it
    // stays loaded (and is reused by the next attempt) though it is not bound.
    b.module = module;
    if (init() != 0)
        return false;
    ICallCtrl* ctrl = nullptr;
    if (get(&ctrl) != 0 || !ctrl) {
        release();
        return false;
    }
    ctrl->SetEventSink(&TheEventModule());
    b.getCallCtrlObj = get;
    b.dllInit = init;
    b.dllRelease = release;
    b.ctrl = ctrl;
    b.bound = true;
    return true;
}

// Called with the binding's lock held.
int UnbindCallCtrl(Binding& b)
{
    if (!b.bound)
        return 0;
    int result = b.dllRelease();
    b.getCallCtrlObj = nullptr;
    b.dllInit = nullptr;
    b.dllRelease = nullptr;
    b.ctrl = nullptr;
    b.bound = false;
    dlclose(b.module);
    b.module = nullptr;
    return result;
}

std::unique_ptr<QP_ACTION> NewAction(INT type, LONG sessionId)
{
    std::unique_ptr<QP_ACTION> action(new (std::nothrow) QP_ACTION);
    if (action) {
        action->type = type;
        action->sessionId = sessionId;
    }
    return action;
}

} // namespace

ICallCtrl* BoundCallCtrl()
{
    Binding& b = TheBinding();
    std::lock_guard lock(b.lock);
    return b.bound ? b.ctrl : nullptr;
}

bool IsCallCtrlBound()
{
    Binding& b = TheBinding();
    std::lock_guard lock(b.lock);
    return b.bound;
}

CQPProto::~CQPProto()
{
    Stop();
}

int CQPProto::Start(IQPProtoStub* engine)
{
    if (!engine)
        return 1;
    Binding& b = TheBinding();
    {
        std::lock_guard lock(b.lock);
        if (!m_bUsesLibrary) {
            if (!b.bound && !BindCallCtrl(b))
                return 1;
            ++b.users;
            m_bUsesLibrary = true;
        }
    }
    {
        // The running thread keeps its engine alive: it calls it until Stop has joined it.
        std::lock_guard lock(m_lock);
        if (!m_hThread) {
            engine->AddRef();
            m_pEngine = engine;
            DWORD id = 0;
            m_hThread = CreateThread(nullptr, 0, &CQPProto::ThreadProc, this, 0, &id);
            if (!m_hThread) {
                m_pEngine = nullptr;
                engine->Release();
                return 1;
            }
            m_dwThreadId = id;
        }
    }
    TheEventModule().SetTarget(engine);
    return 0;
}

int CQPProto::Stop()
{
    HANDLE thread = nullptr;
    IQPProtoStub* engine = nullptr;
    {
        // No action is posted after the quit, so none is left behind in the queue.
        std::lock_guard lock(m_lock);
        if (m_hThread) {
            PostThreadMessage(m_dwThreadId, WM_QUIT, 0, 0);
            thread = m_hThread;
            m_hThread = nullptr;
            m_dwThreadId = 0;
        }
        engine = m_pEngine;
    }
    if (engine)
        TheEventModule().ClearTarget(engine);
    if (thread) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    {
        Binding& b = TheBinding();
        std::lock_guard lock(b.lock);
        if (m_bUsesLibrary) {
            m_bUsesLibrary = false;
            if (--b.users == 0)
                UnbindCallCtrl(b);
        }
    }
    {
        std::lock_guard lock(m_lock);
        engine = m_pEngine;
        m_pEngine = nullptr;
    }
    if (engine)
        engine->Release();
    return 0;
}

bool CQPProto::HasThread() const
{
    std::lock_guard lock(m_lock);
    return m_hThread != nullptr;
}

DWORD WINAPI CQPProto::ThreadProc(LPVOID param)
{
    return static_cast<CQPProto*>(param)->Run();
}

DWORD CQPProto::Run()
{
    IQPProtoStub* engine = nullptr;
    {
        std::lock_guard lock(m_lock);
        engine = m_pEngine;
    }
    // Bound before this thread starts and let go only after it has ended.
    ICallCtrl* ctrl = BoundCallCtrl();
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0) > 0) {
        if (msg.message != WM_QP_ACTION || !msg.lParam)
            continue;
        std::unique_ptr<QP_ACTION> action(reinterpret_cast<QP_ACTION*>(msg.lParam));
        if (!ctrl)
            continue;
        QP_ACTION_RESULT result = ExecuteAction(*ctrl, *action);
        action.reset();
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        VARIANT var = vl::com::ByRefVariant(&result);
        engine->ProcessActionResponse(&var);
        if (result.R == eQPAction_SessionUnknown) {
            // The platform no longer knows the seat's session: as good as a broken link.
            QP_EVENT event;
            event.code = eEvNetInterrupt;
            event.callId = kNoCallId;
            CopyText(event.text, Utf8Bytes(32), "会话不存在,需要重新登录");
            VARIANT ev = vl::com::ByRefVariant(&event);
            engine->ProcessEvent(&ev);
        }
        CoUninitialize();
    }
    // Whatever is still queued is not run, but its record is freed.
    while (PeekMessage(&msg, nullptr, WM_QP_ACTION, WM_QP_ACTION, PM_REMOVE))
        delete reinterpret_cast<QP_ACTION*>(msg.lParam);
    return kActionThreadExit;
}

QP_ACTION_RESULT ExecuteAction(ICallCtrl& ctrl, const QP_ACTION& a)
{
    QP_ACTION_RESULT r;
    r.kind = eQPRecordActionResult;
    r.type = a.type;
    r.sessionId = a.sessionId;
    USHORT res = 0, state = 0, callId = 0;
    ULONG rid = 0;
    LONGLONG confId = 0;
    switch (a.type) {
    case eActLoginXrc:
        r.R = ctrl.ILoginXrc(a.account, a.password, a.productType, a.serverId, &res);
        break;
    case eActDialSeat:
        r.R = ctrl.IDialSeat(a.number, &res, &state);
        break;
    case eActHookSeat:
        r.R = ctrl.IHookSeat(&res, &state);
        break;
    case eActDialUser:
        r.R = ctrl.IDialUser(a.number, a.displayNumber, a.hide, a.maxDuration, a.dialType, &res, &callId, &state, &rid);
        break;
    case eActHookUser:
        r.R = ctrl.IHookUser(a.callId, &res, &state);
        break;
    case eActHoldUser:
        r.R = ctrl.IHoldUser(a.callId, a.holdType, &res, &state);
        break;
    case eActStartCallRec:
        r.R = ctrl.IStartCallRec(a.callId, &res);
        break;
    case eActStopCallRec:
        r.R = ctrl.IStopCallRec(a.callId, &res);
        break;
    case eActAcceptUser:
        r.R = ctrl.IAcceptUser(a.callId, &res, &state);
        break;
    case eActSendDTMF:
        r.R = ctrl.ISendDTMF(a.callId, a.digits, &res);
        break;
    case eActSeatJoinConf:
        r.R = ctrl.ISeatJoinConf(&res, &state, &confId);
        break;
    case eActSeatLeaveConf:
        r.R = ctrl.ISeatLeaveConf(&res, &state);
        break;
    case eActUserJoinConf:
        r.R = ctrl.IUserJoinConf(a.callId, &res, &state, &confId);
        break;
    case eActSetConfUser:
        r.R = ctrl.ISetConfUser(a.callId, a.confType, &res, &state);
        break;
    case eActConfToTalk:
        r.R = ctrl.IConfToTalk(a.callId, &res, &state);
        break;
    case eActStartConfRec:
        r.R = ctrl.IStartConfRec(&res);
        break;
    case eActStopConfRec:
        r.R = ctrl.IStopConfRec(&res);
        break;
    case eActCallInTransfer:
        r.R = ctrl.ICallInTransferInd(a.number, a.displayNumber, a.choice);
        break;
    case eActTransferDecide:
        r.R = ctrl.ITransferDecideInd(a.choice);
        break;
    default:
        break;
    }
    // Where the outputs land: P the platform's result, V the state, the conference id for
    // the joins. A dial gives its call id as V, its record id as W and the state as X; a
    // hold gives its hold type as P, the result as V and the seat state as W.
    r.P = res;
    r.V = state;
    r.confId = confId;
    if (a.type == eActDialUser) {
        r.V = callId;
        r.W = rid;
        r.X = state;
    } else if (a.type == eActHoldUser) {
        r.P = a.holdType;
        r.V = res;
        r.W = state;
    }
    return r;
}

int CQPProto::Post(std::unique_ptr<QP_ACTION> action)
{
    if (!action)
        return 1;
    std::lock_guard lock(m_lock);
    // Without a thread (the library could not be bound) the action is dropped.
    if (m_dwThreadId && PostThreadMessage(m_dwThreadId, WM_QP_ACTION, 0, reinterpret_cast<LPARAM>(action.get())))
        action.release();
    return 0;
}

// Builds an action when every text it needs is there: 2 when one is missing, 1 without
// memory, else the posting's result.
template <class Fill>
int CQPProto::Build(INT type, LONG sessionId, std::initializer_list<const char*> needed, Fill fill)
{
    for (const char* text : needed)
        if (!text)
            return 2;
    auto a = NewAction(type, sessionId);
    if (!a)
        return 1;
    fill(*a);
    return Post(std::move(a));
}

int CQPProto::PostLoginXrc(const char* account, const char* password, LONGLONG serverId)
{
    return Build(eActLoginXrc, -1, {account, password}, [&](QP_ACTION& a) {
        CopyText(a.account, account);
        CopyText(a.password, password);
        CopyText(a.productType, "PC");
        a.serverId = serverId;
    });
}

int CQPProto::PostDialSeat(LONG sessionId, const char* number)
{
    return Build(eActDialSeat, sessionId, {number}, [&](QP_ACTION& a) { CopyText(a.number, number); });
}

int CQPProto::PostDialUser(LONG sessionId, const char* userNumber, const char* displayNumber, USHORT hide,
    USHORT maxDuration, USHORT dialType)
{
    return Build(eActDialUser, sessionId, {userNumber, displayNumber}, [&](QP_ACTION& a) {
        CopyText(a.number, userNumber);
        CopyText(a.displayNumber, displayNumber);
        a.hide = hide;
        a.maxDuration = maxDuration;
        a.dialType = dialType;
    });
}

int CQPProto::PostSendDTMF(LONG sessionId, USHORT callId, const char* digits)
{
    return Build(eActSendDTMF, sessionId, {digits}, [&](QP_ACTION& a) {
        a.callId = callId;
        CopyText(a.digits, digits);
    });
}

int CQPProto::PostCallInTransfer(LONG sessionId, const char* source, const char* target, const char* type)
{
    return Build(eActCallInTransfer, sessionId, {source, target, type}, [&](QP_ACTION& a) {
        CopyText(a.number, source);
        CopyText(a.displayNumber, target);
        CopyText(a.choice, type);
    });
}

int CQPProto::PostTransferDecide(LONG sessionId, const char* decision)
{
    return Build(eActTransferDecide, sessionId, {decision}, [&](QP_ACTION& a) { CopyText(a.choice, decision); });
}

// Actions without texts: the seat's own, or one call's with its call id.
int CQPProto::PostSimple(INT type, LONG sessionId, USHORT callId, USHORT extra)
{
    return Build(type, sessionId, {}, [&](QP_ACTION& a) {
        a.callId = callId;
        a.holdType = type == eActHoldUser ? 1 : 0;
        a.confType = type == eActSetConfUser ? extra : 0;
    });
}

int CQPProto::DirectLogout()
{
    Binding& b = TheBinding();
    std::lock_guard lock(b.lock);
    if (!b.bound)
        return 1;
    USHORT out = 0;
    b.ctrl->ILogOutXrc(&out);
    return out == 1 ? 0 : 1;
}

} // namespace qpk
