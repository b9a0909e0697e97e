/*
 * Builds the packet for one request: Encode writes the header, lets WriteBody append the fields
 * and items of the command, fills in the total length and hands the finished block to a send
 * packet with its deadline. Every writer returns false on failure and the && chains pass that up,
 * so a packet is either complete or not produced at all. Field order and widths are the wire
 * format, so the order of calls in a chain must not be changed. A record refused by its codec may
 * be left out on purpose, depending on the Refusal given for it.
 */
#include "APRequestEncoder.h"

#include "AuthCommand.h"
#include "AuthWire.h"
#include "DataCenter.h"
#include "TLVCodec.h"

namespace vlap {

namespace {

bool Narrow(CAPByteBuffer& b, const std::optional<std::string>& text, size_t width)
{
    // A text that was never set fails the packet; one that is set but empty is still handed on to
    // be written.
    return text && PutFixedText(b, *text, width);
}

bool Wide(CAPByteBuffer& b, const wchar_t* text, size_t width)
{
    // A null pointer makes the field, and with it the whole packet, fail.
    return text && PutFixedTextW(b, text, width);
}

// The item a codec writes for a record, appended to the packet. A record the codec refuses
// is either left out (the request goes without it) or fails the whole packet.
enum class Refusal { LeaveOut, Fail };
bool AppendRecordItem(CAPByteBuffer& packet, CAPByteBuffer& item, const CTLVCodecer& codec, const void* record,
    Refusal refusal)
{
    // The record is encoded into the scratch buffer, not the packet, so whatever a refusing codec
    // wrote before giving up never reaches the packet. Rewinding drops the previous item but keeps
    // its block for reuse.
    item.Rewind();
    if (!codec.Encode(record, item))
        return refusal == Refusal::LeaveOut;
    return packet.WriteBytes(item.Data(), item.Length());
}

// The fixed-time item of a short message goes out when timed sending is on and a time is
// given, even an empty one.
bool FixedTimeItem(CAPByteBuffer& b, const tagVLAPSendSMRequest& sm)
{
    // Having nothing to send is success here; false would fail the whole message.
    if (!sm.bEnableFixTime || !sm.pstrFixedTime)
        return true;
    return PutItemText(b, 0x28, ToUtf8(sm.pstrFixedTime));
}

bool WriteBody(const tagAuthRequest& r, CAPByteBuffer& b)
{
    auto& codecs = CTLVCodecAdapter::Instance();
    // One scratch buffer serves all records of the packet.
    CAPByteBuffer item;
    switch (r.command) {
    case cmd::kLinkPacket:
    case cmd::kLogout:
    case cmd::kGetOrgList:
    case cmd::kClientInitReady:
    case cmd::kPullSMMaxLength:
    case cmd::kGetAreaCode:
    case cmd::kGetCurrentOrg:
        // These requests consist of the header alone.
        return true;
    case cmd::kGetOrgState:
    case cmd::kGetOutPhoneList:
    case cmd::kGetOrgBalance:
    case cmd::kGetSeatPhoneList:
    case cmd::kGetUserDetail:
    case cmd::kGetXRCAccountAndPsw:
    case cmd::kSetHideOutPhone:
    case cmd::kPullPhoneOPPermission:
    case cmd::kUpdateCurrentOrg:
    case cmd::kPullXrcDistributeServer:
    case cmd::kPullXrcDistributeAccountAndPsw:
        return PutU64(b, uint64_t(r.orgId));
    case cmd::kLogin:
        return Narrow(b, r.text1, 50) && Narrow(b, r.text2, 32);
    case cmd::kSendSM:
        // A single message has its receiver as a fixed field, so a missing number or message id
        // fails it.
        return PutU64(b, uint64_t(r.sm.llOrgId)) && PutU64(b, uint64_t(r.sm.llBillOrgId))
            && PutU64(b, uint64_t(r.sm.lToUserId)) && Wide(b, r.sm.pstrMsId, 32)
            && Wide(b, r.sm.pstrReceiveMoblieNo, 20) && PutOptionalItemW(b, 0x35, r.sm.pstrMsgContent)
            && FixedTimeItem(b, r.sm);
    case cmd::kSendGroupSM:
        // A group message has no user id, and its receivers go as item 0x74 instead of the 20-wide
        // field, so the list is not bound to that width.
        return PutU64(b, uint64_t(r.sm.llOrgId)) && PutU64(b, uint64_t(r.sm.llBillOrgId))
            && Wide(b, r.sm.pstrMsId, 32) && PutOptionalItemW(b, 0x74, r.sm.pstrReceiveMoblieNo)
            && PutOptionalItemW(b, 0x35, r.sm.pstrMsgContent) && FixedTimeItem(b, r.sm);
    case cmd::kSwitchSeatPhone:
    case cmd::kAddSeatPhone:
    case cmd::kModifySeatPhone:
    case cmd::kDelSeatPhone: {
        auto phone = codecs.GetCodec(kCodecPhone);
        // If the codec refuses the phone, the request still goes out with an empty body; only a
        // missing codec or a failed write stops it.
        return phone && AppendRecordItem(b, item, *phone, &r.phone, Refusal::LeaveOut);
    }
    case cmd::kUpdateUserDetail: {
        auto detail = codecs.GetCodec(kCodecLADetail);
        auto phone = codecs.GetCodec(kCodecPhone);
        auto email = codecs.GetCodec(kCodecEmail);
        auto im = codecs.GetCodec(kCodecIM);
        if (!detail || !phone || !email || !im)
            return false;
        const tagVLAPLADetail& d = r.detail;
        // The detail comes first and must encode, or there is no packet.
        if (!AppendRecordItem(b, item, *detail, &d, Refusal::Fail))
            return false;
        // A refused phone is skipped and the others still go: with the second of three refused,
        // the first and third are sent. A null array counts as empty whatever its size says.
        for (INT i = 0; d.PhoneArray.pArray && i < d.PhoneArray.nSize; ++i)
            if (!AppendRecordItem(b, item, *phone, &d.PhoneArray.pArray[i], Refusal::LeaveOut))
                return false;
        // Unlike phones, one refused email or IM entry fails the whole update.
        for (INT i = 0; d.EmailArray.pArray && i < d.EmailArray.nSize; ++i)
            if (!AppendRecordItem(b, item, *email, &d.EmailArray.pArray[i], Refusal::Fail))
                return false;
        for (INT i = 0; d.IMArray.pArray && i < d.IMArray.nSize; ++i)
            if (!AppendRecordItem(b, item, *im, &d.IMArray.pArray[i], Refusal::Fail))
                return false;
        return true;
    }
    case cmd::kSwitchOutPhone: {
        auto outPhone = codecs.GetCodec(kCodecOutPhone);
        // With a refused out phone the body is just the 8-byte org id.
        return outPhone && PutU64(b, uint64_t(r.orgId))
            && AppendRecordItem(b, item, *outPhone, &r.outPhone, Refusal::LeaveOut);
    }
    case cmd::kModifyPassword:
        return Narrow(b, r.text1, 32) && Narrow(b, r.text2, 32);
    case cmd::kPullMobilePhoneDetail:
        return Narrow(b, r.text1, 11);
    case cmd::kGetConsumelimit:
    case cmd::kUpdateUPSMRecvStrategy:
        return PutU64(b, uint64_t(r.orgId)) && PutByte(b, r.smallValue);
    case cmd::kCompleteIVRInfo:
        return Narrow(b, r.text1, 90) && Narrow(b, r.text2, 50);
    case cmd::kPullBalancETC: {
        const tagVLAPBalanceEtcRequest& e = r.balanceEtc;
        if (!PutByte(b, uint8_t(e.uServiceType)) || !PutU64(b, uint64_t(e.llOrgId)))
            return false;
        // Only the call service carries the two numbers; for other types the body ends after 1 + 8
        // = 9 bytes.
        if (e.uServiceType != eVLAP_BalanceService_Call)
            return true;
        return PutOptionalItemW(b, 0x45, e.pstrCallPhoneNo) && PutOptionalItemW(b, 0x46, e.pstrCalledPhoneNo);
    }
    case cmd::kPullMaxCallDur: {
        const tagVLAPMaxCallDurRequest& m = r.maxCallDur;
        // The calling and called numbers are required. The number to show skips the null check in
        // Wide, so its absence is not refused at this point.
        return PutU64(b, uint64_t(m.llUserId)) && PutU64(b, uint64_t(m.llOrgId)) && Wide(b, m.pstrCallPhoneNo, 64)
            && Wide(b, m.pstrCalledPhoneNo, 64) && PutFixedTextW(b, m.pstrShowPhoneNo, 64);
    }
    case cmd::kUpdateAreaCode:
        return Narrow(b, r.text1, 10);
    case cmd::kUpdateUPSMRecvMobile:
        return PutU64(b, uint64_t(r.orgId)) && PutU64(b, uint64_t(r.seatMainKeyId));
    case cmd::kGetUpdatePermission:
        return PutByte(b, r.smallValue) && Narrow(b, r.text1, 10) && Narrow(b, r.text2, 10);
    // The two state acknowledgements put server id and message id in opposite orders.
    case cmd::kAckSMState:
        // The result code is sent as its low 16 bits, so -1 goes out as 0xFFFF.
        return PutU16(b, uint16_t(r.resultCode)) && Narrow(b, r.text1, 32) && PutU64(b, uint64_t(r.serverId));
    case cmd::kAckSMTmpState:
        return PutU16(b, uint16_t(r.resultCode)) && PutU64(b, uint64_t(r.serverId)) && Narrow(b, r.text1, 32);
    case cmd::kAckReplySM:
        return PutU16(b, uint16_t(r.resultCode)) && PutU64(b, uint64_t(r.messageId));
    case cmd::kAckInternetMessage:
        return PutU16(b, uint16_t(r.resultCode)) && PutU64(b, uint64_t(r.messageId)) && Narrow(b, r.text1, 32);
    case cmd::kAckIMNotice:
    case cmd::kAckIMPhoneChange:
    case cmd::kAckIMModifyMember:
        // These three put the message id before the result code, the reverse of the other
        // acknowledgements that carry both.
        return PutU64(b, uint64_t(r.messageId)) && PutU16(b, uint16_t(r.resultCode))
            && PutU16(b, uint16_t(r.messageType));
    case cmd::kAckIVRSwitchSeatPhone:
    case cmd::kAckQDNewTask:
        return PutU16(b, uint16_t(r.resultCode));
    }
    // Reached only by a command without a case above; Encode then returns null, so a new command
    // needs its case here.
    return false;
}

} // namespace

std::unique_ptr<tagAPSendPacket> CAPRequestEncoder::Encode(const tagAuthRequest* request)
{
    CAutoLock lock(m_lock);
    // Serial 0 is refused, so the caller must assign a serial before encoding.
    if (!request || request->serial == 0)
        return nullptr;
    CAPByteBuffer buffer;
    // The total length is patched last because it is known only once the body is written: a
    // 12-byte header and an 8-byte org id make 20. On failure the buffer's destructor frees what
    // was written.
    if (!PutHeader(buffer, request->command, request->serial) || !WriteBody(*request, buffer)
        || !PatchTotalLen(buffer))
        return nullptr;
    auto packet = std::make_unique<tagAPSendPacket>();
    packet->uSerialNo = request->serial;
    // The length must be read before Detach, which leaves the buffer empty. From then on the block
    // belongs to the packet and has to be freed with std::free.
    packet->uLength = uint32_t(buffer.Length());
    packet->pData = buffer.Detach();
    // The deadline is a point in time, not a duration: at second 1000 a timeout of 30 gives 1030.
    // It counts from encoding, not from the actual sending.
    packet->llDeadline = NowSeconds() + CDataCenter::Instance().RequestTimeout();
    return packet;
}

} // namespace vlap
