"""The contact server: packets written by hand from the contact packet tables, the answers
the scenario gives, the faults it plays, and one request over a real socket."""

import struct
import unittest

from velmor_double import codec
from velmor_double import contacts_codec as cc
from velmor_double import record as rec
from velmor_double.contacts_server import ContactServer
from velmor_double.scenario import Scenario, ScenarioError

from .support import DoubleTestCase


def h(text):
    return bytes.fromhex(text.replace(" ", ""))


def request(command, seq, items=b""):
    return struct.pack(">III", len(items) + 12, command, seq) + items


def tlv(tag, value):
    if isinstance(value, str):
        value = value.encode("utf-8")
    return struct.pack(">HI", tag, len(value)) + value


def u32(tag, value):
    return tlv(tag, struct.pack(">I", value))


BOOKS = {
    "contacts": {
        "groups": [{"id": 1, "name": "同事"}, {"id": 2, "name": "陌生人"}, {"id": 3, "name": "黑名单"}],
        "private_contacts": [
            {"id": 11, "name": "张三", "group": 1, "updated": "2024-04-01 08:00:00",
             "phones": [{"type": 0, "number": "13800138000"}], "emails": [{"type": 0, "address": "z@x.cn"}]},
            {"id": 12, "name": "李四", "group": 1, "updated": "2024-05-01 09:00:00"},
        ],
        "orgs": [{"id": 500, "name": "北方", "root": 5000, "deleted": "2024-05-02 00:00:00",
                  "departments": [{"id": 5001, "parent": 5000, "name": "销售"}],
                  "contacts": [{"id": 21 + i, "name": "员工%d" % i, "dept": 5001} for i in range(250)]}],
    }
}


def server(extra=None):
    scenario = Scenario(BOOKS)
    if extra:
        scenario.update({"contacts": extra})
    return ContactServer(scenario)


def answers(srv, data, org_id=""):
    return [cc.parse(p) for p in srv.answers(cc.parse(data), org_id)]


class CodecTest(unittest.TestCase):
    def test_answer_bytes_follow_the_tables(self):
        # Header: length = payload + 12, command, sequence; then the result word.
        self.assertEqual(cc.answer(0x81000213, 2, 0), h("00000010 81000213 00000002 00000000"))
        self.assertEqual(rec.item(2, "张"), h("0002 00000003 E5BCA0"))
        self.assertEqual(rec.number_item(37, 11), h("0025 00000004 0000000B"))
        self.assertEqual(rec.byte_item(99, 1), h("0063 00000001 01"))
        self.assertEqual(rec.item_head(4260), h("10A4 00000000"))

    def test_requests_are_read_item_by_item_and_bad_lengths_are_refused(self):
        r = cc.parse(h("00000020 11000214 00000005 0056 00000003 353030 0041 00000005 3230323430"))
        self.assertEqual((r.command, r.sequence, r.text(86), r.text(65)), (0x11000214, 5, "500", "20240"))
        self.assertEqual(r.errors, [])
        cut = cc.parse(h("00000013 11000202 00000002 0002 0000000A 41"))
        self.assertTrue(cut.errors)

    def test_a_contact_of_an_add_request_reads_back_with_its_lists(self):
        items = (tlv(2, "王五") + u32(39, 1) + tlv(3, b"\x01") + struct.pack(">HI", 4116, 0) + tlv(69, "0")
                 + tlv(72, "13900000000") + struct.pack(">HI", 4117, 0) + tlv(69, "1") + tlv(80, "w@x.cn"))
        c = cc.contact_from_items(cc.parse(request(0x11000206, 3, items)).items)
        self.assertEqual(c["name"], "王五")
        self.assertEqual(c["group"], 1)
        self.assertEqual(c["phones"], [{"type": 0, "number": "13900000000"}])
        self.assertEqual(c["emails"], [{"type": 1, "address": "w@x.cn"}])


