// The receive thread of the link, the read routine shared with the locator exchange, the
// dispatcher of received packets and the login answer.
#include "access_core.h"
#include "link_internal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace gatelink {

using namespace vl::net;

namespace {

// Reads after a packet's header are at most this long.
constexpr size_t kReadPiece = 1024;

struct LoginResult {
    uint16_t result;
    int16_t stateSet;   // -1: unchanged
    int16_t stateFired; // -1: no event
    const char* text;
};

constexpr LoginResult kLoginResults[] = {
    {0, kStateLoggedIn, kStateLoggedIn, "登录成功"},
    {1, kStateLoginRefused, kStateLoginRefused, "登陆失败(用户名或密码错误)"},
    {2, kStateLoginRefused, kStateLoginRefused, "帐号被禁用"},
    {3, kStateLoginRefused, kStateLoginRefused, "手机号未验证"},
    {4, kStateLoginRefused, kStateLoginRefused, "邮箱未激活"},
    {5, kStateLoggedIn, kStateLoginRefused, "IVR注册，且注册信息不完整"},
    // The server lets the account in and the registration is completed on the web: the
    // link stays logged in, so the login's pulls go out.
    {6, kStateLoggedIn, kStateLoginRefused, "硬座席注册，没有手机号与邮箱"},
    {10, kStateLoginRefused, kStateLoginRefused, "系统内部错误"},
};

// Copies an item value into a fixed text field: whole when it fits, else cut to one byte
// less than the field and terminated.
template <size_t N>
void CopyField(char (&field)[N], const uint8_t* value, size_t len)
{
    std::memset(field, 0, N);
    if (len <= N) {
        std::memcpy(field, value, len);
    } else {
        std::memcpy(field, value, N - 1);
        field[N - 1] = 0;
    }
}

} // namespace

int CAccessCore::ReadRoutine(SOCKET s, uint8_t* buf, size_t size, Link* link, bool* closed)
{
    const bool isLink = link != nullptr;
    *closed = false;
    int err = 0;
    int n = Recv(s, buf, size, &err);
    if (n > 0)
        return n;
    if (n < 0 && err == WSAETIMEDOUT) {
        m_log.Line("接收超时:%d", err);
        return 0;
    }
    *closed = true;
    // The link is down before anyone hears of it.
    if (link)
        DropLink(*link);
    char text[64];
    if (err == 0 || err == WSAECONNRESET) {
        std::snprintf(text, sizeof text, "连接已经复位:%d", err);
        if (isLink)
            ReportState(kStateLinkLost, text, int16_t(err));
        else
            m_log.Line("%s", text);
    } else if (isLink) {
        ReportState(kStateSocketError, SocketErrorText(err).c_str(), int16_t(err));
    } else {
        m_log.Line("连接已经断开:%d", err);
    }
    return 0;
}

DispatchResult ReceiveBuffer::Add(size_t n, CAccessCore& core)
{
    m_held += n;
    size_t missing = 0;
    DispatchResult r = core.Dispatch(m_buf.data(), m_held, &missing);
    if (r == kDispatchIncomplete) {
        m_want = std::min(missing, kReadPiece);
        // The buffer grows with the bytes that really come, not with the length the header
        // announces (a forged header makes no large allocation).
        if (m_held + m_want > m_buf.size())
            m_buf.resize(std::min(std::max(m_held + m_want, m_buf.size() * 2), m_held + missing + 10));
    } else if (r == kDispatchShort) {
        // TCP may split the header itself: read the rest of it rather than drop bytes and
        // lose the packet boundaries of the stream.
        m_want = kHeaderSize - m_held;
    }
    return r;
}

void ReceiveBuffer::Restart()
{
    m_held = 0;
    m_want = kHeaderSize;
}

void CAccessCore::ReceiveThread(std::shared_ptr<Link> link)
{
    ReceiveBuffer rb;
    while (link->run && link->open) {
        // The link's stop wakes the wait, so an idle link needs no time-out to notice it.
        int w = WaitReadable(link->sock, link->waker, std::chrono::microseconds(-1));
        if (w != 1)
            continue;
        bool closed = false;
        int n = ReadRoutine(link->sock, rb.Space(), rb.Want(), link.get(), &closed);
        if (closed)
            break;
        if (n <= 0)
            continue;
        DispatchResult r;
        try {
            r = rb.Add(size_t(n), *this);
        } catch (...) {
            m_log.Packet("Receive Data:", rb.Held(), rb.HeldCount());
            m_log.Line("Receive Thread Capture a Exception:%d", errno);
            rb.Restart();
            continue;
        }
        if (r == kDispatchComplete) {
            m_log.Packet("Receive Data:", rb.Held(), rb.HeldCount());
            rb.Restart();
        } else if (r == kDispatchInvalid) {
            m_log.Packet("Receive Error Data:", rb.Held(), rb.HeldCount());
            AccessHeader h;
            ReadHeader(rb.Held(), &h);
            m_log.Line("非法包头: total length %u, header length %u", h.totalLength, unsigned(h.headerLength));
            DropLink(*link);
            ReportState(kStateSocketError, SocketErrorText(WSAECONNABORTED).c_str(), int16_t(WSAECONNABORTED));
            return;
        }
    }
}

