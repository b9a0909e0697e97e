// Item codecs: each knows one record's wire layout and can append the record as one
// container item, read it back from an item value, and store single items into it. The
// codecs live in a process-wide registry filed by kind 1 to 18.
#pragma once

#include "APByteBuffer.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace vlap {

// Container item types: a record nested as an item.
namespace item {
inline constexpr uint16_t kUserDetail = 0x1001;
inline constexpr uint16_t kPhone = 0x1002;
inline constexpr uint16_t kEmail = 0x1003;
inline constexpr uint16_t kIM = 0x1004;
inline constexpr uint16_t kOrg = 0x1005;
inline constexpr uint16_t kOutPhone = 0x1006;
inline constexpr uint16_t kMobileDetail = 0x1007;
inline constexpr uint16_t kMessageDetail = 0x1008;
inline constexpr uint16_t kXrcAccount = 0x1009;
inline constexpr uint16_t kXrcServer = 0x1010;
} // namespace item

// Codec kinds, the registry's filing numbers.
enum CodecKind : int {
    kCodecLogin = 1,
    kCodecLogout = 2,
    kCodecPhone = 3,
    kCodecOutPhone = 4,
    kCodecEmail = 5,
    kCodecIM = 6,
    kCodecLADetail = 7,
    kCodecOrg = 8,
    kCodecMobileDetail = 9,
    kCodecBalanceEtc = 10,
    kCodecMessageDetail = 11,
    kCodecIMNotice = 12,
    kCodecIMPhoneChange = 13,
    kCodecIMModifyMember = 14,
    kCodecAreaCode = 15,
    kCodecXrcAccount = 16,
    kCodecXrcServer = 17,
    kCodecSendSMResponse = 18,
    kCodecKindCount = 18,
};

// The records are reached through untyped pointers because one registry files codecs of
// every record; each codec casts to its own record type.
class CTLVCodecer {
public:
    CTLVCodecer(int kind, size_t scratch) : m_kind(kind), m_scratch(scratch) {}
    virtual ~CTLVCodecer();

    // Appends the record to an empty buffer as one container item. Codecs that encode
    // nothing write nothing and report success. False when the record is missing or
    // refused; nothing useful is then in the buffer.
    virtual bool Encode(const void* record, CAPByteBuffer& buffer) const;
    // Fills the record from an item value; returns the number of bytes gone through (0 for
    // a missing value or record). Fixed fields that do not fit whole stop the reading.
    virtual size_t Decode(const uint8_t* value, size_t length, void* record) const = 0;
    // Stores one item into the record; true when value and record are present. An item
    // type the codec does not know is passed over.
    virtual bool OnItem(uint16_t type, const uint8_t* value, size_t length, void* record) const = 0;

    int Kind() const { return m_kind; }
    // The largest value the codec copies out of an item, one byte less than its scratch
    // area (the terminating zero of a text).
    size_t ValueLimit() const { return m_scratch ? m_scratch - 1 : 0; }

protected:
    // Walks the items from `start`: type, length, value; stops when an item's header ends
    // at or past the end of the data or its value runs past it. Values are cut to the
    // codec's value limit. Returns the position reached.
    size_t WalkItems(const uint8_t* data, size_t length, size_t start, void* record) const;

private:
    int m_kind;
    size_t m_scratch;
};

// The process-wide registry. Lookups hand out shared references, so a codec in use on the
// receive thread outlives a ReleaseCodecs on another thread.
class CTLVCodecAdapter {
public:
    static CTLVCodecAdapter& Instance();

    // Makes the codecs of kinds 1 to 18; a kind already filed keeps its codec.
    void RegisterCodecs();
    std::shared_ptr<const CTLVCodecer> GetCodec(int kind) const;
    void ReleaseCodecs();

private:
    mutable std::mutex m_lock;
    std::array<std::shared_ptr<const CTLVCodecer>, kCodecKindCount + 1> m_codecs;
};

} // namespace vlap
