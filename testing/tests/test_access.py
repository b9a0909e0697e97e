"""The access server over real sockets: login, logout, upgrade check, heartbeats, framing, bad input."""

import gzip
import struct
import unittest

from .support import DoubleTestCase

MD5_SECRET = "5ebe2294ecd0e0f08eab7690d2a6ee69"   # MD5 of "secret"


def h(text):
    return bytes.fromhex(text.replace(" ", ""))


def header(cls, command, total, seq=1, hlen=20, source="11FFFFFF", dest="04FFFFFF", flags=0x10):
    return bytes([cls, flags]) + struct.pack(">HI", command, total) + h(source) + h(dest) + \
        struct.pack(">HH", seq, hlen)


def login_packet(account, password, serial=2, mode=None):
    record = struct.pack(">III", 94, 0x10000001, serial) + account.ljust(50, b"\0") + password.ljust(32, b"\0")
    tail = b"" if mode is None else h("0044 00000001") + bytes([mode])
    source = "11FFFFFF" if mode is None else {1: "31FFFFFF", 2: "32FFFFFF", 3: "21FFFFFF"}[mode]
    return header(3, 0x5001, 20 + len(record) + len(tail), seq=serial, source=source) + record + tail


HEARTBEAT = header(0xE8, 0x0001, 20, seq=9, dest="FFFFFFFF")


class LoginTest(DoubleTestCase):
    SCENARIO = {"accounts": {
        "alice": {"password": "secret", "user_id": 1001, "qzid": "QZ1", "area_code": "0591",
                  "reg_phone": "138"},
        "ivr": {"password_md5": MD5_SECRET.upper(), "result": 5, "user_id": 7},
        "odd": {"password": "secret", "items": [{"type": "0x99", "hex": "AB"}, {"type": 2, "u64": 3}]},
    }}

    def login(self, account, password, mode=None):
        client = self.connect()
        client.send(login_packet(account, password, mode=mode))
        answer = client.read_packet()
        self.assertEqual(h("03"), answer[:1])
        self.assertEqual(0xD001, struct.unpack(">H", answer[2:4])[0])
        return answer[struct.unpack(">H", answer[18:20])[0]:]

    def test_login_answer_carries_serial_result_and_items(self):
        payload = self.login(b"alice", MD5_SECRET.encode(), mode=2)
        self.assertEqual(h("00000038 80000001 00000002 0000"
                           "0002 00000008 00000000000003E9"
                           "0033 00000003 515A31"
                           "0020 00000004 30353931"
                           "0048 00000003 313338"), payload)
        packet = self.wait(**{"class": 3, "command": 0x5001})[0]
        self.assertEqual(2, packet["login_mode"])
        self.assertEqual(0x32, packet["source"]["kind"])
        self.assertEqual({"length": 94, "command": 0x10000001, "command_hex": "0x10000001", "serial": 2,
                          "account": "alice", "password": MD5_SECRET, "method": "Login",
                          "sAccount": "alice", "sPassword": MD5_SECRET}, packet["auth"])
        self.assertEqual(121, packet["total_length"])
        self.assertIsNone(packet["error"])

    def test_results_by_account_and_password(self):
        cases = [
            ("plain password", b"alice", b"secret", 0),
            ("digest in upper case accepted", b"alice", MD5_SECRET.upper().encode(), 0),
            ("wrong password", b"alice", b"nope", 1),
            ("unknown account", b"mallory", MD5_SECRET.encode(), 1),
            ("account result 5", b"ivr", MD5_SECRET.encode(), 5),
        ]
        for name, account, password, result in cases:
            with self.subTest(name):
                payload = self.login(account, password)
                self.assertEqual(result, struct.unpack(">H", payload[12:14])[0])
                self.assertEqual(result in (0, 5), len(payload) > 14)

    def test_explicit_items_are_sent_in_their_order(self):
        payload = self.login(b"odd", MD5_SECRET.encode())
        self.assertEqual(h("0000 0099 00000001 AB 0002 00000008 0000000000000003"), payload[12:])

    def test_forced_result_and_scripted_login_failure(self):
        self.control("set", key="login.force_result", value=10)
        self.assertEqual(10, struct.unpack(">H", self.login(b"alice", b"secret")[12:14])[0])
        self.control("set", key="login.wrong_password_result", value=2)
        self.control("set", key="login.force_result", value=None)
        self.assertEqual(2, struct.unpack(">H", self.login(b"alice", b"bad")[12:14])[0])

    def test_account_added_while_running(self):
        self.assertTrue(self.control("set", key="accounts.zed", value={"password": "pw", "result": 3})["ok"])
        self.assertEqual(3, struct.unpack(">H", self.login(b"zed", b"pw")[12:14])[0])
        self.assertFalse(self.control("set", key="accounts.zed.colour", value=1)["ok"])

    def test_unanswered_login(self):
        self.control("set", key="login.answer", value=False)
        client = self.connect()
        client.send(login_packet(b"alice", b"secret") + HEARTBEAT)
        # The heartbeat, sent after the login, is answered first: the login got nothing.
        self.assertEqual(0x8001, struct.unpack(">H", client.read_packet()[2:4])[0])


