"""Class 3 at the access server: login, logout and upgrade check are answered here;

authentication requests (0x5003) go to the authentication service behind the gate.
The default service answers from the scenario's canned "auth_answers"; a full
authentication server replaces it by setting gate.service.
"""

import logging
import struct

from . import codec
from . import record as rec
from .authcodec import answer_command
from .scenario import ScenarioError, item_value, parse_int

log = logging.getLogger("velmor_double.auth")

CLIENT_RECORDS = {codec.CMD_LOGIN, codec.CMD_LOGOUT, codec.CMD_UPGRADE, codec.CMD_AUTH_REQUEST,
                  codec.CMD_PUSH_ACK}


def _text(data):
    return data.decode("gbk", errors="replace")


class CannedAuthAnswers:
    """Answers an authentication request from scenario["auth_answers"][its command]:

    {"result": n or null, "body_hex": "...", "answer": true, "access_command": "0xD003"}.
    """

    def __init__(self, scenario):
        self.scenario = scenario

    def handle_request(self, conn, packet, command, serial):
        canned = None
        for key, value in self.scenario.get("auth_answers").items():
            if parse_int(key, "auth_answers key") == command:
                canned = value
        if canned is None or not canned.get("answer", True):
            return
        body = b""
        if canned.get("result") is not None:
            body += struct.pack(">H", parse_int(canned["result"], "result"))
        body += bytes.fromhex(canned.get("body_hex", ""))
        access_command = parse_int(canned.get("access_command", codec.CMD_AUTH_ANSWER), "access_command")
        conn.answer(packet, codec.CLASS_AUTH, access_command,
                    rec.record(answer_command(command), serial, body))


class AuthGate:
    def __init__(self, scenario):
        self.scenario = scenario
        # Behind the gate: answers 0x5003 requests with handle_request(conn, packet, command, serial).
        self.service = CannedAuthAnswers(scenario)
        # Access commands of class 3 that the gate answers; anything else is recorded only.
        self.commands = {
            codec.CMD_LOGIN: self._login,
            codec.CMD_LOGOUT: self._logout,
            codec.CMD_UPGRADE: self._upgrade,
            codec.CMD_AUTH_REQUEST: self._request,
            codec.CMD_PUSH_ACK: self._request,
        }

    # -- recording ----------------------------------------------------------

    def describe(self, packet, record):
        command = packet.header.command
        if command not in CLIENT_RECORDS:
            return
        payload = packet.payload
        if command in (codec.CMD_LOGIN, codec.CMD_LOGOUT):
            payload, mode, error = codec.split_login_mode(payload)
            record["login_mode"] = mode
            if error:
                packet.errors.append(error)
        try:
            length, auth_command, serial = rec.read_header(payload)
        except codec.CodecError as e:
            packet.errors.append("authentication %s" % e)
            return
        auth = {"length": length, "command": auth_command, "command_hex": "0x%08X" % auth_command,
                "serial": serial}
        if command == codec.CMD_LOGIN:
            try:
                _, account, password = codec.parse_login_record(payload)
            except codec.CodecError as e:
                packet.errors.append(str(e))
            else:
                auth["account"] = _text(account)
                auth["password"] = _text(password)
        record["auth"] = auth
        # The service behind the gate may read the whole record (and refuse what it answers itself).
        describe = getattr(self.service, "describe_request", None)
        if describe:
            describe(command, payload, auth, packet.errors)

    # -- answering ----------------------------------------------------------

    def handle(self, conn, packet):
        command = self.commands.get(packet.header.command)
        if command:
            command(conn, packet)

    def _request(self, conn, packet):
        _, auth_command, serial = rec.read_header(packet.payload)
        self.service.handle_request(conn, packet, auth_command, serial)

    def _login(self, conn, packet):
        record, mode, _ = codec.split_login_mode(packet.payload)
        serial, account, password = codec.parse_login_record(record)
        name = _text(account)
        conn.session["account"] = name
        if mode is not None:
            conn.session["login_mode"] = mode
        if not self.scenario.get("login.answer"):
            log.info("conn %d: login of %r left unanswered", conn.id, name)
            return
        result, items = self.login_outcome(name, password)
        log.info("conn %d: login of %r answered with result %d", conn.id, name, result)
        # 5 and 6 let the account in with its registration left to complete.
        if result in (0, 5, 6):
            conn.session["logged_in"] = name
        body = struct.pack(">H", result) + items
        conn.answer(packet, codec.CLASS_AUTH, codec.CMD_LOGIN_ANSWER,
                    rec.record(answer_command(codec.AUTH_LOGIN), serial, body))

    def login_outcome(self, name, password):
        """(result, item bytes) of a login: items only for a known account whose password matched."""
        login = self.scenario.get("login")
        account = self.scenario.account(name)
        if account is None:
            result, items = login["unknown_account_result"], b""
        elif login["check_password"] and not password_matches(account, password):
            result, items = login["wrong_password_result"], b""
        else:
            result, items = account.get("result", 0), login_items(account)
        if login["force_result"] is not None:
            result = login["force_result"]
        return parse_int(result, "login result"), items

    def _logout(self, conn, packet):
        if not self.scenario.get("logout.answer"):
            return
        record, _, _ = codec.split_login_mode(packet.payload)
        _, _, serial = rec.read_header(record)
        body = struct.pack(">H", parse_int(self.scenario.get("logout.result"), "logout.result"))
        account = self.scenario.account(conn.session.get("logged_in", "")) or {}
        if account.get("qzid"):
            body += rec.item(codec.AUTH_ITEM_QZID, account["qzid"].encode("utf-8"))
        conn.session.pop("logged_in", None)
        conn.answer(packet, codec.CLASS_AUTH, codec.CMD_LOGOUT_ANSWER,
                    rec.record(answer_command(codec.AUTH_LOGOUT), serial, body))

    def _upgrade(self, conn, packet):
        if not self.scenario.get("upgrade.answer"):
            return
        _, _, serial = rec.read_header(packet.payload)
        body = struct.pack(">H", parse_int(self.scenario.get("upgrade.result"), "upgrade.result"))
        conn.answer(packet, codec.CLASS_AUTH, codec.CMD_UPGRADE_ANSWER,
                    rec.record(answer_command(codec.AUTH_UPDATE_PERMISSION), serial, body))


def password_matches(account, password):
    """password: the bytes of the record's password field (the client sends the MD5 hex digest)."""
    plain = account.get("password")
    if plain is not None and password == plain.encode("gbk", errors="replace"):
        return True
    digests = set()
    if plain is not None:
        digests.add(codec.password_md5(plain).encode())
    if account.get("password_md5"):
        digests.add(account["password_md5"].lower().encode())
    return password.lower() in digests


def login_items(account):
    """The login answer's items: the account's explicit "items", else 0x02, 0x33, 0x20, 0x48 as given."""
    if account.get("items") is not None:
        items = account["items"]
        if not isinstance(items, list):
            raise ScenarioError("account items needs a list")
        return b"".join(rec.item(parse_int(shape.get("type"), "item type"), item_value(shape))
                        for shape in items)
    out = b""
    if account.get("user_id") is not None:
        out += rec.item(codec.AUTH_ITEM_USER_ID, struct.pack(">q", parse_int(account["user_id"], "user_id")))
    for key, item_type in (("qzid", codec.AUTH_ITEM_QZID), ("area_code", codec.AUTH_ITEM_AREA_CODE),
                           ("reg_phone", codec.AUTH_ITEM_REG_PHONE)):
        if account.get(key) is not None:
            out += rec.item(item_type, str(account[key]).encode("utf-8"))
    return out
