"""The locator (DMU) server: reads a locate request, answers with the access-server list."""

import logging
import socket
import threading

from . import codec
from .listener import TcpListener
from .scenario import ScenarioError, parse_int

log = logging.getLogger("velmor_double.locator")

READ_TIMEOUT = 10.0
LINGER_TIMEOUT = 10.0
MAX_REQUEST = 1024


def _recv_exact(sock, size, timeout):
    """Reads size bytes, or fewer when the peer closes or the time runs out."""
    data = b""
    sock.settimeout(timeout)
    try:
        while len(data) < size:
            chunk = sock.recv(size - len(data))
            if not chunk:
                break
            data += chunk
    except OSError:
        pass
    return data


class LocatorServer(TcpListener):
    def __init__(self, scenario, recorder, sequence, ports):
        """ports: a callable giving the double's ports by name ("access", "udp", "udp_silent") and "host"."""
        super().__init__("locator-accept")
        self.scenario = scenario
        self.recorder = recorder
        self.sequence = sequence
        self.ports = ports
        self._next_id = 1

    def accepted(self, sock, peer):
        conn_id = self._next_id
        self._next_id += 1
        threading.Thread(target=self._serve, args=(sock, conn_id), name="locator-%d" % conn_id,
                         daemon=True).start()

    def entries(self):
        """The scenario's entries with the double's own host and ports filled in."""
        result = []
        for shape in self.scenario.get("locator.entries"):
            host = shape.get("host") or self.ports("host")
            result.append(codec.LocatorEntry(
                host=host,
                tcp_port=self._port(shape.get("tcp_port", "access")),
                udp_port=self._port(shape.get("udp_port", "udp")),
                kind=parse_int(shape.get("kind", 1), "kind"),
                flags=parse_int(shape.get("flags", 0), "flags"),
                load=parse_int(shape.get("load", 0), "load")))
        return result

    def _port(self, value):
        if isinstance(value, str) and value in ("access", "udp", "udp_silent"):
            return self.ports(value)
        return parse_int(value, "locator port")

    def _serve(self, sock, conn_id):
        try:
            with sock:
                self._exchange(sock, conn_id)
        except Exception:
            log.exception("locator conn %d failed", conn_id)

    def _exchange(self, sock, conn_id):
        mode = self.scenario.get("locator.mode")
        if mode == "close":
            # An orderly close at once; the request is never read.
            log.info("locator conn %d: closed at once", conn_id)
            sock.shutdown(socket.SHUT_WR)
            self._wait_peer_close(sock)
            return
        record = {"channel": "locator", "conn": conn_id, "locate": None, "error": None}
        raw = _recv_exact(sock, codec.HEADER_SIZE, READ_TIMEOUT)
        if len(raw) < codec.HEADER_SIZE:
            record.update({"raw_hex": raw.hex(), "error": "locate request cut after %d bytes" % len(raw)})
            self._record_bad(record)
            return
        header = codec.Header.unpack(raw)
        record.update(header.as_dict())
        if not codec.HEADER_SIZE <= header.total_length <= MAX_REQUEST:
            record.update({"raw_hex": raw.hex(),
                           "error": "total length %d outside 20..%d" % (header.total_length, MAX_REQUEST)})
            self._record_bad(record)
            return
        raw += _recv_exact(sock, header.total_length - codec.HEADER_SIZE, READ_TIMEOUT)
        record["raw_hex"] = raw.hex()
        if len(raw) < header.total_length:
            record["error"] = "locate request cut: %d of %d bytes" % (len(raw), header.total_length)
            self._record_bad(record)
            return
        if header.header_length < codec.HEADER_SIZE or header.header_length > header.total_length:
            record["error"] = "header length %d outside 20..%d" % (header.header_length, header.total_length)
            self._record_bad(record)
            return
        try:
            tag, address, port = codec.parse_locate_body(raw[header.header_length:])
            record["locate"] = {"tag": tag, "address": address, "port": port}
        except codec.CodecError as e:
            record["error"] = str(e)
        if record["error"]:
            self._record_bad(record)
            return
        self.recorder.add(record)

        if mode == "no_reply":
            log.info("locator conn %d: request left unanswered", conn_id)
            self._wait_peer_close(sock, limit=None)
            return
        try:
            entries = [] if mode == "zero" else self.entries()
        except ScenarioError as e:
            log.warning("locator conn %d: bad locator entries: %s", conn_id, e)
            return
        reply = codec.locate_reply(entries, sequence=self.sequence.next())
        self._send_split(sock, reply)
        log.info("locator conn %d: answered with %d entries", conn_id, len(entries))
        self._wait_peer_close(sock)

    def _record_bad(self, record):
        log.warning("locator conn %d: bad locate request: %s", record["conn"], record["error"])
        self.recorder.add(record)

    def _send_split(self, sock, data):
        split = self.scenario.get("locator.split") or []
        delay = self.scenario.get("locator.split_delay_ms") / 1000.0
        pos = 0
        try:
            for size in split:
                if pos >= len(data):
                    break
                sock.sendall(data[pos:pos + parse_int(size, "split")])
                pos += parse_int(size, "split")
                threading.Event().wait(delay)
            if pos < len(data):
                sock.sendall(data[pos:])
        except OSError as e:
            log.info("locator: reply not sent whole: %s", e)

    def _wait_peer_close(self, sock, limit=LINGER_TIMEOUT):
        """Keeps the connection until the peer closes it, the double stops or limit seconds pass."""
        sock.settimeout(0.05)
        waited = 0.0
        while not self.stopping and (limit is None or waited < limit):
            try:
                if not sock.recv(1024):
                    return
            except socket.timeout:
                waited += 0.05
            except OSError:
                return


class HangingPort:
    """A TCP port on which a connect never completes, for a locator that cannot be reached in time.

    Its listen queue holds no more than one connection and is filled by the double itself and never
    accepted from, so the kernel drops further connection requests and the caller's connect waits.
    """

    def __init__(self):
        self.port = None
        self._sockets = []

    def start(self, host):
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.bind((host, 0))
        listener.listen(0)
        self.port = listener.getsockname()[1]
        self._sockets.append(listener)
        for _ in range(2):
            filler = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            filler.setblocking(False)
            try:
                filler.connect((host, self.port))
            except BlockingIOError:
                pass
            self._sockets.append(filler)
        return self.port

    def stop(self):
        for sock in self._sockets:
            sock.close()
