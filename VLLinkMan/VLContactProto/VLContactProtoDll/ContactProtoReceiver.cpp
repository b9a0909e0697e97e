/*
 * Receives packets from the link's events, checks the header and turns each payload into one
 * callback or into stored state. The path is OnReceiveData, ReceivePacket, DispatchContactPacket,
 * then Respond. Most answers are decoded and reported at once, but a successful paged-list answer
 * only leaves its result and time stamp in members, and the pushes that follow report them with
 * their records. That answer therefore has to be handled before its pages. These members have no
 * lock, so packets must be dispatched one at a time.
 */
#include "ContactProtoReceiver.h"

#include "ContactDecoder.h"

#include "VLLogClient.h"

#include "com/atl.h"

// The contact protocol library writes its log lines as module 7 of the log server.
VL_LOG_CLIENT_MODULE(7)

VLContactEvCtrl::~VLContactEvCtrl() = default;

// The base version drops the command number and passes the rest on to OnResponse.
void VLContactEvCtrl::OnCommandResponse(uint32_t, int sequence, int result, VARIANT* data, VARIANT* extra)
{
    OnResponse(sequence, result, data, extra);
}

namespace vl::contactproto {

// The link's event sink. Events run on the link's receive thread; Detach waits for a running
// one and stops the later ones, so the receiver can go while the link lives on.
class CGatelinkEventSink final : public CCountedSink<_IR5ABComEvents, ContactProtoReceiver> {
public:
    explicit CGatelinkEventSink(ContactProtoReceiver* receiver) : CCountedSink(receiver) {}

