"""Helpers of the double's self-tests: an in-process double and small raw clients."""

import json
import logging
import os
import socket
import struct
import unittest

from velmor_double.scenario import Scenario
from velmor_double.service import DoubleService

HOST = "127.0.0.1"

# The double logs every refused input; the tests provoke many on purpose.
logging.basicConfig(level=logging.DEBUG if os.environ.get("VELMOR_DOUBLE_LOG") else logging.CRITICAL)
TIMEOUT = 5.0


def read_exact(sock, size):
    data = b""
    while len(data) < size:
        chunk = sock.recv(size - len(data))
        if not chunk:
            raise EOFError("peer closed after %d of %d bytes" % (len(data), size))
        data += chunk
    return data


class RawClient:
    """A TCP client that writes raw bytes and reads access packets by their total length."""

    def __init__(self, port):
        self.sock = socket.create_connection((HOST, port), timeout=TIMEOUT)

    def send(self, data):
        self.sock.sendall(data)

    def read_packet(self):
        head = read_exact(self.sock, 20)
        total = struct.unpack(">I", head[4:8])[0]
        return head + read_exact(self.sock, total - 20)

    def close(self):
        self.sock.close()


class Control:
    def __init__(self, port):
        self.sock = socket.create_connection((HOST, port), timeout=TIMEOUT + 5)
        self.reader = self.sock.makefile("rb")

    def raw(self, line):
        self.sock.sendall(line)
        return json.loads(self.reader.readline())

    def __call__(self, cmd, **args):
        return self.raw(json.dumps(dict(args, cmd=cmd)).encode() + b"\n")

    def close(self):
        self.reader.close()
        self.sock.close()


class DoubleTestCase(unittest.TestCase):
    """Starts a double per test; SCENARIO is its scenario."""

    SCENARIO = None

    def setUp(self):
        self.double = DoubleService(Scenario(self.SCENARIO), host=HOST)
        self.ports = dict(self.double.start())
        self.addCleanup(self.double.stop)
        self.control = Control(self.ports["CONTROL"])
        self.addCleanup(self.control.close)

    def connect(self):
        before = len(self.double.access.connections())
        client = RawClient(self.ports["PORT"])
        self.addCleanup(client.close)
        self.assertTrue(self.control("wait_connected", count=before + 1)["ok"])
        return client

    def wait(self, count=1, **filters):
        answer = self.control("wait_received", count=count, **filters)
        self.assertTrue(answer["ok"], answer)
        return answer["packets"]
