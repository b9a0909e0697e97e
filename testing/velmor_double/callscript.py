"""The call-control platform's part of the scenario: answers per request and call scripts.

A call script is a list of steps, played in order on one access connection:

    {"delay_ms": 50, "event": "EvSeatRingBack", "fields": {"time": "$time", "seatstate": 2}}
    {"answer": true}                       the answer to the request that started the script
    {"answer": {"fields": {"ret": 100}}}   the same with changed fields
    {"run": "other_script"}
    {"raw_hex": "..."}                     bytes written as they are

A field value "$name" is taken from the connection's call variables when the step
runs (see xrc.py: "$time", "$callid", "$new_callid", the fields of the last requests...).
Everything is checked when the scenario is loaded or changed, so a misspelt field or
script name is refused at once instead of failing in the middle of a call.

Errors are XrcError, a ScenarioError.
"""

import re
import time

from . import codec
from .scenario_base import ScenarioError, parse_int
from .xrccodec import ANSWERS, ANSWER_BIT, EVENTS, REQUESTS, XrcError, event_command, header_items

DEFAULTS = {
    "answer": True,            # false: class-5 requests are recorded and never answered
    "strict": True,            # requests that depart from the library's layout are refused
    "header_length": 20,       # header length of the platform's packets (20, 32, 40, ...)
    "first_callid": 1,
    "first_rid": 1001,
    "confid": 880001,
    "answers": {},             # request command -> answer shape
    "scripts": {},             # name -> list of steps
    "on_request": {},          # request command -> script name
    "on_request_by": {},       # request command -> {"field": name, "scripts": {value: script name}}
}

FREE_MAPS = {"xrc.answers", "xrc.scripts", "xrc.on_request", "xrc.on_request_by"}

ANSWER_KEYS = {"answer", "delay_ms", "header_length", "command", "fields", "payload_hex", "cut"}
EVENT_KEYS = {"event", "delay_ms", "header_length", "fields", "payload_hex", "cut"}
ACTIONS = ("event", "answer", "run", "raw_hex")

VARIABLE = re.compile(r"^\$[A-Za-z_][A-Za-z0-9_]*$")

# What the platform answers when nothing is scripted: success (ret 0, platform result 1)
# and the state the call reaches. "$new_callid" and "$new_rid" hand out fresh numbers.
DEFAULT_ANSWER_FIELDS = {
    0xE003: {"seatstate": 1},
    0xE004: {"seatstate": 8},
    0xE005: {"callid": "$new_callid", "userstate": 1, "rid": "$new_rid"},
    0xE006: {"userstate": 8},
    0xE007: {"seatstate": 4},
    0xE008: {"seatstate": 4},
    0xE009: {"userstate": 6, "confid": "$confid"},
    0xE00A: {"userstate": 6, "confid": "$confid"},
    0xE00B: {"seatstate": 4},
    0xE00C: {"userstate": 7},
    0xE00D: {"seatstate": 4},
}


def default_answer_fields(answer):
    if answer == 0xE018:
        return {"res": 0, "addres": 0, "callid": "$new_callid"}
    fields = {"ret": 0, "res": 1}
    fields.update(DEFAULT_ANSWER_FIELDS.get(answer, {}))
    return fields


def now_text():
    return time.strftime("%Y-%m-%d %H:%M:%S")


# ---------------------------------------------------------------------------
# Commands named in the scenario

def request_key(value, what="request"):
    """A request command (0x6001...0x6018) given as itself or as its answer (0xE001...)."""
    command = parse_int(value, what)
    if command & ANSWER_BIT:
        command &= ~ANSWER_BIT
    if command not in REQUESTS:
        raise XrcError("%s %r is not a call-control request (0x6001 to 0x6018)" % (what, value))
    return command


def answer_command_of(shape, request=None):
    """The command an answer shape sends: its own "command", else the request's answer."""
    if shape.get("command") is not None:
        command = parse_int(shape["command"], "answer command")
        if not 0 <= command <= 0xFFFF:
            raise XrcError("answer command 0x%X does not fit 16 bits" % command)
        return command
    if request is None:
        raise XrcError("an answer outside a request needs a command")
    return request | ANSWER_BIT


