"""The authentication server behind the class-3 gate.

Every authentication request (access command 0x5003) and every acknowledgement of a push
(0x5003 or 0xD002) is decoded strictly (authcodec) into the packet's record, then
answered from the scenario: the answer command is the request's with its top digit 1
turned to 8, the serial is the request's, the body is the result code and what the
answer carries. auth_answers[command] scripts one command: its result, silence, a delay,
a replaced, extended, cut or lying body, a split into chunks, compression.

Pushes and server notices go out on demand through the control channel ("push"), each
in its own class-3 packet; the client's acknowledgements come back as requests and are
recorded like them.
"""

import logging
import struct
import threading
import time

from . import authcodec as ac
from . import codec
from . import record as rec
from .authscenario import check_script
from .control import ControlError
from .scenario import ScenarioError, parse_int

log = logging.getLogger("velmor_double.auth")

# Options of a push (and of a scripted answer) that shape the packet on its way out.
PACKET_OPTIONS = ("cut", "total_length", "chunks", "compress", "access_command", "delay_ms", "append_hex",
                  "body_hex")

# What a push carries when neither the scenario nor the control request names a field.
PUSH_DEFAULTS = {
    0x10000009: {"pstrSMessageId": "SM20240601000001", "nState": 1, "lSmsServerId": 7001,
                 "pstrToMobile": "13912345678", "pstrReport": "DELIVRD"},
    0x10000010: {"llMKeyId": 5001, "pstrSendUser": "13912345678", "pstrSendTime": "2024-06-01 09:30:00",
                 "llOrgId": 0, "llBillOrgId": 0, "pstrMsgContent": "收到，谢谢！"},
    0x10000029: {"pstrViewUrl": "http://127.0.0.1/notice/1", "pstrCreateTime": "2024-06-01 09:00:00",
                 "IMessageDetail": {"llMsgId": 6001, "nType": 41, "pstrMsgTitle": "系统通知",
                                    "pstrInstantMsgContent": "今晚十点系统维护。"}},
    0x10000030: {"bListenPhoneFlag": 1, "bDisplayPhoneFlag": 1, "pstrPhoneNO": "075512345678",
                 "IMessageDetail": {"llMsgId": 6002, "nType": 42, "pstrMsgTitle": "号码变更"}},
    0x10000031: {"pstrSeatPhone": "075512345678", "pstrNewDeptName": "客服部", "llNewDeptId": 31,
                 "pstrInstantPosition": "组长", "pstrUserName": "李娜",
                 "IMessageDetail": {"llMsgId": 6003, "nType": 43, "pstrMsgTitle": "成员变更"}},
    0x10000037: {"llOrgId": 0, "pstrPhoneNumber": "13912345678", "llMainKeyId": 3001, "nType": 1, "bBind": 1},
    0x10000058: {"nState": 1, "pstrSMessageId": "SM20240601000001", "lSmsServerId": 7001,
                 "pstrToMobile": "13912345678"},
    0x10000059: {"llOrgId": 0, "llBillOrgId": 0, "fromUserId": 10001, "lSmsServerId": 7002,
                 "pstrSMessageId": "IM20240601000001", "pstrReceiveMoblieNo": "13912345678",
                 "pstrMsgContent": "网页留言：请回电。"},
    0x10000060: {"nMessageType": 1, "llOrgId": 0, "bResend": 0},
    0x10000069: {"llOrgId": 0, "llUserId": 0},
    0x20000001: {"pstrQZID": None},
    0x20000002: {"pstrQZID": None},
    0x20000003: {},
}


def _merge_fields(*layers):
    """Later layers win; a nested record (a dict) is merged one level down."""
    out = {}
    for layer in layers:
        for key, value in (layer or {}).items():
            if isinstance(value, dict) and isinstance(out.get(key), dict):
                out[key] = dict(out[key], **value)
            else:
                out[key] = value
    return out


