/*
 * Turns the byte form of the authentication records into structs and back, with one codec per
 * record kind. CTLVCodecAdapter holds the codecs by kind number, and RegisterCodecs has to run
 * before GetCodec can return one. Decode checks and casts its arguments, then DecodeRecord reads
 * the fixed fields in order and WalkItems passes the tagged items through OnItem to Store. Encode
 * writes a container and patches its length in at the end. Field order, widths and item numbers
 * are the wire format, so the encoding and decoding sides of a kind have to change together.
 */
#include "TLVCodec.h"

#include "AuthRecords.h"
#include "AuthWire.h"

#include <algorithm>

namespace vlap {

CTLVCodecer::~CTLVCodecer() = default;

// The base writes nothing and reports success for a non-null record.
bool CTLVCodecer::Encode(const void* record, CAPByteBuffer&) const
{
    return record != nullptr;
}

// Returns the offset where the walk stopped: the end of the data when it was used up, or the start
// of the first item that was cut short. Items before that point are already stored, so a damaged
// tail does not undo them. The result of OnItem is not looked at.
size_t CTLVCodecer::WalkItems(const uint8_t* data, size_t length, size_t start, void* record) const
{
    size_t i = start;
    while (i < length) {
        // An item whose header ends exactly at the end of the data is not handed on.
        if (length - i <= kItemHeaderLen)
            break;
        const ItemView item = ItemAt(data, length, i);
        if (!item.whole)
            break;
        // A value above the limit is shortened, not refused: with a limit of 128, a value of 200
        // bytes reaches OnItem as its first 128. The walk still goes on from item.next, which does
        // not depend on the limit.
        OnItem(item.type, item.value, std::min<size_t>(item.length, ValueLimit()), record);
        i = item.next;
    }
    return i;
}

namespace {

// The length n counts UTF-8 bytes, not characters.
void StoreText(LPWSTR& field, const uint8_t* p, size_t n)
{
    SetText(field, NewTextFromUtf8(p, n));
}
// Numbers of a fixed size travel with exactly that length; a shorter value is passed over.
template <class T>
void StoreI64(T& field, const uint8_t* p, size_t n)
{
    // A longer value is accepted and its first 8 bytes are used; a shorter one leaves the field as
    // it was. The step through int64_t keeps the sign, so eight bytes of 0xFF become -1.
    if (n >= 8)
        field = T(int64_t(GetU64(p)));
}
template <class T>
void StoreI32(T& field, const uint8_t* p, size_t n)
{
    if (n >= 4)
        field = T(int32_t(GetU32(p)));
}
// Unlike the two fixed-size readers this has no length check: even an empty value overwrites the
// field, with whatever ParseDecimal returns for it.
template <class T>
void StoreDec(T& field, const uint8_t* p, size_t n)
{
    field = T(ParseDecimal(p, n));
}

// Opens an item whose length is not known yet and writes 0 in its place. The start is kept as an
// offset into the buffer, which EndContainer needs to find the header again.
bool BeginContainer(CAPByteBuffer& b, uint16_t type, uint64_t& start)
{
    start = b.Length();
    return PutItemHeader(b, type, 0);
}
bool EndContainer(CAPByteBuffer& b, uint64_t start)
{
    // The length field lies behind the two-byte type. With start at 100 and 46 bytes of content
    // after the header, 46 is written at offset 102; the header itself is not counted.
    return PatchU32(b, start + 2, uint32_t(b.Length() - start - kItemHeaderLen));
}

// A codec of one record type: the untyped entry points check their arguments and cast.
template <class R>
class TypedCodec : public CTLVCodecer {
public:
    using CTLVCodecer::CTLVCodecer;

    bool Encode(const void* record, CAPByteBuffer& buffer) const final
    {
        // The cast cannot check the record's type: the caller has to pass the struct that belongs
        // to this codec's kind.
        return record && EncodeRecord(*static_cast<const R*>(record), buffer);
    }
    size_t Decode(const uint8_t* value, size_t length, void* record) const final
    {
        // A null argument gives 0, which means that no bytes were consumed.
        if (!value || !record)
            return 0;
        return DecodeRecord(value, length, *static_cast<R*>(record));
    }
    bool OnItem(uint16_t type, const uint8_t* value, size_t length, void* record) const final
    {
        if (!value || !record)
            return false;
        // True means that the item was handed to Store, not that Store knew its type.
        Store(type, value, length, *static_cast<R*>(record));
        return true;
    }

protected:
    // Kinds that do not override this are only decoded in practice: encoding them succeeds and
    // leaves the buffer unchanged.
    virtual bool EncodeRecord(const R&, CAPByteBuffer&) const { return true; }
    // Pure item lists by default.
    virtual size_t DecodeRecord(const uint8_t* v, size_t n, R& r) const { return WalkItems(v, n, 0, &r); }
    virtual void Store(uint16_t type, const uint8_t* p, size_t n, R& r) const = 0;

