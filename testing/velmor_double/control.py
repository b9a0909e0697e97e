"""The control channel: one JSON request per line, one JSON answer per line.

Tests use it to read what the double received, to wait for it, and to play faults
at the moment they choose, without sleeping.
"""

import json
import logging
import struct
import threading

from . import codec
from . import record as rec
from .listener import TcpListener
from .scenario import ScenarioError, item_value, parse_int

log = logging.getLogger("velmor_double.control")

MAX_LINE = 4 << 20
DEFAULT_WAIT_MS = 5000


class ControlError(Exception):
    pass


def _number(request, key, default=None):
    if request.get(key) is None:
        if default is None:
            raise ControlError("%s is missing" % key)
        return default
    try:
        return parse_int(request[key], key)
    except ScenarioError as e:
        raise ControlError(str(e)) from None


def _hex(request, key):
    try:
        return bytes.fromhex(request.get(key) or "")
    except (TypeError, ValueError):
        raise ControlError("%s is not hex" % key) from None


def _address(shape, default):
    if shape is None:
        return default
    if not isinstance(shape, dict):
        raise ControlError("an address needs an object {kind, sub, number}")
    return codec.Address(_number(shape, "kind"), _number(shape, "sub", 0xFF), _number(shape, "number", 0xFFFF))


def build_from_spec(shape, sequence):
    """An access packet from a control request's description (see the README)."""
    if not isinstance(shape, dict):
        raise ControlError("a packet needs an object")
    items = b""
    for item in shape.get("items") or []:
        try:
            items += codec.ext_item(parse_int(item.get("type"), "item type"), item_value(item))
        except (ScenarioError, AttributeError) as e:
            raise ControlError("bad item %r: %s" % (item, e)) from None
    data = codec.build_packet(
        _number(shape, "class"), _number(shape, "command"), _hex(shape, "payload_hex"),
        items=items, sequence=_number(shape, "sequence", sequence.next()),
        flags=_number(shape, "flags", codec.FLAGS_PACKET),
        source=_address(shape.get("source"), codec.BROADCAST),
        destination=_address(shape.get("destination"), codec.CLIENT_START),
        compress=bool(shape.get("compress")), answer_flag=_number(shape, "answer_flag", 0),
        trailer=_hex(shape, "trailer_hex"))
    # Deliberately wrong lengths, for robustness tests of the receiver.
    if shape.get("total_length") is not None:
        data = data[:4] + struct.pack(">I", _number(shape, "total_length")) + data[8:]
    if shape.get("header_length") is not None:
        data = data[:18] + struct.pack(">H", _number(shape, "header_length")) + data[20:]
    return data