def _by_org(mapping, org):
    """The entry of an organisation in a map keyed by organisation id, else the "*" entry."""
    for key in (str(org), org, "*"):
        if key in mapping:
            return mapping[key]
    return None


def _with_org(entries, org):
    """Entries of a per-organisation list; those without llOrgId belong to the asked one."""
    return [dict({"llOrgId": org}, **entry) for entry in entries or []]


def _int(value, what):
    try:
        return parse_int(value, what)
    except ScenarioError as e:
        raise ControlError(str(e)) from None


class AuthServer:
    """Answers authentication requests; set as the gate's service by install()."""

    def __init__(self, service):
        self.service = service
        self.scenario = service.scenario
        self.sequence = service.sequence
        self._lock = threading.Lock()
        self._next_push_serial = None
        self._next_phone_id = None
        self._current_org = None
        self._sent = []

    # -- the gate's hooks -----------------------------------------------------

    def describe_request(self, access_command, record_bytes, auth, errors):
        """Adds the decoded request to the packet's record.

        A request for this server (0x5003, 0xD002) that does not fit is refused; the records the
        gate answers itself (login, logout, upgrade check) only get a note, as the gate is lenient.
        """
        try:
            auth.update(ac.decode_request(record_bytes))
        except ac.CodecError as e:
            error = "authentication request 0x%08X: %s" % (auth.get("command", 0), e)
            if access_command in (codec.CMD_AUTH_REQUEST, codec.CMD_PUSH_ACK):
                errors.append(error)
            else:
                auth["decode_error"] = error

    def handle_request(self, conn, packet, command, serial):
        request = ac.decode_request(packet.payload)
        conn.session["address"] = packet.header.source
        script = self.script(command)
        if not script.get("answer", True):
            log.info("conn %d: %s (serial %d) left unanswered", conn.id, request["method"], serial)
            return
        if command in ac.ACKNOWLEDGEMENTS and not script and \
                not self.scenario.get("auth.answer_acknowledgements"):
            return
        try:
            data = self.answer(conn, request, script)
        except (TypeError, ValueError, ScenarioError) as e:
            log.warning("conn %d: no answer to %s (serial %d): the scenario's data do not encode: %s",
                        conn.id, request["method"], serial, e)
            return
        access_command = script.get("access_command", self.scenario.get("auth.answer_access_command"))
        self.deliver(conn, data, script, request_packet=packet, access_command=access_command)

    # -- answers ----------------------------------------------------------------

    def script(self, command):
        for key, value in self.scenario.get("auth_answers").items():
            if parse_int(key, "auth_answers key") == command:
                return value
        return {}

    def answer(self, conn, request, script):
        """The whole answer packet to a decoded request, as the script shapes it."""
        command = request["command"]
        natural = command if command in ac.ACKNOWLEDGEMENTS else ac.answer_command(command)
        result = script.get("result")
        if "body_hex" in script:
            body = b"" if result is None else struct.pack(">H", parse_int(result) & 0xFFFF)
            body += bytes.fromhex(script["body_hex"])
        elif command == 0x10000001:
            body = self._login_body(conn, request, result)
        else:
            result = self._default_result(command) if result is None else parse_int(result)
            with_data = script.get("data", result == 0)
            fields = self.answer_fields(conn, request) if with_data else {}
            body = ac.answer_body(natural, result, fields)
        body += bytes.fromhex(script.get("append_hex") or "")
        answer_command = parse_int(script.get("command", natural))
        answer_serial = parse_int(script.get("serial", request["serial"]))
        return rec.record(answer_command, answer_serial, body)

    def _default_result(self, command):
        if command == 0x10000051:
            return parse_int(self.scenario.get("upgrade.result"))
        return 0

    def _login_body(self, conn, request, forced):
        """A login that came as an authentication request: the gate's account rules decide."""
        gate = self.service.auth_gate
        result, items = gate.login_outcome(request["sAccount"], request["sPassword"].encode("utf-8"))
        if forced is not None:
            result = parse_int(forced)
        if result in (0, 5, 6):
            conn.session["logged_in"] = request["sAccount"]
        return struct.pack(">H", result & 0xFFFF) + items

    def _account(self, conn):
        return self.scenario.account(conn.session.get("logged_in", "")) or {}

    def current_org(self):
        with self._lock:
            if self._current_org is not None:
                return self._current_org
        last = self.scenario.get("auth.last_org")
        if last is not None:
            return parse_int(last)
        orgs = self.scenario.get("auth.orgs")
        return orgs[0].get("llOrgId", 0) if orgs else 0

    def _next(self, attr, start_key):
        with self._lock:
            value = getattr(self, attr)
            if value is None:
                value = parse_int(self.scenario.get(start_key))
            setattr(self, attr, value + 1)
            return value

    def answer_fields(self, conn, request):
        """The record fields of the answer to a request, from the scenario's data."""
        command = request["command"]
        auth = self.scenario.get("auth")
        org = request.get("llOrgId", 0)
        if command == 0x10000003:
            qzid = self._account(conn).get("qzid")
            return {"pstrQZID": qzid}
        if command == 0x10000004:
            return {"OrgArray": auth["orgs"]}
        if command == 0x10000005:
            state = _by_org(auth["org_states"], org)
            if state is None:
                listed = [o for o in auth["orgs"] if o.get("llOrgId", 0) == org]
                state = listed[0].get("nStatus", 0) if listed else -1
            return {"nState": state}
        if command == 0x10000006:
            return {"OutPhoneArray": _with_org(_by_org(auth["out_phones"], org), org)}
        if command == 0x10000007:
            return _by_org(auth["balances"], org) or {}
        if command in (0x10000008, 0x10000057):
            return auth["send_sm"]
        if command == 0x10000011:
            return {"SeatPhoneArray": _with_org(_by_org(auth["seat_phones"], org), org)}
        if command == 0x10000013:
            detail = _by_org(auth["user_details"], org)
            if detail is None:
                return {}
            detail = dict({"llOrgId": org}, **detail)
            arrays = {name: _with_org(detail.pop(name, None), org) for name in ("PhoneArray", "EmailArray",
                                                                                 "IMArray")}
            return dict(arrays, LADetail=detail)
        if command == 0x10000015:
            return {"llUserPhoneId": self._next("_next_phone_id", "auth.new_seat_phone_id")}
        if command == 0x10000017:
            return auth["xrc_login"]
        if command == 0x10000022:
            return auth["sm_max_length"]
        if command == 0x10000023:
            number = request["sMobilePhoneNO"]
            mobile = auth["mobile_details"].get(number, auth["mobile_details"].get("*"))
            return {"MobileDetail": mobile} if mobile is not None else {}
        if command == 0x10000024:
            return _by_org(auth["consume_limits"], org) or {}
        if command in (0x10000026, 0x10000027):
            fields = dict(_by_org(auth["balances"], org) or {})
            fields.update(_by_org(auth["consume_limits"], org) or {})
            fields.update(_by_org(auth["call_rates"], org) or {})
            if command == 0x10000026:
                fields["nServiceType"] = request["uServiceType"]
                for name in ("pstrCallPhoneNo", "pstrCalledPhoneNo"):
                    if name in request:
                        fields[name] = request[name]
            else:
                for name in ("llUserId", "llOrgId", "pstrCallPhoneNo", "pstrCalledPhoneNo"):
                    fields[name] = request[name]
            return fields
        if command == 0x10000032:
            return _by_org(auth["phone_permissions"], org) or {}
        if command == 0x10000043:
            if auth["area_code"] is not None:
                return auth["area_code"]
            account = self._account(conn)
            return {"pstrAreaCode": account.get("area_code"), "pstrQZID": account.get("qzid")}
        if command == 0x10000045:
            return {"llOrgId": self.current_org()}
        if command == 0x10000046:
            with self._lock:
                self._current_org = org
            return {"llOrgId": org}
        if command == 0x10000047:
            return {"XrcIPArray": _by_org(auth["xrc_servers"], org) or []}
        if command == 0x10000048:
            return {"XrcAccountArray": _by_org(auth["xrc_accounts"], org) or []}
        return {}

    # -- pushes -----------------------------------------------------------------

    def push(self, conn, command, fields=None, serial=None, options=None):
        """Sends a push or server notice; returns the authentication packet sent."""
        options = options or {}
        if "body_hex" in options:
            body = bytes.fromhex(options["body_hex"])
        else:
            if command not in ac.PUSHES:
                raise ControlError("0x%08X is no push or notice (known: %s)" % (
                    command, ", ".join("0x%08X" % c for c in sorted(ac.PUSHES))))
            configured = None
            for key, value in self.scenario.get("auth.pushes").items():
                if parse_int(key) == command:
                    configured = value
            merged = _merge_fields(PUSH_DEFAULTS.get(command), configured, fields)
            if command == 0x20000001 and merged.get("pstrQZID") is None:
                merged["pstrQZID"] = self._account(conn).get("qzid")
            try:
                body = ac.push_body(command, merged)
            except (TypeError, ValueError, KeyError) as e:
                raise ControlError("fields do not fit push 0x%08X: %s" % (command, e)) from None
        body += bytes.fromhex(options.get("append_hex") or "")
        if serial is None:
            serial = self._next("_next_push_serial", "auth.first_push_serial")
        data = rec.record(command, serial, body)
        access_command = options.get("access_command", self.scenario.get("auth.push_access_command"))
        data, written = self.deliver(conn, data, options, access_command=access_command)
        if not written:
            raise ControlError("connection %d is closed" % conn.id)
        return serial, data

    # -- sending ----------------------------------------------------------------

    def deliver(self, conn, data, options, request_packet=None, access_command=codec.CMD_AUTH_ANSWER):
        """Shapes an authentication packet (cut, lying length, chunks) and sends it in class-3 packets.

        Returns the authentication bytes as they leave (before chunking and compression) and
        whether they could be written (a delayed packet counts as written).
        """
        if options.get("cut") is not None:
            data = data[:parse_int(options["cut"])]
            if len(data) >= 4:
                data = rec.with_total_length(data, len(data))
        if options.get("total_length") is not None and len(data) >= 4:
            data = rec.with_total_length(data, parse_int(options["total_length"]))
        pieces = self._chunks(data, options.get("chunks"))
        compress = options.get("compress")
        if compress is None:
            mode = self.scenario.get("compress_answers")
            asked = request_packet is not None and request_packet.compression is not None and \
                request_packet.compression[1] == 1
            compress = mode == "always" or (mode == "asked" and asked)
        destination = request_packet.header.source if request_packet is not None else \
            conn.session.get("address", codec.CLIENT_START)
        wire = b"".join(codec.build_packet(codec.CLASS_AUTH, parse_int(access_command), piece,
                                           sequence=self.sequence.next(), source=codec.AUTH_SERVER,
                                           destination=destination, compress=bool(compress))
                        for piece in pieces)
        delay_ms = parse_int(options.get("delay_ms") or 0)
        self._note_sent(conn, data, delay_ms)
        if delay_ms > 0:
            timer = threading.Timer(delay_ms / 1000.0, conn.send, args=(wire,))
            timer.daemon = True
            timer.start()
            return data, True
        return data, conn.send(wire)

    @staticmethod
    def _chunks(data, chunks):
        if not chunks:
            return [data]
        sizes = [rec.HEADER_SIZE] if chunks == "header" else [parse_int(size) for size in chunks]
        return codec.split_bytes(data, sizes)

    def _note_sent(self, conn, data, delay_ms):
        entry = {"conn": conn.id, "time": round(time.time(), 3), "delay_ms": delay_ms, "bytes": len(data),
                 "hex": data.hex()}
        if len(data) >= rec.HEADER_SIZE:
            length, command, serial = rec.read_header(data)
            entry.update({"length": length, "command": command, "command_hex": "0x%08X" % command,
                          "name": ac.command_name(command), "serial": serial})
        with self._lock:
            self._sent.append(entry)
        log.info("conn %d: sent %s", conn.id, entry.get("name", "a cut packet"))

    def sent(self, command=None):
        with self._lock:
            return [e for e in self._sent if command is None or e.get("command") == command]


