"""Call-control packets against byte vectors written by hand from the packet tables."""

import unittest

from velmor_double import codec, xrccodec
from velmor_double.scenario import ScenarioError


def h(text):
    return bytes.fromhex(text.replace(" ", ""))


def pad(text, width):
    return text.encode("gbk").ljust(width, b"\0")


def library_header(command, total, seq=0, user_id="0000000000000000"):
    return h("05 10 %04X %08X 0200FFFF 0800FFFF %04X 0020 0001 0008 %s" % (command, total, seq, user_id))


def parse(raw):
    return xrccodec.parse_request(codec.decode_packet(raw))


class RequestTest(unittest.TestCase):
    def test_first_request_carries_sequence_0_and_user_id_0(self):
        raw = h("05 10 6004 00000020 0200FFFF 0800FFFF 0000 0020 0001 0008 0000000000000000")
        request = parse(raw)
        self.assertEqual(("IHookSeat", {}, 0, [], []),
                         (request.operation, request.fields, request.user_id, request.problems, request.errors))
        self.assertEqual(0, codec.Header.unpack(raw).sequence)

    def test_login_carries_the_plain_password_in_136_bytes(self):
        raw = library_header(0x6001, 136, seq=1, user_id="00000000000003E9") + \
            pad("8001", 32) + pad("secret", 32) + pad("PC", 32) + h("0102030405060708")
        self.assertEqual(136, len(raw))
        request = parse(raw)
        self.assertEqual({"logid": "8001", "pwd": "secret", "type": "PC", "server_id": 0x0102030405060708},
                         request.fields)
        self.assertEqual((1001, []), (request.user_id, request.problems))

    def test_dial_user_of_145_and_140_bytes(self):
        body = pad("13800000000", 20) + pad("059112345678", 20) + h("0001 003C")
        quick = library_header(0x6005, 145) + body + pad("PQ", 32) + bytes(32) + h("0001 0001 01")
        plain = library_header(0x6005, 140) + body + pad("abc", 32) + bytes(32)
        self.assertEqual((145, 140), (len(quick), len(plain)))
        request = parse(quick)
        self.assertEqual({"userphone": "13800000000", "phonenumber": "059112345678", "ishide": 1, "maxcalldur": 60,
                          "producttype": "PQ", "outrid": "", "quick_1": 1, "quick_2": 1, "quick_3": 1},
                         request.fields)
        self.assertEqual((True, []), (request.quick, request.problems))
        request = parse(plain)
        self.assertEqual((False, "abc", []), (request.quick, request.fields["producttype"], request.problems))

    def test_fields_of_the_other_requests(self):
        cases = [
            (0x6007, h("0007 0002"), {"callid": 7, "holdtype": 2}),
            (0x600C, h("0003 0001"), {"callid": 3, "type": 1}),
            (0x600E, h("0078"), {"time": 120}),
            (0x6013, h("0009") + pad("12#", 32), {"callid": 9, "dtmf": "12#"}),
            (0x6014, pad("a.wav", 256), {"filename": "a.wav"}),
            (0x6015, pad("标题", 128), {"title": "标题"}),
            (0x6016, pad("8001", 20) + pad("8002", 20) + h("000C"),
             {"srcphone": "8001", "destphone": "8002", "type": 12}),
            (0x6017, h("0001"), {"type": 1}),
            (0x6018, pad("13800000000", 20), {"SeatPhone": "13800000000"}),
        ]
        for command, payload, fields in cases:
            with self.subTest(command=hex(command)):
                request = parse(library_header(command, 32 + len(payload)) + payload)
                self.assertEqual((fields, [], []), (request.fields, request.problems, request.errors))

    def test_total_lengths_of_the_request_table(self):
        totals = {0x6001: 136, 0x6002: 32, 0x6003: 116, 0x6004: 32, 0x6005: 140, 0x6006: 34, 0x6007: 36,
                  0x6008: 34, 0x6009: 34, 0x600A: 32, 0x600B: 34, 0x600C: 36, 0x600D: 32, 0x600E: 34,
                  0x600F: 32, 0x6010: 32, 0x6011: 34, 0x6012: 34, 0x6013: 66, 0x6014: 288, 0x6015: 160,
                  0x6016: 74, 0x6017: 34, 0x6018: 52}
        self.assertEqual(totals, {c: xrccodec.request_total(c) for c in xrccodec.REQUESTS})
        self.assertEqual(145, xrccodec.request_total(0x6005, quick=True))

    def test_departures_from_the_library_layout_are_named(self):
        dial_seat = pad("8001", 20) + pad("PC", 32) + bytes(32)

        def build(payload=dial_seat, command=0x6003, **kw):
            args = dict(items=h("0001 0008 0000000000000000"), source=xrccodec.LIBRARY_ADDRESS,
                        destination=xrccodec.PLATFORM_ADDRESS)
            args.update(kw)
            return codec.build_packet(codec.CLASS_CALL, command, payload, **args)

        cases = [
            ("flags", build(flags=0x11), "flags 0x11"),
            ("source", build(source=codec.Address(0x11)), "source 11FFFFFF"),
            ("destination", build(destination=codec.CALL_SERVER), "destination 41FFFFFF"),
            ("no user-id item", build(items=b""), "header length 20"),
            ("text without terminator", build(pad("1" * 20, 20) + dial_seat[20:]), "phonenumber fills"),
            ("bytes after the terminator", build(b"80\0\x31" + dial_seat[4:]), "after its terminator"),
            ("outrid written", build(dial_seat[:52] + pad("9", 32)), "outrid is not all zero"),
            ("one byte more", build(dial_seat + b"\0"), "84 expected"),
            ("quick dial without PQ", build(pad("1", 40) + h("0000 0000") + pad("PC", 32) + bytes(32) +
                                            h("0001 0001 01"), command=0x6005), "\"PQ\" expected"),
            ("quick tail not 1 1 1", build(pad("1", 40) + h("0000 0000") + pad("PQ", 32) + bytes(32) +
                                           h("0001 0002 01"), command=0x6005), "1 2 1"),
        ]
        for name, raw, problem in cases:
            with self.subTest(name):
                request = parse(raw)
                self.assertEqual([], request.errors)
                self.assertTrue(any(problem in p for p in request.problems), request.problems)

    def test_unreadable_requests_are_errors(self):
        cases = [
            ("cut short", library_header(0x6005, 100) + bytes(68), "cut short"),
            ("not a request", library_header(0x6099, 32), "not a call-control request"),
            ("an answer sent by the client", library_header(0xE003, 38) + bytes(6), "not a call-control request"),
        ]
        for name, raw, error in cases:
            with self.subTest(name):
                request = parse(raw)
                self.assertTrue(any(error in e for e in request.errors), request.errors)


