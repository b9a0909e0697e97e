"""UDP speed-probe answerer: any 20-byte datagram gets a 20-byte datagram back."""

import logging
import select
import socket
import threading

from . import codec

log = logging.getLogger("velmor_double.probe")


class ProbeAnswerer:
    def __init__(self, scenario, recorder, sequence, silent=False):
        """silent: this socket never answers, whatever the scenario says."""
        self.scenario = scenario
        self.recorder = recorder
        self.sequence = sequence
        self.silent = silent
        self.port = None
        self.stopping = False
        self._sock = None
        self._thread = None

    def start(self, host):
        self._sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self._sock.bind((host, 0))
        self.port = self._sock.getsockname()[1]
        self._thread = threading.Thread(target=self._loop, name="udp-%d" % self.port, daemon=True)
        self._thread.start()
        return self.port

    def stop(self):
        self.stopping = True
        if self._thread:
            self._thread.join(2)
        if self._sock:
            self._sock.close()

    def _loop(self):
        while not self.stopping:
            try:
                readable, _, _ = select.select([self._sock], [], [], 0.05)
                if not readable:
                    continue
                data, peer = self._sock.recvfrom(2048)
                self._datagram(data, peer)
            except Exception:
                log.exception("udp %d: datagram handling failed", self.port)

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
            self._sock.sendto(answer, peer)
            record["answered"] = True
        self.recorder.add(record)