class ControlServer(TcpListener):
    def __init__(self, service):
        super().__init__("control-accept")
        self.service = service
        self.commands = {
            "ping": lambda r: {},
            "received": self._received,
            "wait_received": self._wait_received,
            "clear": self._clear,
            "connections": self._connections,
            "wait_connected": self._wait_connected,
            "wait_closed": self._wait_closed,
            "drop": self._drop,
            "silence": lambda r: self._switch("heartbeat.answer", not r.get("on", True)),
            "stall": lambda r: self._switch("access.stall", bool(r.get("on", True))),
            "send_conflict": self._send_conflict,
            "send_packet": self._send_packet,
            "send_packets": self._send_packets,
            "send_auth": self._send_auth,
            "send_raw": self._send_raw,
            "send_truncated": self._send_truncated,
            "send_oversized": self._send_oversized,
            "set": self._set,
            "get": self._get,
        }

    def accepted(self, sock, peer):
        threading.Thread(target=self._serve, args=(sock,), name="control", daemon=True).start()

    def _serve(self, sock):
        with sock, sock.makefile("rb") as reader:
            while not self.stopping:
                try:
                    line = reader.readline(MAX_LINE)
                except OSError:
                    return
                if not line:
                    return
                if not line.strip():
                    continue
                answer = self.execute_line(line)
                try:
                    sock.sendall(json.dumps(answer, ensure_ascii=False).encode("utf-8") + b"\n")
                except OSError:
                    return

    def execute_line(self, line):
        try:
            request = json.loads(line)
        except (json.JSONDecodeError, UnicodeDecodeError) as e:
            return {"ok": False, "error": "request is not JSON: %s" % e}
        if not isinstance(request, dict):
            return {"ok": False, "error": "request must be a JSON object"}
        return self.execute(request)

    def execute(self, request):
        command = self.commands.get(request.get("cmd"))
        if command is None:
            return {"ok": False, "error": "unknown cmd %r" % request.get("cmd")}
        try:
            answer = command(request)
        except (ControlError, ScenarioError) as e:
            return {"ok": False, "error": str(e)}
        except Exception as e:
            log.exception("control command %r failed", request.get("cmd"))
            return {"ok": False, "error": "%s: %s" % (type(e).__name__, e)}
        if "ok" not in answer:
            answer = dict(answer, ok=True)
        return answer

    # -- records ------------------------------------------------------------

    @staticmethod
    def _filters(request):
        filters = {key: request.get(key) for key in ("channel", "class", "command", "since", "conn",
                                                     "auth_command")}
        try:
            for key in ("class", "command", "since", "conn", "auth_command"):
                if filters[key] is not None:
                    filters[key] = parse_int(filters[key], key)
        except ScenarioError as e:
            raise ControlError(str(e)) from None
        return filters

    def _received(self, request):
        return {"packets": self.service.recorder.find(**self._filters(request))}

    def _wait_received(self, request):
        found, packets = self.service.recorder.wait(
            count=_number(request, "count", 1),
            timeout=_number(request, "timeout_ms", DEFAULT_WAIT_MS) / 1000.0,
            **self._filters(request))
        if not found:
            return {"ok": False, "error": "timeout", "packets": packets}
        return {"packets": packets}

    def _clear(self, request):
        self.service.recorder.clear()
        return {}

    # -- connections --------------------------------------------------------

    def _connections(self, request):
        return {"connections": [c.describe() for c in self.service.access.connections()]}

    def _wait_connected(self, request):
        conn = self.service.access.wait_connected(_number(request, "timeout_ms", DEFAULT_WAIT_MS) / 1000.0,
                                                  _number(request, "count", 1))
        if conn is None:
            return {"ok": False, "error": "timeout"}
        return {"connection": conn.describe()}

    def _wait_closed(self, request):
        conn = self._conn(request, open_only=False)
        if not conn.closed.wait(_number(request, "timeout_ms", DEFAULT_WAIT_MS) / 1000.0):
            return {"ok": False, "error": "timeout"}
        return {"connection": conn.describe()}

    def _conn(self, request, open_only=True):
        conn_id = request.get("conn")
        conn = self.service.access.connection(None if conn_id is None else _number(request, "conn"))
        if conn is None or (open_only and not conn.open):
            raise ControlError("no open access connection" if conn_id is None
                               else "no open access connection %s" % conn_id)
        return conn

    def _drop(self, request):
        how = request.get("how", "close")
        if how not in ("close", "reset"):
            raise ControlError("how must be close or reset")
        targets = [self._conn(request)] if request.get("conn") is not None else \
            self.service.access.connections(open_only=True)
        for conn in targets:
            conn.drop(how)
        return {"dropped": [c.id for c in targets]}

    # -- sending ------------------------------------------------------------

    def _send(self, request, data):
        conn = self._conn(request)
        split = request.get("split") or []
        try:
            split = [parse_int(s, "split") for s in split]
        except (ScenarioError, TypeError) as e:
            raise ControlError(str(e)) from None
        if not conn.send(data, split=split, delay_ms=_number(request, "delay_ms", 0)):
            raise ControlError("connection %d is closed" % conn.id)
        return {"conn": conn.id, "bytes": len(data), "hex": data.hex()}

    def _send_conflict(self, request):
        return self._send(request, build_from_spec(
            {"class": codec.CLASS_CONFLICT, "command": codec.CMD_CONFLICT}, self.service.sequence))

    def _send_packet(self, request):
        return self._send(request, build_from_spec(request, self.service.sequence))

    def _send_packets(self, request):
        packets = request.get("packets")
        if not isinstance(packets, list) or not packets:
            raise ControlError("packets needs a non-empty list")
        return self._send(request, b"".join(build_from_spec(p, self.service.sequence) for p in packets))

    def _send_auth(self, request):
        body = b""
        if request.get("result") is not None:
            body += struct.pack(">H", _number(request, "result"))
        body += _hex(request, "body_hex")
        shape = {
            "class": codec.CLASS_AUTH,
            "command": request.get("access_command", codec.CMD_AUTH_ANSWER),
            "payload_hex": rec.record(_number(request, "command"), _number(request, "serial", 0), body).hex(),
            "compress": request.get("compress", False),
        }
        return self._send(request, build_from_spec(shape, self.service.sequence))

    def _send_raw(self, request):
        return self._send(request, _hex(request, "hex"))

    def _send_truncated(self, request):
        shape = request.get("packet") or {"class": codec.CLASS_LINK, "command": codec.CMD_HEARTBEAT_ANSWER}
        data = build_from_spec(shape, self.service.sequence)
        keep = _number(request, "keep")
        answer = self._send(request, data[:keep])
        if request.get("close", True):
            self._conn(request).drop("close")
        return answer

    def _send_oversized(self, request):
        total = _number(request, "total", 100_000_000)
        send = _number(request, "send", 64)
        data = codec.Header(cls=_number(request, "class", codec.CLASS_AUTH),
                            command=_number(request, "command", codec.CMD_AUTH_ANSWER),
                            total_length=total, sequence=self.service.sequence.next()).pack()
        return self._send(request, data + bytes(max(0, send - len(data))))

    # -- scenario -----------------------------------------------------------

    def _switch(self, key, value):
        self.service.scenario.set(key, value)
        return {key: value}

    def _set(self, request):
        if not isinstance(request.get("key"), str):
            raise ControlError("key is missing")
        self.service.scenario.set(request["key"], request.get("value"))
        return {}

    def _get(self, request):
        return {"value": self.service.scenario.get(request.get("key"))}