class LinkTest(DoubleTestCase):
    SCENARIO = {"accounts": {"alice": {"password": "secret", "qzid": "QZ1"}},
                "auth_answers": {"0x10000004": {"result": 0, "body_hex": "0102"}}}

    def test_heartbeat_answer_is_20_bytes(self):
        client = self.connect()
        client.send(HEARTBEAT)
        answer = client.read_packet()
        self.assertEqual(20, len(answer))
        self.assertEqual((0xE8, 0x8001, 20, 20), (answer[0], struct.unpack(">H", answer[2:4])[0],
                                                  struct.unpack(">I", answer[4:8])[0],
                                                  struct.unpack(">H", answer[18:20])[0]))

    def test_silence_leaves_heartbeats_unanswered(self):
        client = self.connect()
        self.assertTrue(self.control("silence", on=True)["ok"])
        client.send(HEARTBEAT + login_packet(b"alice", b"secret"))
        self.assertEqual(0xD001, struct.unpack(">H", client.read_packet()[2:4])[0])
        self.assertEqual(2, len(self.wait(count=2)))
        self.control("silence", on=False)
        client.send(HEARTBEAT)
        self.assertEqual(0x8001, struct.unpack(">H", client.read_packet()[2:4])[0])

    def test_logout_answer(self):
        client = self.connect()
        client.send(login_packet(b"alice", b"secret"))
        client.read_packet()
        record = struct.pack(">III", 12, 0x10000003, 0x11)
        client.send(header(3, 0x5005, 32 + 12 + 7, hlen=32) + h("0001 0008 0000000000000009") + record +
                    h("0044 00000001 01"))
        answer = client.read_packet()
        self.assertEqual(0xD005, struct.unpack(">H", answer[2:4])[0])
        self.assertEqual(h("00000017 80000003 00000011 0000 0033 00000003 515A31"), answer[20:])
        packet = self.wait(command=0x5005)[0]
        self.assertEqual(1, packet["login_mode"])
        self.assertEqual(9, packet["items"][0]["user_id"])

    def test_upgrade_check_answer_has_result_at_payload_offset_12(self):
        self.control("set", key="upgrade.result", value=3)
        client = self.connect()
        record = struct.pack(">III", 33, 0x10000051, 0x21) + bytes(21)
        client.send(header(3, 0x5006, 20 + 33) + record)
        answer = client.read_packet()
        self.assertEqual(0xD006, struct.unpack(">H", answer[2:4])[0])
        self.assertEqual(h("0000000E 80000051 00000021 0003"), answer[20:])

    def test_canned_answer_is_compressed_when_the_request_asks(self):
        client = self.connect()
        request = struct.pack(">III", 12, 0x10000004, 0x31)
        items = h("0001 0008 0000000000000009 0004 0004 0000 0001")
        client.send(header(3, 0x5003, 20 + len(items) + 12, hlen=40) + items + request)
        answer = client.read_packet()
        self.assertEqual(0xD003, struct.unpack(">H", answer[2:4])[0])
        hlen = struct.unpack(">H", answer[18:20])[0]
        self.assertEqual(h("0004 0004 0001 0000"), answer[20:hlen])
        self.assertEqual(h("00000010 80000004 00000031 0000 0102"), gzip.decompress(answer[hlen:]))

    def test_canned_answer_plain_when_not_asked(self):
        client = self.connect()
        request = struct.pack(">III", 12, 0x10000004, 0x31)
        client.send(header(3, 0x5003, 32 + 12, hlen=32) + h("0001 0008 0000000000000009") + request)
        answer = client.read_packet()
        self.assertEqual(h("00000010 80000004 00000031 0000 0102"), answer[20:])

    def test_compressed_request_is_recorded_inflated(self):
        client = self.connect()
        request = struct.pack(">III", 20, 0x10000005, 0x41) + struct.pack(">q", 77)
        member = gzip.compress(request)
        items = h("0001 0008 0000000000000009 0004 0004 0001 0000")
        client.send(header(3, 0x5003, 40 + len(member), hlen=40) + items + member)
        packet = self.wait(command=0x5003)[0]
        self.assertEqual(request.hex(), packet["payload_hex"])
        self.assertEqual({"request": 1, "answer": 0}, packet["compression"])
        self.assertEqual(0x41, packet["auth"]["serial"])


