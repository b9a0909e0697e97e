// A small ATL: object roots with atomic counts, interface maps, coclasses with their class
// factory and registration, the server module with its four exports, and connection
// points that fire synchronously on the caller's thread on a snapshot of the sinks.
#pragma once

#include "com/dispatch.h"
#include "com/runtime.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <new>
#include <vector>

namespace vl::atl {

// What DllRegisterServer writes for one class.
struct RegInfo {
    const wchar_t* description = L"";
    const wchar_t* progId = L"";          // "VLLogFile.LogFile.1"
    const wchar_t* viProgId = L"";        // "VLLogFile.LogFile"
    const wchar_t* threadingModel = L"Apartment";
    const wchar_t* appIdName = nullptr;   // AppID key name, when the class has one
    const GUID* appId = nullptr;          // the AppID itself; the type library's id when not named
};

using CreatorFn = HRESULT (*)(IUnknown* outer, REFIID iid, void** ppv);

struct ClassEntry {
    const CLSID* clsid;
    CreatorFn create;
    RegInfo (*regInfo)();
};

// One per server library: inline, with the hidden visibility of the deliverables, so each
// library has its own class list and lock count.
struct ServerModule {
    std::vector<ClassEntry> classes;
    std::atomic<LONG> locks{0};
    const GUID* libid = nullptr;
    void Lock() { ++locks; }
    void Unlock() { --locks; }
};
inline ServerModule& Module()
{
    static ServerModule module;
    return module;
}

struct AutoObjectEntry {
    AutoObjectEntry(const CLSID* clsid, CreatorFn fn, RegInfo (*reg)())
    {
        Module().classes.push_back({clsid, fn, reg});
    }
};

// Writes / removes the registration of the given classes for the library at `path`.
HRESULT RegisterServerClasses(const std::string& path, const GUID* libid, const std::vector<ClassEntry>& classes);
HRESULT UnregisterServerClasses(const GUID* libid, const std::vector<ClassEntry>& classes);

// A class factory around a creator function.
class ClassFactory final : public IClassFactory {
public:
    explicit ClassFactory(CreatorFn fn) : m_create(fn) { Module().Lock(); }
    ~ClassFactory() { Module().Unlock(); }
    HRESULT QueryInterface(REFIID iid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == __uuidof(IClassFactory)) {
            *ppv = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ULONG(++m_ref); }
    ULONG Release() override
    {
        LONG r = --m_ref;
        if (r == 0)
            delete this;
        return ULONG(r);
    }
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** ppv) override { return m_create(outer, iid, ppv); }
    HRESULT LockServer(BOOL lock) override
    {
        lock ? Module().Lock() : Module().Unlock();
        return S_OK;
    }

private:
    CreatorFn m_create;
    std::atomic<LONG> m_ref{0};
};

inline HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    for (const ClassEntry& e : Module().classes) {
        if (*e.clsid == clsid) {
            auto* f = new (std::nothrow) ClassFactory(e.create);
            if (!f)
                return E_OUTOFMEMORY;
            f->AddRef();
            HRESULT hr = f->QueryInterface(iid, ppv);
            f->Release();
            return hr;
        }
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

std::string ModulePathOf(const void* addressInModule);

} // namespace vl::atl

struct CComMultiThreadModel {};
struct CComSingleThreadModel {};

namespace vl::atl {
// The count an object holds while it is being destroyed. The release that reaches 0 sets it
// before FinalRelease and the destructors run, so a reference they take and drop on the way
// never brings the count to 0 again (no second destruction), and InternalAddRefIfAlive can
// tell a dying object from a live one.
inline constexpr LONG kDestroyingRef = 0x40000000;

// A release of an object whose count is already 0: a reference was dropped that was never
// taken. In debug and sanitizer builds, where the tests run, it stops the program with a
// message, as a double free would; a shipped program writes it to the debug output and
// carries on with the count left at 0 (the object leaks rather than being destroyed under a
// caller that may still hold it).
void ReleasedBelowZero(const void* object);
} // namespace vl::atl

