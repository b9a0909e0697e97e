// Call-control packets as they travel in access class 5: the 32-byte header the library
// writes in front of every request, request payloads, and the reading of received answers
// and events. Numbers are big-endian; texts are GBK in zero-filled fields of fixed width.
#pragma once

#include "win/types.h"

#include <string>
#include <vector>

namespace xrc {

inline constexpr size_t kHeaderLength = 32;     // header length of every request
inline constexpr size_t kAccessHeaderLength = 20; // the plain access header, before any item
inline constexpr BYTE kClass = 5;
inline constexpr BYTE kFlags = 0x10;
inline constexpr USHORT kItemUserId = 1;
inline constexpr USHORT kAnswerBit = 0x8000;

// Request commands.
enum : USHORT {
    kLoginXrc = 0x6001,
    kLogOutXrc = 0x6002,
    kDialSeat = 0x6003,
    kHookSeat = 0x6004,
    kDialUser = 0x6005,
    kHookUser = 0x6006,
    kHoldUser = 0x6007,
    kAcceptUser = 0x6008,
    kUserJoinConf = 0x6009,
    kSeatJoinConf = 0x600A,
    kConfToTalk = 0x600B,
    kSetConfUser = 0x600C,
    kSeatLeaveConf = 0x600D,
    kKeepConf = 0x600E,
    kStartConfRec = 0x600F,
    kStopConfRec = 0x6010,
    kStartCallRec = 0x6011,
    kStopCallRec = 0x6012,
    kSendDTMF = 0x6013,
    kPlayRec = 0x6014,
    kRecordOralMsg = 0x6015,
    kCallInTransferInd = 0x6016,
    kTransferDecideInd = 0x6017,
    kAddSeatPhone = 0x6018,
};

// The password field of the login request, by payload offset and width.
inline constexpr size_t kLoginPasswordOffset = 32;
inline constexpr size_t kLoginPasswordWidth = 32;

// A request: header written, payload zero-filled, fields set by payload offset (counted
// from the end of the header). A text is converted to GBK and cut, at a character
// boundary, to its width less one so its terminator stays.
class Request {
public:
    Request(USHORT command, size_t total, USHORT sequence, ULONGLONG userId);

    Request& U8(size_t off, BYTE v);
    Request& U16(size_t off, USHORT v);
    Request& U64(size_t off, ULONGLONG v);
    Request& Text(size_t off, size_t width, const char* utf8);

    USHORT Command() const { return m_command; }
    const std::vector<BYTE>& Bytes() const { return m_bytes; }

private:
    BYTE* At(size_t off, size_t size);
    USHORT m_command;
    std::vector<BYTE> m_bytes;
};

// A received packet. Payload fields are read at the header length given in its header; a
// field that does not lie wholly inside the packet reads as zero (or empty) and marks the
// reader incomplete, so the caller can refuse the packet.
class PacketReader {
public:
    PacketReader(const BYTE* data, size_t len);

    // At least the plain access header, and a header length that lies inside the packet.
    bool HeaderOk() const;
    USHORT Command() const { return m_command; }
    USHORT HeaderLength() const { return m_headerLength; }
    size_t Length() const { return m_len; }
    const BYTE* Data() const { return m_data; }

    BYTE U8(size_t off);
    USHORT U16(size_t off);
    ULONG U32(size_t off);
    LONGLONG I64(size_t off);
    // A fixed field: up to its terminator, at most width - 1 bytes, as UTF-8.
    std::string Text(size_t off, size_t width);
    // A text that runs to the end of the packet: up to its terminator, at most `max` bytes.
    std::string TailText(size_t off, size_t max);

    bool Complete() const { return m_complete; }

private:
    const BYTE* Field(size_t off, size_t size);
    const BYTE* m_data;
    size_t m_len;
    USHORT m_command = 0;
    USHORT m_headerLength = 0;
    bool m_complete = true;
};

// UTF-8 to GBK, cut at a character boundary to at most maxBytes.
std::string ToWireText(const char* utf8, size_t maxBytes);
// The number at the start of a decimal text as the C function atoi reads it (leading blanks,
// a sign, digits; 0 when there are none), held within the range of int.
int DecimalPrefix(const char* text);

} // namespace xrc
