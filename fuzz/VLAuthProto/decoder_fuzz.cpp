// One packet for any command the client receives (and a few it does not), with a body of
// arbitrary bytes and a TotalLen that may lie: every body reader must stay inside the bytes
// held and release all it allocated.
#include "fuzz_entry.h"

#include "APDecoderAgent.h"
#include "TLVCodec.h"

#include "win/bytes.h"

#include <iterator>
#include <vector>

namespace vlapfuzz {

namespace {

constexpr uint32_t kCommands[] = {
    0x80000001, 0x80000002, 0x80000003, 0x80000004, 0x80000005, 0x80000006, 0x80000007, 0x80000008, 0x80000009,
    0x80000010, 0x80000011, 0x80000012, 0x80000013, 0x80000014, 0x80000015, 0x80000016, 0x80000017, 0x80000018,
    0x80000019, 0x80000020, 0x80000021, 0x80000022, 0x80000023, 0x80000024, 0x80000025, 0x80000026, 0x80000027,
    0x80000028, 0x80000029, 0x80000030, 0x80000031, 0x80000032, 0x80000037, 0x80000043, 0x80000044, 0x80000045,
    0x80000046, 0x80000047, 0x80000048, 0x80000050, 0x80000051, 0x80000052, 0x80000057, 0x80000058, 0x80000059,
    0x80000069, 0x10000009, 0x10000010, 0x10000029, 0x10000030, 0x10000031, 0x10000037, 0x10000058, 0x10000059,
    0x10000060, 0x10000069, 0x20000001, 0x20000002, 0x20000003, 0x10000057, 0x10000001, 0x00000000, 0xFFFFFFFF,
};

} // namespace

int FuzzDecoder(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    vlap::CTLVCodecAdapter::Instance().RegisterCodecs();
    const uint32_t command = kCommands[(size_t(data[0]) << 8 | data[1]) % std::size(kCommands)];
    // The header is written from the input's own bytes where there are enough, so TotalLen
    // and the serial are the fuzzer's choice too.
    std::vector<uint8_t> packet(12, 0);
    for (size_t i = 0; i < 4 && 2 + i < size; ++i)
        packet[i] = data[2 + i];
    vl::be::PutU32(packet.data() + 4, command);
    if (size > 6)
        packet.insert(packet.end(), data + 6, data + size);
    vlap::tagAuthAnswer answer;
    auto& decoder = vlap::CAPDecoderAgent::Instance();
    decoder.Decode(packet.data(), packet.size(), answer);
    decoder.ReleaseBody(answer);
    return 0;
}

} // namespace vlapfuzz

VLAP_FUZZ_TARGET(vlapfuzz::FuzzDecoder)
