"""The scripted scenario: what the double answers and which faults it plays.

A JSON object merged over DEFAULTS. Keys that DEFAULTS does not know are refused,
except inside the free-form maps (FREE_MAPS), so a misspelt switch cannot pass
silently. Tests change values while the double runs through the control channel.
"""

import copy
import json
import struct
import threading

from . import authscenario, callscript, contacts_scenario
from .scenario_base import ScenarioError, parse_int  # noqa: F401  (imported from here by the others)

DEFAULTS = {
    "accounts": {},
    "login": {
        "answer": True,
        "check_password": True,
        "unknown_account_result": 1,
        "wrong_password_result": 1,
        "force_result": None,
    },
    "logout": {"answer": True, "result": 0},
    "upgrade": {"answer": True, "result": 0},
    "heartbeat": {"answer": True},
    "compress_answers": "asked",
    "auth_answers": {},
    "locator": {
        "mode": "reply",
        "entries": [{"kind": 1, "host": None, "tcp_port": "access", "udp_port": "udp",
                     "flags": 0, "load": 0}],
        "split": [],
        "split_delay_ms": 20,
    },
    "udp": {"answer": True, "delay_ms": 0},
    "access": {"stall": False, "close_on_accept": False, "max_packet": 1 << 20},
    "auth": authscenario.DEFAULTS,
    "xrc": callscript.DEFAULTS,
    "contacts": contacts_scenario.DEFAULTS,
}

# Maps whose keys are data (account names, command numbers), not switches.
FREE_MAPS = {"accounts", "auth_answers"} | authscenario.FREE_MAPS | callscript.FREE_MAPS | contacts_scenario.FREE_MAPS

ACCOUNT_KEYS = {"password", "password_md5", "result", "user_id", "qzid", "area_code",
                "reg_phone", "items"}

CHOICES = {
    "compress_answers": {"asked", "never", "always"},
    "locator.mode": {"reply", "no_reply", "zero", "close"},
}


def _merge(base, update, path):
    for key, value in update.items():
        where = path + key
        if key not in base:
            raise ScenarioError("unknown scenario key %r" % where)
        if isinstance(base[key], dict) and where not in FREE_MAPS:
            if not isinstance(value, dict):
                raise ScenarioError("scenario key %r needs an object" % where)
            _merge(base[key], value, where + ".")
        else:
            base[key] = value


def _check(data):
    accounts = data["accounts"]
    if not isinstance(accounts, dict):
        raise ScenarioError("accounts needs an object")
    for name, account in accounts.items():
        if not isinstance(account, dict):
            raise ScenarioError("account %r needs an object" % name)
        unknown = set(account) - ACCOUNT_KEYS
        if unknown:
            raise ScenarioError("account %r: unknown keys %s" % (name, sorted(unknown)))
    if not isinstance(data["auth_answers"], dict):
        raise ScenarioError("auth_answers needs an object")
    for command, answer in data["auth_answers"].items():
        parse_int(command, "auth_answers key")
        authscenario.check_script(command, answer)
    authscenario.check(data["auth"])
    callscript.check(data["xrc"])
    contacts_scenario.check(data["contacts"])
    for key, allowed in CHOICES.items():
        value = _lookup(data, key)
        if value not in allowed:
            raise ScenarioError("%s must be one of %s, got %r" % (key, sorted(allowed), value))
    if not isinstance(data["locator"]["entries"], list):
        raise ScenarioError("locator.entries needs a list")


def _lookup(data, key):
    node = data
    for part in key.split("."):
        if not isinstance(node, dict) or part not in node:
            raise KeyError(key)
        node = node[part]
    return node


class Scenario:
    """Thread-safe holder of the scenario values."""

    def __init__(self, data=None):
        self._lock = threading.Lock()
        self._data = copy.deepcopy(DEFAULTS)
        if data:
            self.update(data)

    @classmethod
    def from_json(cls, text):
        return cls(cls.parse_object(text))

    @staticmethod
    def parse_object(text):
        try:
            data = json.loads(text)
        except json.JSONDecodeError as e:
            raise ScenarioError("scenario is not JSON: %s" % e) from None
        if not isinstance(data, dict):
            raise ScenarioError("scenario must be a JSON object")
        return data

    @classmethod
    def from_file(cls, path):
        try:
            with open(path, encoding="utf-8") as f:
                return cls.from_json(f.read())
        except OSError as e:
            raise ScenarioError("cannot read scenario %s: %s" % (path, e)) from None

    def update(self, data):
        with self._lock:
            merged = copy.deepcopy(self._data)
            # A copy of the caller's data: what the double changes later must not reach back.
            _merge(merged, copy.deepcopy(data), "")
            _check(merged)
            self._data = merged

    def get(self, key=None):
        """A deep copy of one value (dotted key) or of the whole scenario."""
        with self._lock:
            if not key:
                return copy.deepcopy(self._data)
            try:
                return copy.deepcopy(_lookup(self._data, key))
            except KeyError:
                raise ScenarioError("unknown scenario key %r" % key) from None

    def set(self, key, value):
        """Sets one value by dotted key; below accounts and auth_answers new keys may be made.

        An object given for a group of switches (say "locator") changes only the switches it names.
        """
        parts = key.split(".")
        with self._lock:
            merged = copy.deepcopy(self._data)
            node = merged
            free = False
            for i, part in enumerate(parts[:-1]):
                free = free or ".".join(parts[:i + 1]) in FREE_MAPS
                if part not in node:
                    if not free:
                        raise ScenarioError("unknown scenario key %r" % key)
                    node[part] = {}
                node = node[part]
                if not isinstance(node, dict):
                    raise ScenarioError("scenario key %r is not inside an object" % key)
            if parts[-1] not in node and not free:
                raise ScenarioError("unknown scenario key %r" % key)
            if not free and key not in FREE_MAPS and isinstance(node[parts[-1]], dict):
                # A group of switches: the given ones change, the others stay.
                if not isinstance(value, dict):
                    raise ScenarioError("scenario key %r needs an object" % key)
                _merge(node[parts[-1]], value, key + ".")
            else:
                node[parts[-1]] = copy.deepcopy(value)
            _check(merged)
            self._data = merged

    def account(self, name):
        with self._lock:
            account = self._data["accounts"].get(name)
            return copy.deepcopy(account) if account is not None else None


def item_value(shape, what="item"):
    """The value bytes of an item written in a scenario or control request.

    shape is {"type": n, and one of "hex", "text" (UTF-8), "u64", "u32", "u16", "u8"}.
    """
    if not isinstance(shape, dict) or "type" not in shape:
        raise ScenarioError("%s needs an object with a type" % what)
    forms = [k for k in ("hex", "text", "u64", "u32", "u16", "u8") if k in shape]
    if len(forms) != 1:
        raise ScenarioError("%s needs exactly one of hex, text, u64, u32, u16, u8" % what)
    form = forms[0]
    value = shape[form]
    if form == "hex":
        try:
            return bytes.fromhex(value)
        except (TypeError, ValueError):
            raise ScenarioError("%s: bad hex %r" % (what, value)) from None
    if form == "text":
        if not isinstance(value, str):
            raise ScenarioError("%s: text needs a string" % what)
        return value.encode("utf-8")
    number = parse_int(value, what)
    fmt = {"u64": ">q" if number < 0 else ">Q", "u32": ">I", "u16": ">H", "u8": ">B"}[form]
    try:
        return struct.pack(fmt, number)
    except struct.error:
        raise ScenarioError("%s: %d does not fit %s" % (what, number, form)) from None
