// The access packet: the 20-byte big-endian header every packet of the link starts with,
// its extension items, the class and command values, the process's packet sequence, the
// two authentication records the client builds itself and the gzip payload member.
#pragma once

#include "win/bytes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace gatelink {

inline constexpr size_t kHeaderSize = 20;

// Bounds on what a peer may announce. A total length above kMaxPacketLength, or a gzip
// member that claims more than kMaxInflatedLength, is a protocol error.
inline constexpr uint32_t kMaxPacketLength = 16u << 20;
inline constexpr uint32_t kMaxInflatedLength = 64u << 20;

// Access classes.
enum : uint8_t {
    kClassConflict = 1,
    kClassContact = 2,
    kClassAuth = 3,
    kClassLocate = 4,
    kClassCallCtrl = 5,
    kClassLink = 0xE8,
};

// Commands.
enum : uint16_t {
    kCmdConflict = 0x1001,
    kCmdContact = 0x4001,
    kCmdLogin = 0x5001,
    kCmdLoginAnswer = 0xD001,
    kCmdAuthRequest = 0x5003,
    kCmdLogout = 0x5005,
    kCmdLogoutAnswer = 0xD005,
    kCmdPushAck = 0xD002,
    kCmdUpgradeCheck = 0x5006,
    kCmdUpgradeAnswer = 0xD006,
    kCmdLocate = 0x2002,
    kCmdHeartbeat = 0x0001,
    kCmdHeartbeatAnswer = 0x8001,
    kCmdSpeedProbe = 0x0005,
};

inline constexpr uint8_t kFlagsClient = 0x10;
inline constexpr uint8_t kFlagsLocate = 0x11;

// Extension item types.
enum : uint16_t {
    kItemUserId = 1,
    kItemOrgId = 2,
    kItemCompression = 4,
};
// The login-mode item appended after a login or logout record (authentication item layout).
inline constexpr uint16_t kItemLoginMode = 68;
inline constexpr size_t kLoginModeItemSize = 7;

struct AccessAddress {
    uint8_t kind = 0;
    uint8_t sub = 0;
    uint16_t number = 0;
    bool operator==(const AccessAddress&) const = default;
};

// Fixed addresses.
inline constexpr AccessAddress kOwnAddressAtStart {0x11, 0xFF, 0xFFFF};
inline constexpr AccessAddress kDestContact {0x03, 0xFF, 0xFFFF};
inline constexpr AccessAddress kDestAuth {0x04, 0xFF, 0xFFFF};
inline constexpr AccessAddress kDestCallCtrl {0x41, 0xFF, 0xFFFF};
inline constexpr AccessAddress kDestService {0xFF, 0xFF, 0xFFFF}; // locate, heartbeat, probe

// The own address's kind after a login with mode 1, 2 or 3; 0 for other modes.
uint8_t OwnKindForLoginMode(int mode);

struct AccessHeader {
    uint8_t cls = 0;
    uint8_t flags = 0;
    uint16_t command = 0;
    uint32_t totalLength = 0;
    AccessAddress source;
    AccessAddress destination;
    uint16_t sequence = 0;
    uint16_t headerLength = 0;
};

using vl::be::GetU16;
using vl::be::GetU32;
using vl::be::GetU64;
using vl::be::PutU16;
using vl::be::PutU32;
using vl::be::PutU64;

// Writes the 20 header bytes; returns the total length.
uint32_t WriteHeader(uint8_t* out, const AccessHeader& h);
// Reads 20 header bytes (the caller holds at least 20); returns the total length.
uint32_t ReadHeader(const uint8_t* in, AccessHeader* h);

// Item writers; each returns the bytes written.
size_t WriteUserIdItem(uint8_t* out, uint64_t userId);                  // 12
size_t WriteOrgItem(uint8_t* out, const char* orgId);                   // 0 for none, else length + 4
size_t WriteCompressionItem(uint8_t* out, uint16_t request, uint16_t answer); // 8
size_t WriteLoginModeItem(uint8_t* out, uint8_t mode);                  // 7

// Walks the items of `packet` from byte 20 up to headerLength (never past `held`) while
// more than 4 bytes remain; returns 8 and the flags of the first compression item, or -1.
int FindCompressionItem(const uint8_t* packet, size_t headerLength, size_t held, uint16_t* request, uint16_t* answer);

// The process's packet sequence: incremented first, so the first value is 1 and the
// value after 65535 is 0. Safe from any thread.
uint16_t NextSequence();

// The authentication records the client builds itself.
inline constexpr size_t kLoginRecordSize = 94;
inline constexpr size_t kLogoutRecordSize = 12;
inline constexpr uint32_t kAuthCmdLogin = 0x10000001;
inline constexpr uint32_t kAuthCmdLogout = 0x10000003;
inline constexpr size_t kLoginAccountOffset = 12;
inline constexpr size_t kLoginAccountSize = 50;
inline constexpr size_t kLoginPasswordOffset = 62;
inline constexpr size_t kLoginPasswordSize = 32;

// 94 bytes: length, command, sequence, account (zero-filled, at most 50 bytes), password
// (at most 32 bytes; a 32-byte password has no terminating zero).
std::vector<uint8_t> BuildLoginRecord(uint32_t sequence, std::string_view account, std::string_view password);
std::vector<uint8_t> BuildLogoutRecord(uint32_t sequence);

// One gzip member (DEFLATE, modification time 0, OS byte 11). Empty on failure.
std::vector<uint8_t> GzipMember(const uint8_t* data, size_t len);
// Inflates a gzip member whose trailer announces the size. Nothing when the size is above
// kMaxInflatedLength, the member is damaged, or it inflates to another size.
std::optional<std::vector<uint8_t>> GunzipMember(const uint8_t* data, size_t len);

// What a channel send operation puts around its payload.
struct PacketSpec {
    uint8_t cls = 0;
    uint16_t command = 0;
    AccessAddress source;
    AccessAddress destination;
    std::optional<uint64_t> userId;      // item 1
    const char* orgId = nullptr;         // item 2 when not null
    bool compressionItem = false;        // item 4
    uint16_t requestCompressed = 0;
    uint16_t answerCompressed = 0;
    uint8_t loginMode = 0;               // 1..3: the login-mode item follows the payload
};

// Builds header, items, payload (a gzip member instead when requestCompressed is 1) and the
// login-mode item, taking the sequence with NextSequence. Empty when compression fails or
// yields nothing, or the packet would exceed kMaxPacketLength.
std::vector<uint8_t> BuildPacket(const PacketSpec& shape, const uint8_t* payload, size_t len);

} // namespace gatelink
