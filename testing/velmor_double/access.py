"""The access server: one TCP link per client, packets framed by the access header.

Every packet received is recorded, then handed to the handler of its access class.
Handlers are plain objects with handle(connection, packet) and, optionally,
describe(packet, record) that adds class-specific fields to the record (and errors
to packet.errors, which keeps the packet from being handled). Classes without a
handler are recorded only; later services (authentication, call control) plug in
by setting server.handlers[class].
"""

import logging
import select
import socket
import struct
import threading

from . import codec
from .listener import POLL_SECONDS, TcpListener

log = logging.getLogger("velmor_double.access")

# The address each class's server answers from: the destination the client uses for it.
SERVER_ADDRESS = {
    codec.CLASS_CONTACT: codec.CONTACT_SERVER,
    codec.CLASS_AUTH: codec.AUTH_SERVER,
    codec.CLASS_CALL: codec.CALL_SERVER,
}


class Connection:
    """One accepted access link: a reader thread plus serialised writes."""

    def __init__(self, server, conn_id, sock, peer):
        self.server = server
        self.id = conn_id
        self.sock = sock
        self.peer = "%s:%d" % peer[:2]
        self.session = {}          # what handlers learn about the client (account, login mode...)
        self.open = True
        self.closed = threading.Event()
        self._send_lock = threading.Lock()
        self._drop_how = None
        self._thread = threading.Thread(target=self._run, name="access-%d" % conn_id, daemon=True)

    def start(self):
        self._thread.start()

    def describe(self):
        return {"id": self.id, "peer": self.peer, "open": self.open}

    # -- writing ------------------------------------------------------------

    def send(self, data, split=None, delay_ms=0):
        """Writes data; split gives byte counts of the first writes, delay_ms the pause between them.

        Returns False when the link is gone.
        """
        pieces = codec.split_bytes(data, split)
        with self._send_lock:
            if not self.open:
                return False
            try:
                for i, piece in enumerate(pieces):
                    if i and delay_ms:
                        threading.Event().wait(delay_ms / 1000.0)
                    self.sock.sendall(piece)
            except OSError as e:
                log.warning("conn %d: send failed: %s", self.id, e)
                return False
        return True

    def answer(self, request, cls, command, payload, may_compress=True):
        """Sends an answer to a received packet, compressed when the scenario and the request say so."""
        mode = self.server.scenario.get("compress_answers")
        asked = request.compression is not None and request.compression[1] == 1
        compress = may_compress and (mode == "always" or (mode == "asked" and asked))
        data = codec.build_packet(cls, command, payload, sequence=self.server.sequence.next(),
                                  source=SERVER_ADDRESS.get(cls, codec.BROADCAST),
                                  destination=request.header.source, compress=compress)
        return self.send(data)

    # -- closing ------------------------------------------------------------

    def drop(self, how="close", timeout=2.0):
        """Ends the link: "close" (orderly FIN) or "reset" (RST). Waits until it is closed."""
        self._drop_how = how
        if threading.current_thread() is self._thread:
            self.close_now(how)
        else:
            self.closed.wait(timeout)
        return not self.open

    def close_now(self, how):
        """Closes the link at once; called by the reader thread itself, or before it was started."""
        with self._send_lock:
            if not self.open:
                return
            self.open = False
            try:
                if how == "reset":
                    self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                self.sock.close()
            except OSError:
                pass
        log.info("conn %d: closed (%s)", self.id, how)
        self.closed.set()
        self.server.connection_changed()

    # -- reading ------------------------------------------------------------

    def _run(self):
        buf = bytearray()
        how = "peer"
        try:
            while not self.server.stopping:
                if self._drop_how:
                    how = self._drop_how
                    break
                if self.server.scenario.get("access.stall"):
                    threading.Event().wait(POLL_SECONDS / 2)
                    continue
                # Bytes read just before a stall began are still waiting in buf.
                if not self._frame(buf):
                    how = "bad input"
                    break
                readable, _, _ = select.select([self.sock], [], [], POLL_SECONDS)
                if not readable:
                    continue
                try:
                    data = self.sock.recv(65536)
                except OSError as e:
                    log.info("conn %d: read failed: %s", self.id, e)
                    break
                if not data:
                    log.info("conn %d: peer closed the link", self.id)
                    break
                buf += data
                if not self._frame(buf):
                    how = "bad input"
                    break
        except Exception:   # the double must outlive its own faults
            log.exception("conn %d: reader failed", self.id)
        self.close_now(self._drop_how or how)

    def _frame(self, buf):
        """Handles every whole packet held in buf; False when the stream cannot be framed any more."""
        max_packet = self.server.scenario.get("access.max_packet")
        while len(buf) >= codec.HEADER_SIZE and not self.server.scenario.get("access.stall"):
            header = codec.Header.unpack(buf)
            if header.total_length < codec.HEADER_SIZE or header.total_length > max_packet:
                error = "total length %d outside 20..%d: the stream cannot be framed" % (
                    header.total_length, max_packet)
                log.warning("conn %d: bad packet: %s; closing", self.id, error)
                record = {"channel": "access", "conn": self.id}
                record.update(header.as_dict())
                record.update({"raw_hex": bytes(buf[:codec.HEADER_SIZE]).hex(), "error": error})
                self.server.recorder.add(record)
                return False
            if len(buf) < header.total_length:
                break
            raw = bytes(buf[:header.total_length])
            del buf[:header.total_length]
            self.server.receive(self, raw)
        return True