# ---------------------------------------------------------------------------
# Checks

def _check_header_length(value, what):
    header_length = parse_int(value, what)
    if not codec.HEADER_SIZE <= header_length <= 0xFFFF:
        raise XrcError("%s %d outside 20..65535" % (what, header_length))
    header_items(header_length)    # raises for 21 to 23
    return header_length


def _check_nonnegative(shape, key, what):
    if shape.get(key) is not None and parse_int(shape[key], what + " " + key) < 0:
        raise XrcError("%s %s must not be negative" % (what, key))


def _check_hex(value, what):
    try:
        bytes.fromhex(value)
    except (TypeError, ValueError):
        raise XrcError("%s: bad hex %r" % (what, value)) from None


def _check_values(fields, values, what):
    if not isinstance(values, dict):
        raise XrcError("%s fields need an object" % what)
    kinds = {name: kind for name, kind, _ in fields}
    for name, value in values.items():
        if name not in kinds:
            raise XrcError("%s has no field %r (it has: %s)" % (what, name, ", ".join(kinds) or "none"))
        if isinstance(value, str) and VARIABLE.match(value):
            continue
        if kinds[name].tag in ("text", "tail"):
            if isinstance(value, dict):
                _check_hex(value.get("hex"), "%s field %s" % (what, name))
            elif not isinstance(value, (str, int)) or isinstance(value, bool):
                raise XrcError("%s field %s needs a text" % (what, name))
        elif kinds[name].tag == "char" and isinstance(value, str) and len(value) == 1:
            continue
        else:
            parse_int(value, "%s field %s" % (what, name))


def _check_common(shape, what):
    _check_nonnegative(shape, "delay_ms", what)
    _check_nonnegative(shape, "cut", what)
    if shape.get("header_length") is not None:
        _check_header_length(shape["header_length"], what + " header_length")
    if shape.get("payload_hex") is not None:
        _check_hex(shape["payload_hex"], what + " payload_hex")


def check_answer_spec(shape, request=None, what="answer"):
    """An answer shape: {"answer", "delay_ms", "header_length", "command", "fields", "payload_hex", "cut"}."""
    if not isinstance(shape, dict):
        raise XrcError("%s needs an object" % what)
    unknown = set(shape) - ANSWER_KEYS
    if unknown:
        raise XrcError("%s: unknown keys %s" % (what, sorted(unknown)))
    if "answer" in shape and not isinstance(shape["answer"], bool):
        raise XrcError("%s: answer must be true or false" % what)
    _check_common(shape, what)
    if shape.get("command") is not None or request is not None:
        command = answer_command_of(shape, request)
        fields = ANSWERS.get(command)
        if fields is not None:
            _check_values(fields, shape.get("fields") or {}, "%s 0x%04X" % (what, command))
        elif shape.get("fields"):
            raise XrcError("%s: 0x%04X is not an answer of the tables; give payload_hex" % (what, command))


def check_event_spec(shape, what="event"):
    if not isinstance(shape, dict):
        raise XrcError("%s needs an object" % what)
    unknown = set(shape) - EVENT_KEYS
    if unknown:
        raise XrcError("%s: unknown keys %s" % (what, sorted(unknown)))
    command = event_command(shape.get("event"))
    _check_common(shape, what)
    name, fields = EVENTS[command]
    _check_values(fields, shape.get("fields") or {}, name)
    return command


def check_step(step, scripts, what):
    if not isinstance(step, dict):
        raise XrcError("%s needs an object" % what)
    actions = [a for a in ACTIONS if a in step]
    if len(actions) != 1:
        raise XrcError("%s needs exactly one of %s" % (what, ", ".join(ACTIONS)))
    action = actions[0]
    if action == "event":
        check_event_spec(step, what)
        return
    rest = {k: v for k, v in step.items() if k not in ("delay_ms", action)}
    if rest:
        raise XrcError("%s: unknown keys %s" % (what, sorted(rest)))
    _check_nonnegative(step, "delay_ms", what)
    if action == "answer":
        if step["answer"] is not True:
            check_answer_spec(step["answer"], what=what + " answer")
    elif action == "run":
        if step["run"] not in scripts:
            raise XrcError("%s runs %r, which is not a script" % (what, step["run"]))
    else:
        _check_hex(step["raw_hex"], what)


