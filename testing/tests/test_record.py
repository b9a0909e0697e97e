"""The 12-byte record frame and its items against byte vectors written by hand from the packet tables."""

import unittest

from velmor_double import authcodec as ac
from velmor_double import codec
from velmor_double import contacts_codec as cc
from velmor_double import record as rec


def h(text):
    return bytes.fromhex(text.replace(" ", ""))


class HeaderTest(unittest.TestCase):
    def test_header_and_packet(self):
        self.assertEqual(h("0000000C 80000016 00000009"), rec.record(0x80000016, 9))
        self.assertEqual((12, 0x80000016, 9), rec.read_header(h("0000000C 80000016 00000009")))
        with self.assertRaises(ac.CodecError):
            rec.read_header(bytes(11))

    def test_header_round_trip(self):
        cases = [
            # command, serial, body, wire
            (0x10000003, 0x11, b"", "0000000C 10000003 00000011"),
            (0x81000213, 2, h("00000000"), "00000010 81000213 00000002 00000000"),
            (0xFFFFFFFF, 0xFFFFFFFF, b"x", "0000000D FFFFFFFF FFFFFFFF 78"),
        ]
        for command, serial, body, wire in cases:
            with self.subTest(command=hex(command)):
                packet = rec.record(command, serial, body)
                self.assertEqual(h(wire), packet)
                self.assertEqual((len(packet), command, serial), rec.read_header(packet))

    def test_a_lying_total_length_is_written_as_given(self):
        self.assertEqual(h("00000028 80000007 00000003 00"), rec.record(0x80000007, 3, b"\0", total_length=40))
        self.assertEqual(h("00000005 80000007 00000003"),
                         rec.with_total_length(rec.record(0x80000007, 3), 5))

    def test_a_truncated_header_is_refused_with_its_size(self):
        for size in (0, 4, 11):
            with self.subTest(size=size):
                refusal = "record of %d bytes is shorter than its 12-byte header" % size
                with self.assertRaisesRegex(rec.CodecError, refusal):
                    rec.read_header(h("0000000C 10000003 00000011")[:size])

    def test_the_codecs_share_the_one_frame(self):
        """A truncated header reaches each protocol's reader as the frame's own refusal."""
        self.assertIs(codec.CodecError, ac.CodecError)
        self.assertIs(rec.CodecError, ac.CodecError)
        self.assertEqual(["record of 11 bytes is shorter than its 12-byte header"], cc.parse(bytes(11)).errors)
        with self.assertRaisesRegex(ac.CodecError, "shorter than its 12-byte header"):
            ac.decode_request(h("0000000C 1000"))
        self.assertEqual((h("0000000C 10"), None, "record of 5 bytes is shorter than its 12-byte header"),
                         codec.split_login_mode(h("0000000C 10")))


class ItemTest(unittest.TestCase):
    def test_u64_is_big_endian_twos_complement(self):
        self.assertEqual(h("00 00 00 00 00 00 01 02"), rec.u64(258))
        self.assertEqual(h("FF FF FF FF FF FF FF FF"), rec.u64(-1))

    def test_every_item_kind(self):
        cases = {
            "text as bytes": (rec.item(0x33, b"QZ1"), "0033 00000003 515A31"),
            "text as UTF-8": (rec.item(2, "张"), "0002 00000003 E5BCA0"),
            "empty text": (rec.item(0x85, b""), "0085 00000000"),
            "decimal text": (rec.item(0x22, rec.decimal(-12)), "0022 00000003 2D3132"),
            "8-byte number": (rec.item(0x02, rec.u64(1001)), "0002 00000008 00000000000003E9"),
            "4-byte number": (rec.number_item(37, 11), "0025 00000004 0000000B"),
            "4-byte number, negative": (rec.number_item(0x14, -1), "0014 00000004 FFFFFFFF"),
            "one byte": (rec.byte_item(99, 1), "0063 00000001 01"),
            "container head": (rec.item_head(4260), "10A4 00000000"),
            "nested record": (rec.item(0x1005, rec.u64(7) + rec.item(0x49, b"\x01")),
                              "1005 0000000F 0000000000000007 0049 00000001 01"),
        }
        for name, (wire, expected) in cases.items():
            with self.subTest(name):
                self.assertEqual(h(expected), wire)

    def test_items_read_back_in_order(self):
        data = h("0002 00000003 E5BCA0 0025 00000004 0000000B 0063 00000000")
        self.assertEqual([(2, "张".encode("utf-8")), (37, h("0000000B")), (99, b"")], rec.walk_items(data))
        self.assertEqual(([], None), rec.read_items(b""))

    def test_a_container_head_is_stepped_over_whatever_its_length(self):
        data = h("1014 000000FF 0045 00000001 30 1015 00000000 0050 00000001 77")
        self.assertEqual(([(4116, b""), (0x45, b"0"), (4117, b""), (0x50, b"w")], None),
                         rec.read_items(data, containers={4116, 4117}))
        # Without the container rule the first head's length runs past the end.
        items, error = rec.read_items(data)
        self.assertEqual([], items)
        self.assertIn("claims 255 bytes", error)

    def test_items_that_do_not_fit(self):
        cases = {
            "value runs past the end": (h("0033 00000003 515A31 0035 00000009 41"), [(0x33, b"QZ1")],
                                        "item 0x35 at offset 9 claims 9 bytes, 1 left"),
            "stray bytes after the items": (h("0033 00000001 51 0035"), [(0x33, b"Q")],
                                            "2 stray bytes at offset 7, an item head needs 6"),
            "head cut": (h("0033 000000"), [], "5 stray bytes at offset 0, an item head needs 6"),
        }
        for name, (data, items, error) in cases.items():
            with self.subTest(name):
                self.assertEqual((items, error), rec.read_items(data))
                with self.assertRaisesRegex(rec.CodecError, error):
                    rec.walk_items(data)


if __name__ == "__main__":
    unittest.main()
