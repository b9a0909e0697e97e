// The receiving side: takes the contact packets the access link delivers, decodes them and
// hands the records to the caller's callback. It keeps the stored results of the paged-list
// answers and the time stamp of the last one until the pages arrive.
#pragma once

#include "ContactPacket.h"
#include "VLContactProtoDll.h"

#include "gatelink_i.h"

#include <atomic>
#include <mutex>

namespace vl::contactproto {

class CGatelinkEventSink;

class ContactProtoReceiver {
public:
    // Connects to the link's events when there is a link.
    explicit ContactProtoReceiver(IR5ABCom* link);
    ~ContactProtoReceiver();
    ContactProtoReceiver(const ContactProtoReceiver&) = delete;
    ContactProtoReceiver& operator=(const ContactProtoReceiver&) = delete;

    void SetCallback(VLContactEvCtrl* callback) { m_callback.store(callback); }

    // One packet as the link delivered it, header included: the header's length must lie
    // between 12 and the bytes delivered, or the packet is refused (and logged).
    void ReceivePacket(const uint8_t* data, size_t delivered);
    // Decodes a payload by its command and calls the callback as the command asks.
    void DispatchContactPacket(uint32_t command, uint32_t sequence, const uint8_t* payload, size_t size);

private:
    void Respond(uint32_t command, uint32_t sequence, int32_t result, VARIANT* data, VARIANT* extra);

    std::atomic<VLContactEvCtrl*> m_callback {nullptr};
    int32_t m_privatePageResult = 0;
    int32_t m_orgPageResult = 0;
    // The time stamp of the last paged-list answer (at most 25 chars).
    char m_timeStamp[26] = {};
    CComPtr<IR5ABCom> m_link;
    CGatelinkEventSink* m_sink = nullptr;
    DWORD m_cookie = 0;
};

} // namespace vl::contactproto
