// The access link's contact channel, faked for this process: it records every packet the
// library hands it (method, bytes, organisation id, compression flags) and lets a test deliver
// packets to the connected sinks as the link's receive thread would.
#pragma once

#include "gatelink_i.h"

#include "com/atl.h"

#include <mutex>
#include <string>
#include <vector>

namespace vltest {

// One packet as Record stores it. The private sends leave orgId empty, and the uncompressed ones
// leave both flags at 0.
struct SentPacket {
    std::string method; // "Pri", "PriCompress", "Org", "OrgCompress"
    std::vector<uint8_t> bytes;
    std::string orgId;
    int requestFlag = 0;
    int answerFlag = 0;
};

class FakeR5ABCom : public CComObjectRootEx<CComMultiThreadModel>,
                    public CComCoClass<FakeR5ABCom, &CLSID_R5ABCom>,
                    public IDispatchImpl<IR5ABCom>,
                    public IConnectionPointContainerImpl<FakeR5ABCom> {
public:
    BEGIN_COM_MAP(FakeR5ABCom)
        COM_INTERFACE_ENTRY(IR5ABCom)
        COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()
    BEGIN_CONNECTION_POINT_MAP(FakeR5ABCom)
        CONNECTION_POINT_ENTRY(m_events)
    END_CONNECTION_POINT_MAP()

    HRESULT FinalConstruct()
    {
        std::lock_guard lock(State().mutex);
        // The newest instance replaces an earlier one here, so Deliver and SinkCount reach only
        // the channel created last.
        State().live = this;
        return S_OK;
    }
    void FinalRelease()
    {
        std::lock_guard lock(State().mutex);
        // An older instance released after a newer one was created must not clear the newer one's
        // pointer.
        if (State().live == this)
            State().live = nullptr;
    }

    HRESULT SendOrgCommand(char* buf, INT length, char* orgId, ULONG* result) override
    {
        return Record("Org", buf, length, orgId, 0, 0, result);
    }
    HRESULT SendPriCommand(char* buf, INT length, ULONG* result) override
    {
        return Record("Pri", buf, length, nullptr, 0, 0, result);
    }
    HRESULT GetComState(SHORT* state) override
    {
        // The state is the same constant whatever was sent, delivered or set to fail.
        if (state)
            *state = 9;
        return S_OK;
    }
    HRESULT GetAccessUserInfo(VL_ACCESS_USER_INFO*) override { return E_NOTIMPL; }
    HRESULT SendOrgCompressCommand(char* buf, INT length, char* orgId, INT req, INT ack, ULONG* result) override
    {
        return Record("OrgCompress", buf, length, orgId, req, ack, result);
    }
    HRESULT SendPriCompressCommand(char* buf, INT length, INT req, INT ack, ULONG* result) override
    {
        return Record("PriCompress", buf, length, nullptr, req, ack, result);
    }

    // Registers the class for the process once (revoked at exit).
    static void Install()
    {
        struct Registration {
            DWORD cookie = 0;
            Registration()
            {
                auto* factory = new vl::atl::ClassFactory(&Create);
                // This reference keeps the factory alive across the registration. COM takes its
                // own there, so the Release below leaves the factory to the class table.
                factory->AddRef();
                CoRegisterClassObject(CLSID_R5ABCom, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
                factory->Release();
            }
            ~Registration() { CoRevokeClassObject(cookie); }
        };
        // The static runs the constructor on the first call only, and its destructor revokes the
        // class at process exit.
        static Registration registration;
    }

    // Creation fails while this is set (a process without the access link).
    static void RefuseCreation(bool refuse)
    {
        std::lock_guard lock(State().mutex);
        State().refuse = refuse;
    }
    // What the sends return from now on.
    static void SendResult(HRESULT hr)
    {
        std::lock_guard lock(State().mutex);
        State().sendResult = hr;
    }
    static std::vector<SentPacket> TakeSent()
    {
        std::lock_guard lock(State().mutex);
        // The swap happens under the lock, so a packet sent meanwhile lands either in this batch
        // or in the next one, never in both.
        return std::exchange(State().sent, {});
    }
    // Fires OnReceiveData on every connected sink with a 0x4000 VARIANT over the bytes.
    static void Deliver(const std::vector<uint8_t>& packet, int length = -1, VARTYPE vt = VT_BYREF)
    {
        // The pointer is copied under the lock and the lock is dropped before firing. A sink that
        // answers from inside OnReceiveData ends in Record, which takes the same non-recursive
        // mutex and would deadlock.
        FakeR5ABCom* live;
        {
            std::lock_guard lock(State().mutex);
            live = State().live;
        }
        if (!live)
            return;
        VARIANT buffer;
        buffer.vt = vt;
        // The VARIANT borrows the packet's bytes, so a sink must copy what it wants to keep after
        // the call.
        buffer.byref = const_cast<uint8_t*>(packet.data());
        live->m_events.Fire([&](_IR5ABComEvents* sink) {
            // A negative length stands for the real size; any other value is passed on as it is.
            // For a 12-byte packet the default reports 12, while 5 or 0 is reported as 5 or 0.
            sink->OnReceiveData(buffer, length < 0 ? INT(packet.size()) : length);
        });
    }
    static size_t SinkCount()
    {
        std::lock_guard lock(State().mutex);
        return State().live ? State().live->m_events.SinkCount() : 0;
    }

private:
    // Held once per process because tests use static functions while the object itself is created
    // through COM.
    struct Shared {
        std::mutex mutex;
        FakeR5ABCom* live = nullptr;
        bool refuse = false;
        HRESULT sendResult = S_OK;
        std::vector<SentPacket> sent;
    };
    static Shared& State()
    {
        static Shared shared;
        return shared;
    }
    static HRESULT Create(IUnknown* outer, REFIID iid, void** ppv)
    {
        {
            // The inner block ends the lock before CreateInstance, since FinalConstruct locks the
            // same mutex. Refusing affects later creations only; a living channel goes on working.
            std::lock_guard lock(State().mutex);
            if (State().refuse)
                return REGDB_E_CLASSNOTREG;
        }
        return CreateInstance(outer, iid, ppv);
    }
    HRESULT Record(const char* method, char* buf, INT length, char* orgId, INT req, INT ack, ULONG* result)
    {
        std::lock_guard lock(State().mutex);
        // Checked before anything is stored, so a failing send leaves no packet and does not touch
        // result. A success code such as S_FALSE passes this test, and the send then answers S_OK.
        if (FAILED(State().sendResult))
            return State().sendResult;
        const auto* bytes = reinterpret_cast<const uint8_t*>(buf);
        State().sent.push_back({method, std::vector<uint8_t>(bytes, bytes + length), orgId ? orgId : "", req, ack});
        // The reported count is 20 above the packet's length: 12 bytes give 32.
        if (result)
            *result = ULONG(length + 20);
        return S_OK;
    }

    CConnectionPoint<_IR5ABComEvents> m_events {this};
};

} // namespace vltest
