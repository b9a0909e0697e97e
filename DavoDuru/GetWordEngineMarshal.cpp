// The engine's three calls over the local-server channel. Arguments and results are
// big-endian 32-bit words: InitGetWord (window id, process id) -> status; EnableCaption
// (0 or 1); SetCaptureMode (mode).
#include "GetWordEngine_i.h"

#include "com/local_server.h"
#include "win/bytes.h"

#include <atomic>

namespace {

enum : uint32_t { kInitGetWord = 1, kEnableCaption = 2, kSetCaptureMode = 3 };

// Each call packs its arguments into words, sends them with Invoke under the method's number and
// hands back the HRESULT that Invoke gives. The numbers must match the cases of RunStub.
class EngineProxy final : public IGetWordEngine, public vl::com::LocalProxyBase {
public:
    using LocalProxyBase::LocalProxyBase;

    HRESULT QueryInterface(REFIID iid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (iid == __uuidof(IUnknown) || iid == __uuidof(IGetWordEngine)) {
            *ppv = static_cast<IGetWordEngine*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        // The count is taken once, from the decrement itself: after delete this the member is
        // gone, so only the local may be returned.
        const ULONG left = --m_refs;
        if (!left)
            delete this;
        return left;
    }
    HRESULT InitGetWord(LONG hWnd, LONG processId, LONG* status) override
    {
        if (!status)
            return E_POINTER;
        std::vector<uint8_t> args, results;
        vl::be::AppendU32(args, uint32_t(hWnd));
        vl::be::AppendU32(args, uint32_t(processId));
        HRESULT hr = Invoke(kInitGetWord, args, &results);
        if (SUCCEEDED(hr)) {
            // The reply must be exactly one word; with another size *status stays untouched and
            // the successful call turns into an error.
            if (results.size() != 4)
                return RPC_E_DISCONNECTED;
            *status = LONG(vl::be::GetU32(results.data()));
        }
        return hr;
    }
    HRESULT EnableCaption(VARIANT_BOOL enable) override
    {
        std::vector<uint8_t> args;
        // VARIANT_TRUE is -1, so the flag is sent as 1 and not as its own bits; RunStub turns
        // nonzero back into VARIANT_TRUE.
        vl::be::AppendU32(args, enable ? 1u : 0u);
        return Invoke(kEnableCaption, args);
    }
    HRESULT SetCaptureMode(LONG mode) override
    {
        std::vector<uint8_t> args;
        vl::be::AppendU32(args, uint32_t(mode));
        return Invoke(kSetCaptureMode, args);
    }

private:
    ~EngineProxy() override = default;
    std::atomic<ULONG> m_refs {1};
};

// Unpacks one call for the real engine. Each case with arguments checks the byte count first,
// because GetU32 is given a bare pointer and no length.
HRESULT RunStub(IUnknown* object, uint32_t method, const std::vector<uint8_t>& args, std::vector<uint8_t>& results)
{
    auto* engine = static_cast<IGetWordEngine*>(object);
    switch (method) {
    case kInitGetWord: {
        if (args.size() != 8)
            return E_INVALIDARG;
        // The window id is the client's own: the engine reaches it through the client's pid.
        LONG status = -1;
        // The window id is in bytes 0 to 3 and the process id in bytes 4 to 7, the order in which
        // the proxy appended them.
        HRESULT hr = engine->InitGetWord(LONG(vl::be::GetU32(args.data())), LONG(vl::be::GetU32(args.data() + 4)),
            &status);
        // Appended even when the call fails. The status began as -1, so an engine that writes
        // nothing does not read as 0, ready.
        vl::be::AppendU32(results, uint32_t(status));
        return hr;
    }
    case kEnableCaption:
        if (args.size() != 4)
            return E_INVALIDARG;
        return engine->EnableCaption(vl::be::GetU32(args.data()) ? VARIANT_TRUE : VARIANT_FALSE);
    case kSetCaptureMode:
        if (args.size() != 4)
            return E_INVALIDARG;
        return engine->SetCaptureMode(LONG(vl::be::GetU32(args.data())));
    default:
        return E_NOTIMPL;
    }
}

} // namespace

void RegisterGetWordEngineProxy()
{
    // A new proxy starts with one reference, which goes to the receiver of the returned pointer.
    vl::com::RegisterLocalProxy(__uuidof(IGetWordEngine), [](std::shared_ptr<vl::com::LocalChannel> channel,
                                                              uint32_t object) -> IUnknown* {
        return static_cast<IGetWordEngine*>(new EngineProxy(std::move(channel), object));
    });
}

void RegisterGetWordEngineStub()
{
    vl::com::RegisterLocalStub(__uuidof(IGetWordEngine), RunStub);
}
