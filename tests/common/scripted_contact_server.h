// A scripted contact server over the fake access link: it answers every packet the contact
// protocol library sends (answers written by hand from the packet tables) from a script of
// groups, private contacts and organisations. Shared by the contacts application's tests and
// the benchmarks that need an address book of a given size.
#pragma once

// The scripts are written as aggregates that leave the later fields at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "common/contact_proto_support.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vltest {

// The type and number go out for each phone, the area only when it is not empty.
struct PhoneDef {
    int type = 0;
    std::string number;
    std::string area;
};

struct ContactDef {
    uint32_t id = 0;
    std::string name;
    uint32_t group = 0; // private group, or the department id
    std::vector<PhoneDef> phones;
    std::vector<std::string> emails;
    // Written only for an organisation's contact, and only when it is not 0.
    uint32_t mapUser = 0;
};

struct DeptDef {
    uint32_t id = 0;
    uint32_t parent = 0;
    std::string name;
    // When not empty it is sent as item 85; an empty one leaves the item out. Groups and
    // organisations follow the same rule.
    std::string delTime;
};

struct GroupDef {
    uint32_t id = 0;
    std::string name;
    std::string delTime;
};

struct OrgDef {
    uint32_t id = 0;
    std::string name;
    // Sent under item 87, the tag that also carries a department's own id.
    uint32_t root = 0;
    std::string delTime;
    std::vector<DeptDef> depts;
    std::vector<ContactDef> contacts;
};

// One request the application sent.
struct SeenRequest {
    uint32_t command = 0;
    uint32_t sequence = 0;
    std::string method;
    std::string orgId;
    std::multimap<uint16_t, Bytes> items;

    // An absent item gives an empty string, the same as an item of length zero.
    std::string Text(uint16_t tag) const
    {
        auto it = items.find(tag);
        return it == items.end() ? std::string() : std::string(it->second.begin(), it->second.end());
    }
    // Reads the first four bytes, high byte first: 00 00 23 29 gives 9001. An absent or shorter
    // item gives 0.
    uint32_t Number(uint16_t tag) const
    {
        auto it = items.find(tag);
        if (it == items.end() || it->second.size() < 4)
            return 0;
        const Bytes& b = it->second;
        return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    }
};

class ScriptedContactServer {
public:
    std::vector<GroupDef> groups;
    std::vector<ContactDef> privateContacts;
    std::vector<OrgDef> orgs;
    // The server's clock: it stands still unless a test changes it, so the times in the answers
    // can be predicted.
    std::string now = "2024-05-01 10:00:00";
    // Result word per request command (absent: 0).
    std::map<uint32_t, uint32_t> results;
    // Request commands left unanswered.
    std::set<uint32_t> silent;
    // Paged lists leave out the last-page flag.
    bool omitLastPage = false;
    // Id lists per group or department id; a group without an entry answers every id the
    // script holds for it.
    std::map<uint32_t, std::vector<uint32_t>> idLists;
    // Raised before each use and shared by new groups and new contacts, so the first id handed out
    // is 9001.
    uint32_t nextId = 9000;

    // In order of arrival, including the requests left unanswered because of `silent`.
    std::vector<SeenRequest> seen;

    // Answers until the application sends nothing more.
    void Pump()
    {
        // Delivering an answer can make the application send again, so batches are taken until one
        // comes back empty.
        for (;;) {
            auto sent = FakeR5ABCom::TakeSent();
            if (sent.empty())
                return;
            for (auto& packet : sent)
                Answer(packet);
        }
    }

    std::vector<uint32_t> Commands() const
    {
        std::vector<uint32_t> out;
        for (auto& r : seen)
            out.push_back(r.command);
        return out;
    }

private:
    // Splits a packet into its 12-byte header and its items, each a two-byte tag, a four-byte
    // length and the value. Of a container only the six-byte head is skipped, so the items inside
    // land in the same flat map as the others.
    static SeenRequest Parse(const SentPacket& p)
    {
        SeenRequest r;
        r.method = p.method;
        r.orgId = p.orgId;
        const Bytes& b = p.bytes;
        auto u32 = [&](size_t at) {
            return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
        };
        // Too short for a header: command and sequence stay 0, and the request is still recorded.
        if (b.size() < 12)
            return r;
        r.command = u32(4);
        r.sequence = u32(8);
        size_t at = 12;
        while (at + 6 <= b.size()) {
            const uint16_t tag = uint16_t(b[at] << 8 | b[at + 1]);
            const uint32_t len = u32(at + 2);
            at += 6;
            if (tag == 4116 || tag == 4117 || tag == 4118)
                continue; // containers: their items follow
            // A length running past the end stops the parse; the items read before it are kept.
            if (at + len > b.size())
                break;
            r.items.emplace(tag, Bytes(b.begin() + long(at), b.begin() + long(at + len)));
            at += len;
        }
        return r;
    }

