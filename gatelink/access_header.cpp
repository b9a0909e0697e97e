/*
 * Turns the link's packets into bytes and back, with every field big-endian. BuildPacket joins the
 * pieces: it adds up the item sizes, compresses the payload if asked, then fills one buffer with
 * header, items, payload and login-mode item. The item writers check no room, so the sizes it adds
 * up must equal what they return. Received bytes go through ReadHeader first, because
 * FindCompressionItem needs the header length it yields. The sequence counter is the only state
 * kept between calls.
 */
#include "access_header.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <zlib.h>

namespace gatelink {

// BuildPacket also uses the 0 as its sign that no login-mode item is wanted.
uint8_t OwnKindForLoginMode(int mode)
{
    switch (mode) {
    case 1: return 0x31;
    case 2: return 0x32;
    case 3: return 0x21;
    default: return 0;
    }
}

namespace {
void PutAddress(uint8_t* p, const AccessAddress& a)
{
    p[0] = a.kind;
    p[1] = a.sub;
    PutU16(p + 2, a.number);
}
AccessAddress GetAddress(const uint8_t* p)
{
    return {p[0], p[1], GetU16(p + 2)};
}
} // namespace

uint32_t WriteHeader(uint8_t* out, const AccessHeader& h)
{
    out[0] = h.cls;
    out[1] = h.flags;
    PutU16(out + 2, h.command);
    PutU32(out + 4, h.totalLength);
    PutAddress(out + 8, h.source);
    PutAddress(out + 12, h.destination);
    PutU16(out + 16, h.sequence);
    PutU16(out + 18, h.headerLength);
    return h.totalLength;
}

uint32_t ReadHeader(const uint8_t* in, AccessHeader* h)
{
    h->cls = in[0];
    h->flags = in[1];
    h->command = GetU16(in + 2);
    h->totalLength = GetU32(in + 4);
    h->source = GetAddress(in + 8);
    h->destination = GetAddress(in + 12);
    h->sequence = GetU16(in + 16);
    h->headerLength = GetU16(in + 18);
    return h->totalLength;
}

size_t WriteUserIdItem(uint8_t* out, uint64_t userId)
{
    PutU16(out, kItemUserId);
    PutU16(out + 2, 8);
    PutU64(out + 4, userId);
    return 12;
}

// Only null leaves the item out; an empty text still gives 4 bytes. The length field holds 16
// bits, so the caller must bound the text first, as BuildPacket does.
size_t WriteOrgItem(uint8_t* out, const char* orgId)
{
    if (!orgId)
        return 0;
    size_t len = std::strlen(orgId);
    PutU16(out, kItemOrgId);
    PutU16(out + 2, uint16_t(len));
    std::memcpy(out + 4, orgId, len);
    return len + 4;
}

size_t WriteCompressionItem(uint8_t* out, uint16_t request, uint16_t answer)
{
    PutU16(out, kItemCompression);
    PutU16(out + 2, 4);
    PutU16(out + 4, request);
    PutU16(out + 6, answer);
    return 8;
}

size_t WriteLoginModeItem(uint8_t* out, uint8_t mode)
{
    PutU16(out, kItemLoginMode);
    // The length takes 32 bits here, not 16 as in the header items: 2 + 4 + 1 = 7 bytes.
    PutU32(out + 2, 1);
    out[6] = mode;
    return kLoginModeItemSize;
}

int FindCompressionItem(const uint8_t* packet, size_t headerLength, size_t held, uint16_t* request, uint16_t* answer)
{
    size_t end = headerLength < held ? headerLength : held;
    size_t pos = kHeaderSize;
    // An item's length can carry pos past end, and a header length below 20 starts it there.
    // Testing pos < end first keeps the unsigned subtraction from wrapping.
    while (pos < end && end - pos > 4) {
        uint16_t type = GetU16(packet + pos);
        uint16_t len = GetU16(packet + pos + 2);
        if (type == kItemCompression) {
            if (end - pos < 8)
                return -1;
            *request = GetU16(packet + pos + 4);
            *answer = GetU16(packet + pos + 6);
            return 8;
        }
        // Even a zero-length item advances 4 bytes, so the walk ends.
        pos += 4 + size_t(len);
    }
    return -1;
}

uint16_t NextSequence()
{
    static std::atomic<uint16_t> counter {0};
    return uint16_t(counter.fetch_add(1, std::memory_order_relaxed) + 1);
}

std::vector<uint8_t> BuildLoginRecord(uint32_t sequence, std::string_view account, std::string_view password)
{
    std::vector<uint8_t> r(kLoginRecordSize, 0);
    PutU32(r.data(), uint32_t(kLoginRecordSize));
    PutU32(r.data() + 4, kAuthCmdLogin);
    PutU32(r.data() + 8, sequence);
    // Longer texts are cut. An account of 50 bytes touches the password with no zero between,
    // since 12 + 50 = 62.
    std::memcpy(r.data() + kLoginAccountOffset, account.data(), std::min(account.size(), kLoginAccountSize));
    std::memcpy(r.data() + kLoginPasswordOffset, password.data(), std::min(password.size(), kLoginPasswordSize));
    return r;
}

std::vector<uint8_t> BuildLogoutRecord(uint32_t sequence)
{
    std::vector<uint8_t> r(kLogoutRecordSize, 0);
    PutU32(r.data(), uint32_t(kLogoutRecordSize));
    PutU32(r.data() + 4, kAuthCmdLogout);
    PutU32(r.data() + 8, sequence);
    return r;
}

std::vector<uint8_t> GzipMember(const uint8_t* data, size_t len)
{
    std::vector<uint8_t> out;
    if (len > kMaxInflatedLength)
        return out;
    z_stream zs {};
    // Adding 16 to the window bits makes zlib write a gzip wrapper instead of its own.
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return out;
    // zlib keeps a pointer to this struct, so it must live until deflate has written the header.
    gz_header gh {};
    gh.time = 0;
    gh.os = 11;
    deflateSetHeader(&zs, &gh);
    // Asked after the header is set, so the bound covers the wrapper and a single Z_FINISH call
    // can complete. Empty input still gives a member, so an empty result means failure.
    out.resize(deflateBound(&zs, uLong(len)) + 32);
    zs.next_in = const_cast<Bytef*>(data);
    zs.avail_in = uInt(len);
    zs.next_out = out.data();
    zs.avail_out = uInt(out.size());
    int rc = deflate(&zs, Z_FINISH);
    size_t produced = out.size() - zs.avail_out;
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) {
        out.clear();
        return out;
    }
    out.resize(produced);
    return out;
}

