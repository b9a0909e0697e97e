// Request records and the request pool. Every request the protocol sends, acknowledgements
// of pushes included, first becomes a record in the pool under a serial number that its
// packet carries; an answer names that serial, and whoever takes the record out of the
// pool (the answer, the time-out or a link break) dispatches it, once.
#pragma once

#include "VLAuthProto_i.h"

#include "EventLock.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace vlap {

// One request. The payload fields used depend on the command:
//   orgId        organisation id (most requests; 0x10000050 with seatMainKeyId)
//   messageId    acknowledgements 0x80000010, 0x80000029/30/31, 0x80000059
//   serverId     acknowledgements 0x80000009, 0x80000058
//   smallValue   consume type (0x10000024), receive type (0x10000052), update mode (0x10000051)
//   resultCode   every acknowledgement; messageType 0x80000029/30/31
//   text1/text2  narrow (UTF-8) texts: account and password; old and new password; the
//                mobile number; name and e-mail; the area code; version and update time;
//                the message id text of 0x80000009, 0x80000058, 0x80000059
//   the records  deep copies of the method's record (hasRecord says one was given)
// The record copies are owned and freed with the request.
struct tagAuthRequest {
    tagAuthRequest() = default;
    ~tagAuthRequest();
    tagAuthRequest(const tagAuthRequest&) = delete;
    tagAuthRequest& operator=(const tagAuthRequest&) = delete;

    uint32_t serial = 0;
    uint32_t command = 0;
    uint32_t cookie = 0;

    LONGLONG orgId = 0;
    LONGLONG messageId = 0;
    LONGLONG serverId = 0;
    LONGLONG seatMainKeyId = 0;
    BYTE smallValue = 0;
    SHORT resultCode = 0;
    SHORT messageType = 0;
    std::optional<std::string> text1;
    std::optional<std::string> text2;

    bool hasRecord = false;
    tagVLAPSendSMRequest sm {};
    tagVLAPPhoneNode phone {};
    tagVLAPOutPhone outPhone {};
    tagVLAPLADetail detail {};
    tagVLAPBalanceEtcRequest balanceEtc {};
    tagVLAPMaxCallDurRequest maxCallDur {};
};

using RequestPtr = std::shared_ptr<tagAuthRequest>;

// Whether a request's factory refuses its arguments: a negative organisation or message id
// where the command forbids one, an absent record, an absent mandatory text.
bool RequestRefused(const tagAuthRequest& request);

class CRequestPool {
public:
    CRequestPool() = default;
    CRequestPool(const CRequestPool&) = delete;
    CRequestPool& operator=(const CRequestPool&) = delete;

    // Registers a filled request under the next serial and returns it; none when its
    // arguments are refused (no serial consumed) or when the serial would be 0 (the serial
    // counter wraps from 0xFFFFFFFF to 0, and 0 is never used).
    RequestPtr Make(std::unique_ptr<tagAuthRequest> request);
    // Finds the serial's request and takes it out of the pool in one step.
    RequestPtr Take(uint32_t serial);
    void Remove(uint32_t serial) { Take(serial); }
    // Every pending request, in rising serial order; the pool is empty afterwards.
    std::map<uint32_t, RequestPtr> TakeAll();
    void Clear();
    size_t Size();

private:
    CEventLock m_lock;
    uint32_t m_nextSerial = 1;
    std::map<uint32_t, RequestPtr> m_requests;
};

} // namespace vlap