    HRESULT OnReceiveData(VARIANT varBuf, INT length) override
    {
        // A missing buffer or a negative length is dropped here; cast to size_t, a length of -1
        // would become a huge size. The link still gets S_OK.
        const void* data = vl::com::ByRefAddress(&varBuf);
        if (!data || length < 0)
            return S_OK;
        WithOwner([&](ContactProtoReceiver& receiver) {
            receiver.ReceivePacket(static_cast<const uint8_t*>(data), size_t(length));
        });
        return S_OK;
    }
};

// Without a link there is no sink, and packets can still be passed to ReceivePacket directly. If
// the connection fails, the cookie stays 0, which tells the destructor that there is nothing to
// disconnect.
ContactProtoReceiver::ContactProtoReceiver(IR5ABCom* link) : m_link(link)
{
    if (!m_link)
        return;
    m_sink = new CGatelinkEventSink(this);
    if (FAILED(AtlAdvise(m_link, m_sink, __uuidof(_IR5ABComEvents), &m_cookie)))
        m_cookie = 0;
}

// The order matters: first the link is told to stop sending, then Detach waits for an event still
// running, and only then is the receiver's reference to the sink given up. m_link is released
// after this body, so it is still valid for the disconnect.
ContactProtoReceiver::~ContactProtoReceiver()
{
    if (m_sink) {
        if (m_cookie)
            AtlUnadvise(m_link, __uuidof(_IR5ABComEvents), m_cookie);
        m_sink->Detach();
        m_sink->Release();
    }
}

void ContactProtoReceiver::Respond(uint32_t command, uint32_t sequence, int32_t result, VARIANT* data,
    VARIANT* extra)
{
    // The pointer is loaded once, so the test and the call use the same callback even if
    // SetCallback changes it in between. What `data` points to is mostly a local of the
    // dispatcher, so the callback must copy what it wants to keep.
    if (VLContactEvCtrl* callback = m_callback.load())
        callback->OnCommandResponse(command, int(sequence), int(result), data, extra);
}

void ContactProtoReceiver::ReceivePacket(const uint8_t* data, size_t delivered)
{
    PacketHeader header;
    if (!UnpackHeader(data, delivered, &header)) {
        VLWriteLog(L"收到的包不足包头长度，长度 = %d，已丢弃", int(delivered));
        return;
    }
    VLWriteLog(L"收到包头，ID = 0x%x， 序号 = %d， 长度 = %d", header.command, int(header.sequence),
        int(header.length));
    // The header may not claim more than arrived: the payload is read only within both.
    if (header.length < kHeaderSize || header.length > delivered) {
        VLWriteLog(L"包0x%x的包头长度%u与收到的长度%d不符，已丢弃", header.command, header.length, int(delivered));
        return;
    }
    // The header's length decides, not the delivered count: with 40 bytes delivered and a length
    // of 30, the payload is 18 bytes and the last 10 are ignored.
    DispatchContactPacket(header.command, header.sequence, data + kHeaderSize, header.length - kHeaderSize);
}

void ContactProtoReceiver::DispatchContactPacket(uint32_t command, uint32_t sequence, const uint8_t* payload,
    size_t size)
{
    if (!payload && size > 0)
        return;
    // Has to come before the result word is read, or this packet would be logged as an answer
    // without one.
    if (command == kIgnoredRequest)
        return;
    ItemReader reader(payload, size);
    // Pushes carry no result word, so their items start at the first payload byte; reading one
    // would eat into the first item's head.
    const bool push = command == kPrivateContactPush || command == kOrgContactPush;
    uint32_t result = 0;
    if (!push) {
        if (!reader.ReadU32(&result)) {
            VLWriteLog(L"命令0x%x的应答没有返回码，已丢弃", command);
            return;
        }
        // Both 0 and 1 go on to decoding, and the callback gets the value unchanged. Any other
        // result is reported at once without data, for paged lists too, whose stored result is
        // then left as it was.
        if (result != 0 && result != 1) {
            Respond(command, sequence, int32_t(result), nullptr, nullptr);
            VLWriteLog(L"命令请求0x%x请求失败, 返回码错误码0x%x", command, result);
            return;
        }
    }

    Item item;
    switch (command) {
    case AnswerOf(kAddGroup):
    case AnswerOf(kAddContact): {
        ProtoAddResult added;
        // The comparison is strict, so a bare head with no bytes behind it is not read. The id is
        // accepted under any of three tags, while the second item is taken as text whatever its
        // tag.
        if (reader.Remaining() > kItemHeadSize && reader.Next(&item)) {
            if (item.tag == kTagContactId || item.tag == kTagGroupId || item.tag == kTagOrder)
                added.newId = item.U32();
            if (reader.Remaining() > kItemHeadSize && reader.Next(&item))
                CopyField(added.text, item.value);
        }
        VARIANT data = vl::com::ByRefVariant(&added);
        Respond(command, sequence, int32_t(result), &data, nullptr);
        break;
    }
    case AnswerOf(kModifyGroup):
    case AnswerOf(kModifyContact):
    case AnswerOf(kMoveContact): {
        // Starts out zeroed, so the callback gets an empty string rather than a null pointer when
        // the answer has no text.
        char text[25] = {};
        if (reader.Remaining() > kItemHeadSize && reader.Next(&item))
            CopyField(text, item.value);
        VARIANT data;
        data.vt = kVtLpstr;
        data.byref = text;
        Respond(command, sequence, int32_t(result), &data, nullptr);
        break;
    }
    case AnswerOf(kDeleteGroup):
    case AnswerOf(kDeleteContact):
    case kResultOnly101:
    case kResultOnly102:
    case kResultOnly201:
        Respond(command, sequence, int32_t(result), nullptr, nullptr);
        break;
    case AnswerOf(kPrivateGroups): {
        ProtoGroupList groups = DecodeGroups(reader);
        VARIANT data = vl::com::ByRefVariant(&groups);
        Respond(command, sequence, int32_t(result), &data, nullptr);
        break;
    }
    case AnswerOf(kJoinedOrgs): {
        ProtoOrgList orgs = DecodeOrgs(reader);
        VARIANT data = vl::com::ByRefVariant(&orgs);
        Respond(command, sequence, int32_t(result), &data, nullptr);
        break;
    }
    case AnswerOf(kOrgDepartments): {
        ProtoDeptList depts = DecodeDepartments(reader);
        VARIANT data = vl::com::ByRefVariant(&depts);
        Respond(command, sequence, int32_t(result), &data, nullptr);
        break;
    }
    case AnswerOf(kPrivateGroupContactIds):
    case AnswerOf(kContactIds): {
        ProtoIdList ids = DecodeIds(reader);
        VARIANT data = vl::com::ByRefVariant(&ids);
        Respond(command, sequence, int32_t(result), &data, nullptr);
        break;
    }
    // No callback here. The two kinds keep separate results but share one time stamp, so the later
    // answer's stamp replaces the earlier one.
    case AnswerOf(kPrivateContactPages):
    case AnswerOf(kOrgContactPages):
        (command == AnswerOf(kPrivateContactPages) ? m_privatePageResult : m_orgPageResult) = int32_t(result);
        if (reader.Remaining() > kItemHeadSize && reader.Next(&item))
            CopyField(m_timeStamp, item.value);
        break;
    case kPrivateContactPush:
    case kOrgContactPush: {
        const bool priv = command == kPrivateContactPush;
        ProtoContactList privatePage;
        ProtoOrgContactList orgPage;
        bool lastPage = false;
        // The record head must be among the first four heads: tags 100, 99 and 525 may precede it,
        // but after four other items no records are decoded.
        for (int examined = 0; examined < 4 && reader.HasHead(); ++examined) {
            const uint16_t tag = reader.PeekTag();
            if (tag == kTagPrivateContact || tag == kTagOrgContact) {
                reader.SkipHead();
                // The command, not the head's tag, chooses the record type. Decoding runs to the
                // end of the payload, so the last-page item counts only when it comes before the
                // records.
                priv ? DecodeContacts(reader, privatePage) : DecodeContacts(reader, orgPage);
                break;
            }
            if (!reader.Next(&item))
                break;
            if (item.tag == kTagLastPage)
                lastPage = item.Byte() != 0;
            // Items 100 and 525 carry the page number, which nothing needs.
        }
        VARIANT data = priv ? vl::com::ByRefVariant(&privatePage) : vl::com::ByRefVariant(&orgPage);
        VARIANT stamp;
        stamp.vt = kVtLpstr;
        stamp.byref = m_timeStamp;
        // The page is reported even when it is empty. A non-null `extra` marks the last page and
        // carries the stamp stored from the paged-list answer.
        Respond(command, sequence, priv ? m_privatePageResult : m_orgPageResult, &data, lastPage ? &stamp : nullptr);
        break;
    }
    default:
        break; // the answer to the unpaged private list among them
    }
    // Checked after the callback has run, so the records completed before the bad item have
    // already been handed on.
    if (reader.Malformed())
        VLWriteLog(L"命令0x%x的数据项长度超出包尾，其后的数据已丢弃", command);
}

} // namespace vl::contactproto
