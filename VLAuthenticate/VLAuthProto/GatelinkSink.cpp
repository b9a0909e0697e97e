/*
 * Receives the access channel's events and passes them to the process's owner object. Received
 * bytes go through PacketAssembler, which hands on whole packets and carries at most one lone
 * header over to the next chunk; link states go straight to the owner. Events that find no owner
 * are dropped without an error.
 */
#include "GatelinkSink.h"

#include "DataCenter.h"
#include "SystemLog.h"

#include <cstring>
#include <vector>

namespace vlap {

namespace {

void LogDrop(const char* why, size_t count)
{
    CSystemLog::Instance().Print(1, 1, "Received data dropped (%u bytes): %s", unsigned(count), why);
}

} // namespace

void PacketAssembler::Feed(const uint8_t* chunk, size_t count, const Deliver& deliver)
{
    if (!chunk || count == 0)
        return;
    if (m_pending) {
        m_pending = false;
        // With a header that gave 40, the next chunk must have 28 bytes. On a mismatch both the
        // header and this chunk are lost, as m_pending is already off.
        if (count != size_t(m_pendingTotal) - kHeaderLen) {
            LogDrop("the rest of a packet does not match the length its header gave", count + kHeaderLen);
            return;
        }
        std::vector<uint8_t> packet(m_header, m_header + kHeaderLen);
        packet.insert(packet.end(), chunk, chunk + count);
        deliver(packet.data(), packet.size());
        return;
    }
    if (count < kHeaderLen) {
        LogDrop("shorter than a packet header", count);
        return;
    }
    const uint32_t total = GetU32(chunk);
    if (total < kHeaderLen) {
        LogDrop("the packet length is below the header's", count);
        return;
    }
    if (count == total) {
        deliver(chunk, count);
        return;
    }
    // A packet that is only a header was delivered above, so m_pendingTotal is greater than 12
    // here.
    if (count == kHeaderLen) {
        std::memcpy(m_header, chunk, kHeaderLen);
        m_pendingTotal = total;
        m_pending = true;
        return;
    }
    LogDrop("the chunk is not one whole packet", count);
}

CGatelinkSink* CGatelinkSink::Create()
{
    return new CGatelinkSink();
}

HRESULT CGatelinkSink::OnReceiveData(VARIANT varBuf, LONG length)
{
    const auto* bytes = static_cast<const uint8_t*>(vl::com::ByRefAddress(&varBuf));
    if (!bytes || length <= 0)
        return S_OK;
    auto owner = CDataCenter::Instance().Owner().Acquire();
    if (!owner)
        return S_OK;
    // The reference in owner is held until Feed has returned, so it covers the whole delivery.
    m_assembler.Feed(bytes, size_t(length), [&](const uint8_t* packet, size_t n) { owner->OnPacket(packet, n); });
    return S_OK;
}

HRESULT CGatelinkSink::OnStateChangeNotify(INT eState, VARIANT varDescrible, SHORT)
{
    if (auto owner = CDataCenter::Instance().Owner().Acquire())
        owner->OnLinkState(eState, static_cast<const char*>(vl::com::ByRefAddress(&varDescrible)));
    return S_OK;
}

} // namespace vlap
