"""UDP speed-probe answerer: any 20-byte datagram gets a 20-byte datagram back."""

import socket
import threading

from . import codec
from .listener import Listener


class ProbeAnswerer(Listener):
    KIND = socket.SOCK_DGRAM

    def __init__(self, scenario, recorder, sequence, silent=False):
        """silent: this socket never answers, whatever the scenario says."""
        super().__init__("udp-silent" if silent else "udp")
        self.scenario = scenario
        self.recorder = recorder
        self.sequence = sequence
        self.silent = silent

    def ready(self):
        data, peer = self.sock.recvfrom(2048)
        self._datagram(data, peer)

    def _datagram(self, data, peer):
        record = {"channel": "udp", "port": self.port, "peer": "%s:%d" % peer[:2],
                  "raw_hex": data.hex(), "answered": False, "error": None}
        if len(data) >= codec.HEADER_SIZE:
            record.update(codec.Header.unpack(data).as_dict())
        if len(data) != codec.HEADER_SIZE:
            record["error"] = "probe datagram of %d bytes, 20 expected" % len(data)
        elif not self.silent and self.scenario.get("udp.answer"):
            delay = self.scenario.get("udp.delay_ms")
            if delay:
                threading.Event().wait(delay / 1000.0)
            answer = codec.build_packet(codec.CLASS_LINK, codec.CMD_PROBE_ANSWER,
                                        sequence=self.sequence.next(),
                                        destination=codec.Header.unpack(data).source)
            self.sock.sendto(answer, peer)
            record["answered"] = True
        self.recorder.add(record)