class AuthControl:
    """The authentication server's control commands."""

    def __init__(self, service, server):
        self.service = service
        self.server = server
        self.commands = {
            "push": self._push,
            "set_answer": self._set_answer,
            "silence_command": self._silence_command,
            "auth_requests": self._auth_requests,
            "auth_sent": self._auth_sent,
        }

    def _conn(self, request):
        conn_id = request.get("conn")
        conn = self.service.access.connection(None if conn_id is None else _int(conn_id, "conn"))
        if conn is None or not conn.open:
            raise ControlError("no open access connection" if conn_id is None
                               else "no open access connection %s" % conn_id)
        return conn

    @staticmethod
    def _command(request):
        if request.get("command") is None:
            raise ControlError("command is missing")
        return _int(request["command"], "command")

    @staticmethod
    def _options(request):
        options = {key: request[key] for key in PACKET_OPTIONS if request.get(key) is not None}
        try:
            check_script("push", options)
        except ScenarioError as e:
            raise ControlError(str(e)) from None
        return options

    def _push(self, request):
        command = self._command(request)
        fields = request.get("fields") or {}
        if not isinstance(fields, dict):
            raise ControlError("fields needs an object")
        serial = None if request.get("serial") is None else _int(request["serial"], "serial")
        conn = self._conn(request)
        serial, data = self.server.push(conn, command, fields, serial, self._options(request))
        return {"conn": conn.id, "command": command, "command_hex": "0x%08X" % command, "serial": serial,
                "bytes": len(data), "hex": data.hex()}

    def _set_answer(self, request):
        command = self._command(request)
        key = "auth_answers.0x%08X" % command
        answers = self.service.scenario.get("auth_answers")
        for existing in list(answers):
            if parse_int(existing) == command:
                del answers[existing]
        if not request.get("clear"):
            answers["0x%08X" % command] = {k: v for k, v in request.items()
                                           if k not in ("cmd", "command", "clear")}
        self.service.scenario.set("auth_answers", answers)
        return {"key": key, "script": answers.get("0x%08X" % command)}

    def _silence_command(self, request):
        command = self._command(request)
        answers = self.service.scenario.get("auth_answers")
        script = {}
        for existing in list(answers):
            if parse_int(existing) == command:
                script = answers.pop(existing)
        script["answer"] = not request.get("on", True)
        answers["0x%08X" % command] = script
        self.service.scenario.set("auth_answers", answers)
        return {"script": script}

    def _auth_requests(self, request):
        filters = {"channel": "access", "class": codec.CLASS_AUTH}
        for key in ("conn", "since"):
            if request.get(key) is not None:
                filters[key] = _int(request[key], key)
        if request.get("command") is not None:
            filters["auth_command"] = self._command(request)
        if request.get("count") is not None:
            found, records = self.service.recorder.wait(
                count=_int(request["count"], "count"),
                timeout=_int(request.get("timeout_ms", 5000), "timeout_ms") / 1000.0, **filters)
        else:
            found, records = True, self.service.recorder.find(**filters)
        requests = [dict(r["auth"], n=r["n"], conn=r["conn"], time=r["time"], access_command=r["command"],
                         error=r["error"]) for r in records if r.get("auth")]
        if not found:
            return {"ok": False, "error": "timeout", "requests": requests}
        return {"requests": requests}

    def _auth_sent(self, request):
        command = None if request.get("command") is None else self._command(request)
        return {"sent": self.server.sent(command)}


def install(service):
    """Puts the authentication server behind the class-3 gate and adds its control commands."""
    server = AuthServer(service)
    service.auth_gate.service = server
    service.control.commands.update(AuthControl(service, server).commands)
    return server