def check_steps(steps, scripts, what):
    if not isinstance(steps, list):
        raise XrcError("%s needs a list of steps" % what)
    for i, step in enumerate(steps):
        check_step(step, scripts, "%s step %d" % (what, i + 1))


def _check_no_cycle(scripts):
    state = {}

    def visit(name, path):
        if state.get(name) == "done":
            return
        if state.get(name) == "open":
            raise XrcError("scripts run each other in a circle: %s" % " -> ".join(path + [name]))
        state[name] = "open"
        for step in scripts[name]:
            if "run" in step:
                visit(step["run"], path + [name])
        state[name] = "done"

    for name in scripts:
        visit(name, [])


def check(xrc):
    """Checks the "xrc" part of a scenario; raises XrcError naming the first fault."""
    for key in ("answer", "strict"):
        if not isinstance(xrc[key], bool):
            raise XrcError("xrc.%s must be true or false" % key)
    _check_header_length(xrc["header_length"], "xrc.header_length")
    for key, bits in (("first_callid", 16), ("first_rid", 32)):
        if not 0 <= parse_int(xrc[key], "xrc." + key) < (1 << bits):
            raise XrcError("xrc.%s does not fit %d bits" % (key, bits))
    if not -(1 << 63) <= parse_int(xrc["confid"], "xrc.confid") < (1 << 64):
        raise XrcError("xrc.confid does not fit 64 bits")
    for key in ("answers", "scripts", "on_request"):
        if not isinstance(xrc[key], dict):
            raise XrcError("xrc.%s needs an object" % key)
    for key, shape in xrc["answers"].items():
        check_answer_spec(shape, request_key(key, "xrc.answers key"), "xrc.answers %s" % key)
    scripts = xrc["scripts"]
    for name, steps in scripts.items():
        check_steps(steps, scripts, "script %r" % name)
    _check_no_cycle(scripts)
    for key, name in xrc["on_request"].items():
        request_key(key, "xrc.on_request key")
        if name not in scripts:
            raise XrcError("xrc.on_request %s names %r, which is not a script" % (key, name))
    check_request_choices(xrc["on_request_by"], scripts)


# ---------------------------------------------------------------------------
# Call variables

def resolve(values, lookup):
    """values with every "$name" replaced by lookup(name)."""
    out = {}
    for name, value in (values or {}).items():
        if isinstance(value, str) and VARIABLE.match(value):
            value = lookup(value[1:])
        out[name] = value
    return out


def find_in(table, key):
    """The entry of a scenario map whose key names the same command (keys may be "0x6003" or 24579)."""
    for name, value in table.items():
        try:
            if request_key(name) == key:
                return value
        except ScenarioError:
            continue
    return None


# ---------------------------------------------------------------------------
# Scripts chosen by a field of the request (a transfer's type, a decision)

def check_request_choices(table, scripts):
    if not isinstance(table, dict):
        raise XrcError("xrc.on_request_by needs an object")
    for key, choice in table.items():
        request_key(key, "xrc.on_request_by key")
        what = "xrc.on_request_by %s" % key
        if not isinstance(choice, dict) or set(choice) != {"field", "scripts"}:
            raise XrcError("%s needs exactly \"field\" and \"scripts\"" % what)
        if not isinstance(choice["field"], str) or not isinstance(choice["scripts"], dict):
            raise XrcError("%s: \"field\" is a name and \"scripts\" an object" % what)
        for value, name in choice["scripts"].items():
            if name not in scripts:
                raise XrcError("%s value %s names %r, which is not a script" % (what, value, name))


def script_for_request(table, command, fields):
    """The script a request's field value chooses, or None (then xrc.on_request decides)."""
    choice = find_in(table or {}, command)
    if not choice or choice["field"] not in fields:
        return None
    return choice["scripts"].get(str(fields[choice["field"]]))