class CComObjectRootBase {
public:
    HRESULT FinalConstruct() { return S_OK; }
    void FinalRelease() {}
    ULONG InternalAddRef() { return ULONG(++m_dwRef); }
    ULONG InternalRelease() { return ULONG(--m_dwRef); }
    // Takes a reference only while the object is alive: not before its first reference and
    // not once its destruction has begun. For owners that reach the object through a plain
    // pointer from another thread.
    bool InternalAddRefIfAlive()
    {
        LONG count = m_dwRef.load();
        while (count > 0 && count < vl::atl::kDestroyingRef)
            if (m_dwRef.compare_exchange_weak(count, count + 1))
                return true;
        return false;
    }

protected:
    std::atomic<LONG> m_dwRef{0};
};

template <class ThreadModel>
class CComObjectRootEx : public CComObjectRootBase {};
using CComObjectRoot = CComObjectRootEx<CComMultiThreadModel>;

// The concrete, heap-allocated object: Base supplies the interface map.
template <class Base>
class CComObject final : public Base {
public:
    template <class... A>
    explicit CComObject(A&&... a) : Base(std::forward<A>(a)...) { vl::atl::Module().Lock(); }
    ~CComObject()
    {
        this->FinalRelease();
        vl::atl::Module().Unlock();
    }
    ULONG AddRef() override { return this->InternalAddRef(); }
    ULONG Release() override
    {
        LONG r = --this->m_dwRef;
        if (r > 0)
            return ULONG(r);
        if (r < 0) {
            ++this->m_dwRef;
            vl::atl::ReleasedBelowZero(this);
            return 0;
        }
        // Stabilise before FinalRelease: see kDestroyingRef.
        this->m_dwRef = vl::atl::kDestroyingRef;
        delete this;
        return 0;
    }
    HRESULT QueryInterface(REFIID iid, void** ppv) override { return this->_InternalQueryInterface(iid, ppv); }

    // Constructs and runs FinalConstruct; the object comes back with a count of 0.
    static HRESULT CreateInstance(CComObject<Base>** pp)
    {
        if (!pp)
            return E_POINTER;
        *pp = nullptr;
        auto* p = new (std::nothrow) CComObject<Base>();
        if (!p)
            return E_OUTOFMEMORY;
        p->InternalAddRef();
        HRESULT hr = p->FinalConstruct();
        p->InternalRelease();
        if (FAILED(hr)) {
            delete p;
            return hr;
        }
        *pp = p;
        return S_OK;
    }
};

// The first entry also answers IUnknown, which gives the object one identity.
#define BEGIN_COM_MAP(x)                                           \
public:                                                            \
    IUnknown* GetUnknown()                                         \
    {                                                              \
        void* p = nullptr;                                         \
        _InternalQueryInterface(IID_IUnknown, &p);                 \
        if (p)                                                     \
            static_cast<IUnknown*>(p)->Release();                  \
        return static_cast<IUnknown*>(p);                          \
    }                                                              \
    HRESULT _InternalQueryInterface(REFIID iid, void** ppv)        \
    {                                                              \
        if (!ppv)                                                  \
            return E_POINTER;                                      \
        *ppv = nullptr;

#define COM_INTERFACE_ENTRY2(I, Via)                                          \
    if (iid == __uuidof(I) || iid == IID_IUnknown) {                          \
        I* itf = static_cast<I*>(static_cast<Via*>(this));                    \
        itf->AddRef();                                                        \
        *ppv = itf;                                                           \
        return S_OK;                                                          \
    }
#define COM_INTERFACE_ENTRY(I) COM_INTERFACE_ENTRY2(I, I)
#define COM_INTERFACE_ENTRY_IID(id, I)                                        \
    if (iid == (id) || iid == IID_IUnknown) {                                 \
        I* itf = static_cast<I*>(this);                                       \
        itf->AddRef();                                                        \
        *ppv = itf;                                                           \
        return S_OK;                                                          \
    }
#define END_COM_MAP()           \
    return E_NOINTERFACE;       \
    }

// Registration of a class: DECLARE_VL_REGISTRY(L"LogFile Class", L"VLLogFile.LogFile.1",
// L"VLLogFile.LogFile", L"Both") and, for classes with an AppID, DECLARE_VL_APPID(L"VLLogFile").
#define DECLARE_VL_REGISTRY(desc, progId, viProgId, threading)                    \
    static ::vl::atl::RegInfo GetRegInfo()                                        \
    {                                                                             \
        ::vl::atl::RegInfo r {desc, progId, viProgId, threading, _VlAppIdName(), _VlAppId()}; \
        return r;                                                                 \
    }
