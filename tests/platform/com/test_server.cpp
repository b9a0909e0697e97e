/*
 * Implements two counter classes on one shared base and enters them in the object map of a COM
 * server module. An addition changes an atomic total, then fires the new total and a record of it
 * to the connected sinks, from the calling thread or from a worker. The second class also keeps a
 * live count for the module and fails its construction while another object holds it.
 */
#include "test_server_i.h"

#include "com/atl.h"

#include <atomic>
#include <thread>

namespace {

class CCounterBase : public CComObjectRootEx<CComMultiThreadModel>,
                     public IDispatchImpl<ICounter>,
                     public IConnectionPointContainerImpl<CCounterBase> {
public:
    BEGIN_COM_MAP(CCounterBase)
    COM_INTERFACE_ENTRY(ICounter)
    COM_INTERFACE_ENTRY2(IDispatch, ICounter)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()

    BEGIN_CONNECTION_POINT_MAP(CCounterBase)
    CONNECTION_POINT_ENTRY(m_cpEvents)
    END_CONNECTION_POINT_MAP()

    HRESULT Add(LONG n) override
    {
        // Keeps the result of this very addition instead of reading m_value again, so the event
        // and its record agree even when other threads add: 5 plus 3 reports 8.
        LONG v = (m_value += n);
        CounterRecord rec {v, L"added"};
        VARIANT var = vl::com::ByRefVariant(&rec);
        m_cpEvents.Fire([&](_ICounterEvents* s) { s->OnChanged(v, &var); });
        return S_OK;
    }
    HRESULT Get(LONG* value) override
    {
        if (!value)
            return E_POINTER;
        *value = m_value;
        return S_OK;
    }
    HRESULT AddFromThread(LONG n) override
    {
        // The join keeps the captured object in use until Add has finished. A sink that waited for
        // the calling thread would block both threads.
        std::thread worker([this, n] { Add(n); });
        worker.join();
        return S_OK;
    }
    HRESULT Name(BSTR* name) override
    {
        if (!name)
            return E_POINTER;
        *name = SysAllocString(L"计数器");
        return S_OK;
    }

protected:
    CConnectionPoint<_ICounterEvents> m_cpEvents {this};
    std::atomic<LONG> m_value {0};
};

class CCounter : public CCounterBase, public CComCoClass<CCounter, &CLSID_Counter> {
public:
    DECLARE_VL_REGISTRY(L"Counter Class", L"VLTest.Counter.1", L"VLTest.Counter", L"Both")
};

std::atomic<int> g_soleLive {0};

class CSoleCounter : public CCounterBase, public CComCoClass<CSoleCounter, &CLSID_SoleCounter> {
public:
    DECLARE_VL_REGISTRY(L"SoleCounter Class", L"VLTest.SoleCounter.1", L"VLTest.SoleCounter", L"Apartment")
    DECLARE_VL_APPID(L"VLTest")

    HRESULT FinalConstruct()
    {
        // fetch_add returns the old count: the first object sees 0, a second sees 1 and takes its
        // own increment back. Clearing m_counted stops FinalRelease from subtracting again, which
        // would drop the count to 0 while the first object lives and let a third one in.
        if (g_soleLive.fetch_add(1) != 0) {
            g_soleLive.fetch_sub(1);
            m_counted = false;
            return Error(L"只能建立一个ICounter");
        }
        return S_OK;
    }
    void FinalRelease()
    {
        if (m_counted)
            g_soleLive.fetch_sub(1);
    }

private:
    bool m_counted = true;
};

} // namespace

OBJECT_ENTRY_AUTO(CLSID_Counter, CCounter)
OBJECT_ENTRY_AUTO(CLSID_SoleCounter, CSoleCounter)
VL_DECLARE_SERVER_MODULE(LIBID_CounterLib)
