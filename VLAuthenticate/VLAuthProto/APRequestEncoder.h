// Turns a request record into the packet the access channel sends.
#pragma once

#include "AuthRequest.h"
#include "EventLock.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace vlap {

// One encoded request; owns its bytes.
struct tagAPSendPacket {
    tagAPSendPacket() = default;
    ~tagAPSendPacket() { std::free(pData); }
    tagAPSendPacket(const tagAPSendPacket&) = delete;
    tagAPSendPacket& operator=(const tagAPSendPacket&) = delete;

    uint32_t uSerialNo = 0;
    uint32_t uLength = 0;
    uint8_t* pData = nullptr;
    // Seconds since 1970 after which the request counts as timed out: the time of
    // encoding plus the request time-out of the settings.
    int64_t llDeadline = 0;
};

class CAPRequestEncoder {
public:
    // The packet of a request, or none: no record, an unknown command, a missing mandatory
    // text, a missing codec, serial 0. The request is not changed either way.
    std::unique_ptr<tagAPSendPacket> Encode(const tagAuthRequest* request);

private:
    // Packets are built one at a time per protocol object; Encode calls nothing that encodes.
    CEventLock m_lock;
};

} // namespace vlap