class AnswerTest(unittest.TestCase):
    def test_organisations_departments_and_groups_come_as_records(self):
        srv = server()
        orgs = answers(srv, request(0x11000213, 2))[0]
        self.assertEqual(orgs.command, 0x81000213)
        self.assertEqual(orgs.items[0], (4257, b""))
        self.assertEqual(orgs.text(86), "500")
        self.assertEqual(orgs.text(87), "5000")
        self.assertEqual(orgs.text(85), "2024-05-02 00:00:00")
        self.assertEqual(orgs.text(517), "N")
        depts = answers(srv, request(0x11000214, 3, tlv(86, "500")))[0]
        self.assertEqual(depts.text(87), "5001")
        self.assertEqual(depts.text(97), "5000")
        groups = answers(srv, request(0x11000205, 4))[0]
        names = [v.decode() for t, v in groups.items if t == 2]
        # The server sends the blacklist; the client is the one that drops it.
        self.assertEqual(names, ["同事", "陌生人", "黑名单"])

    def test_paged_lists_send_at_most_a_page_each_with_item_99_on_the_last(self):
        srv = server()
        out = answers(srv, request(0x11000217, 7, tlv(86, "500") + u32(98, 100)), "500")
        self.assertEqual([p.command for p in out], [0x81000217] + [0x80000217] * 3)
        self.assertTrue(all(p.sequence == 7 for p in out))
        self.assertEqual(out[0].text(65), "2024-05-01 10:00:00")
        counts = [sum(1 for t, _ in p.items if t == 37) for p in out[1:]]
        self.assertEqual(counts, [100, 100, 50])
        self.assertEqual([p.byte(99, None) for p in out[1:]], [None, None, 1])

    def test_a_time_stamp_leaves_out_what_did_not_change_since(self):
        srv = server()
        out = answers(srv, request(0x11000212, 9, u32(98, 100) + tlv(65, "2024-04-15T00:00:00.000")))
        ids = [struct.unpack(">I", v)[0] for p in out[1:] for t, v in p.items if t == 37]
        self.assertEqual(ids, [12])

    def test_id_lists_name_the_contacts_of_a_group_or_department(self):
        srv = server()
        private = answers(srv, request(0x11000210, 5, u32(39, 1) + tlv(524, b"\x00")))[0]
        self.assertEqual([struct.unpack(">I", v)[0] for t, v in private.items if t == 37], [11, 12])
        dept = answers(srv, request(0x11000215, 6, tlv(87, "5001") + tlv(524, b"\x00")), "500")[0]
        self.assertEqual(sum(1 for t, _ in dept.items if t == 37), 250)

    def test_adds_get_new_ids_and_later_lists_hold_them(self):
        srv = server()
        added = answers(srv, request(0x11000206, 8, tlv(2, "新人") + u32(39, 1)))[0]
        self.assertEqual(added.number(37), 9001)
        group = answers(srv, request(0x11000202, 9, tlv(2, "新组")))[0]
        self.assertEqual(group.number(39), 9002)
        ids = answers(srv, request(0x11000210, 10, u32(39, 1)))[0]
        self.assertIn(9001, [struct.unpack(">I", v)[0] for t, v in ids.items if t == 37])

    def test_faults(self):
        cases = [
            ({"results": {"0x11000207": 5891}}, request(0x11000207, 3, u32(37, 11)), [(0x81000207, 5891)]),
            ({"results": {"0x11000213": 2}}, request(0x11000213, 3), [(0x81000213, 2)]),
            ({"silent": ["0x11000205"]}, request(0x11000205, 3), []),
        ]
        for extra, data, expected in cases:
            with self.subTest(extra=extra):
                out = server(extra).answers(cc.parse(data))
                self.assertEqual([struct.unpack(">II", p[4:8] + p[12:16]) for p in out], expected)

    def test_page_faults_reorder_drop_the_flag_or_cut_the_last_item(self):
        data = request(0x11000217, 7, tlv(86, "500") + u32(98, 100))
        reordered = answers(server({"pages_out_of_order": True}), data, "500")
        self.assertEqual(reordered[1].byte(99, None), 1)
        unflagged = answers(server({"omit_last_page": True}), data, "500")
        self.assertTrue(all(p.byte(99, None) is None for p in unflagged[1:]))
        cut = answers(server({"truncate_last_item": True}), data, "500")
        self.assertTrue(cut[-1].errors)

    def test_scenario_checks_its_values(self):
        with self.assertRaises(ScenarioError):
            Scenario({"contacts": {"page_size": 0}})
        with self.assertRaises(ScenarioError):
            Scenario({"contacts": {"results": {"x": 1}}})


class SocketTest(DoubleTestCase):
    SCENARIO = BOOKS

    def test_a_class_2_request_is_answered_with_its_sequence(self):
        client = self.connect()
        payload = request(0x11000213, 2)
        client.send(codec.build_packet(codec.CLASS_CONTACT, codec.CMD_CONTACT, payload, sequence=1,
                                       source=codec.Address(0x11), destination=codec.BROADCAST))
        packet = codec.decode_packet(client.read_packet())
        self.assertEqual(packet.header.cls, codec.CLASS_CONTACT)
        self.assertEqual(packet.header.command, 0xC001)
        answer = cc.parse(packet.payload)
        self.assertEqual((answer.command, answer.sequence), (0x81000213, 2))
        self.assertEqual(self.double.contacts.requests()[0]["command"], 0x11000213)


if __name__ == "__main__":
    unittest.main()
