"""Wire formats against byte vectors written by hand from the format tables."""

import gzip
import struct
import unittest

from velmor_double import authcodec as ac
from velmor_double import codec
from velmor_double import record as rec


def h(text):
    return bytes.fromhex(text.replace(" ", ""))


class HeaderTest(unittest.TestCase):
    def test_fields_are_big_endian_in_table_order(self):
        header = codec.Header(cls=3, flags=0x10, command=0x5001, total_length=121,
                              source=codec.Address(0x32), destination=codec.Address(0x04),
                              sequence=0x0102, header_length=20)
        wire = h("03 10 5001 00000079 32FFFFFF 04FFFFFF 0102 0014")
        self.assertEqual(wire, header.pack())
        self.assertEqual(header, codec.Header.unpack(wire))

    def test_fewer_than_20_bytes_is_refused(self):
        with self.assertRaises(codec.CodecError):
            codec.Header.unpack(bytes(19))

    def test_sequence_starts_at_1_and_wraps_to_0(self):
        counter = codec.SequenceCounter()
        values = [counter.next() for _ in range(65536)]
        self.assertEqual(1, values[0])
        self.assertEqual(65535, values[65534])
        self.assertEqual(0, values[65535])


class LocateTest(unittest.TestCase):
    def test_request_to_192_168_0_5_port_9000(self):
        wire = codec.locate_request("192.168.0.5", 9000, sequence=1)
        self.assertEqual(h("04 11 2002 0000001B 11FFFFFF FFFFFFFF 0001 0014 06 0500A8C0 2328"), wire)
        header = codec.Header.unpack(wire)
        self.assertEqual((6, "192.168.0.5", 9000), codec.parse_locate_body(wire[header.header_length:]))

    def test_body_of_wrong_size_is_refused(self):
        with self.assertRaises(codec.CodecError):
            codec.parse_locate_body(h("06 0500A8C0 23"))

    def test_entry_is_74_bytes(self):
        entry = codec.LocatorEntry(kind=1, host="127.0.0.2", tcp_port=0x1F90, udp_port=0x1F91,
                                   flags=0x41, load=256)
        wire = h("01") + b"127.0.0.2" + bytes(55) + h("1F90 1F91 41 00000100")
        self.assertEqual(74, len(wire))
        self.assertEqual(wire, entry.pack())
        self.assertEqual(entry, codec.LocatorEntry.unpack(wire))

    def test_reply_is_header_count_and_entries(self):
        entries = [codec.LocatorEntry("10.0.0.1", 1, 2), codec.LocatorEntry("10.0.0.2", 3, 4, flags=0x40)]
        wire = codec.locate_reply(entries, sequence=7)
        header = codec.Header.unpack(wire)
        self.assertEqual(20 + 1 + 2 * 74, header.total_length)
        self.assertEqual(len(wire), header.total_length)
        self.assertEqual((4, 20), (header.cls, header.header_length))
        self.assertEqual(2, wire[20])
        self.assertEqual(entries, codec.parse_locate_reply(wire))

    def test_reply_without_entries_is_21_bytes(self):
        wire = codec.locate_reply([])
        self.assertEqual(21, len(wire))
        self.assertEqual([], codec.parse_locate_reply(wire))


class ItemTest(unittest.TestCase):
    USER_ID = h("0001 0008 00000000000003E9")

    def test_user_id_then_organisation_item(self):
        self.assertEqual(self.USER_ID, codec.user_id_item(1001))
        self.assertEqual(h("0002 0003 616263"), codec.org_id_item(b"abc"))
        self.assertEqual(h("0002 0000"), codec.org_id_item(b""))
        self.assertEqual(h("0004 0004 0001 0000"), codec.compression_item(1, 0))

    def test_walk_of_class_2_items(self):
        items, error = codec.parse_ext_items(self.USER_ID + h("0002 0003 616263"))
        self.assertIsNone(error)
        self.assertEqual([(1, h("00000000000003E9")), (2, b"abc")], [(i.type, i.value) for i in items])
        self.assertEqual(1001, items[0].as_dict()["user_id"])
        self.assertEqual("abc", items[1].as_dict()["text"])

    def test_walk_reports_an_item_running_past_the_header(self):
        items, error = codec.parse_ext_items(h("0002 0005 6162"))
        self.assertEqual([], items)
        self.assertIn("runs past", error)

    def test_compression_finder_takes_the_first_type_4_item(self):
        items, _ = codec.parse_ext_items(self.USER_ID + h("0004 0004 0000 0001") + h("0004 0004 0001 0001"))
        self.assertEqual((0, 1), codec.find_compression(items))
        self.assertIsNone(codec.find_compression(items[:1]))