    // The items of one contact, appended to `out` (the same bytes as Tlv and Head make, written
    // in place so that a script of many contacts is encoded quickly).
    static void AppendContactItems(Bytes& out, const ContactDef& c, bool org, uint32_t orgId)
    {
        auto head = [&](uint16_t tag, uint32_t length) {
            const uint8_t h[6] = {uint8_t(tag >> 8), uint8_t(tag), uint8_t(length >> 24), uint8_t(length >> 16),
                uint8_t(length >> 8), uint8_t(length)};
            out.insert(out.end(), h, h + 6);
        };
        auto text = [&](uint16_t tag, std::string_view value) {
            head(tag, uint32_t(value.size()));
            out.insert(out.end(), value.begin(), value.end());
        };
        auto number = [&](uint16_t tag, uint32_t v) {
            head(tag, 4);
            const Bytes b = U32(v);
            out.insert(out.end(), b.begin(), b.end());
        };
        text(2, c.name);
        number(37, c.id);
        // A department id goes out as decimal text under 97, a private group id as a four-byte
        // number under 39.
        if (org) {
            text(97, std::to_string(c.group));
            text(86, std::to_string(orgId));
            if (c.mapUser)
                text(513, std::to_string(c.mapUser));
        } else {
            number(39, c.group);
        }
        for (auto& p : c.phones) {
            // The container head has length 0: the items after it belong to it by position, so
            // they must follow it directly.
            head(4116, 0);
            text(69, std::to_string(p.type));
            if (!p.area.empty())
                text(71, p.area);
            text(72, p.number);
        }
        for (auto& e : c.emails) {
            head(4117, 0);
            text(69, "0");
            text(80, e);
        }
    }

    void Deliver(uint32_t command, uint32_t sequence, const Bytes& payload)
    {
        FakeR5ABCom::Deliver(Packet(command, sequence, payload));
    }

    // Sends a paged list: first the answer with the result and the time, then one push per page of
    // up to 100 contacts, all with the request's sequence number.
    void Pages(uint32_t answer, uint32_t push, uint32_t seq, const std::vector<ContactDef>& contacts, bool org,
        uint32_t orgId)
    {
        Deliver(answer, seq, U32(0) + Tlv(65, now));
        // Rounds up: 250 contacts give (250 + 99) / 100 = 3 pages of 100, 100 and 50. An empty
        // list still gets one page, so that the last-page flag has a packet to travel in.
        const size_t pages = contacts.empty() ? 1 : (contacts.size() + 99) / 100;
        for (size_t p = 0; p < pages; ++p) {
            Bytes payload;
            if (p + 1 == pages && !omitLastPage)
                payload = payload + TlvByte(99, 1);
            // Pages are numbered from 1.
            payload = payload + Tlv(100, U32(uint32_t(p + 1)));
            for (size_t i = p * 100; i < std::min(contacts.size(), (p + 1) * 100); ++i) {
                // Appended in place, since `payload + ...` would build a new buffer for every
                // contact of the page.
                const Bytes head = Head(org ? 4261 : 4260);
                payload.insert(payload.end(), head.begin(), head.end());
                AppendContactItems(payload, contacts[i], org, orgId);
            }
            if (payload.size() < 12 + 1)
                payload = payload + Head(org ? 4261 : 4260);
            Deliver(push, seq, payload);
        }
    }

    // Null for an unknown id. The pointer goes into `orgs`, so it holds only while that vector is
    // unchanged.
    const OrgDef* FindOrg(uint32_t id) const
    {
        for (auto& o : orgs)
            if (o.id == id)
                return &o;
        return nullptr;
    }

    // An entry in `idLists` wins even when it is empty, which lets a test answer no ids, or ids
    // the script has no contact for. The key is the bare number, so a private group and a
    // department with the same id share an entry.
    std::vector<uint32_t> IdsOf(uint32_t group, const std::vector<ContactDef>& contacts) const
    {
        auto it = idLists.find(group);
        if (it != idLists.end())
            return it->second;
        std::vector<uint32_t> ids;
        for (auto& c : contacts)
            if (c.group == group)
                ids.push_back(c.id);
        return ids;
    }