class FramingTest(DoubleTestCase):
    def test_packet_in_single_bytes_is_framed_once(self):
        client = self.connect()
        payload = bytes(range(256)) * 12
        packet = header(2, 0x4001, 20 + len(payload)) + payload
        for i in range(0, len(packet), 7):
            client.send(packet[i:i + 7])
        record = self.wait(**{"class": 2})[0]
        self.assertEqual(payload.hex(), record["payload_hex"])
        self.assertEqual(1, len(self.control("received")["packets"]))

    def test_two_packets_in_one_write(self):
        client = self.connect()
        client.send(header(5, 0x6001, 24) + b"abcd" + HEARTBEAT)
        self.assertEqual(0x8001, struct.unpack(">H", client.read_packet()[2:4])[0])
        records = self.wait(count=2)
        self.assertEqual([5, 0xE8], [r["class"] for r in records])

    def test_bad_packets_are_recorded_and_the_link_goes_on(self):
        client = self.connect()
        bad = [
            header(3, 0x5003, 20, hlen=19),                                   # header length below 20
            header(3, 0x5003, 24, hlen=28) + b"abcd",                         # header length above total
            header(3, 0x5003, 30, hlen=28) + h("0004 0004 0001 0000") + b"xy",  # payload not gzip
            header(3, 0x5001, 40) + bytes(20),                                # login record too short
            header(3, 0x5003, 26) + bytes(6),                                 # record header cut
        ]
        client.send(b"".join(bad) + HEARTBEAT)
        self.assertEqual(0x8001, struct.unpack(">H", client.read_packet()[2:4])[0])
        records = self.wait(count=len(bad) + 1)
        self.assertTrue(all(r["error"] for r in records[:-1]), records)
        self.assertIsNone(records[-1]["error"])

    def test_unframeable_length_closes_only_that_link(self):
        for total in (10, 2 << 20):
            with self.subTest(total=total):
                client = self.connect()
                before = len(self.control("received")["packets"])
                client.send(header(3, 0x5003, total))
                record = self.wait(count=before + 1)[-1]
                self.assertIn("cannot be framed", record["error"])
                self.assertEqual(b"", client.sock.recv(10))
        fresh = self.connect()
        fresh.send(HEARTBEAT)
        self.assertEqual(20, len(fresh.read_packet()))

    def test_stall_holds_the_answers_back(self):
        client = self.connect()
        self.control("stall", on=True)
        client.send(HEARTBEAT)
        self.assertFalse(self.control("wait_received", timeout_ms=200)["ok"])
        self.control("stall", on=False)
        self.assertEqual(0x8001, struct.unpack(">H", client.read_packet()[2:4])[0])

    def test_close_on_accept(self):
        self.control("set", key="access.close_on_accept", value=True)
        client = self.connect()
        self.assertEqual(b"", client.sock.recv(10))
        self.assertFalse(self.control("connections")["connections"][0]["open"])


if __name__ == "__main__":
    unittest.main()
