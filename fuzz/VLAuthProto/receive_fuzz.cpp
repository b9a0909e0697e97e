// Arbitrary received bytes in chunks of arbitrary sizes, as the access channel hands them
// over: reassembly, the header, every body reader, the fields copied from a matching
// request, and the release of all of it. Nothing may read past what it holds or leak.
#include "fuzz_entry.h"

#include "APDecoderAgent.h"
#include "AnswerFields.h"
#include "AuthRecords.h"
#include "GatelinkSink.h"
#include "TLVCodec.h"

#include <memory>

namespace vlapfuzz {

namespace {

// A request with every record filled, as a dispatched answer may copy from it.
std::unique_ptr<vlap::tagAuthRequest> FullRequest(uint32_t command)
{
    auto r = std::make_unique<vlap::tagAuthRequest>();
    r->command = command;
    r->orgId = 7;
    r->text1 = "0755";
    r->sm.pstrMsId = vlap::DupText(L"M1");
    r->phone.pstrPhoneNumber = vlap::DupText(L"075511");
    r->outPhone.pstrPhoneNumber = vlap::DupText(L"075522");
    r->detail.pstrName = vlap::DupText(L"name");
    if (auto* phone = vlap::AppendEntry(r->detail.PhoneArray))
        phone->pstrAreaCode = vlap::DupText(L"0755");
    return r;
}

} // namespace

int FuzzReceive(const uint8_t* data, size_t size)
{
    vlap::CTLVCodecAdapter::Instance().RegisterCodecs();
    vlap::PacketAssembler assembler;
    auto& decoder = vlap::CAPDecoderAgent::Instance();
    // Each chunk is preceded by one byte giving its size (0: the rest of the input).
    size_t at = 0;
    while (at < size) {
        size_t len = data[at++];
        if (len == 0 || len > size - at)
            len = size - at;
        assembler.Feed(data + at, len, [&](const uint8_t* packet, size_t n) {
            vlap::tagAuthAnswer answer;
            if (!decoder.Decode(packet, n, answer))
                return;
            auto request = FullRequest(answer.command);
            vlap::CopyRequestFields(answer, *request);
            decoder.ReleaseBody(answer);
        });
        at += len;
    }
    return 0;
}

} // namespace vlapfuzz

VLAP_FUZZ_TARGET(vlapfuzz::FuzzReceive)
