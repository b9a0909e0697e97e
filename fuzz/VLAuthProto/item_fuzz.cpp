// An item value for any of the 18 codecs: the fixed fields, the item walks, nested records,
// and for the codecs that also encode, a re-encode of what was read and a second reading.
#include "fuzz_entry.h"

#include "APDecoderAgent.h"
#include "AuthRecords.h"
#include "TLVCodec.h"

namespace vlapfuzz {

namespace {

// Runs f with a zeroed record of the codec's kind, then frees what it holds.
template <class F>
void WithRecord(int kind, F&& f)
{
    vlap::AuthAnswerBody b;
    std::memset(static_cast<void*>(&b), 0, sizeof b);
    auto run = [&](auto& record) {
        f(static_cast<void*>(&record));
        vlap::FreeRecord(record);
    };
    switch (kind) {
    case vlap::kCodecLogin: run(b.login); break;
    case vlap::kCodecLogout: run(b.logout); break;
    case vlap::kCodecPhone: run(b.addSeatPhone.SeatPhone); break;
    case vlap::kCodecOutPhone: run(b.switchOutPhone.OutPhone); break;
    case vlap::kCodecEmail: {
        tagVLAPEmailNode e {};
        run(e);
        break;
    }
    case vlap::kCodecIM: {
        tagVLAPIMNode m {};
        run(m);
        break;
    }
    case vlap::kCodecLADetail: run(b.getDetail.LADetail); break;
    case vlap::kCodecOrg: {
        tagVLAPOrgDetail o {};
        run(o);
        break;
    }
    case vlap::kCodecMobileDetail: run(b.mobileDetail.MobileDetail); break;
    case vlap::kCodecBalanceEtc: run(b.balanceEtc); break;
    case vlap::kCodecMessageDetail: run(b.imNotice.IMessageDetail); break;
    case vlap::kCodecIMNotice: run(b.imNotice); break;
    case vlap::kCodecIMPhoneChange: run(b.imPhoneChange); break;
    case vlap::kCodecIMModifyMember: run(b.imModifyMember); break;
    case vlap::kCodecAreaCode: run(b.pullAreaCode); break;
    case vlap::kCodecXrcAccount: {
        tagVLAPXrcDistributeAccountDetail a {};
        run(a);
        break;
    }
    case vlap::kCodecXrcServer: {
        tagVLAPXrcDistributeIpDetail s {};
        run(s);
        break;
    }
    case vlap::kCodecSendSMResponse: run(b.sendSM); break;
    }
}

} // namespace

int FuzzItems(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    auto& registry = vlap::CTLVCodecAdapter::Instance();
    registry.RegisterCodecs();
    const int kind = 1 + data[0] % vlap::kCodecKindCount;
    auto codec = registry.GetCodec(kind);
    const uint8_t* value = data + 1;
    const size_t length = size - 1;
    WithRecord(kind, [&](void* record) {
        const size_t used = codec->Decode(value, length, record);
        if (used > length)
            __builtin_trap();
        vlap::CAPByteBuffer encoded;
        if (codec->Encode(record, encoded) && encoded.Length() >= 6) {
            // What a codec writes it must read back within the item.
            WithRecord(kind, [&](void* again) {
                if (codec->Decode(encoded.Data() + 6, size_t(encoded.Length() - 6), again) > encoded.Length() - 6)
                    __builtin_trap();
            });
        }
    });
    return 0;
}

} // namespace vlapfuzz

VLAP_FUZZ_TARGET(vlapfuzz::FuzzItems)