#define DECLARE_VL_APPID(name) \
    static const wchar_t* _VlAppIdName() { return name; }
// A class whose AppID has its own id: DECLARE_VL_APPID_ID(L"DataBase", APPID_DataBase).
#define DECLARE_VL_APPID_ID(name, appid)                       \
    static const wchar_t* _VlAppIdName() { return name; }     \
    static const GUID* _VlAppId() { return &(appid); }

template <class T, const CLSID* pclsid>
class CComCoClass {
public:
    static const wchar_t* _VlAppIdName() { return nullptr; }
    static const GUID* _VlAppId() { return nullptr; }
    static const CLSID& GetObjectCLSID() { return *pclsid; }

    static HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** ppv)
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        CComObject<T>* p = nullptr;
        HRESULT hr = CComObject<T>::CreateInstance(&p);
        if (FAILED(hr))
            return hr;
        p->AddRef();
        hr = p->QueryInterface(iid, ppv);
        p->Release();
        return hr;
    }

    // Sets the thread's error text (what a caller's _com_error carries) and returns hr.
    static HRESULT Error(const wchar_t* text, HRESULT hr = DISP_E_EXCEPTION)
    {
        vl::com::SetErrorText(text ? text : L"");
        return hr;
    }
};

#define VL_CONCAT2(a, b) a##b
#define VL_CONCAT(a, b) VL_CONCAT2(a, b)
// Puts a class into its library's object map.
#define OBJECT_ENTRY_AUTO(clsid, cls)                                                       \
    static ::vl::atl::AutoObjectEntry VL_CONCAT(_vlObjectEntry_, __LINE__)(&(clsid),        \
        &cls::CreateInstance, &cls::GetRegInfo);

// The four exports of an in-process server library; `libid` is its type library id.
#define VL_DECLARE_SERVER_MODULE(libid)                                                        \
    extern "C" VL_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** ppv)      \
    {                                                                                          \
        return ::vl::atl::GetClassObject(clsid, iid, ppv);                                     \
    }                                                                                          \
    extern "C" VL_EXPORT HRESULT DllCanUnloadNow()                                             \
    {                                                                                          \
        return ::vl::atl::Module().locks.load() == 0 ? S_OK : S_FALSE;                         \
    }                                                                                          \
    extern "C" VL_EXPORT HRESULT DllRegisterServer()                                           \
    {                                                                                          \
        return ::vl::atl::RegisterServerClasses(                                               \
            ::vl::atl::ModulePathOf(reinterpret_cast<const void*>(&DllGetClassObject)),        \
            &(libid), ::vl::atl::Module().classes);                                            \
    }                                                                                          \
    extern "C" VL_EXPORT HRESULT DllUnregisterServer()                                         \
    {                                                                                          \
        return ::vl::atl::UnregisterServerClasses(&(libid), ::vl::atl::Module().classes);      \
    }

// The IDispatch members of a dual interface from its member table (VL_DISP_TABLE); an
// interface without a table has no late binding: no names, no members, no type information.
template <class Itf>
class IDispatchImpl : public Itf {
public:
    HRESULT GetTypeInfoCount(UINT* pctinfo) override
    {
        if (!pctinfo)
            return E_POINTER;
        *pctinfo = vl::com::HasDispTable<Itf> ? 1 : 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT iTInfo, LCID, ITypeInfo** ppTInfo) override
    {
        if (!ppTInfo)
            return E_POINTER;
        *ppTInfo = nullptr;
        if constexpr (vl::com::HasDispTable<Itf>) {
            if (iTInfo != 0)
                return DISP_E_BADINDEX;
            return vl::com::CreateDispTypeInfo(vl::com::DispTable<Itf>::Get(), ppTInfo);
        } else {
            return DISP_E_BADINDEX;
        }
    }
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID, DISPID* rgDispId) override
    {
        return vl::com::DispGetIDsOfNames(Table(), riid, rgszNames, cNames, rgDispId);
    }
    HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
        EXCEPINFO* pExcepInfo, UINT* puArgErr) override
    {
        const vl::com::DispInterface* table = Table();
        if (!table)
            return DISP_E_MEMBERNOTFOUND;
        return vl::com::DispInvoke(*table, static_cast<Itf*>(this), dispIdMember, riid, wFlags, pDispParams,
            pVarResult, pExcepInfo, puArgErr);
    }