class PlatformPacketTest(unittest.TestCase):
    def test_dial_user_answer_at_header_length_20_and_40(self):
        payload = xrccodec.answer_payload(0xE005, {"ret": 0, "res": 1, "callid": 7, "userstate": 1, "rid": 258})
        self.assertEqual(h("0000 0001 0007 0001 00000102"), payload)
        self.assertEqual(h("05 10 E005 00000020 0800FFFF 0200FFFF 0009 0014") + payload,
                         xrccodec.build_platform_packet(0xE005, payload, sequence=9))
        self.assertEqual(h("05 10 E005 00000034 0800FFFF 0200FFFF 0009 0028"
                           "0001 0008 00000000000003E9 0003 0004 00000000") + payload,
                         xrccodec.build_platform_packet(0xE005, payload, header_length=40, sequence=9,
                                                        user_id=1001))

    def test_header_lengths_are_filled_with_items(self):
        for header_length in (20, 24, 31, 32, 36, 40, 64):
            with self.subTest(header_length=header_length):
                data = xrccodec.build_platform_packet(0xE107, h("0001"), header_length=header_length)
                packet = codec.decode_packet(data)
                self.assertEqual((header_length, [], h("0001")),
                                 (packet.header.header_length, packet.errors, packet.payload))
        for header_length in (21, 23):
            with self.assertRaises(xrccodec.XrcError):
                xrccodec.header_items(header_length)

    def test_answer_layouts(self):
        cases = [
            (0xE001, {"ret": 0, "res": 3}, "0000 0003"),
            (0xE003, {"ret": 0, "res": 1, "seatstate": 2}, "0000 0001 0002"),
            (0xE009, {"ret": 0, "res": 1, "userstate": 6, "confid": 0x0102030405060708},
             "0000 0001 0006 0102030405060708"),
            (0xE00A, {"confid": -1}, "0000 0000 0000 FFFFFFFFFFFFFFFF"),
            (0xE00E, {"ret": 100, "res": 1}, "0064 0001"),
            (0xE018, {"res": 0, "addres": 2, "callid": 5}, "0000 0002 0005"),
        ]
        for command, fields, payload in cases:
            with self.subTest(command=hex(command)):
                self.assertEqual(h(payload), xrccodec.answer_payload(command, fields))

    def test_incoming_call_rid_bytes_00_00_01_02(self):
        payload = xrccodec.event_payload(0xE104, {
            "callid": 7, "userphone": "13900000001", "time": "2024-01-02 03:04:05", "seatphone": "059188880000",
            "corpname": "Corp", "rid": 258, "seatstate": 3})
        self.assertEqual(h("0007") + pad("13900000001", 20) + pad("2024-01-02 03:04:05", 32) +
                         pad("059188880000", 20) + pad("Corp", 32) + h("00000102 0003"), payload)
        self.assertEqual(h("00000102"), payload[106:110])

    def test_user_reload_direct_isrec_and_rid(self):
        payload = xrccodec.event_payload(0xE10F, {
            "callid": 5, "userstate": 4, "time": "t", "userphone": "138", "seatphone": "8001",
            "confid": 9, "direct": "O", "isrec": 1, "rid": 258})
        self.assertEqual(h("0005 0004") + pad("t", 32) + pad("138", 20) + pad("8001", 20) +
                         h("0000000000000009 4F 0001 00000102"), payload)
        self.assertEqual((b"O", h("0001"), h("00000102")), (payload[84:85], payload[85:87], payload[87:91]))

    def test_event_sizes_and_texts_running_to_the_end(self):
        fixed = {0xE101: 36, 0xE102: 36, 0xE103: 200, 0xE104: 112, 0xE105: 6, 0xE106: 32, 0xE107: 2,
                 0xE108: 34, 0xE10A: 68, 0xE10B: 0, 0xE10D: 196, 0xE10E: 84, 0xE10F: 91, 0xE110: 0, 0xE111: 0,
                 0xE112: 2, 0xE114: 2, 0xE118: 4}
        running = {0xE109: 34, 0xE10C: 32, 0xE115: 544, 0xE116: 516, 0xE117: 520}
        self.assertEqual(set(fixed) | set(running), set(xrccodec.EVENTS))
        for command, size in fixed.items():
            self.assertEqual(size, len(xrccodec.event_payload(command, {})), hex(command))
        for command, size in running.items():
            self.assertEqual(bytes(size + 1), xrccodec.event_payload(command, {}), hex(command))
        self.assertEqual(pad("t", 32) + h("0004") + b"13800000000\0",
                         xrccodec.event_payload(0xE109, {"time": "t", "userstate": 4, "userphone": "13800000000"}))

    def test_field_offsets_of_the_long_events(self):
        hook = xrccodec.event_payload(0xE103, {"callid": 1, "account": "a", "type": 2, "time": "t",
                                               "userphone": "u", "seatphone": "s", "seatnum": "n",
                                               "callres": "r", "calldur": "d", "isrec": 1, "isseathook": 1,
                                               "rid": 0x01020304})
        self.assertEqual([b"a", h("0002"), b"t", b"u", b"s", b"n", b"r", b"d", h("0001"), h("0001"), h("01020304")],
                         [hook[2:3], hook[34:36], hook[36:37], hook[68:69], hook[88:89], hook[108:109],
                          hook[128:129], hook[160:161], hook[192:194], hook[194:196], hook[196:200]])
        exceed = xrccodec.event_payload(0xE10D, {"res": "r", "calldur": "d", "isrec": 1, "isseathook": 2, "rid": 3})
        self.assertEqual([b"r", b"d", h("0001 0002 0003")], [exceed[126:127], exceed[158:159], exceed[190:196]])
        oral = xrccodec.event_payload(0xE115, {"oramsgtitle": "T", "oramsgfilename": "F", "rectime": "R",
                                               "from": "x"})
        self.assertEqual([b"T", b"F", b"R", b"x\0"], [oral[128:129], oral[256:257], oral[512:513], oral[544:]])
        out = xrccodec.event_payload(0xE116, {"recvcount": "7", "text12": "z"})
        self.assertEqual([b"7", b"z\0"], [out[508:509], out[516:]])
        back = xrccodec.event_payload(0xE117, {"title": "T", "seq": "s"})
        self.assertEqual([b"T", b"s\0"], [back[392:393], back[520:]])

    def test_texts_are_cut_to_width_less_one_unless_given_raw(self):
        payload = xrccodec.event_payload(0xE108, {"time": "x" * 40})
        self.assertEqual(b"x" * 31 + b"\0", payload[:32])
        payload = xrccodec.event_payload(0xE108, {"time": {"hex": "41" * 40}})
        self.assertEqual(b"A" * 32, payload[:32])
        self.assertEqual(pad("坐席", 32), xrccodec.event_payload(0xE108, {"time": "坐席"})[:32])

    def test_values_that_cannot_be_written(self):
        cases = [
            (0xE105, {"callid": 65536}),
            (0xE105, {"callid": -1}),
            (0xE105, {"colour": 1}),
            (0xE105, {"callid": "seven"}),
            (0xE104, {"rid": 1 << 32}),
        ]
        for command, fields in cases:
            with self.subTest(fields=fields):
                with self.assertRaises(ScenarioError):
                    xrccodec.event_payload(command, fields)

    def test_events_by_name_or_number(self):
        self.assertEqual(0xE104, xrccodec.event_command("EvUserIncoming"))
        self.assertEqual(0xE114, xrccodec.event_command("0xE114"))
        for bad in ("0xE113", "0xE119", "EvNothing", 0xE003):
            with self.assertRaises(ScenarioError):
                xrccodec.event_command(bad)


if __name__ == "__main__":
    unittest.main()