std::optional<std::vector<uint8_t>> GunzipMember(const uint8_t* data, size_t len)
{
    // The smallest member: 10 header bytes, an empty block, 8 trailer bytes.
    if (!data || len < 18)
        return std::nullopt;
    // The size is the last four bytes, little-endian unlike the packet fields: 00 04 00 00 is
    // 1024.
    const uint8_t* t = data + len - 4;
    uint32_t size = uint32_t(t[0]) | (uint32_t(t[1]) << 8) | (uint32_t(t[2]) << 16) | (uint32_t(t[3]) << 24);
    if (size > kMaxInflatedLength)
        return std::nullopt;
    z_stream zs {};
    if (inflateInit2(&zs, 15 + 16) != Z_OK)
        return std::nullopt;
    // The trailer is the peer's word: the output grows with what really inflates (a forged
    // trailer reserves no more than one piece), and a member that gives more than its
    // trailer says is refused.
    uint8_t chunk[16384];
    std::vector<uint8_t> out;
    out.reserve(std::min<size_t>(size, sizeof chunk));
    zs.next_in = const_cast<Bytef*>(data);
    zs.avail_in = uInt(len);
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        zs.next_out = chunk;
        zs.avail_out = sizeof chunk;
        rc = inflate(&zs, Z_NO_FLUSH);
        const size_t produced = sizeof chunk - zs.avail_out;
        // The size test precedes the insert, so out never outgrows the announced size. For 20000
        // bytes, rounds of 16384 and 3616 pass. The last test stops a truncated member that yields
        // nothing more.
        if ((rc != Z_OK && rc != Z_STREAM_END) || out.size() + produced > size
            || (rc == Z_OK && produced == 0 && zs.avail_in == 0)) {
            inflateEnd(&zs);
            return std::nullopt;
        }
        out.insert(out.end(), chunk, chunk + produced);
    }
    inflateEnd(&zs);
    // Inflating stops at the member's end, but the size came from the end of the data; bytes after
    // the member can make them differ.
    if (out.size() != size)
        return std::nullopt;
    return out;
}

std::vector<uint8_t> BuildPacket(const PacketSpec& shape, const uint8_t* payload, size_t len)
{
    const size_t orgLen = shape.orgId ? std::strlen(shape.orgId) : 0;
    if (orgLen > 0xFFFF)
        return {};
    const size_t headerLength = kHeaderSize + (shape.userId ? 12 : 0) + (shape.orgId ? orgLen + 4 : 0)
        + (shape.compressionItem ? 8 : 0);
    // An org text of 65500 bytes passes the first test, but with a user id the header is 20 + 12 +
    // 65504 = 65536, too large for its 16-bit field.
    if (headerLength > 0xFFFF)
        return {};

    // Declared out here because payload points into it until the copy below.
    std::vector<uint8_t> gz;
    if (shape.compressionItem && shape.requestCompressed == 1) {
        gz = GzipMember(payload, len);
        if (gz.empty())
            return {};
        payload = gz.data();
        len = gz.size();
    }
    const bool modeItem = OwnKindForLoginMode(shape.loginMode) != 0;
    // The mode item counts in the total but not in the header length: a 94-byte record without
    // header items gives 20 + 94 + 7 = 121, header length 20.
    const size_t total = headerLength + len + (modeItem ? kLoginModeItemSize : 0);
    if (total > kMaxPacketLength)
        return {};

    std::vector<uint8_t> packet(total, 0);
    AccessHeader h;
    h.cls = shape.cls;
    h.flags = kFlagsClient;
    h.command = shape.command;
    h.totalLength = uint32_t(total);
    h.source = shape.source;
    h.destination = shape.destination;
    // Taken after the last refusal, so a packet that is not built uses up no number.
    h.sequence = NextSequence();
    h.headerLength = uint16_t(headerLength);
    uint8_t* p = packet.data();
    WriteHeader(p, h);
    p += kHeaderSize;
    if (shape.userId)
        p += WriteUserIdItem(p, *shape.userId);
    p += WriteOrgItem(p, shape.orgId);
    if (shape.compressionItem)
        p += WriteCompressionItem(p, shape.requestCompressed, shape.answerCompressed);
    // An empty payload may come as null, which memcpy must not be given.
    if (len)
        std::memcpy(p, payload, len);
    if (modeItem)
        WriteLoginModeItem(p + len, shape.loginMode);
    return packet;
}

} // namespace gatelink
