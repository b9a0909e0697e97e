"""The authentication server's part of the scenario: its switches, its data and their checks.

The data are those of the account that logs in (one user per double): organisations,
the last organisation, and per organisation the user detail, seat phones, out phones,
call-server accounts and addresses, balances and the rest. Records are written with the
field names of the protocol's records (llOrgId, pstrName, ...); the maps keyed by
organisation id take "*" as the entry for any organisation not named.
"""

from . import authcodec as ac
from .scenario_base import ScenarioError, parse_int

DEFAULTS = {
    # Access command of the class-3 packets that carry answers, and pushes.
    "answer_access_command": "0xD003",
    "push_access_command": "0xD003",
    # Serial of the first push; high, so that a push does not take the serial of a pending request.
    "first_push_serial": 900001,
    # Answer the client's acknowledgements of pushes with their own command and a result code.
    "answer_acknowledgements": True,
    "orgs": [],
    "last_org": None,
    "org_states": {},
    "user_details": {},
    "seat_phones": {},
    "out_phones": {},
    "xrc_accounts": {},
    "xrc_servers": {},
    "balances": {},
    "consume_limits": {},
    "call_rates": {},
    "phone_permissions": {},
    "mobile_details": {},
    "sm_max_length": {"nSingleSmsMaxLength": 70, "nEnglishSmsMaxLength": 160,
                      "nEnAndChSmsMaxLength": 70, "nLongSmsMaxLength": 350},
    "area_code": None,
    "xrc_login": {"pstrAccount": None, "pstrPassword": None},
    "send_sm": {"pstrSendTime": None, "pstrIllegalStr": None},
    "new_seat_phone_id": 800001,
    "pushes": {},
}

# Maps keyed by organisation id (or by number, or by command): data, not switches.
FREE_MAPS = {"auth." + key for key in (
    "org_states", "user_details", "seat_phones", "out_phones", "xrc_accounts", "xrc_servers", "balances",
    "consume_limits", "call_rates", "phone_permissions", "mobile_details", "pushes")}

# Keys of one scripted answer (auth_answers[command]).
SCRIPT_KEYS = {"result", "answer", "data", "body_hex", "append_hex", "delay_ms", "cut", "total_length",
               "chunks", "compress", "access_command", "command", "serial"}

DETAIL_ARRAYS = {"PhoneArray": ac.PHONE, "EmailArray": ac.EMAIL, "IMArray": ac.IM}

CALL_RATE_FIELDS = {"llPrice", "llMaxCallDur"}


def _field_names(layout):
    names = {name for name, _ in layout.fixed}
    for part in layout.parts:
        names.add(part.name)
    return names | {"extra_items"}


def _check_number(value, what):
    if isinstance(value, bool) or not isinstance(value, int):
        raise ScenarioError("%s: a number was expected, got %r" % (what, value))


def check_record(layout, record, what, extra=None):
    """Refuses unknown field names and values of the wrong type, so that a typo does not pass."""
    if not isinstance(record, dict):
        raise ScenarioError("%s needs an object" % what)
    extra = extra or {}
    unknown = set(record) - _field_names(layout) - set(extra)
    if unknown:
        raise ScenarioError("%s: unknown fields %s (a %s has %s)" % (
            what, sorted(unknown), layout.name, sorted(_field_names(layout) | set(extra))))
    kinds = dict(layout.fixed)
    forms = {part.name: part for part in layout.parts}
    for name, value in record.items():
        where = "%s.%s" % (what, name)
        if value is None or name == "extra_items":
            continue
        if name in extra:
            extra[name](value, where)
        elif name in kinds:
            if kinds[name][0] == "text":
                if not isinstance(value, str):
                    raise ScenarioError("%s: a text was expected, got %r" % (where, value))
            else:
                _check_number(value, where)
        else:
            part = forms[name]
            if isinstance(part, ac.Nested):
                entries = value if part.many else [value]
                if part.many and not isinstance(value, list):
                    raise ScenarioError("%s needs a list" % where)
                for i, entry in enumerate(entries):
                    check_record(part.layout, entry, "%s[%d]" % (where, i) if part.many else where)
            elif part.form == ac.TEXT:
                if not isinstance(value, (str, int)) or isinstance(value, bool):
                    raise ScenarioError("%s: a text was expected, got %r" % (where, value))
            elif part.form == ac.DEC:
                if not isinstance(value, (str, int)) or isinstance(value, bool):
                    raise ScenarioError("%s: a number (or its text) was expected, got %r" % (where, value))
            else:
                _check_number(value, where)
    extra_items = record.get("extra_items")
    if extra_items is not None:
        if not isinstance(extra_items, list) or not all(
                isinstance(e, dict) and "type" in e for e in extra_items):
            raise ScenarioError("%s.extra_items needs a list of {type, hex}" % what)
        for e in extra_items:
            parse_int(e["type"], what + ".extra_items type")
            try:
                bytes.fromhex(e.get("hex", ""))
            except (TypeError, ValueError):
                raise ScenarioError("%s.extra_items: bad hex %r" % (what, e.get("hex"))) from None


