"""Locator exchange and UDP speed probes over real sockets."""

import socket
import struct
import time
import unittest

from .support import HOST, TIMEOUT, DoubleTestCase, read_exact


def h(text):
    return bytes.fromhex(text.replace(" ", ""))


# Locate request from the client's start address, sequence 3, to locator 127.0.0.1:9000.
LOCATE = h("04 11 2002 0000001B 11FFFFFF FFFFFFFF 0003 0014 06 0100007F 2328")


class LocatorTest(DoubleTestCase):
    def exchange(self, request=LOCATE):
        sock = socket.create_connection((HOST, self.ports["LOCATOR"]), timeout=TIMEOUT)
        self.addCleanup(sock.close)
        sock.sendall(request)
        return sock

    def read_reply(self, sock):
        head = read_exact(sock, 20)
        return head + read_exact(sock, struct.unpack(">I", head[4:8])[0] - 20)

    def test_request_recorded_and_default_entry_names_the_access_server(self):
        reply = self.read_reply(self.exchange())
        self.assertEqual(20 + 1 + 74, len(reply))
        self.assertEqual((4, 20), (reply[0], struct.unpack(">H", reply[18:20])[0]))
        self.assertEqual(1, reply[20])
        entry = reply[21:]
        self.assertEqual(1, entry[0])
        self.assertEqual(HOST.encode().ljust(64, b"\0"), entry[1:65])
        self.assertEqual((self.ports["PORT"], self.ports["UDP"], 0, 0), struct.unpack(">HHBI", entry[65:74]))
        record = self.wait(channel="locator")[0]
        self.assertEqual({"tag": 6, "address": "127.0.0.1", "port": 9000}, record["locate"])
        self.assertEqual((4, 0x11, 0x2002, 27, 3), (record["class"], record["flags"], record["command"],
                                                    record["total_length"], record["sequence"]))
        self.assertIsNone(record["error"])

    def test_scripted_entries(self):
        self.control("set", key="locator.entries", value=[
            {"host": "10.1.2.3", "tcp_port": 1000, "udp_port": "udp_silent", "flags": "0x40", "load": 5},
            {"kind": 2, "tcp_port": "access", "udp_port": 2000, "flags": 3, "load": 70000},
        ])
        reply = self.read_reply(self.exchange())
        self.assertEqual(2, reply[20])
        first, second = reply[21:95], reply[95:169]
        self.assertEqual(b"10.1.2.3", first[1:9])
        self.assertEqual((1000, self.ports["UDP_SILENT"], 0x40, 5), struct.unpack(">HHBI", first[65:74]))
        self.assertEqual(2, second[0])
        self.assertEqual((self.ports["PORT"], 2000, 3, 70000), struct.unpack(">HHBI", second[65:74]))

    def test_zero_entries(self):
        self.control("set", key="locator.mode", value="zero")
        self.assertEqual(h("00"), self.read_reply(self.exchange())[20:])

    def test_reply_split_over_several_writes(self):
        self.assertTrue(self.control("set", key="locator", value={"split": [5, 20, 1], "split_delay_ms": 30})["ok"])
        sock = self.exchange()
        started = time.monotonic()
        first = sock.recv(100)
        self.assertEqual(5, len(first))
        rest = read_exact(sock, 95 - 5)
        self.assertGreaterEqual(time.monotonic() - started, 0.05)
        self.assertEqual(1, (first + rest)[20])

    def test_close_at_once(self):
        self.control("set", key="locator.mode", value="close")
        sock = self.exchange()
        self.assertEqual(b"", sock.recv(10))
        self.assertEqual([], self.control("received")["packets"])

    def test_no_reply_keeps_the_connection_silent(self):
        self.control("set", key="locator.mode", value="no_reply")
        sock = self.exchange()
        self.wait(channel="locator")
        sock.settimeout(0.3)
        with self.assertRaises(socket.timeout):
            sock.recv(10)

    def test_bad_requests_are_recorded_and_refused(self):
        cases = {
            "cut header": LOCATE[:12],
            "total length above 1024": LOCATE[:4] + struct.pack(">I", 5000) + LOCATE[8:],
            "body of 6 bytes": LOCATE[:4] + struct.pack(">I", 26) + LOCATE[8:26],
        }
        for name, request in cases.items():
            with self.subTest(name):
                before = len(self.control("received")["packets"])
                sock = self.exchange(request)
                # A refusal that comes before the client has finished may
                # reset the connection, which is as good as an end of input.
                try:
                    sock.shutdown(socket.SHUT_WR)
                except OSError:
                    pass
                record = self.wait(count=before + 1, channel="locator")[-1]
                self.assertTrue(record["error"], record)
        # The locator still serves.
        self.assertEqual(1, self.read_reply(self.exchange())[20])


class HangingPortTest(DoubleTestCase):
    def test_connect_does_not_complete(self):
        sock = socket.socket()
        self.addCleanup(sock.close)
        sock.settimeout(0.5)
        with self.assertRaises(socket.timeout):
            sock.connect((HOST, self.ports["LOCATOR_HANG"]))


class ProbeTest(DoubleTestCase):
    PROBE = h("E8 10 0005 00000014 11FFFFFF FFFFFFFF 0004 0014")

    def probe(self, port, data=PROBE):
        sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.addCleanup(sock.close)
        sock.settimeout(0.5)
        sock.sendto(data, (HOST, port))
        try:
            return sock.recv(64)
        except socket.timeout:
            return None

    def test_probe_answered_with_a_20_byte_datagram(self):
        answer = self.probe(self.ports["UDP"])
        self.assertEqual(20, len(answer))
        self.assertEqual(0xE8, answer[0])
        record = self.wait(channel="udp")[0]
        self.assertTrue(record["answered"])
        self.assertEqual((0x0005, 4), (record["command"], record["sequence"]))

    def test_silent_answerers(self):
        self.assertIsNone(self.probe(self.ports["UDP_SILENT"]))
        self.control("set", key="udp.answer", value=False)
        self.assertIsNone(self.probe(self.ports["UDP"]))
        self.assertEqual([False, False], [r["answered"] for r in self.wait(count=2, channel="udp")])

    def test_datagram_of_other_size_is_recorded_not_answered(self):
        self.assertIsNone(self.probe(self.ports["UDP"], self.PROBE[:12]))
        self.assertIn("12 bytes", self.wait(channel="udp")[0]["error"])


if __name__ == "__main__":
    unittest.main()
