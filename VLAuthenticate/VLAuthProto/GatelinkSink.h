// The protocol's sink on the access channel: link states and received data go to the
// owner protocol object of the process; received chunks are put together into packets.
#pragma once

#include "gatelink_i.h"

#include "AuthWire.h"

#include "com/atl.h"

#include <cstdint>
#include <functional>

namespace vlap {

// A packet is accepted when it arrives whole in one chunk, or as one chunk of exactly its
// 12-byte header followed by one chunk of exactly the rest; anything else is dropped (and
// logged), so a chunk carrying two packets, or a packet split another way, is lost.
class PacketAssembler {
public:
    using Deliver = std::function<void(const uint8_t* packet, size_t length)>;

    // The assembler's state is settled before `deliver` runs, so a delivery may feed the
    // assembler again.
    void Feed(const uint8_t* chunk, size_t count, const Deliver& deliver);
    bool HasPending() const { return m_pending; }

private:
    uint8_t m_header[kHeaderLen] {};
    uint32_t m_pendingTotal = 0;
    bool m_pending = false;
};

// Counted on its own so that a channel still firing into it after Unadvise never reaches a
// destroyed protocol object: it acts on the owner of the process, looked up per call.
class CGatelinkSink final : public CCountedSink<_IVelmorComEvents> {
public:
    // A new sink with one reference.
    static CGatelinkSink* Create();

    // varBuf of type VT_BYREF holds `length` received bytes; any other type is ignored.
    HRESULT OnReceiveData(VARIANT varBuf, LONG length) override;
    // varDescrible of type VT_BYREF holds the state's text, or nothing.
    HRESULT OnStateChangeNotify(INT eState, VARIANT varDescrible, SHORT Reserved) override;

private:
    CGatelinkSink() = default;
    ~CGatelinkSink() = default;

    PacketAssembler m_assembler;
};

} // namespace vlap
