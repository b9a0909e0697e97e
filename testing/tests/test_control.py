"""The control channel: requests over a real socket, faults played on a live link."""

import gzip
import struct
import unittest

from .support import DoubleTestCase


def h(text):
    return bytes.fromhex(text.replace(" ", ""))


HEARTBEAT = h("E8 10 0001 00000014 11FFFFFF FFFFFFFF 0001 0014")


class RequestTest(DoubleTestCase):
    def test_malformed_requests_get_an_error_and_the_channel_goes_on(self):
        cases = [
            (b"{not json\n", "not JSON"),
            (b"[1, 2]\n", "JSON object"),
            (b'{"cmd": "fly"}\n', "unknown cmd"),
            (b'{"cmd": "set", "key": "login.colour", "value": 1}\n', "unknown scenario key"),
            (b'{"cmd": "set", "key": "locator.mode", "value": "sometimes"}\n', "locator.mode"),
            (b'{"cmd": "send_conflict"}\n', "no open access connection"),
            (b'{"cmd": "send_raw", "hex": "zz"}\n', "not hex"),
            (b'{"cmd": "received", "class": "three"}\n', "number"),
            (b'\xff\xfe\n', "not JSON"),
        ]
        for line, error in cases:
            with self.subTest(line=line):
                answer = self.control.raw(line)
                self.assertFalse(answer["ok"])
                self.assertIn(error, answer["error"])
        self.assertEqual({"ok": True}, self.control("ping"))

    def test_set_and_get(self):
        self.assertTrue(self.control("set", key="upgrade.result", value=4)["ok"])
        self.assertEqual({"answer": True, "result": 4}, self.control("get", key="upgrade")["value"])
        self.assertTrue(self.control("set", key="login", value={"force_result": 6})["ok"])
        self.assertEqual(6, self.control("get", key="login.force_result")["value"])
        self.assertTrue(self.control("get", key="login.answer")["value"])
        self.assertIn("accounts", self.control("get")["value"])

    def test_wait_received_times_out_with_what_it_saw(self):
        answer = self.control("wait_received", command="0x5001", timeout_ms=100)
        self.assertEqual((False, "timeout", []), (answer["ok"], answer["error"], answer["packets"]))


class FaultTest(DoubleTestCase):
    def setUp(self):
        super().setUp()
        self.client = self.connect()

    def read_packet(self):
        return self.client.read_packet()

    def test_received_filters_and_clear(self):
        self.client.send(HEARTBEAT + h("05 10 6001 00000014 11FFFFFF 41FFFFFF 0002 0014") + HEARTBEAT)
        self.wait(count=3)
        self.assertEqual(2, len(self.control("received", command=1)["packets"]))
        self.assertEqual([2], [p["n"] for p in self.control("received", **{"class": 5})["packets"]])
        self.assertEqual([3], [p["n"] for p in self.control("received", since=3)["packets"]])
        self.control("clear")
        self.assertEqual([], self.control("received")["packets"])
        self.client.send(HEARTBEAT)
        self.assertEqual(4, self.wait()[0]["n"])

    def test_drop_close_gives_an_orderly_end(self):
        self.assertEqual([1], self.control("drop")["dropped"])
        self.assertEqual(b"", self.client.sock.recv(10))
        self.assertEqual([{"id": 1, "peer": self.control("connections")["connections"][0]["peer"],
                           "open": False}], self.control("connections")["connections"])

    def test_drop_reset_resets_the_link(self):
        self.control("drop", how="reset")
        with self.assertRaises(ConnectionResetError):
            self.client.sock.recv(10)

    def test_wait_closed_sees_the_client_leave(self):
        self.client.close()
        self.assertTrue(self.control("wait_closed", conn=1)["ok"])

    def test_conflict_packet(self):
        self.control("send_conflict")
        packet = self.read_packet()
        self.assertEqual(h("01 10 1001 00000014"), packet[:8])
        self.assertEqual(h("0014"), packet[18:20])

    def test_send_packet_with_items_compressed_and_in_pieces(self):
        answer = self.control("send_packet", **{"class": 3, "command": "0xD003", "payload_hex": "00112233",
                                                "items": [{"type": 1, "u64": 9}], "compress": True,
                                                "split": [3, 20], "delay_ms": 10})
        self.assertTrue(answer["ok"], answer)
        packet = self.read_packet()
        self.assertEqual(answer["hex"], packet.hex())
        self.assertEqual(h("0001 0008 0000000000000009 0004 0004 0001 0000"), packet[20:40])
        self.assertEqual(40, struct.unpack(">H", packet[18:20])[0])
        self.assertEqual(h("00112233"), gzip.decompress(packet[40:]))

    def test_two_packets_in_one_write(self):
        self.control("send_packets", packets=[
            {"class": 3, "command": "0xD003", "payload_hex": "aa"},
            {"class": "0xE8", "command": "0x8001"}])
        first, second = self.read_packet(), self.read_packet()
        self.assertEqual((3, 21), (first[0], len(first)))
        self.assertEqual((0xE8, 20), (second[0], len(second)))

    def test_send_auth_wraps_a_record(self):
        self.control("send_auth", command="0x10000009", serial=77, body_hex="abcd")
        packet = self.read_packet()
        self.assertEqual((3, 0xD003), (packet[0], struct.unpack(">H", packet[2:4])[0]))
        self.assertEqual(h("0000000E 10000009 0000004D abcd"), packet[20:])
        self.control("send_auth", command="0x80000013", serial=5, result=272, access_command="0xD001")
        packet = self.read_packet()
        self.assertEqual(0xD001, struct.unpack(">H", packet[2:4])[0])
        self.assertEqual(h("0000000E 80000013 00000005 0110"), packet[20:])

    def test_truncated_packet_then_close(self):
        self.control("send_truncated", keep=12)
        data = self.client.sock.recv(100)
        self.assertEqual(h("E8 10 8001 00000014"), data[:8])
        self.assertEqual(12, len(data))
        self.assertEqual(b"", self.client.sock.recv(100))

    def test_oversized_and_raw(self):
        self.control("send_oversized", total=100_000_000, send=30)
        data = self.client.sock.recv(100)
        self.assertEqual(30, len(data))
        self.assertEqual(100_000_000, struct.unpack(">I", data[4:8])[0])
        self.control("send_raw", hex="0102")
        self.assertEqual(h("0102"), self.client.sock.recv(100))

    def test_wrong_lengths_on_request(self):
        self.control("send_packet", **{"class": 3, "command": 1, "payload_hex": "aabb", "header_length": 19,
                                       "total_length": 22})
        self.assertEqual(h("0013"), self.client.sock.recv(100)[18:20])


if __name__ == "__main__":
    unittest.main()