def _list_of(layout, what):
    def check(value, where=what):
        if not isinstance(value, list):
            raise ScenarioError("%s needs a list" % where)
        for i, entry in enumerate(value):
            check_record(layout, entry, "%s[%d]" % (where, i))
    return check


def _by_org(data, key, check):
    value = data[key]
    if not isinstance(value, dict):
        raise ScenarioError("auth.%s needs an object keyed by organisation id" % key)
    for org, entry in value.items():
        if org != "*":
            try:
                parse_int(org, "auth.%s key" % key)
            except ScenarioError:
                raise ScenarioError("auth.%s: key %r is no organisation id (or \"*\")" % (key, org)) from None
        check(entry, "auth.%s.%s" % (key, org))


def check(data):
    """Checks the "auth" group of a merged scenario; raises ScenarioError."""
    for key in ("answer_access_command", "push_access_command", "first_push_serial", "new_seat_phone_id"):
        parse_int(data[key], "auth." + key)
    if data["last_org"] is not None:
        parse_int(data["last_org"], "auth.last_org")
    _list_of(ac.ORG, "auth.orgs")(data["orgs"])

    def detail(value, where):
        check_record(ac.DETAIL, value, where,
                     extra={name: _list_of(layout, where + "." + name) for name, layout in DETAIL_ARRAYS.items()})

    def state(value, where):
        if not isinstance(value, (int, str)) or isinstance(value, bool):
            raise ScenarioError("%s: a state (1, 2, -1 or a text) was expected, got %r" % (where, value))

    def record(layout):
        return lambda value, where: check_record(layout, value, where)

    def rates(value, where):
        if not isinstance(value, dict) or set(value) - CALL_RATE_FIELDS:
            raise ScenarioError("%s needs an object with %s" % (where, sorted(CALL_RATE_FIELDS)))
        for name, number in value.items():
            _check_number(number, where + "." + name)

    _by_org(data, "org_states", state)
    _by_org(data, "user_details", detail)
    for key, layout in (("seat_phones", ac.PHONE), ("out_phones", ac.OUT_PHONE),
                        ("xrc_accounts", ac.XRC_ACCOUNT), ("xrc_servers", ac.XRC_ADDRESS)):
        _by_org(data, key, lambda value, where, layout=layout: _list_of(layout, where)(value))
    _by_org(data, "balances", record(ac.ANSWERS[0x80000007]))
    _by_org(data, "consume_limits", record(ac.ANSWERS[0x80000024]))
    _by_org(data, "phone_permissions", record(ac.ANSWERS[0x80000032]))
    _by_org(data, "call_rates", rates)
    mobiles = data["mobile_details"]
    if not isinstance(mobiles, dict):
        raise ScenarioError("auth.mobile_details needs an object keyed by mobile number")
    for number, entry in mobiles.items():
        check_record(ac.MOBILE, entry, "auth.mobile_details.%s" % number)
    check_record(ac.ANSWERS[0x80000022], data["sm_max_length"], "auth.sm_max_length")
    if data["area_code"] is not None:
        check_record(ac.ANSWERS[0x80000043], data["area_code"], "auth.area_code")
    check_record(ac.ANSWERS[0x80000017], data["xrc_login"], "auth.xrc_login")
    check_record(ac.ANSWERS[0x80000008], data["send_sm"], "auth.send_sm")
    pushes = data["pushes"]
    if not isinstance(pushes, dict):
        raise ScenarioError("auth.pushes needs an object keyed by push command")
    for command, fields in pushes.items():
        number = parse_int(command, "auth.pushes key")
        if number not in ac.PUSHES:
            raise ScenarioError("auth.pushes: 0x%08X is no push or notice" % number)
        check_record(ac.PUSHES[number], fields, "auth.pushes.%s" % command)


def check_script(command, script):
    """One scripted answer of auth_answers."""
    what = "auth_answers.%s" % command
    if not isinstance(script, dict):
        raise ScenarioError("%s needs an object" % what)
    unknown = set(script) - SCRIPT_KEYS
    if unknown:
        raise ScenarioError("%s: unknown keys %s (known: %s)" % (what, sorted(unknown), sorted(SCRIPT_KEYS)))
    for key in ("result", "delay_ms", "cut", "total_length", "access_command", "command", "serial"):
        if script.get(key) is not None:
            parse_int(script[key], "%s.%s" % (what, key))
    for key in ("body_hex", "append_hex"):
        if script.get(key) is not None:
            try:
                bytes.fromhex(script[key])
            except (TypeError, ValueError):
                raise ScenarioError("%s.%s: bad hex %r" % (what, key, script[key])) from None
    chunks = script.get("chunks")
    if chunks is not None and chunks != "header":
        if not isinstance(chunks, list):
            raise ScenarioError("%s.chunks needs a list of sizes or \"header\"" % what)
        for size in chunks:
            if parse_int(size, what + ".chunks") <= 0:
                raise ScenarioError("%s.chunks: sizes must be above 0" % what)