class PacketTest(unittest.TestCase):
    def test_heartbeat_is_a_bare_20_byte_header(self):
        self.assertEqual(h("E8 10 0001 00000014 11FFFFFF FFFFFFFF 0005 0014"),
                         codec.build_packet(0xE8, 0x0001, sequence=5, source=codec.Address(0x11)))

    def test_login_with_mode_2_ends_with_the_mode_item(self):
        record = h("0000005E 10000001 00000002") + b"alice".ljust(50, b"\0") + b"p" * 32
        wire = h("03 10 5001 00000079 32FFFFFF 04FFFFFF 0002 0014") + record + h("0044 00000001 02")
        packet = codec.decode_packet(wire)
        self.assertEqual([], packet.errors)
        self.assertEqual((121, 20), (packet.header.total_length, packet.header.header_length))
        self.assertEqual((record, 2, None), codec.split_login_mode(packet.payload))
        self.assertEqual((2, b"alice", b"p" * 32), codec.parse_login_record(record))
        self.assertEqual(h("0044 00000001 02"), codec.login_mode_item(2))
        self.assertEqual(record, codec.login_record(b"alice", b"p" * 32, 2))

    def test_record_without_mode_item_and_with_stray_bytes(self):
        record = h("0000000C 10000003 00000009")
        self.assertEqual((record, None, None), codec.split_login_mode(record))
        _, mode, error = codec.split_login_mode(record + b"xx")
        self.assertIsNone(mode)
        self.assertIn("does not match", error)

    def test_compressed_payload_is_inflated(self):
        payload = b"hello, access" * 20
        member = gzip.compress(payload)   # made by another encoder than ours
        wire = codec.build_packet(3, 0x5003, items=codec.user_id_item(7) + h("0004 0004 0001 0001")) + member
        wire = wire[:4] + struct.pack(">I", len(wire)) + wire[8:]
        packet = codec.decode_packet(wire)
        self.assertEqual([], packet.errors)
        self.assertEqual((1, 1), packet.compression)
        self.assertEqual(payload, packet.payload)

    def test_request_flag_0_passes_the_payload_as_it_came(self):
        wire = codec.build_packet(3, 0x5003, b"plain", items=h("0004 0004 0000 0001"))
        packet = codec.decode_packet(wire)
        self.assertEqual(b"plain", packet.payload)
        self.assertEqual([], packet.errors)

    def test_our_gzip_member_has_mtime_0_and_os_byte_11(self):
        member = codec.gzip_member(b"abc")
        self.assertEqual(h("1F8B 08 00 00000000"), member[:8])
        self.assertEqual(11, member[9])
        self.assertEqual(struct.pack("<I", 3), member[-4:])
        self.assertEqual(b"abc", gzip.decompress(member))

    def test_bad_packets_are_described_not_raised(self):
        cases = {
            "header length 19": h("03 10 5003 00000014 11FFFFFF 04FFFFFF 0001 0013"),
            "header length above total": h("03 10 5003 00000014 11FFFFFF 04FFFFFF 0001 0018"),
            "item past header length": h("03 10 5003 00000018 11FFFFFF 04FFFFFF 0001 0018 0001 0008"),
            "payload not gzip": codec.build_packet(3, 0x5003, b"not gzip at all, no",
                                                   items=h("0004 0004 0001 0000")),
            "gzip cut short": codec.build_packet(3, 0x5003, codec.gzip_member(b"x" * 100)[:-9] + bytes(4),
                                                 items=h("0004 0004 0001 0000")),
        }
        for name, wire in cases.items():
            with self.subTest(name):
                self.assertTrue(codec.decode_packet(wire).errors)

    def test_gzip_trailer_size_must_match(self):
        member = codec.gzip_member(b"abcdef")
        with self.assertRaises(codec.CodecError):
            codec.gunzip_member(member[:-4] + struct.pack("<I", 5))


class AuthRecordTest(unittest.TestCase):
    def test_login_answer_with_items(self):
        body = h("0000") + rec.item(0x02, struct.pack(">q", 1001)) + rec.item(0x33, b"QZ1") + \
            rec.item(0x20, b"0591") + rec.item(0x48, b"138")
        wire = rec.record(ac.answer_command(0x10000001), 7, body)
        self.assertEqual(h("00000038 80000001 00000007 0000"
                           "0002 00000008 00000000000003E9"
                           "0033 00000003 515A31"
                           "0020 00000004 30353931"
                           "0048 00000003 313338"), wire)

    def test_answer_commands(self):
        for request, answer in ((0x10000001, 0x80000001), (0x10000003, 0x80000003),
                                (0x10000051, 0x80000051), (0x10000009, 0x80000009)):
            self.assertEqual(answer, ac.answer_command(request))

    def test_password_digest_is_lower_case_hex(self):
        self.assertEqual("5ebe2294ecd0e0f08eab7690d2a6ee69", codec.password_md5("secret"))


if __name__ == "__main__":
    unittest.main()