class AccessServer(TcpListener):
    def __init__(self, scenario, recorder, sequence):
        super().__init__("access-accept")
        self.scenario = scenario
        self.recorder = recorder
        self.sequence = sequence
        self.handlers = {}
        self._cond = threading.Condition()
        self._connections = []
        self._next_id = 1

    def stop(self):
        super().stop()
        for conn in self.connections():
            conn.drop("close", timeout=1)

    def accepted(self, sock, peer):
        with self._cond:
            conn = Connection(self, self._next_id, sock, peer)
            self._next_id += 1
            self._connections.append(conn)
            self._cond.notify_all()
        log.info("conn %d: accepted from %s", conn.id, conn.peer)
        if self.scenario.get("access.close_on_accept"):
            conn.close_now("close_on_accept")
        else:
            conn.start()

    # -- connections --------------------------------------------------------

    def connections(self, open_only=False):
        with self._cond:
            return [c for c in self._connections if c.open or not open_only]

    def connection(self, conn_id=None):
        """The connection with this id, or the newest open one; None when there is none."""
        with self._cond:
            if conn_id is not None:
                return next((c for c in self._connections if c.id == conn_id), None)
            return next((c for c in reversed(self._connections) if c.open), None)

    def connection_changed(self):
        with self._cond:
            self._cond.notify_all()

    def wait_connected(self, timeout, count=1):
        """Waits until at least count connections were accepted; returns the newest, or None."""
        with self._cond:
            if not self._cond.wait_for(lambda: len(self._connections) >= count, timeout):
                return None
            return self._connections[-1]

    def wait_closed(self, conn, timeout):
        return conn.closed.wait(timeout)

    # -- received packets ---------------------------------------------------

    def receive(self, conn, raw):
        """Records one framed packet and hands it to its class's handler (bad packets are dropped)."""
        packet = codec.decode_packet(raw)
        record = packet_record(packet, conn.id)
        handler = self.handlers.get(packet.header.cls)
        describe = getattr(handler, "describe", None)
        if describe and not packet.errors:
            try:
                describe(packet, record)
            except Exception as e:   # a describer's slip must not stop the recording
                log.exception("conn %d: describing a packet failed", conn.id)
                packet.errors.append("describe failed: %s" % e)
        if packet.errors:
            record["error"] = "; ".join(packet.errors)
            log.warning("conn %d: bad packet class 0x%02X command 0x%04X dropped: %s", conn.id,
                        packet.header.cls, packet.header.command, record["error"])
        self.recorder.add(record)
        log.debug("conn %d: received class 0x%02X command 0x%04X, %d bytes", conn.id,
                  packet.header.cls, packet.header.command, len(raw))
        if packet.errors or handler is None:
            return
        try:
            handler.handle(conn, packet)
        except Exception:
            log.exception("conn %d: handling class 0x%02X command 0x%04X failed", conn.id,
                          packet.header.cls, packet.header.command)


def packet_record(packet, conn_id):
    record = {"channel": "access", "conn": conn_id}
    record.update(packet.header.as_dict())
    record.update({
        "items": [item.as_dict() for item in packet.items],
        "compression": ({"request": packet.compression[0], "answer": packet.compression[1]}
                        if packet.compression else None),
        "payload_hex": packet.payload.hex(),
        "raw_hex": packet.raw.hex(),
        "login_mode": None,
        "auth": None,
        "error": None,
    })
    return record


class LinkHandler:
    """Class 0xE8: heartbeats. Answering can be switched off (silence)."""

    def __init__(self, server):
        self.server = server

    def handle(self, conn, packet):
        if packet.header.command == codec.CMD_HEARTBEAT and \
                self.server.scenario.get("heartbeat.answer"):
            conn.answer(packet, codec.CLASS_LINK, codec.CMD_HEARTBEAT_ANSWER, b"", may_compress=False)

