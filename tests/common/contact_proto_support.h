// The protocol library driven through its exports over the fake link: packets written by
// hand, a callback that keeps copies of what each OnResponse handed over.
#pragma once

#include "common/fake_access_channel.h"
#include "VLContactProtoDll.h"
#include "common/fake_log_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace vltest {

using Bytes = std::vector<uint8_t>;

// "00 0C 11" -> {0x00, 0x0C, 0x11}
inline Bytes Hex(std::string_view text)
{
    Bytes out;
    int high = -1;
    for (char c : text) {
        int v = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
        if (v < 0)
            continue;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(uint8_t(high * 16 + v));
            high = -1;
        }
    }
    return out;
}

inline Bytes U32(uint32_t v)
{
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

inline Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One item: 2-byte tag, 4-byte length, value.
inline Bytes Tlv(uint16_t tag, const Bytes& value)
{
    return Bytes {uint8_t(tag >> 8), uint8_t(tag)} + U32(uint32_t(value.size())) + value;
}
inline Bytes Tlv(uint16_t tag, std::string_view text)
{
    return Tlv(tag, Bytes(text.begin(), text.end()));
}
inline Bytes TlvU32(uint16_t tag, uint32_t v)
{
    return Tlv(tag, U32(v));
}
inline Bytes TlvByte(uint16_t tag, uint8_t v)
{
    return Tlv(tag, Bytes {v});
}
// A container head whose length the decoders do not use.
inline Bytes Head(uint16_t tag, uint32_t length = 0)
{
    return Bytes {uint8_t(tag >> 8), uint8_t(tag)} + U32(length);
}
inline Bytes Packet(uint32_t command, uint32_t sequence, const Bytes& payload)
{
    return U32(uint32_t(payload.size() + 12)) + U32(command) + U32(sequence) + payload;
}

// One OnResponse, with copies of what it pointed at.
struct Response {
    int sequence = 0;
    int result = 0;
    VARTYPE dataType = VT_EMPTY; // VT_EMPTY for a null pointer
    VARTYPE extraType = VT_EMPTY;
    std::string text;  // data of type 30
    std::string extra; // extra of type 30
    ProtoAddResult added;
    ProtoGroupList groups;
    ProtoOrgList orgs;
    ProtoDeptList depts;
    ProtoIdList ids;
    ProtoContactList contacts;
    ProtoOrgContactList orgContacts;
};

// Copies the records the command of each answer carries.
class Recorder : public VLContactEvCtrl {
public:
    enum class Kind { None, Added, Text, Groups, Orgs, Depts, Ids, Contacts, OrgContacts };
    Kind expect = Kind::None;
    std::vector<Response> responses;

    void OnResponse(int sequence, int result, VARIANT* data, VARIANT* extra) override
    {
        Response r;
        r.sequence = sequence;
        r.result = result;
        r.dataType = data ? data->vt : VARTYPE(VT_EMPTY);
        r.extraType = extra ? extra->vt : VARTYPE(VT_EMPTY);
        if (extra && extra->vt == vl::contactproto::kVtLpstr)
            r.extra = static_cast<const char*>(extra->byref);
        if (data && data->vt == vl::contactproto::kVtLpstr)
            r.text = static_cast<const char*>(data->byref);
        if (data && data->vt == VT_BYREF) {
            switch (expect) {
            case Kind::Added: r.added = *static_cast<ProtoAddResult*>(data->byref); break;
            case Kind::Groups: r.groups = *static_cast<ProtoGroupList*>(data->byref); break;
            case Kind::Orgs: r.orgs = *static_cast<ProtoOrgList*>(data->byref); break;
            case Kind::Depts: r.depts = *static_cast<ProtoDeptList*>(data->byref); break;
            case Kind::Ids: r.ids = *static_cast<ProtoIdList*>(data->byref); break;
            case Kind::Contacts: r.contacts = *static_cast<ProtoContactList*>(data->byref); break;
            case Kind::OrgContacts: r.orgContacts = *static_cast<ProtoOrgContactList*>(data->byref); break;
            default: break;
            }
        }
        responses.push_back(std::move(r));
    }
};

class ProtoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FakeLogFile::Install();
        FakeR5ABCom::Install();
        FakeR5ABCom::RefuseCreation(false);
        FakeR5ABCom::SendResult(S_OK);
        FakeR5ABCom::TakeSent();
        FakeLogFile::Take();
        ASSERT_EQ(InitDllData(), 0);
        ASSERT_EQ(GetContactCtrlObj(&m_ctrl), 0);
        ASSERT_EQ(SetContactEvCtrlBack(&m_events), &m_events);
    }
    void TearDown() override { ReleaseDllData(); }

    // The answer delivered as the link would, its records copied as `kind`.
    const std::vector<Response>& Answer(Recorder::Kind kind, const Bytes& packet)
    {
        m_events.expect = kind;
        m_events.responses.clear();
        FakeR5ABCom::Deliver(packet);
        return m_events.responses;
    }

    VLContactCtrl* m_ctrl = nullptr;
    Recorder m_events;
};

template <size_t N>
std::string Field(const char (&field)[N])
{
    return std::string(vl::contactproto::FieldText(field));
}

} // namespace vltest