private:
    static const vl::com::DispInterface* Table()
    {
        if constexpr (vl::com::HasDispTable<Itf>)
            return &vl::com::DispTable<Itf>::Get();
        else
            return nullptr;
    }
};

// An event sink embedded in its owner (a member, or an object in the caller's frame) and
// unadvised before the owner goes: the owner's lifetime is the sink's, so the count counts
// nothing. It answers for IUnknown and its event interface only.
template <class EventItf>
class CEmbeddedSink : public EventItf {
public:
    HRESULT QueryInterface(REFIID iid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = iid == IID_IUnknown || iid == __uuidof(EventItf) ? static_cast<EventItf*>(this) : nullptr;
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
};

// An event sink counted on its own, for a source that may still fire into it after its owner
// has unadvised or gone (a link's receive thread, a channel that outlives its user). It is
// born with one reference, its creator's, and goes with the last Release. With an Owner, the
// events reach the owner through WithOwner until the owner calls Detach; Detach waits for an
// event that is running and sends the later ones nowhere, so the owner may go right after it.
//
//   class CLinkSink final : public CCountedSink<_ILinkEvents, CReceiver> { ... };
//   m_sink = new CLinkSink(this);  ...  Unadvise; m_sink->Detach(); m_sink->Release();
template <class EventItf, class Owner = void>
class CCountedSink;

template <class EventItf>
class CCountedSink<EventItf, void> : public EventItf {
public:
    HRESULT QueryInterface(REFIID iid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == __uuidof(EventItf)) {
            *ppv = static_cast<EventItf*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ULONG(++m_ref); }
    ULONG Release() override
    {
        const LONG r = --m_ref;
        if (r > 0)
            return ULONG(r);
        if (r < 0) {
            ++m_ref;
            vl::atl::ReleasedBelowZero(this);
            return 0;
        }
        delete this;
        return 0;
    }

protected:
    CCountedSink() = default;
    virtual ~CCountedSink() = default;
    CCountedSink(const CCountedSink&) = delete;
    CCountedSink& operator=(const CCountedSink&) = delete;

private:
    std::atomic<LONG> m_ref {1};
};

template <class EventItf, class Owner>
class CCountedSink : public CCountedSink<EventItf, void> {
public:
    // Sends the later events nowhere; returns once a running one has finished.
    void Detach()
    {
        std::lock_guard lock(m_mutex);
        m_owner = nullptr;
    }

protected:
    explicit CCountedSink(Owner* owner) : m_owner(owner) {}

    // Runs f(owner) unless the owner has detached; the owner cannot detach meanwhile.
    template <class F>
    void WithOwner(F&& f)
    {
        std::lock_guard lock(m_mutex);
        if (m_owner)
            f(*m_owner);
    }

private:
    std::mutex m_mutex;
    Owner* m_owner;
};

// One connection point of an object for the event interface EventItf, kept as a member of
// the object. Sinks are queried for EventItf at Advise. Fire() calls each sink that was
// connected when the firing began, in connection order, on the calling thread.
template <class EventItf>
class CConnectionPoint final : public IConnectionPoint {
public:
    explicit CConnectionPoint(IConnectionPointContainer* owner) : m_owner(owner) {}
    CConnectionPoint(const CConnectionPoint&) = delete;
    CConnectionPoint& operator=(const CConnectionPoint&) = delete;

    static constexpr const IID& Iid() { return __uuidof(EventItf); }

    HRESULT QueryInterface(REFIID iid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == __uuidof(IConnectionPoint)) {
            *ppv = static_cast<IConnectionPoint*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return m_owner->AddRef(); }
    ULONG Release() override { return m_owner->Release(); }