    // The fixed part ended early: the items are not reached.
    size_t ItemsAfter(const FieldReader& fr, const uint8_t* v, size_t n, R& r) const
    {
        // The return value is the number of bytes consumed either way. After a short fixed part
        // the fields already read keep their new values, and the caller can tell from a position
        // below n that the record was not used up.
        return fr.Ok() ? WalkItems(v, n, fr.Position(), &r) : fr.Position();
    }
    // Hands a fixed field to Store under an internal item number.
    void FixedItem(FieldReader& fr, size_t width, uint16_t internalType, R& r) const
    {
        // Lets Store convert fixed fields and items in one switch. The internal numbers (0x9001
        // and up) share that switch with the item types, so a new one must differ from every item
        // type of its kind. A field that is cut short is not stored, and the value limit of
        // WalkItems does not apply here.
        const uint8_t* p;
        if (fr.Raw(width, p))
            Store(internalType, p, width, r);
    }
};

// Kinds 1, 2 and 15: a result code, then items.
template <class R>
class ResultAndItemsCodec : public TypedCodec<R> {
public:
    using TypedCodec<R>::TypedCodec;

protected:
    // The result code takes the first two bytes, so the items begin at offset 2. It is final: a
    // kind with further fixed fields has to derive from TypedCodec directly.
    size_t DecodeRecord(const uint8_t* v, size_t n, R& r) const final
    {
        FieldReader fr(v, n);
        fr.I16(r.nRetCode);
        return this->ItemsAfter(fr, v, n, r);
    }
};

// Nested message details (0x1008) inside the three immediate-message pushes.
void StoreMessageDetail(tagVLAPIMessageDetail& detail, const uint8_t* p, size_t n)
{
    // The shared pointer keeps the codec alive during the decoding even if ReleaseCodecs runs
    // meanwhile. Without a registered codec the detail stays as it was. The bytes were already
    // limited by the outer codec's walk, and the inner walk applies its own limit to each nested
    // item.
    if (auto codec = CTLVCodecAdapter::Instance().GetCodec(kCodecMessageDetail))
        codec->Decode(p, n, &detail);
}

// ---- kind 1, login answer ----
class CAuthTLVLoginCodec final : public ResultAndItemsCodec<tagVLAPLoginResponse> {
public:
    CAuthTLVLoginCodec() : ResultAndItemsCodec(kCodecLogin, 128) {}

protected:
    void Store(uint16_t type, const uint8_t* p, size_t n, tagVLAPLoginResponse& r) const override
    {
        // A type without a case is passed over, here and in the codecs below, so unknown items do
        // no harm to the rest of the record. Item numbers have a meaning only within their kind:
        // 0x02 is the user here, while 0x01 is the main key in a phone and the detail id in a user
        // detail.
        switch (type) {
        case 0x02: StoreI64(r.llUserId, p, n); break;
        case 0x33: StoreText(r.pstrQZID, p, n); break;
        case 0x20: StoreText(r.pstrAreaCode, p, n); break;
        case 0x48: StoreText(r.pstrRegMobilePhone, p, n); break;
        }
    }
};

// ---- kind 2, logout answer ----
class CAuthTLVLogoutCodec final : public ResultAndItemsCodec<tagVLAPLogoutResponse> {
public:
    CAuthTLVLogoutCodec() : ResultAndItemsCodec(kCodecLogout, 128) {}

protected:
    void Store(uint16_t type, const uint8_t* p, size_t n, tagVLAPLogoutResponse& r) const override
    {
        if (type == 0x33)
            StoreText(r.pstrQZID, p, n);
    }
};

// ---- kind 3, phone (0x1002): u64 organisation, text 20 number, items ----
class CAuthTLVPhoneCodec final : public TypedCodec<tagVLAPPhoneNode> {
public:
    CAuthTLVPhoneCodec() : TypedCodec(kCodecPhone, 128) {}

protected:
    bool EncodeRecord(const tagVLAPPhoneNode& r, CAPByteBuffer& b) const override
    {
        // Refused before the container is opened, so the buffer is still unchanged.
        if (!r.pstrPhoneNumber)
            return false;
        uint64_t start;
        // The calls run from left to right and stop at the first failure, so their order is the
        // order on the wire: the fixed fields, then the items, then EndContainer, which can
        // measure the content only when all of it is written. A failure in the middle leaves the
        // bytes written so far in the buffer, so the caller must not use them as a record.
        return BeginContainer(b, item::kPhone, start) && PutU64(b, uint64_t(r.llOrgId))
            && PutFixedTextW(b, r.pstrPhoneNumber, 20) && PutOptionalItemW(b, 0x19, r.pstrCountryCode)
            && PutOptionalItemW(b, 0x20, r.pstrAreaCode) && PutOptionalItemW(b, 0x21, r.pstrExtention)
            && PutItemU64(b, 0x01, uint64_t(r.llMainKeyId)) && PutItemU64(b, 0x02, uint64_t(r.llUserId))
            && PutItemDecimal(b, 0x22, r.nType) && PutItemDecimal(b, 0x26, r.bBind)
            && PutItemDecimal(b, 0x27, r.bValidation) && PutItemDecimal(b, 0x50, r.bIsHardSeatPhone)
            && PutItemDecimal(b, 0x51, r.bIsAnswerPhone) && PutItemDecimal(b, 0x73, r.bUPSMessageRecver)
            && EndContainer(b, start);
    }
    size_t DecodeRecord(const uint8_t* v, size_t n, tagVLAPPhoneNode& r) const override
    {
        FieldReader fr(v, n);
        fr.I64(r.llOrgId);
        // The fixed part is 8 + 20 = 28 bytes, so the items begin at offset 28.
        FixedItem(fr, 20, 0x9001, r);
        return ItemsAfter(fr, v, n, r);
    }
    void Store(uint16_t type, const uint8_t* p, size_t n, tagVLAPPhoneNode& r) const override
    {
        switch (type) {
        case 0x9001: StoreText(r.pstrPhoneNumber, p, n); break;
        case 0x01: StoreI64(r.llMainKeyId, p, n); break;
        case 0x02: StoreI64(r.llUserId, p, n); break;
        case 0x19: StoreText(r.pstrCountryCode, p, n); break;
        case 0x20: StoreText(r.pstrAreaCode, p, n); break;
        case 0x21: StoreText(r.pstrExtention, p, n); break;
        case 0x22: StoreDec(r.nType, p, n); break;
        // Only read: EncodeRecord does not send this item.
        case 0x23: StoreText(r.pstrShowNumber, p, n); break;
        case 0x26: StoreDec(r.bBind, p, n); break;
        case 0x27: StoreDec(r.bValidation, p, n); break;
        case 0x50: StoreDec(r.bIsHardSeatPhone, p, n); break;
        case 0x51: StoreDec(r.bIsAnswerPhone, p, n); break;
        case 0x73: StoreDec(r.bUPSMessageRecver, p, n); break;
        }
    }
};

// ---- kind 4, out phone (0x1006): four u64, text 30, decimal 1, 1, 2, items ----
class CAuthTLVExclusivePhoneCodec final : public TypedCodec<tagVLAPOutPhone> {
public:
    CAuthTLVExclusivePhoneCodec() : TypedCodec(kCodecOutPhone, 128) {}

protected:
    bool EncodeRecord(const tagVLAPOutPhone& r, CAPByteBuffer& b) const override
    {
        // Organisation 0 is accepted; only a negative one is refused, again before anything is
        // written.
        if (r.llOrgId < 0)
            return false;
        uint64_t start;
        // The four ids all have the same width, so a swapped pair would still decode without an
        // error but into the wrong fields. Their order has to match DecodeRecord.
        return BeginContainer(b, item::kOutPhone, start) && PutU64(b, uint64_t(r.llMainKeyId))
            && PutU64(b, uint64_t(r.llUserId)) && PutU64(b, uint64_t(r.llOrgId))
            && PutU64(b, uint64_t(r.llBelongServerId)) && PutFixedTextW(b, r.pstrPhoneNumber, 30)
            && PutDecimal(b, r.nType, 1) && PutDecimal(b, r.bBind, 1) && PutDecimal(b, r.nStatus, 2)
            && PutOptionalItemW(b, 0x19, r.pstrCountryCode) && PutOptionalItemW(b, 0x20, r.pstrAreaCode)
            && EndContainer(b, start);
    }
    size_t DecodeRecord(const uint8_t* v, size_t n, tagVLAPOutPhone& r) const override
    {
        FieldReader fr(v, n);
        fr.I64(r.llMainKeyId);
        fr.I64(r.llUserId);
        fr.I64(r.llOrgId);
        fr.I64(r.llBelongServerId);
        // The ids take 4 * 8 = 32 bytes and the fields from here on 30 + 1 + 1 + 2 = 34, so the
        // items begin at offset 66.
        FixedItem(fr, 30, 0x9007, r);
        FixedItem(fr, 1, 0x9008, r);
        FixedItem(fr, 1, 0x9009, r);
        FixedItem(fr, 2, 0x9010, r);
        return ItemsAfter(fr, v, n, r);
    }
    void Store(uint16_t type, const uint8_t* p, size_t n, tagVLAPOutPhone& r) const override
    {
        switch (type) {
        case 0x9007: StoreText(r.pstrPhoneNumber, p, n); break;
        // One digit on the wire, so EncodeRecord can carry values from 0 to 9 in this field and in
        // the next; the status has two digits.
        case 0x9008: StoreDec(r.nType, p, n); break;
        case 0x9009: StoreDec(r.bBind, p, n); break;
        case 0x9010: StoreDec(r.nStatus, p, n); break;
        case 0x19: StoreText(r.pstrCountryCode, p, n); break;
        case 0x20: StoreText(r.pstrAreaCode, p, n); break;
        }
    }
};

// ---- kind 5, e-mail (0x1003): u64, decimal 2, text 50, decimal 2, items ----
class CAuthTLVEmailCodec final : public TypedCodec<tagVLAPEmailNode> {
public:
    CAuthTLVEmailCodec() : TypedCodec(kCodecEmail, 128) {}

protected:
    bool EncodeRecord(const tagVLAPEmailNode& r, CAPByteBuffer& b) const override
    {
        uint64_t start;
        // Only the fixed part is sent. The main key and the user id, which Store takes from items,
        // do not go out.
        return BeginContainer(b, item::kEmail, start) && PutU64(b, uint64_t(r.llOrgId)) && PutDecimal(b, r.nType, 2)
            && PutFixedTextW(b, r.pstrAccount, 50) && PutDecimal(b, r.bActivation, 2) && EndContainer(b, start);
    }
    size_t DecodeRecord(const uint8_t* v, size_t n, tagVLAPEmailNode& r) const override
    {
        FieldReader fr(v, n);
        fr.I64(r.llOrgId);
        // The fixed part is 8 + 2 + 50 + 2 = 62 bytes, so the items begin at offset 62. The
        // account lies between two decimal fields of equal width, so the order of these calls
        // decides which number is the type and which the activation.
        FixedItem(fr, 2, 0x9002, r);
        FixedItem(fr, 50, 0x9003, r);
        FixedItem(fr, 2, 0x9004, r);
        return ItemsAfter(fr, v, n, r);
    }
    void Store(uint16_t type, const uint8_t* p, size_t n, tagVLAPEmailNode& r) const override
    {
        switch (type) {
        case 0x9002: StoreDec(r.nType, p, n); break;
        case 0x9003: StoreText(r.pstrAccount, p, n); break;
        case 0x9004: StoreDec(r.bActivation, p, n); break;
        case 0x01: StoreI64(r.llMainKeyId, p, n); break;
        case 0x02: StoreI64(r.llUserId, p, n); break;
        }
    }
};

// ---- kind 6, IM account (0x1004): u64, decimal 2, text 50, items ----
class CAuthTLVIMCodec final : public TypedCodec<tagVLAPIMNode> {
public:
    CAuthTLVIMCodec() : TypedCodec(kCodecIM, 128) {}

protected:
    bool EncodeRecord(const tagVLAPIMNode& r, CAPByteBuffer& b) const override
    {
        uint64_t start;
        // As with e-mail, only the fixed part goes out, without main key and user id.
        return BeginContainer(b, item::kIM, start) && PutU64(b, uint64_t(r.llOrgId)) && PutDecimal(b, r.nType, 2)
            && PutFixedTextW(b, r.pstrAccount, 50) && EndContainer(b, start);
    }
    size_t DecodeRecord(const uint8_t* v, size_t n, tagVLAPIMNode& r) const override
    {
        FieldReader fr(v, n);
        fr.I64(r.llOrgId);
        // The fixed part is 8 + 2 + 50 = 60 bytes; unlike e-mail no activation field follows, and
        // the items begin at offset 60.
        FixedItem(fr, 2, 0x9005, r);
        FixedItem(fr, 50, 0x9006, r);
        return ItemsAfter(fr, v, n, r);
    }
    void Store(uint16_t type, const uint8_t* p, size_t n, tagVLAPIMNode& r) const override
    {
        switch (type) {
        case 0x9005: StoreDec(r.nType, p, n); break;
        case 0x9006: StoreText(r.pstrAccount, p, n); break;
        case 0x01: StoreI64(r.llMainKeyId, p, n); break;
        case 0x02: StoreI64(r.llUserId, p, n); break;
        }
    }
};

// ---- kind 7, user detail (0x1001): u64 organisation, items ----
class CAuthTLVLADetailCodec final : public TypedCodec<tagVLAPLADetail> {
public:
    CAuthTLVLADetailCodec() : TypedCodec(kCodecLADetail, 1024) {}

protected:
    // Apart from the organisation all fields travel as items, so their order does not matter to
    // Store. Most numbers go out as decimal text, but the age is a 4-byte and the two places are
    // 8-byte binary values; Store reads them back in the same form. Items 0x01, 0x02, 0x06, 0x08
    // and 0x17 are only read, never sent from here.
    bool EncodeRecord(const tagVLAPLADetail& r, CAPByteBuffer& b) const override
    {
        uint64_t start;
        // The title goes out from pstrHeadShip and comes back in pstrPosition.
        return BeginContainer(b, item::kUserDetail, start) && PutU64(b, uint64_t(r.llOrgId))
            && PutOptionalItemW(b, 0x03, r.pstrName) && PutItemDecimal(b, 0x04, r.nSex)
            && PutItemDecimal(b, 0x05, r.nBirthdayType) && PutOptionalItemW(b, 0x18, r.pstrHeadShip)
            && PutOptionalItemW(b, 0x07, r.pstrCompanyName) && PutOptionalItemW(b, 0x09, r.pstrCompanyAddr)
            && PutOptionalItemW(b, 0x10, r.pstrCompanyPostCode) && PutOptionalItemW(b, 0x11, r.pstrDepartment)
            && PutItemDecimal(b, 0x12, r.nTradeCode) && PutItemU64(b, 0x54, uint64_t(r.llLocation))
            && PutItemU64(b, 0x55, uint64_t(r.llHomeTown)) && PutItemDecimal(b, 0x52, r.nAnswerPhoneFlag)
            && PutItemDecimal(b, 0x53, r.nExclusivePhoneFlag) && PutOptionalItemW(b, 0x13, r.pstrBirthdayDT)
            && PutItemU32(b, 0x14, uint32_t(r.nAge)) && PutOptionalItemW(b, 0x15, r.pstrFamilyAddr)
            && PutOptionalItemW(b, 0x16, r.pstrFamilyPostCode) && PutItemDecimal(b, 0x72, r.bUPSMessageTransfertype)
            && EndContainer(b, start);
    }
    size_t DecodeRecord(const uint8_t* v, size_t n, tagVLAPLADetail& r) const override
    {
        FieldReader fr(v, n);
        fr.I64(r.llOrgId);
        // The items begin at offset 8, right behind the organisation.
        return ItemsAfter(fr, v, n, r);
    }
    void Store(uint16_t type, const uint8_t* p, size_t n, tagVLAPLADetail& r) const override
    {
        switch (type) {
        case 0x01: StoreI64(r.llUserDetailId, p, n); break;
        case 0x02: StoreI64(r.llUserId, p, n); break;
        case 0x03: StoreText(r.pstrName, p, n); break;
        case 0x04: StoreDec(r.nSex, p, n); break;
        case 0x05: StoreDec(r.nBirthdayType, p, n); break;
        case 0x06: StoreText(r.pstrProfession, p, n); break;
        case 0x07: StoreText(r.pstrCompanyName, p, n); break;
        case 0x08: StoreText(r.pstrCompanyNameAbbreciation, p, n); break;
        case 0x09: StoreText(r.pstrCompanyAddr, p, n); break;
        case 0x10: StoreText(r.pstrCompanyPostCode, p, n); break;
        case 0x11: StoreText(r.pstrDepartment, p, n); break;
        case 0x12: StoreDec(r.nTradeCode, p, n); break;
        case 0x13: StoreText(r.pstrBirthdayDT, p, n); break;
        // Binary, unlike the decimal items around it: a value under 4 bytes leaves the age
        // unchanged.
        case 0x14: StoreI32(r.nAge, p, n); break;
        case 0x15: StoreText(r.pstrFamilyAddr, p, n); break;
        case 0x16: StoreText(r.pstrFamilyPostCode, p, n); break;
        case 0x17: StoreDec(r.nOrgState, p, n); break;
        // A record that was decoded and is encoded again carries its title only if the caller has
        // put it into pstrHeadShip as well.
        case 0x18: StoreText(r.pstrPosition, p, n); break;
        case 0x52: StoreDec(r.nAnswerPhoneFlag, p, n); break;
        case 0x53: StoreDec(r.nExclusivePhoneFlag, p, n); break;
        case 0x54: StoreI64(r.llLocation, p, n); break;
        case 0x55: StoreI64(r.llHomeTown, p, n); break;
        case 0x72: StoreDec(r.bUPSMessageTransfertype, p, n); break;
        }
    }
};

// ---- kind 8, organisation (0x1005): u64, text 270, text 96, decimal 2, items ----
class CAuthTLVLAOrgListCodec final : public TypedCodec<tagVLAPOrgDetail> {
public:
    CAuthTLVLAOrgListCodec() : TypedCodec(kCodecOrg, 512) {}

protected:
    size_t DecodeRecord(const uint8_t* v, size_t n, tagVLAPOrgDetail& r) const override
    {
        FieldReader fr(v, n);
        fr.I64(r.llOrgId);
        // These fixed fields are read straight into the record and need no internal numbers. The
        // fixed part is 8 + 270 + 96 + 2 = 376 bytes, so the items begin at offset 376, and a
        // record shorter than that has its items ignored.
        fr.Text(270, r.pstrName);
        fr.Text(96, r.pstrShortName);
        fr.Dec(2, r.nStatus);
        return ItemsAfter(fr, v, n, r);
    }
    void Store(uint16_t type, const uint8_t* p, size_t n, tagVLAPOrgDetail& r) const override
    {
        switch (type) {
        // The flag is the raw first byte, not decimal text as in the other kinds. An empty value
        // clears it to 0, and the test of n keeps p[0] from being read in that case.
        case 0x49: r.bHasRole = n ? p[0] : 0; break;
        case 0x56: StoreText(r.pstrWebsite, p, n); break;
        case 0x70: StoreText(r.pstrOrgAddress, p, n); break;
        }
    }
};

// ---- kind 9, mobile detail (0x1007): u64 prefix, items ----
class CMobilePhoneDetailTLVCodec final : public TypedCodec<tagVLAPMobileDetail> {
public:
    CMobilePhoneDetailTLVCodec() : TypedCodec(kCodecMobileDetail, 128) {}

protected:
    size_t DecodeRecord(const uint8_t* v, size_t n, tagVLAPMobileDetail& r) const override
    {
        FieldReader fr(v, n);
        // The prefix takes 8 bytes as a binary number; the items follow at offset 8.
        fr.I64(r.llMobilePrex);
        return ItemsAfter(fr, v, n, r);
    }
    void Store(uint16_t type, const uint8_t* p, size_t n, tagVLAPMobileDetail& r) const override
    {
        switch (type) {
        case 0x37: StoreText(r.pstrProvinceName, p, n); break;
        case 0x38: StoreText(r.pstrCityName, p, n); break;
        case 0x39: StoreText(r.pstrBossType, p, n); break;
        case 0x40: StoreText(r.pstrMobileType, p, n); break;
        }
    }
};

// ---- kind 10, the two numbers of the balance-etc answer ----
class CBalanceEtcTLVCodec final : public TypedCodec<tagVLAPPullBalanceEtcResponse> {
public:
    CBalanceEtcTLVCodec() : TypedCodec(kCodecBalanceEtc, 128) {}

protected:
    // This kind has no fixed part: the inherited DecodeRecord walks the items from offset 0.
    void Store(uint16_t type, const uint8_t* p, size_t n, tagVLAPPullBalanceEtcResponse& r) const override
    {
        switch (type) {
        case 0x45: StoreText(r.pstrCallPhoneNo, p, n); break;
        case 0x46: StoreText(r.pstrCalledPhoneNo, p, n); break;
        }
    }
};

// ---- kind 11, message detail (0x1008): u64, decimal 2, three u64, items ----
class CAuthTLVSystemIMessageCodec final : public TypedCodec<tagVLAPIMessageDetail> {
public:
    CAuthTLVSystemIMessageCodec() : TypedCodec(kCodecMessageDetail, 4096) {}

protected:
    size_t DecodeRecord(const uint8_t* v, size_t n, tagVLAPIMessageDetail& r) const override
    {
        FieldReader fr(v, n);
        // The fixed part is 8 + 2 + 3 * 8 = 34 bytes. The two-digit type stands between the first
        // id and the other three, so the calls have to stay in this order; the items begin at
        // offset 34.
        fr.I64(r.llMsgId);
        fr.Dec(2, r.nType);
        fr.I64(r.llUserId);
        fr.I64(r.llOrgId);
        fr.I64(r.llUserDetailId);
        return ItemsAfter(fr, v, n, r);
    }
    // These items are reached on two ways: when a message detail is decoded by itself, and through
    // StoreMessageDetail when it lies inside one of the three pushes below.
    void Store(uint16_t type, const uint8_t* p, size_t n, tagVLAPIMessageDetail& r) const override
    {
        switch (type) {
        case 0x19: StoreText(r.pstrCountryType, p, n); break;
        case 0x20: StoreText(r.pstrAreaCode, p, n); break;
        case 0x58: StoreText(r.pstrMsgTitle, p, n); break;
        case 0x59: StoreText(r.pstrInstantMsgContent, p, n); break;
        case 0x71: StoreText(r.pstrShortName, p, n); break;
        }
    }
};

// ---- kind 12, immediate notice: items ----
class CAuthTLVSystemIMessageNoticeCodec final : public TypedCodec<tagVLAPIMNoticeMessage> {
public:
    CAuthTLVSystemIMessageNoticeCodec() : TypedCodec(kCodecIMNotice, 5120) {}

protected:
    void Store(uint16_t type, const uint8_t* p, size_t n, tagVLAPIMNoticeMessage& r) const override
    {
        switch (type) {
        case 0x57: StoreText(r.pstrViewUrl, p, n); break;
        case 0x60: StoreText(r.pstrCreateTime, p, n); break;
        // The value of this item is a complete kind 11 record with its own fixed part and items.
        // It is decoded into the struct embedded in this record, so kind 11 has to be registered
        // as well as this one.
        case item::kMessageDetail: StoreMessageDetail(r.IMessageDetail, p, n); break;
        }
    }
};

// ---- kind 13, phone change: items ----
class CAuthTLVIMessagePhoneChangeCodec final : public TypedCodec<tagVLAPIMPhoneOPTMessage> {
public:
    CAuthTLVIMessagePhoneChangeCodec() : TypedCodec(kCodecIMPhoneChange, 5120) {}

protected:
    void Store(uint16_t type, const uint8_t* p, size_t n, tagVLAPIMPhoneOPTMessage& r) const override
    {
        switch (type) {
        // Both flags are decimal text, so the digit 1 on the wire is stored as the number 1.
        case 0x61: StoreDec(r.bListenPhoneFlag, p, n); break;
        case 0x62: StoreDec(r.bDisplayPhoneFlag, p, n); break;
        case 0x63: StoreText(r.pstrPhoneNO, p, n); break;
        case item::kMessageDetail: StoreMessageDetail(r.IMessageDetail, p, n); break;
        }
    }
};

// ---- kind 14, member change: items ----
class CAuthTLVIMessageModifyOrgMemberCodec final : public TypedCodec<tagVLAPIMModifyOrgMemberMessage> {
public:
    CAuthTLVIMessageModifyOrgMemberCodec() : TypedCodec(kCodecIMModifyMember, 5120) {}

protected:
    void Store(uint16_t type, const uint8_t* p, size_t n, tagVLAPIMModifyOrgMemberMessage& r) const override
    {
        switch (type) {
        case 0x64: StoreText(r.pstrSeatPhone, p, n); break;
        case 0x65: StoreText(r.pstrNewDeptName, p, n); break;
        // The department id is the one binary number here and needs 8 bytes; with fewer, the id
        // keeps its earlier value while the other items are still stored.
        case 0x66: StoreI64(r.llNewDeptId, p, n); break;
        case 0x67: StoreText(r.pstrInstantPosition, p, n); break;
        case 0x68: StoreText(r.pstrUserName, p, n); break;
        case item::kMessageDetail: StoreMessageDetail(r.IMessageDetail, p, n); break;
        }
    }
};

// ---- kind 15, area-code answer ----
class CAuthTLVAreaCodePacketCodec final : public ResultAndItemsCodec<tagVLAPPullAreaCodeResponse> {
public:
    CAuthTLVAreaCodePacketCodec() : ResultAndItemsCodec(kCodecAreaCode, 128) {}

protected:
    void Store(uint16_t type, const uint8_t* p, size_t n, tagVLAPPullAreaCodeResponse& r) const override
    {
        // Both items have the numbers they have in the login answer, but the phone number and the
        // user id of that answer are not read here.
        switch (type) {
        case 0x20: StoreText(r.pstrAreaCode, p, n); break;
        case 0x33: StoreText(r.pstrQZID, p, n); break;
        }
    }
};

// ---- kind 16, call-server account (0x1009): text 50, text 30, u64, decimal 1 ----
class CAuthTLVXrcAccountPacketCodec final : public TypedCodec<tagVLAPXrcDistributeAccountDetail> {
public:
    CAuthTLVXrcAccountPacketCodec() : TypedCodec(kCodecXrcAccount, 0) {}

protected:
    size_t DecodeRecord(const uint8_t* v, size_t n, tagVLAPXrcDistributeAccountDetail& r) const override
    {
        FieldReader fr(v, n);
        fr.Text(50, r.pstrAccount);
        fr.Text(30, r.pstrPassword);
        fr.I64(r.llBelongServerId);
        fr.Dec(1, r.bDefaultServer);
        // No item walk follows. The fixed part is 50 + 30 + 8 + 1 = 89 bytes, and anything behind
        // it is left to the caller, who learns from the returned position how far the record went.
        return fr.Position();
    }
    // Store is pure virtual in TypedCodec, so a kind without items still needs this empty body.
    void Store(uint16_t, const uint8_t*, size_t, tagVLAPXrcDistributeAccountDetail&) const override {}
};

// ---- kind 17, call-server address (0x1010): u64, text 32, decimal 5, u64 ----
class CAuthTLVXrcServerPacketCodec final : public TypedCodec<tagVLAPXrcDistributeIpDetail> {
public:
    CAuthTLVXrcServerPacketCodec() : TypedCodec(kCodecXrcServer, 0) {}

protected:
    size_t DecodeRecord(const uint8_t* v, size_t n, tagVLAPXrcDistributeIpDetail& r) const override
    {
        FieldReader fr(v, n);
        fr.I64(r.llId);
        fr.Text(32, r.pstrXrcIp);
        // Five digits are enough for the highest port, 65535. The whole record is 8 + 32 + 5 + 8 =
        // 53 bytes.
        fr.Dec(5, r.uPort);
        fr.I64(r.llBelongServerId);
        return fr.Position();
    }
    void Store(uint16_t, const uint8_t*, size_t, tagVLAPXrcDistributeIpDetail&) const override {}
};

// ---- kind 18, send-SM answer items ----
class CAuthTLVSendSMResponsePacketCodec final : public TypedCodec<tagVLAPSendSMResponse> {
public:
    CAuthTLVSendSMResponsePacketCodec() : TypedCodec(kCodecSendSMResponse, 1600) {}

protected:
    // Only these two texts are filled from items; the walk starts at offset 0, so the caller has
    // to pass the data from the first item on.
    void Store(uint16_t type, const uint8_t* p, size_t n, tagVLAPSendSMResponse& r) const override
    {
        switch (type) {
        case 0x34: StoreText(r.pstrSendTime, p, n); break;
        case 0x41: StoreText(r.pstrIllegalStr, p, n); break;
        }
    }
};

// Each case has to agree with the kind that the codec's constructor passes to its base. A number
// without a case gives null, which RegisterCodecs would store as an empty slot.
std::shared_ptr<const CTLVCodecer> MakeCodec(int kind)
{
    switch (kind) {
    case kCodecLogin: return std::make_shared<CAuthTLVLoginCodec>();
    case kCodecLogout: return std::make_shared<CAuthTLVLogoutCodec>();
    case kCodecPhone: return std::make_shared<CAuthTLVPhoneCodec>();
    case kCodecOutPhone: return std::make_shared<CAuthTLVExclusivePhoneCodec>();
    case kCodecEmail: return std::make_shared<CAuthTLVEmailCodec>();
    case kCodecIM: return std::make_shared<CAuthTLVIMCodec>();
    case kCodecLADetail: return std::make_shared<CAuthTLVLADetailCodec>();
    case kCodecOrg: return std::make_shared<CAuthTLVLAOrgListCodec>();
    case kCodecMobileDetail: return std::make_shared<CMobilePhoneDetailTLVCodec>();
    case kCodecBalanceEtc: return std::make_shared<CBalanceEtcTLVCodec>();
    case kCodecMessageDetail: return std::make_shared<CAuthTLVSystemIMessageCodec>();
    case kCodecIMNotice: return std::make_shared<CAuthTLVSystemIMessageNoticeCodec>();
    case kCodecIMPhoneChange: return std::make_shared<CAuthTLVIMessagePhoneChangeCodec>();
    case kCodecIMModifyMember: return std::make_shared<CAuthTLVIMessageModifyOrgMemberCodec>();
    case kCodecAreaCode: return std::make_shared<CAuthTLVAreaCodePacketCodec>();
    case kCodecXrcAccount: return std::make_shared<CAuthTLVXrcAccountPacketCodec>();
    case kCodecXrcServer: return std::make_shared<CAuthTLVXrcServerPacketCodec>();
    case kCodecSendSMResponse: return std::make_shared<CAuthTLVSendSMResponsePacketCodec>();
    }
    return nullptr;
}

} // namespace

CTLVCodecAdapter& CTLVCodecAdapter::Instance()
{
    static CTLVCodecAdapter instance;
    return instance;
}

void CTLVCodecAdapter::RegisterCodecs()
{
    std::lock_guard lock(m_lock);
    // Kinds are used as indexes directly and the last one is included, so the array needs
    // kCodecKindCount + 1 slots. Slots already filled are kept, which makes a second call
    // harmless; after ReleaseCodecs the call creates new codecs.
    for (int kind = kCodecLogin; kind <= kCodecKindCount; ++kind)
        if (!m_codecs[size_t(kind)])
            m_codecs[size_t(kind)] = MakeCodec(kind);
}

std::shared_ptr<const CTLVCodecer> CTLVCodecAdapter::GetCodec(int kind) const
{
    // Checked before the number becomes an index: a negative kind would turn into a huge size_t.
    if (kind < kCodecLogin || kind > kCodecKindCount)
        return nullptr;
    std::lock_guard lock(m_lock);
    // Returns a copy of the shared pointer, so a caller can finish with its codec after
    // ReleaseCodecs has emptied the slot. The result is null before RegisterCodecs and after a
    // release, and callers have to test for that.
    return m_codecs[size_t(kind)];
}

void CTLVCodecAdapter::ReleaseCodecs()
{
    // Declared outside the inner block so that the codecs are let go after the lock is released. A
    // codec that another thread still holds lives on until that thread drops it.
    decltype(m_codecs) released;
    {
        std::lock_guard lock(m_lock);
        // The swap leaves empty slots behind, which RegisterCodecs can fill again.
        released.swap(m_codecs);
    }
}

} // namespace vlap