DispatchResult CAccessCore::Dispatch(const uint8_t* held, size_t count, size_t* missing)
{
    *missing = 0;
    if (!held || count < kHeaderSize) {
        *missing = kHeaderSize - (held ? count : 0);
        return kDispatchShort;
    }
    m_lastReceive = NowMs();
    AccessHeader h;
    const uint32_t total = ReadHeader(held, &h);
    if (total > kMaxPacketLength || h.headerLength < kHeaderSize || h.headerLength > total)
        return kDispatchInvalid;
    if (count < total) {
        *missing = total - count;
        return kDispatchIncomplete;
    }
    const size_t len = total; // bytes past the total length are not this packet's
    const uint8_t* payload = held + h.headerLength;
    size_t payloadLen = len - h.headerLength;

    std::optional<std::vector<uint8_t>> inflated;
    uint16_t req = 0, ans = 0;
    if (FindCompressionItem(held, h.headerLength, len, &req, &ans) == 8 && req == 1) {
        inflated = GunzipMember(payload, payloadLen);
        if (!inflated) {
            m_log.Line("解压失败, 丢弃数据包 class %d command 0x%04x", h.cls, h.command);
            return kDispatchComplete;
        }
        payload = inflated->data();
        payloadLen = inflated->size();
    }

    switch (h.cls) {
    case kClassConflict:
        if (h.command == kCmdConflict) {
            m_state = kStateConflict;
            FireState(Channel::Access, kStateConflict, "登录冲突", 0);
            FireState(Channel::Velmor, kStateConflict, "登录冲突", 0);
        }
        break;
    case kClassContact:
        FirePacket(Channel::R5AB, h, held, len, payload, payloadLen);
        break;
    case kClassAuth:
        if (h.command == kCmdLoginAnswer) {
            HandleLoginAnswer(payload, payloadLen);
        } else if (h.command == kCmdLogoutAnswer) {
            m_state = kStateLoggedOut;
            FireState(Channel::Access, kStateLoggedOut, "帐号已经登出", 0);
            FireState(Channel::Velmor, kStateLoggedOut, "帐号已经登出", 0);
        } else if (h.command == kCmdUpgradeAnswer) {
            std::shared_ptr<UpgradeWait> wait;
            {
                std::lock_guard lock(m_upgradeMutex);
                wait = std::move(m_upgradeWait);
            }
            // A blocking upgrade check takes its answer; nobody else reads it.
            if (wait) {
                std::lock_guard lock(wait->mutex);
                wait->answered = true;
                wait->ok = payloadLen >= 14 && GetU16(payload + 12) == 0;
                wait->cv.notify_all();
                break;
            }
        }
        FirePacket(Channel::Velmor, h, held, len, payload, payloadLen);
        break;
    case kClassCallCtrl:
        FirePacket(Channel::Xrc, h, held, len, payload, payloadLen);
        break;
    case kClassLink:
        if (h.command == kCmdHeartbeatAnswer)
            m_lastReceive = NowMs();
        break;
    default:
        break;
    }
    return kDispatchComplete;
}

void CAccessCore::HandleLoginAnswer(const uint8_t* payload, size_t len)
{
    if (len < 14)
        return;
    const uint16_t result = GetU16(payload + 12);
    if (result == 0 || result == 5 || result == 6) {
        VL_ACCESS_USER_INFO info {};
        size_t pos = 14;
        while (len - pos > 6) {
            const uint16_t type = GetU16(payload + pos);
            const uint32_t itemLen = GetU32(payload + pos + 2);
            const uint8_t* value = payload + pos + 6;
            if (itemLen > len - pos - 6)
                break; // an item that runs past the packet ends the list
            if (type == 2) {
                if (itemLen < 8)
                    break;
                info.userid = LONGLONG(GetU64(value));
            } else if (type == 51) {
                CopyField(info.qzid, value, itemLen);
            } else if (type == 32) {
                CopyField(info.areaCode, value, itemLen);
            } else if (type == 72) {
                CopyField(info.regPhoneNo, value, itemLen);
            } else {
                break;
            }
            pos += 6 + itemLen;
        }
        std::lock_guard lock(m_userMutex);
        m_user = info;
    }
    for (const LoginResult& r : kLoginResults) {
        if (r.result != result)
            continue;
        m_state = r.stateSet;
        FireState(Channel::Access, r.stateFired, r.text, int16_t(result));
        FireState(Channel::Velmor, r.stateFired, r.text, int16_t(result));
        return;
    }
}

} // namespace gatelink
