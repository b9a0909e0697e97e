/*
 * Turns one received packet into the record of its command. Decode unpacks and logs the header,
 * then ReadBody picks a member of the answer's union by command and fills it from fixed fields,
 * from items at known offsets, from a walk over a list of items, or through a codec. A short or
 * odd body is not an error: reading stops, the remaining fields keep what they held, and Decode
 * still returns true. What was allocated stays in the answer until ReleaseBody, which finds the
 * record by the same command number, so the command must not change in between.
 */
#include "APDecoderAgent.h"

#include "AuthCommand.h"
#include "AuthRecords.h"
#include "AuthWire.h"
#include "SystemLog.h"
#include "TLVCodec.h"

#include <algorithm>

namespace vlap {

namespace {

// The longest values the single items read here keep (a scratch area less its zero).
constexpr size_t kShortValue = 31;
constexpr size_t kAccountValue = 127;
constexpr size_t kReportValue = 255;
constexpr size_t kContentValue = 2047;
constexpr size_t kQZIDValue = 63;

// Calls f on every whole item after the result code; a walk that stops before the end of
// the body met an item running past it, and says so in the log.
template <class F>
void WalkBody(const uint8_t* b, size_t n, F&& f)
{
    // The walk starts at 2, past the 16-bit result code, so callers read that code successfully
    // first.
    for (size_t at = 2;;) {
        const ItemView item = ItemAt(b, n, at);
        if (!item.whole) {
            // Ending exactly at n is the normal finish and logs nothing; only leftover bytes that
            // form no whole item are reported.
            if (at < n)
                CSystemLog::Instance().Print(3, 1,
                    "Item at body offset %u does not fit the %u bytes held; the rest is ignored.", unsigned(at),
                    unsigned(n));
            return;
        }
        // The position moves on before f runs, so an item that f ignores is still stepped over. f
        // returns false to end the walk early, which is not logged.
        at = item.next;
        if (!f(item))
            return;
    }
}

std::shared_ptr<const CTLVCodecer> Codec(int kind)
{
    // Callers keep the returned pointer for the whole read and must check it, since a kind may
    // yield no codec.
    return CTLVCodecAdapter::Instance().GetCodec(kind);
}

// One expected item at a fixed place: used only when whole, of the type and not empty.
const uint8_t* ItemValue(const ItemView& item, uint16_t type, size_t limit, size_t& length)
{
    // On a null return `length` is left unset, so callers may read it only when they got a
    // pointer.
    if (!item.whole || item.type != type || item.length == 0)
        return nullptr;
    // A longer value is cut, not refused: 40 bytes under a limit of 31 give a length of 31. The
    // value points into the packet itself and carries no terminating zero.
    length = std::min<size_t>(item.length, limit);
    return item.value;
}

void TextItemAt(const uint8_t* b, size_t n, size_t at, uint16_t type, size_t limit, LPWSTR& field)
{
    size_t len;
    // When the item is missing, empty or of another type, the field is left as it was.
    if (const uint8_t* v = ItemValue(ItemAt(b, n, at), type, limit, len))
        SetText(field, NewTextFromUtf8(v, len));
}

// Result code, then a walk of the items: entries of `type` are added to the array and
// decoded by `codec`. `keep` may refuse an entry after decoding (it is removed again).
template <class A, class Keep>
void ListWalk(const uint8_t* b, size_t n, SHORT& result, A& array, uint16_t type, int kind, Keep keep)
{
    // The codec is fetched before anything is read, so without one even the result code keeps its
    // earlier value.
    auto codec = Codec(kind);
    if (!codec)
        return;
    FieldReader fr(b, n);
    if (!fr.I16(result))
        return;
    WalkBody(b, n, [&](const ItemView& item) {
        // Items of other types and empty ones are skipped, and the walk goes on behind them.
        if (item.type != type || item.length == 0)
            return true;
        // The entry is added first and decoded in place. If none can be added, the walk ends and
        // the entries gathered so far stay.
        auto* entry = AppendEntry(array);
        if (!entry)
            return false;
        const size_t used = codec->Decode(item.value, item.length, entry);
        // `used` is what the codec reported for this item, which lets `keep` judge a partly
        // decoded entry. A refused entry is the last one, so dropping the last removes exactly it.
        if (!keep(*entry, used))
            DropLastEntry(array);
        return true;
    });
}

template <class A>
void ListWalk(const uint8_t* b, size_t n, SHORT& result, A& array, uint16_t type, int kind)
{
    // Every decoded entry is kept, however much of it the codec managed to read.
    ListWalk(b, n, result, array, type, kind, [](const auto&, size_t) { return true; });
}

// The user detail answer: every item after the result code, empty ones included.
void ReadUserDetail(const uint8_t* b, size_t n, tagVLAPGetLADetailResponse& r)
{
    // All four codecs are needed up front; if one is missing, nothing is read, not even the result
    // code.
    auto detail = Codec(kCodecLADetail);
    auto phone = Codec(kCodecPhone);
    auto email = Codec(kCodecEmail);
    auto im = Codec(kCodecIM);
    if (!detail || !phone || !email || !im)
        return;
    FieldReader fr(b, n);
    if (!fr.I16(r.nRetCode))
        return;
    WalkBody(b, n, [&](const ItemView& item) {
        void* entry = nullptr;
        const CTLVCodecer* codec = nullptr;
        switch (item.type) {
        // The detail item fills the one record in place, while phones, emails and IMs each add an
        // entry to an array inside that record. They may come in any order, and a second detail
        // item decodes over the first.
        case item::kUserDetail: entry = &r.LADetail; codec = detail.get(); break;
        case item::kPhone: entry = AppendEntry(r.LADetail.PhoneArray); codec = phone.get(); break;
        case item::kEmail: entry = AppendEntry(r.LADetail.EmailArray); codec = email.get(); break;
        case item::kIM: entry = AppendEntry(r.LADetail.IMArray); codec = im.get(); break;
        default: return true;
        }
        // A null entry means the array could not grow. Only that item is lost and the walk goes
        // on, whereas ListWalk stops there.
        if (entry)
            codec->Decode(item.value, item.length, entry);
        return true;
    });
}

// Bodies read whole by one codec (pushes, and answers whose codec reads the result code).
template <class R>
void ByCodec(int kind, const uint8_t* b, size_t n, R& record)
{
    // The codec sees the body from offset 0 and its return value is ignored, so a partly read
    // record is kept.
    if (auto codec = Codec(kind))
        codec->Decode(b, n, &record);
}

// A result code, then items by a codec from offset 2 (the codec is needed for both).
template <class R>
void ResultThenCodec(int kind, const uint8_t* b, size_t n, R& record)
{
    auto codec = Codec(kind);
    if (!codec)
        return;
    FieldReader fr(b, n);
    // The successful read of the result code shows that at least 2 bytes are there, so n - 2
    // cannot wrap below zero.
    if (fr.I16(record.nRetCode))
        codec->Decode(b + 2, n - 2, &record);
}

void ReadBody(uint32_t command, const uint8_t* b, size_t n, AuthAnswerBody& body)
{
    // This reader serves the cases that read fields directly. ListWalk, ReadUserDetail and
    // ResultThenCodec make their own and start again at offset 0, so a case must not read the
    // result code here and then expect them to continue behind it.
    FieldReader fr(b, n);
    switch (command) {
    case 0x80000001: ByCodec(kCodecLogin, b, n, body.login); break;
    case 0x80000003: ByCodec(kCodecLogout, b, n, body.logout); break;
    case 0x80000043: ByCodec(kCodecAreaCode, b, n, body.pullAreaCode); break;
    case 0x80000004: ListWalk(b, n, body.orgList.nRetCode, body.orgList.OrgArray, item::kOrg, kCodecOrg); break;
    case 0x80000005: {
        auto& r = body.orgState;
        if (!fr.I16(r.nRetCode))
            break;
        size_t len;
        if (const uint8_t* v = ItemValue(ItemAt(b, n, 2), 0x30, kShortValue, len)) {
            // The text ends at the first zero byte or at the item's end, so a value padded with
            // zeros still compares equal to "1".
            const std::string_view s(reinterpret_cast<const char*>(v), strnlen(reinterpret_cast<const char*>(v), len));
            // The value is text: "1" gives 1, "-1" gives -1 and anything else gives 2. Without the
            // item the state keeps its earlier value, so 0 in a fresh answer means that none was
            // sent.
            r.nState = s == "1" ? 1 : s == "-1" ? -1 : 2;
        }
        break;
    }
    case 0x80000006:
        // An out phone that did not decode whole, or has no number, is left out.
        ListWalk(b, n, body.outPhoneList.nRetCode, body.outPhoneList.OutPhoneArray, item::kOutPhone, kCodecOutPhone,
            [](const tagVLAPOutPhone& e, size_t used) { return used >= 66 && e.pstrPhoneNumber && *e.pstrPhoneNumber; });
        break;
    case 0x80000007:
        // Each && chain stops at the first field that does not fit. With 10 bytes the result code
        // (2) and the balance (8) are filled, and the additional balance stays as it was.
        fr.I16(body.balance.nRetCode) && fr.I64(body.balance.llBalance) && fr.I64(body.balance.llAdditionalBalance);
        break;
    case 0x80000008:
    case 0x80000057: ResultThenCodec(kCodecSendSMResponse, b, n, body.sendSM); break;
    case 0x80000011:
        ListWalk(b, n, body.seatPhoneList.nRetCode, body.seatPhoneList.SeatPhoneArray, item::kPhone, kCodecPhone);
        break;
    case 0x80000013: ReadUserDetail(b, n, body.getDetail); break;
    case 0x80000015: {
        auto& r = body.addSeatPhone;
        size_t len;
        if (!fr.I16(r.nRetCode))
            break;
        // The limit of 8 also lets longer items through: a 10-byte value is cut to 8 and its first
        // 8 bytes are used, while a 7-byte one is ignored.
        if (const uint8_t* v = ItemValue(ItemAt(b, n, 2), 0x69, 8, len); v && len == 8)
            r.llUserPhoneId = LONGLONG(GetU64(v));
        break;
    }
    case 0x80000017: {
        auto& r = body.xrcAccountAndPsw;
        if (!fr.I16(r.nRetCode))
            break;
        const ItemView first = ItemAt(b, n, 2);
        size_t len;
        // The password is looked for right behind a usable account item. When the first item is
        // not a non-empty 0x31, it is looked for at the fixed body offset 8 instead.
        size_t next = 8;
        if (const uint8_t* v = ItemValue(first, 0x31, kAccountValue, len)) {
            SetText(r.pstrAccount, NewTextFromUtf8(v, len));
            next = first.next;
        }
        TextItemAt(b, n, next, 0x32, kAccountValue, r.pstrPassword);
        break;
    }
    case 0x80000022: {
        auto& r = body.smMaxLength;
        fr.I16(r.nRetCode) && fr.I32(r.nSingleSmsMaxLength) && fr.I32(r.nEnglishSmsMaxLength)
            && fr.I32(r.nEnAndChSmsMaxLength) && fr.I32(r.nLongSmsMaxLength);
        break;
    }
    case 0x80000023: {
        auto codec = Codec(kCodecMobileDetail);
        if (!codec || !fr.I16(body.mobileDetail.nRetCode))
            break;
        const ItemView item = ItemAt(b, n, 2);
        if (item.whole && item.type == item::kMobileDetail && item.length > 0)
            codec->Decode(item.value, item.length, &body.mobileDetail.MobileDetail);
        break;
    }
    case 0x80000024: {
        auto& r = body.consumeLimit;
        fr.I16(r.nRetCode) && fr.Byte(r.bIsLimit) && fr.I64(r.llConsumeLimit) && fr.I64(r.llConsumeed);
        break;
    }
    case 0x80000026: {
        auto codec = Codec(kCodecBalanceEtc);
        if (!codec)
            break;
        auto& r = body.balanceEtc;
        uint8_t serviceType = 0;
        // The comma expression stores the service type and yields true, so a type of 0 does not
        // end the chain. The codec runs only after all fixed fields were read, 2 + 1 + 24 + 1 + 16
        // = 44 bytes, and gets the rest of the body.
        if (fr.I16(r.nRetCode) && fr.Byte(serviceType) && (r.nServiceType = serviceType, true) && fr.I64(r.llBalance)
            && fr.I64(r.llAdditionalBalance) && fr.I64(r.llPrice) && fr.Byte(r.bIsLimit) && fr.I64(r.llConsumeLimit)
            && fr.I64(r.llConsumeed))
            codec->Decode(b + fr.Position(), n - fr.Position(), &r);
        break;
    }
    case 0x80000027: {
        auto& r = body.maxCallDur;
        uint8_t limit = 0;
        // The limit flag goes through a local byte, and `, true` keeps a flag of 0 from cutting
        // off the two fields behind it.
        fr.I16(r.nRetCode) && fr.I64(r.llUserId) && fr.I64(r.llOrgId) && fr.Text(64, r.pstrCallPhoneNo)
            && fr.Text(64, r.pstrCalledPhoneNo) && fr.I64(r.llMaxCallDur) && fr.I64(r.llBalance)
            && fr.I64(r.llAdditionalBalance) && fr.I64(r.llPrice) && fr.Byte(limit) && (r.bIsLimit = limit, true)
            && fr.I64(r.llConsumeLimit) && fr.I64(r.llConsumeed);
        break;
    }
    case 0x80000032: {
        auto& r = body.phoneOPPermission;
        if (!fr.I16(r.nRetCode))
            break;
        const ItemView first = ItemAt(b, n, 2);
        size_t len;
        if (const uint8_t* v = ItemValue(first, 0x52, kShortValue, len))
            r.bAnswerPhoneFlag = BYTE(ParseDecimal(v, len));
        // The second flag depends only on the first item being whole, not on its type, because its
        // place is simply where the first one ends.
        if (first.whole) {
            if (const uint8_t* v = ItemValue(ItemAt(b, n, first.next), 0x53, kShortValue, len))
                r.bExclusivePhoneFlag = BYTE(ParseDecimal(v, len));
        }
        break;
    }
    case 0x80000045: fr.I16(body.pullLastOrg.nRetCode) && fr.I64(body.pullLastOrg.llOrgId); break;
    case 0x80000046: fr.I16(body.updateLastOrg.nRetCode) && fr.I64(body.updateLastOrg.llOrgId); break;
    case 0x80000047: ListWalk(b, n, body.xrcIp.nRetCode, body.xrcIp.XrcIPArray, item::kXrcServer, kCodecXrcServer); break;
    case 0x80000048:
        ListWalk(b, n, body.xrcAccount.nRetCode, body.xrcAccount.XrcAccountArray, item::kXrcAccount, kCodecXrcAccount);
        break;
    case 0x80000012: case 0x80000014: case 0x80000016: case 0x80000018: case 0x80000019: case 0x80000020:
    case 0x80000021: case 0x80000025: case 0x80000028: case 0x80000044: case 0x80000050: case 0x80000051:
    case 0x80000052:
    // Answers to acknowledgements: only the result code the server puts first, when it sends one.
    case 0x80000009: case 0x80000010: case 0x80000029: case 0x80000030: case 0x80000031: case 0x80000037:
    case 0x80000058:
        // Writing through `head` fills the result code of whichever record the command has, since
        // each of these begins with that field.
        fr.I16(body.head.nRetCode);
        break;

    // Pushes and notices have no result code.
    case 0x10000009: {
        auto& r = body.smState;
        const uint8_t* state;
        // Of the 2-byte state only the first character is read, as a decimal digit.
        fr.Text(32, r.pstrSMessageId) && fr.Raw(2, state) && (r.nState = SHORT(ParseDecimal(state, 1)), true)
            && fr.I64(r.lSmsServerId) && fr.Text(11, r.pstrToMobile);
        // The report item has a fixed place behind the fields above: 32 + 2 + 8 + 11 = 53.
        // Changing a width there means changing this offset too.
        TextItemAt(b, n, 53, 0x29, kReportValue, r.pstrReport);
        break;
    }
    case 0x10000010: {
        auto& r = body.upsm;
        fr.I64(r.llMKeyId) && fr.Text(20, r.pstrSendUser) && fr.Text(20, r.pstrSendTime) && fr.I64(r.llOrgId)
            && fr.I64(r.llBillOrgId);
        // 64 is the sum of the fixed fields: 8 + 20 + 20 + 8 + 8.
        TextItemAt(b, n, 64, 0x36, kContentValue, r.pstrMsgContent);
        break;
    }
    case 0x10000029: ByCodec(kCodecIMNotice, b, n, body.imNotice); break;
    case 0x10000030: ByCodec(kCodecIMPhoneChange, b, n, body.imPhoneChange); break;
    case 0x10000031: ByCodec(kCodecIMModifyMember, b, n, body.imModifyMember); break;
    case 0x10000037: ByCodec(kCodecPhone, b, n, body.ivrSwitchSeatPhone.SeatPhone); break;
    case 0x10000058: {
        auto& r = body.smTmpState;
        fr.Dec(2, r.nState) && fr.Text(32, r.pstrSMessageId) && fr.I64(r.lSmsServerId) && fr.Text(11, r.pstrToMobile);
        break;
    }
    case 0x10000059: {
        auto& r = body.internetMessage;
        fr.I64(r.llOrgId) && fr.I64(r.llBillOrgId) && fr.I64(r.fromUserId) && fr.I64(r.lSmsServerId)
            && fr.Text(32, r.pstrSMessageId) && fr.Text(20, r.pstrReceiveMoblieNo);
        // 84 is four 8-byte numbers plus 32 and 20 bytes of text.
        TextItemAt(b, n, 84, 0x35, kContentValue, r.pstrMsgContent);
        break;
    }
    case 0x10000060:
        fr.I32(body.operSynMsg.nMessageType) && fr.I64(body.operSynMsg.llOrgId) && fr.Byte(body.operSynMsg.bResend);
        break;
    case 0x10000069: fr.I64(body.qdNewTask.llOrgId) && fr.I64(body.qdNewTask.llUserId); break;
    case 0x20000001: TextItemAt(b, n, 0, 0x33, kQZIDValue, body.forceOffLine.pstrQZID); break;
    // The illegal-request notice carries the session's QZID like the forced-offline one; its
    // record has room only for a result code, which the server does not send: it stays 0.
    case 0x20000002:
    case 0x20000003:
        break;
    }
}

} // namespace

CAPDecoderAgent& CAPDecoderAgent::Instance()
{
    // Asking for the log first gets it set up before this object; function-local statics are
    // destroyed in the reverse order of their construction.
    CSystemLog::Instance();
    static CAPDecoderAgent instance;
    return instance;
}

bool CAPDecoderAgent::Decode(const uint8_t* packet, size_t length, tagAuthAnswer& answer) const
{
    if (!packet || length < kHeaderLen)
        return false;
    vl::tlv::Header header;
    vl::tlv::UnpackHeader(packet, length, &header);
    const uint32_t total = header.length;
    const uint32_t command = header.command;
    const uint32_t serial = header.sequence;
    CSystemLog::Instance().Print(3, 1, "ProHeader info:TotalLen = %d,CommandID = 0x%08x, SerialNo = %d,Description=%s.",
        int32_t(total), command, int32_t(serial), AuthCommandName(command));
    // A wrong TotalLen is only logged. Reading below is bounded by `length`, the bytes really
    // held.
    if (total != length)
        CSystemLog::Instance().Print(3, 1, "Packet length %d differs from the %u bytes held; reading only those.",
            int32_t(total), unsigned(length));
    // The body is not cleared here, so pass an answer that is fresh or was released: fields the
    // packet does not reach keep their old content.
    answer.serial = serial;
    answer.command = command;
    // A bare header is a valid packet; its record stays as the caller passed it.
    if (length == kHeaderLen)
        return true;
    ReadBody(command, packet + kHeaderLen, length - kHeaderLen, answer.body);
    return true;
}

void CAPDecoderAgent::ReleaseBody(tagAuthAnswer& answer) const
{
    // The command selects which union member is freed; a command without an event frees nothing.
    VisitAnswer(answer.command, answer.body, [](auto& record, AuthEventFn) { FreeRecord(record); });
    // Zeroing removes the freed pointers, so the answer can be decoded into again or released
    // twice.
    std::memset(static_cast<void*>(&answer.body), 0, sizeof answer.body);
}

} // namespace vlap