    void Answer(const SentPacket& packet)
    {
        SeenRequest r = Parse(packet);
        // Recorded before the check of `silent`, so a test can still see a request that got no
        // answer.
        seen.push_back(r);
        if (silent.count(r.command))
            return;
        // Keeps the low three bytes and replaces the top one: 0x11000213 is answered with
        // 0x81000213.
        const uint32_t answer = (r.command & 0x00FFFFFF) | 0x81000000;
        const uint32_t result = results.count(r.command) ? results[r.command] : 0;
        // Results 0 and 1 carry the full body; with any other the answer is the result word alone.
        if (result != 0 && result != 1) {
            Deliver(answer, r.sequence, U32(result));
            return;
        }
        Bytes body = U32(result);
        switch (r.command) {
        case 0x11000213:
            // The first head is written even when there are no organisations; the loop adds one
            // from the second organisation on.
            body = body + Head(4257);
            for (size_t i = 0; i < orgs.size(); ++i) {
                auto& o = orgs[i];
                if (i)
                    body = body + Head(4257);
                body = body + Tlv(2, o.name) + Tlv(86, std::to_string(o.id)) + Tlv(87, std::to_string(o.root))
                    + Tlv(21, o.name) + Tlv(517, "N");
                if (!o.delTime.empty())
                    body = body + Tlv(85, o.delTime);
            }
            break;
        case 0x11000214: {
            // The request must carry a numeric item 86, or std::stoul throws. An unknown
            // organisation gets an empty list.
            const OrgDef* o = FindOrg(uint32_t(std::stoul(r.Text(86))));
            for (auto& d : o ? o->depts : std::vector<DeptDef>()) {
                body = body + Head(4258) + Tlv(2, d.name) + Tlv(87, std::to_string(d.id))
                    + Tlv(97, std::to_string(d.parent)) + Tlv(86, std::to_string(o->id)) + TlvU32(57, d.id);
                if (!d.delTime.empty())
                    body = body + Tlv(85, d.delTime);
            }
            break;
        }
        case 0x11000205:
            for (auto& g : groups) {
                body = body + Head(4259) + Tlv(2, g.name) + TlvU32(39, g.id) + TlvByte(41, 1) + TlvByte(54, 0);
                if (!g.delTime.empty())
                    body = body + Tlv(85, g.delTime);
            }
            break;
        case 0x11000210:
            for (uint32_t id : IdsOf(r.Number(39), privateContacts))
                body = body + TlvU32(37, id);
            break;
        case 0x11000215: {
            // Here the organisation comes from the packet's own `orgId`, not from an item; the
            // department is item 87, taken as 0 when absent.
            const OrgDef* o = FindOrg(uint32_t(std::stoul(r.orgId)));
            const uint32_t dept = uint32_t(std::stoul(r.Text(87).empty() ? "0" : r.Text(87)));
            // A named empty list lets both branches of the conditional be references, so the
            // contacts are not copied.
            static const std::vector<ContactDef> none;
            for (uint32_t id : IdsOf(dept, o ? o->contacts : none))
                body = body + TlvU32(37, id);
            break;
        }
        // Pages sends its own answer, so this case returns instead of breaking; the shared Deliver
        // below would answer a second time.
        case 0x11000212: Pages(0x81000212, 0x80000212, r.sequence, privateContacts, false, 0); return;
        case 0x11000217: {
            const uint32_t orgId = uint32_t(std::stoul(r.Text(86)));
            const OrgDef* o = FindOrg(orgId);
            static const std::vector<ContactDef> none;
            Pages(0x81000217, 0x80000217, r.sequence, o ? o->contacts : none, true, orgId);
            return;
        }
        // Only the new id and the time are returned; the script's own lists do not grow, so a
        // later list request will not show the new entry.
        case 0x11000202: body = body + TlvU32(39, ++nextId) + Tlv(40, now); break;
        case 0x11000206: body = body + TlvU32(37, ++nextId) + Tlv(40, now); break;
        case 0x11000204:
        case 0x11000208:
        case 0x11000209: body = body + Tlv(40, now); break;
        // A command not listed here gets the bare result word.
        default: break;
        }
        Deliver(answer, r.sequence, body);
    }
};

} // namespace vltest