    HRESULT GetConnectionInterface(IID* piid) override
    {
        if (!piid)
            return E_POINTER;
        *piid = Iid();
        return S_OK;
    }
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** pp) override
    {
        if (!pp)
            return E_POINTER;
        *pp = m_owner;
        m_owner->AddRef();
        return S_OK;
    }
    HRESULT Advise(IUnknown* sink, DWORD* cookie) override
    {
        if (!sink || !cookie)
            return E_POINTER;
        *cookie = 0;
        CComPtr<EventItf> itf;
        if (FAILED(sink->QueryInterface(Iid(), reinterpret_cast<void**>(&itf))) || !itf) {
            // A sink that speaks only IDispatch hears the events through Invoke.
            if constexpr (vl::com::HasDispatchProxy<EventItf>) {
                CComPtr<IDispatch> disp;
                if (SUCCEEDED(sink->QueryInterface(__uuidof(IDispatch), reinterpret_cast<void**>(&disp))) && disp)
                    itf = new (std::nothrow) vl::com::DispatchEventProxy<EventItf>(disp);
            }
            if (!itf)
                return CONNECT_E_CANNOTCONNECT;
        }
        std::lock_guard lock(m_mutex);
        DWORD c = ++m_lastCookie;
        m_sinks.push_back({c, itf});
        *cookie = c;
        return S_OK;
    }
    HRESULT Unadvise(DWORD cookie) override
    {
        CComPtr<EventItf> removed; // released outside the lock
        {
            std::lock_guard lock(m_mutex);
            for (auto it = m_sinks.begin(); it != m_sinks.end(); ++it) {
                if (it->cookie == cookie) {
                    removed = std::move(it->sink);
                    m_sinks.erase(it);
                    break;
                }
            }
        }
        return removed ? S_OK : CONNECT_E_NOCONNECTION;
    }

    std::vector<CComPtr<EventItf>> Sinks() const
    {
        std::lock_guard lock(m_mutex);
        std::vector<CComPtr<EventItf>> out;
        out.reserve(m_sinks.size());
        for (auto& s : m_sinks)
            out.push_back(s.sink);
        return out;
    }
    size_t SinkCount() const
    {
        std::lock_guard lock(m_mutex);
        return m_sinks.size();
    }
    // f(EventItf*) for each sink of the snapshot.
    template <class F>
    void Fire(F&& f) const
    {
        for (auto& s : Sinks())
            f(s.p);
    }
    void UnadviseAll()
    {
        std::vector<Entry> gone;
        {
            std::lock_guard lock(m_mutex);
            gone.swap(m_sinks);
        }
    }

private:
    struct Entry {
        DWORD cookie;
        CComPtr<EventItf> sink;
    };
    IConnectionPointContainer* m_owner;
    mutable std::mutex m_mutex;
    std::vector<Entry> m_sinks;
    DWORD m_lastCookie = 0;
};

// Supplies FindConnectionPoint from T's connection-point map:
//   BEGIN_CONNECTION_POINT_MAP(CMyObj)
//       CONNECTION_POINT_ENTRY(m_cpEvents)
//   END_CONNECTION_POINT_MAP()
template <class T>
class IConnectionPointContainerImpl : public IConnectionPointContainer {
public:
    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** pp) override
    {
        if (!pp)
            return E_POINTER;
        *pp = static_cast<T*>(this)->_FindConnectionPoint(iid);
        if (!*pp)
            return CONNECT_E_NOCONNECTION;
        (*pp)->AddRef();
        return S_OK;
    }
};
#define BEGIN_CONNECTION_POINT_MAP(x) \
    IConnectionPoint* _FindConnectionPoint(REFIID iid) {
#define CONNECTION_POINT_ENTRY(member) \
    if (iid == member.Iid())           \
        return &member;
#define END_CONNECTION_POINT_MAP() \
    return nullptr;                \
    }

// Connects `sink` to the connection point of `container` for `iid`.
inline HRESULT AtlAdvise(IUnknown* container, IUnknown* sink, REFIID iid, DWORD* cookie)
{
    if (!container)
        return E_INVALIDARG;
    CComPtr<IConnectionPointContainer> cpc;
    HRESULT hr = container->QueryInterface(__uuidof(IConnectionPointContainer), reinterpret_cast<void**>(&cpc));
    if (FAILED(hr))
        return hr;
    CComPtr<IConnectionPoint> cp;
    hr = cpc->FindConnectionPoint(iid, &cp);
    if (FAILED(hr))
        return hr;
    return cp->Advise(sink, cookie);
}
inline HRESULT AtlUnadvise(IUnknown* container, REFIID iid, DWORD cookie)
{
    if (!container)
        return E_INVALIDARG;
    CComPtr<IConnectionPointContainer> cpc;
    HRESULT hr = container->QueryInterface(__uuidof(IConnectionPointContainer), reinterpret_cast<void**>(&cpc));
    if (FAILED(hr))
        return hr;
    CComPtr<IConnectionPoint> cp;
    hr = cpc->FindConnectionPoint(iid, &cp);
    if (FAILED(hr))
        return hr;
    return cp->Unadvise(cookie);
}

