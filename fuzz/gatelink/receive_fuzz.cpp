// Feeds arbitrary bytes to the access link's receive path in reads of arbitrary sizes, as
// the receive thread does, and to the readers of locate replies and of the log's password
// masking. Nothing may read past what it holds, allocate without bound, or crash.
#include "access_core.h"

#include "common/asan_options.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>

using namespace gatelink;

namespace {

// Takes every event, as the channel objects do.
class NullSink : public ChannelSink {
public:
    void OnLinkState(int16_t, const char* text, int16_t) override { m_sum += text ? text[0] : 0; }
    void OnPacket(const AccessHeader& h, const uint8_t* whole, size_t wholeLen, const uint8_t* payload,
        size_t payloadLen) override
    {
        // Touch both ends of what the sinks are given.
        if (wholeLen)
            m_sum += whole[0] + whole[wholeLen - 1];
        if (payloadLen)
            m_sum += payload[0] + payload[payloadLen - 1];
        m_sum += h.command;
    }

private:
    unsigned m_sum = 0;
};

NullSink g_sinks[kChannelCount];

CAccessCore& Core()
{
    static std::shared_ptr<CAccessCore> core = [] {
        auto c = std::make_shared<CAccessCore>();
        for (int i = 0; i < kChannelCount; ++i)
            c->AttachChannel(Channel(i), &g_sinks[i]);
        return c;
    }();
    return *core;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The log has no folder here: its "no file" notices would flood standard output.
    if (!std::freopen("/dev/null", "w", stdout))
        return 0;
    // The core and its channels are made once, before the first input.
    Core();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CAccessCore& core = Core();

    // The byte stream in reads of the sizes the provider picks, never more than asked for.
    FuzzedDataProvider fdp(data, size);
    ReceiveBuffer rb;
    while (fdp.remaining_bytes() > 0) {
        const size_t want = fdp.ConsumeIntegralInRange<size_t>(1, rb.Want());
        const size_t n = fdp.ConsumeData(rb.Space(), want);
        if (n == 0)
            break;
        DispatchResult r = rb.Add(n, core);
        if (r == kDispatchComplete || r == kDispatchInvalid)
            rb.Restart();
    }

    // Whole inputs to the readers that take a received packet at once.
    size_t missing = 0;
    core.Dispatch(data, size, &missing);
    ParseLocateReply(data, size, [](const char*) { return std::vector<std::string> {"10.0.0.1", "127.0.0.1"}; });
    MaskPasswords(data, size);
    if (size >= kHeaderSize) {
        uint16_t req = 0, ans = 0;
        FindCompressionItem(data, GetU16(data + 18), size, &req, &ans);
    }
    GunzipMember(data, size);
    return 0;
}
