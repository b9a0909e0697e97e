// The engine's six calls over the local-server channel. Arguments and results are big-endian
// 32-bit words; 16-bit values travel sign-extended, so VARIANT_TRUE (-1) and 1 stay apart.
//   1 InitGetWord (window, process id) -> status   2 EnableCaption (value)
//   3 SetCaptureMode (mode)                         4 SetCapHotkey (modifiers, key)
//   5 GetCaptureMode () -> mode                     6 ReleaseGetWord ()
#include "VLPlatform_i.h"

#include "com/local_server.h"
#include "win/bytes.h"

#include <atomic>
#include <initializer_list>

namespace {

enum : uint32_t {
    kInitGetWord = 1,
    kEnableCaption,
    kSetCaptureMode,
    kSetCapHotkey,
    kGetCaptureMode,
    kReleaseGetWord,
};

// Packs the words in call order, four bytes each: two arguments give 8 bytes, the length RunStub
// demands through need(2).
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> out;
    for (uint32_t w : words)
        vl::be::AppendU32(out, w);
    return out;
}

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
        const ULONG left = --m_refs;
        // The count starts at 1 for the creator, so the last matching Release ends the proxy here.
        // The result comes from the local copy because m_refs is gone after the delete.
        if (!left)
            delete this;
        return left;
    }
    HRESULT InitGetWord(UINT hWindow, ULONG processId, ULONG* nRetValue) override
    {
        if (!nRetValue)
            return E_POINTER;
        uint32_t value = 0;
        HRESULT hr = CallForWord(kInitGetWord, Words({hWindow, processId}), &value);
        if (SUCCEEDED(hr))
            *nRetValue = value;
        return hr;
    }
    HRESULT EnableCaption(VARIANT_BOOL on) override
    {
        // The cast through int32_t extends the sign: VARIANT_TRUE goes out as 0xFFFFFFFF and is -1
        // again in RunStub, while 1 goes out as 1 and remains a different value.
        return Invoke(kEnableCaption, Words({uint32_t(int32_t(on))}));
    }
    HRESULT SetCaptureMode(short mode) override { return Invoke(kSetCaptureMode, Words({uint32_t(int32_t(mode))})); }
    HRESULT SetCapHotkey(LONG modifiers, LONG virtualKey) override
    {
        return Invoke(kSetCapHotkey, Words({uint32_t(modifiers), uint32_t(virtualKey)}));
    }
    HRESULT GetCaptureMode(short* mode) override
    {
        if (!mode)
            return E_POINTER;
        uint32_t value = 0;
        HRESULT hr = CallForWord(kGetCaptureMode, {}, &value);
        // Reverses the stub's sign extension: 0x00000003 becomes 3 and 0xFFFFFFFF becomes -1.
        // After a failed call *mode keeps its old value.
        if (SUCCEEDED(hr))
            *mode = short(int32_t(value));
        return hr;
    }
    HRESULT ReleaseGetWord() override { return Invoke(kReleaseGetWord, {}); }

private:
    ~EngineProxy() override = default;

    HRESULT CallForWord(uint32_t method, const std::vector<uint8_t>& args, uint32_t* value)
    {
        std::vector<uint8_t> results;
        HRESULT hr = Invoke(method, args, &results);
        if (FAILED(hr))
            return hr;
        // A successful call must bring back exactly one word. Any other length is reported as a
        // lost connection, before GetU32 could read past the end of the results.
        if (results.size() != 4)
            return RPC_E_DISCONNECTED;
        *value = vl::be::GetU32(results.data());
        return hr;
    }

    std::atomic<ULONG> m_refs {1};
};

// Runs on the serving side: picks the method by its number, unpacks the arguments and appends any
// output to results. A call whose argument length does not fit its method is refused with
// E_INVALIDARG before the engine object sees it.
HRESULT RunStub(IUnknown* object, uint32_t method, const std::vector<uint8_t>& args, std::vector<uint8_t>& results)
{
    auto* engine = static_cast<IGetWordEngine*>(object);
    // word(i) does not check the length itself, so each case asks need() first; word(1) reads
    // bytes 4 to 7.
    auto word = [&](size_t i) { return vl::be::GetU32(args.data() + 4 * i); };
    auto need = [&](size_t words) { return args.size() == 4 * words; };
    switch (method) {
    case kInitGetWord: {
        if (!need(2))
            return E_INVALIDARG;
        // Stays 1, the value for a plug-in that cannot be loaded, when the object leaves it
        // untouched, as CGetWordEngine does after it has lost the engine. The word is appended in
        // any case, since the proxy expects four bytes.
        ULONG status = 1;
        HRESULT hr = engine->InitGetWord(UINT(word(0)), ULONG(word(1)), &status);
        vl::be::AppendU32(results, status);
        return hr;
    }
    case kEnableCaption:
        return need(1) ? engine->EnableCaption(VARIANT_BOOL(int32_t(word(0)))) : E_INVALIDARG;
    case kSetCaptureMode:
        return need(1) ? engine->SetCaptureMode(short(int32_t(word(0)))) : E_INVALIDARG;
    case kSetCapHotkey:
        return need(2) ? engine->SetCapHotkey(LONG(word(0)), LONG(word(1))) : E_INVALIDARG;
    case kGetCaptureMode: {
        if (!need(0))
            return E_INVALIDARG;
        short mode = 0;
        HRESULT hr = engine->GetCaptureMode(&mode);
        vl::be::AppendU32(results, uint32_t(int32_t(mode)));
        return hr;
    }
    case kReleaseGetWord:
        return need(0) ? engine->ReleaseGetWord() : E_INVALIDARG;
    default:
        return E_NOTIMPL;
    }
}

} // namespace

void RegisterGetWordEngineProxy()
{
    vl::com::RegisterLocalProxy(__uuidof(IGetWordEngine),
        [](std::shared_ptr<vl::com::LocalChannel> channel, uint32_t object) -> IUnknown* {
            // The fresh proxy already counts one reference, which passes to the caller along with
            // the pointer.
            return static_cast<IGetWordEngine*>(new EngineProxy(std::move(channel), object));
        });
}

void RegisterGetWordEngineStub()
{
    vl::com::RegisterLocalStub(__uuidof(IGetWordEngine), RunStub);
}