// ---- dispatch event sinks ------------------------------------------------------------------

namespace vl::atl {
// One entry of a sink map: events of connection nID with this DISPID go to `call`.
struct SinkMapEntry {
    UINT id;
    const IID* iid;
    DISPID dispid;
    vl::com::DispCaller call; // null ends the map
};
} // namespace vl::atl

// A sink map names the handlers of a class's dispatch event sinks:
//   BEGIN_SINK_MAP(CMySink)
//       SINK_ENTRY_EX(1, DIID__IMyEvents, 3, &CMySink::OnThird)
//   END_SINK_MAP()
// A handler is a member function with the event's parameters, answering an HRESULT.
#define BEGIN_SINK_MAP(cls)                                       \
    using _VlSinkClass = cls;                                     \
    static const ::vl::atl::SinkMapEntry* _GetSinkMap()           \
    {                                                             \
        static const ::vl::atl::SinkMapEntry map[] = {
#define SINK_ENTRY_EX(id, iid, dispid, fn) {UINT(id), &(iid), DISPID(dispid), &::vl::com::CallMember<fn>},
#define SINK_ENTRY(id, dispid, fn) {UINT(id), nullptr, DISPID(dispid), &::vl::com::CallMember<fn>},
#define END_SINK_MAP()                   \
    {0, nullptr, 0, nullptr}};           \
        return map;                      \
    }

// A sink of the event interface *piid that hears its events through IDispatch::Invoke and
// hands each to the handler T's sink map names for (nID, DISPID); events without a handler
// are answered S_OK. The argument types come from the interface's member table. Like the
// layer's other embedded sinks it lives inside its owner, which unadvises it before it goes,
// so its count counts nothing. It answers for IUnknown and IDispatch: a connection point
// fires into it through the event interface's dispatch proxy.
template <UINT nID, class T, const IID* piid, const GUID* plibid = nullptr, WORD wMajor = 1, WORD wMinor = 0>
class IDispEventImpl : public IDispatch {
public:
    DWORD m_dwEventCookie = 0xFEFEFEFE;

    HRESULT QueryInterface(REFIID iid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = iid == IID_IUnknown || iid == __uuidof(IDispatch) ? static_cast<IDispatch*>(this) : nullptr;
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }

    HRESULT GetTypeInfoCount(UINT* pctinfo) override
    {
        if (!pctinfo)
            return E_POINTER;
        *pctinfo = 1;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT iTInfo, LCID, ITypeInfo** ppTInfo) override
    {
        if (!ppTInfo)
            return E_POINTER;
        *ppTInfo = nullptr;
        if (iTInfo != 0)
            return DISP_E_BADINDEX;
        return vl::com::CreateDispTypeInfo(Table(), ppTInfo);
    }
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID, DISPID* rgDispId) override
    {
        return vl::com::DispGetIDsOfNames(&Table(), riid, rgszNames, cNames, rgDispId);
    }
    HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
        EXCEPINFO* pExcepInfo, UINT* puArgErr) override
    {
        const vl::com::DispMember* member = Table().Find(dispIdMember);
        if (!member)
            return DISP_E_MEMBERNOTFOUND;
        for (const vl::atl::SinkMapEntry* e = T::_GetSinkMap(); e->call; ++e) {
            if (e->id == nID && e->dispid == dispIdMember && (!e->iid || *e->iid == *piid))
                return vl::com::DispInvokeMember(*member, e->call, static_cast<T*>(this), riid, wFlags, pDispParams,
                    pVarResult, pExcepInfo, puArgErr);
        }
        return S_OK;
    }

    HRESULT DispEventAdvise(IUnknown* source, const IID* iid = piid)
    {
        return AtlAdvise(source, static_cast<IDispatch*>(this), *iid, &m_dwEventCookie);
    }
    HRESULT DispEventUnadvise(IUnknown* source, const IID* iid = piid)
    {
        HRESULT hr = AtlUnadvise(source, *iid, m_dwEventCookie);
        m_dwEventCookie = 0xFEFEFEFE;
        return hr;
    }

private:
    static const vl::com::DispInterface& Table() { return vl::com::DispTableOf<piid>::Get(); }
};
