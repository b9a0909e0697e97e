"""The call-control platform behind access class 5.

It reads the call-control library's requests, answers each one from the scenario
(a scripted answer, or success with the state the call reaches), and plays call
scripts: lists of answers and events with small delays, started by a request
("xrc.on_request") or by a control command. Each access connection keeps its call
variables (the last call id, record id, conference id and the fields of the last
requests) so that a script's events speak of the call the client placed.

Answers and events go out from the platform's address 08 00 FFFF to the library's
02 00 FFFF, with the scenario's header length (20 by default, so a client that
takes the payload from a fixed offset 32 instead of the header length is caught).
"""

import copy
import itertools
import logging
import threading
import time

from . import codec, xrccodec
from .callscript import (answer_command_of, check_answer_spec, check_event_spec, check_steps,
                         default_answer_fields, find_in, now_text, request_key, resolve, script_for_request)
from .control import ControlError
from .scenario import ScenarioError, parse_int
from .xrccodec import XrcError

log = logging.getLogger("velmor_double.xrc")

DEFAULT_WAIT_MS = 5000
# Call variables that answers and events write back, so that later steps speak of the same call.
TRACKED = ("callid", "rid", "confid")


class Trigger:
    """The request a script answers: its command (None when run from the control channel) and answer shape."""

    def __init__(self, command, shape, call=None):
        self.command = command
        self.shape = shape
        self.call = call    # call variables the script speaks of, over the connection's latest


class CallPlatform:
    def __init__(self, service):
        self.service = service
        self.scenario = service.scenario
        self.stopping = threading.Event()
        self._lock = threading.Condition()
        self._once = {}              # request command -> [answer shape, ...] used before the scenario's
        self._sent = []
        self._sent_numbers = itertools.count(1)
        self._running = 0
        self._callids = None
        self._rids = None

    def stop(self):
        self.stopping.set()

    # -- recording ----------------------------------------------------------

    def describe(self, packet, record):
        request = xrccodec.parse_request(packet)
        packet.xrc_request = request
        record["xrc"] = {
            "operation": request.operation,
            "user_id": request.user_id,
            "fields": request.fields,
            "quick": request.quick,
            "problems": request.problems,
        }
        refused = list(request.errors)
        if request.problems and self.scenario.get("xrc.strict"):
            refused += request.problems
        packet.errors.extend(refused)

    # -- answering ----------------------------------------------------------

    def handle(self, conn, packet):
        request = getattr(packet, "xrc_request", None) or xrccodec.parse_request(packet)
        self._learn(conn, request)
        if not self.scenario.get("xrc.answer"):
            log.info("conn %d: %s left unanswered (xrc.answer is off)", conn.id, request.operation)
            return
        shape = self._answer_spec(request.command)
        call = None
        if request.command in (xrccodec.CMD_CALL_IN_TRANSFER, xrccodec.CMD_TRANSFER_DECIDE):
            call = conn.session.get("xrc_transfer")
        trigger = Trigger(request.command, shape, call)
        script = script_for_request(self.scenario.get("xrc.on_request_by"), request.command, request.fields)
        if script is None:
            script = find_in(self.scenario.get("xrc.on_request"), request.command)
        if script is not None:
            scripts = self.scenario.get("xrc.scripts")
            steps = scripts[script]
            if not _answers(steps, scripts):
                steps = [{"answer": True}] + steps
            self.start_script(conn, steps, trigger, name=script)
        elif shape.get("delay_ms"):
            self.start_script(conn, [{"answer": True}], trigger, name="late answer")
        else:
            self._send_answer(conn, trigger, None)

    def _learn(self, conn, request):
        with self._lock:
            values = self._vars(conn)
            # The call-server password stays in the record (tests assert it) but not among the variables.
            values.update((k, v) for k, v in request.fields.items() if k != "pwd")
            if request.command == xrccodec.CMD_DIAL_SEAT:
                values["seatphone"] = request.fields.get("phonenumber", "")
            values["user_id"] = request.user_id
            # A transfer names its caller by number, and the seat dials the colleague at once:
            # the scripts of the transfer and of its decision speak of the caller's call.
            if request.command == xrccodec.CMD_CALL_IN_TRANSFER:
                conn.session["xrc_transfer"] = self._call_of(conn, request.fields.get("srcphone", ""))

    def _call_of(self, conn, number):
        """The known call whose user phone is `number` (either may carry a longer prefix), or None."""
        number = str(number or "")
        for phone, call in reversed(list(conn.session.get("xrc_calls", {}).items())):
            if number and phone and (number.endswith(phone) or phone.endswith(number)):
                return dict(call)
        return None

    def _answer_spec(self, command):
        """The answer to a request: a one-shot answer, else the scenario's, else the default."""
        with self._lock:
            queue = self._once.get(command)
            if queue:
                return queue.pop(0)
        shape = find_in(self.scenario.get("xrc.answers"), command)
        return copy.deepcopy(shape) if shape is not None else {}

    def set_once(self, command, shape):
        with self._lock:
            self._once.setdefault(command, []).append(shape)

    # -- call variables -----------------------------------------------------

    def _vars(self, conn):
        """The connection's call variables (the caller holds the lock)."""
        values = conn.session.get("xrc_vars")
        if values is None:
            values = conn.session["xrc_vars"] = {"confid": parse_int(self.scenario.get("xrc.confid"))}
        return values

    def _lookup(self, conn, call=None):
        def lookup(name):
            if call and name in call:
                return call[name]
            with self._lock:
                values = self._vars(conn)
                if name == "time":
                    return now_text()
                if name == "new_callid":
                    if self._callids is None:
                        self._callids = itertools.count(parse_int(self.scenario.get("xrc.first_callid")))
                    values["callid"] = next(self._callids) & 0xFFFF
                    return values["callid"]
                if name == "new_rid":
                    if self._rids is None:
                        self._rids = itertools.count(parse_int(self.scenario.get("xrc.first_rid")))
                    values["rid"] = next(self._rids) & 0xFFFFFFFF
                    return values["rid"]
                if name not in values:
                    log.warning("conn %d: call variable $%s is not known yet; 0 or empty is sent",
                                conn.id, name)
                    return None
                return values[name]
        return lookup

    def _keep(self, conn, values):
        with self._lock:
            call = self._vars(conn)
            for name in TRACKED:
                if isinstance(values.get(name), int):
                    call[name] = values[name]
            # The calls by user phone, for the requests that name a call by its number.
            if isinstance(values.get("callid"), int) and values.get("userphone"):
                known = {"callid": values["callid"], "userphone": values["userphone"]}
                if isinstance(values.get("rid"), int):
                    known["rid"] = values["rid"]
                calls = conn.session.setdefault("xrc_calls", {})
                # The latest call of a number last, where a look-up finds it first.
                calls[values["userphone"]] = {**calls.pop(values["userphone"], {}), **known}

    # -- sending ------------------------------------------------------------

    def _send(self, conn, kind, command, name, fields, payload, shape):
        """Writes one platform packet; returns the sent entry (also kept for xrc_sent)."""
        if shape.get("payload_hex") is not None:
            payload = bytes.fromhex(shape["payload_hex"])
        if shape.get("cut") is not None:
            payload = payload[:parse_int(shape["cut"], "cut")]
        header_length = parse_int(shape.get("header_length") or self.scenario.get("xrc.header_length"))
        user_id = self._vars_copy(conn).get("user_id", 0)
        data = xrccodec.build_platform_packet(command, payload, header_length=header_length,
                                              sequence=self.service.sequence.next(), user_id=user_id)
        if not conn.send(data):
            raise XrcError("connection %d is closed" % conn.id)
        entry = {"conn": conn.id, "time": round(time.time(), 3), "kind": kind, "command": command,
                 "command_hex": "0x%04X" % command, "name": name, "header_length": header_length,
                 "fields": fields, "bytes": len(data), "hex": data.hex()}
        with self._lock:
            entry["n"] = next(self._sent_numbers)
            self._sent.append(entry)
            self._lock.notify_all()
        log.info("conn %d: sent %s %s %s", conn.id, kind, name, fields)
        return entry

    def _vars_copy(self, conn):
        with self._lock:
            return dict(self._vars(conn))

    def send_answer(self, conn, shape, request=None, call=None):
        """Sends one answer now: shape as in xrc.answers; request: the request it answers, if any."""
        command = answer_command_of(shape, request)
        fields = {}
        if command in xrccodec.ANSWERS:
            fields = default_answer_fields(command)
            fields.update(shape.get("fields") or {})
            fields = resolve(fields, self._lookup(conn, call))
            payload = xrccodec.answer_payload(command, fields)
            self._keep(conn, fields)
        else:
            payload = b""
        return self._send(conn, "answer", command, "0x%04X" % command, fields, payload, shape)

    def _send_answer(self, conn, trigger, step_spec):
        """An answer step: the answer to the script's request, changed by the step's own shape.

        A script without a request (run from the control channel) answers as its step says,
        which then has to name the command.
        """
        if trigger is None:
            if not step_spec or step_spec.get("command") is None:
                raise XrcError("an answer step outside a request's script needs a command")
            trigger = Trigger(None, {})
        shape = copy.deepcopy(trigger.shape)
        if step_spec:
            fields = dict(shape.get("fields") or {})
            fields.update(step_spec.get("fields") or {})
            shape.update(step_spec)
            shape["fields"] = fields
        if shape.get("answer", True) is False:
            log.info("conn %d: answer 0x%04X left out as scripted", conn.id,
                     answer_command_of(shape, trigger.command))
            return None
        delay = parse_int(shape.get("delay_ms") or 0, "delay_ms")
        if delay and self.stopping.wait(delay / 1000.0):
            return None
        return self.send_answer(conn, shape, trigger.command, trigger.call)

    def send_event(self, conn, shape, call=None):
        command = xrccodec.event_command(shape.get("event"))
        name, _ = xrccodec.EVENTS[command]
        fields = resolve(shape.get("fields"), self._lookup(conn, call))
        payload = xrccodec.event_payload(command, fields)
        self._keep(conn, fields)
        return self._send(conn, "event", command, name, fields, payload, shape)

    # -- scripts ------------------------------------------------------------

    def start_script(self, conn, steps, trigger=None, name="script"):
        """Plays steps on their own thread; returns an Event set when they are done and the sent list."""
        done = threading.Event()
        sent = []
        with self._lock:
            self._running += 1

        def play():
            try:
                self._play(conn, steps, trigger, name, sent)
            finally:
                with self._lock:
                    self._running -= 1
                done.set()

        threading.Thread(target=play, name="xrc-%s" % name, daemon=True).start()
        return done, sent

    def _play(self, conn, steps, trigger, name, sent):
        scripts = self.scenario.get("xrc.scripts")
        for i, step in enumerate(steps):
            delay = parse_int(step.get("delay_ms", 0), "delay_ms")
            if delay and self.stopping.wait(delay / 1000.0):
                return
            if self.stopping.is_set() or not conn.open:
                return
            try:
                if "event" in step:
                    sent.append(self.send_event(conn, step, trigger.call if trigger else None))
                elif "answer" in step:
                    entry = self._send_answer(conn, trigger, None if step["answer"] is True else step["answer"])
                    if entry:
                        sent.append(entry)
                elif "run" in step:
                    self._play(conn, scripts.get(step["run"], []), trigger, step["run"], sent)
                else:
                    data = bytes.fromhex(step["raw_hex"])
                    if not conn.send(data):
                        raise XrcError("connection %d is closed" % conn.id)
                    sent.append({"conn": conn.id, "kind": "raw", "bytes": len(data), "hex": data.hex()})
            except ScenarioError as e:
                log.warning("conn %d: script %s step %d not played: %s", conn.id, name, i + 1, e)
            except Exception:   # the double must outlive its own faults
                log.exception("conn %d: script %s step %d failed", conn.id, name, i + 1)

    # -- control commands ---------------------------------------------------

    def control_commands(self):
        return {
            "xrc_received": self._c_received,
            "xrc_sent": self._c_sent,
            "xrc_event": self._c_event,
            "xrc_answer": self._c_answer,
            "xrc_run": self._c_run,
            "xrc_set_answer": self._c_set_answer,
            "xrc_state": self._c_state,
        }

    def _conn(self, request):
        return self.service.control._conn(request)   # the connection "conn" names, else the newest open one

    def _c_received(self, request):
        filters = {"channel": "access", "class": codec.CLASS_CALL}
        for key in ("command", "since", "conn"):
            if request.get(key) is not None:
                filters[key] = parse_int(request[key], key)
        count = request.get("count")
        if count is None:
            found, records = True, self.service.recorder.find(**filters)
        else:
            found, records = self.service.recorder.wait(
                count=parse_int(count, "count"),
                timeout=parse_int(request.get("timeout_ms", DEFAULT_WAIT_MS), "timeout_ms") / 1000.0, **filters)
        requests = [_request_view(r) for r in records]
        if not found:
            return {"ok": False, "error": "timeout", "requests": requests}
        return {"requests": requests}

    def _c_sent(self, request):
        since = parse_int(request.get("since", 0), "since")
        command = request.get("command")
        command = None if command is None else parse_int(command, "command")
        count = parse_int(request.get("count", 0), "count")
        deadline = time.monotonic() + parse_int(request.get("timeout_ms", DEFAULT_WAIT_MS), "timeout_ms") / 1000.0

        def matching():
            return [e for e in self._sent if e["n"] >= since and (command is None or e["command"] == command)]

        with self._lock:
            while True:
                found = matching()
                left = deadline - time.monotonic()
                if len(found) >= count or left <= 0:
                    break
                self._lock.wait(left)
        if len(found) < count:
            return {"ok": False, "error": "timeout", "sent": found}
        return {"sent": found}

    def _c_event(self, request):
        shape = {k: v for k, v in request.items() if k not in ("cmd", "conn")}
        check_event_spec(shape, "xrc_event")
        return self._now_or_later(request, [dict(shape)])

    def _c_answer(self, request):
        shape = {k: v for k, v in request.items() if k not in ("cmd", "conn")}
        if shape.get("command") is None:
            raise ControlError("xrc_answer needs a command")
        command = parse_int(shape["command"], "command")
        if command in xrccodec.REQUESTS:
            shape["command"] = command | xrccodec.ANSWER_BIT
        check_answer_spec(shape, what="xrc_answer")
        conn = self._conn(request)
        if shape.get("delay_ms"):
            self.start_script(conn, [{"answer": True}], Trigger(None, shape), name="xrc_answer")
            return {"started": True}
        return {"sent": [self.send_answer(conn, shape)]}

    def _now_or_later(self, request, steps):
        conn = self._conn(request)
        if not steps[0].get("delay_ms"):
            return {"sent": [self.send_event(conn, steps[0])]}
        self.start_script(conn, steps, name="xrc_event")
        return {"started": True}

    def _c_run(self, request):
        conn = self._conn(request)
        scripts = self.scenario.get("xrc.scripts")
        if request.get("script") is not None:
            if request["script"] not in scripts:
                raise ControlError("no script %r (scripts: %s)" % (request["script"], ", ".join(sorted(scripts))))
            steps, name = scripts[request["script"]], request["script"]
        else:
            steps, name = request.get("steps"), "steps"
            check_steps(steps, scripts, "xrc_run steps")
        trigger = None
        if request.get("answer_to") is not None:
            command = request_key(request["answer_to"], "answer_to")
            trigger = Trigger(command, self._answer_spec(command))
        done, sent = self.start_script(conn, steps, trigger, name=name)
        if not request.get("wait", True):
            return {"started": True}
        if not done.wait(parse_int(request.get("timeout_ms", DEFAULT_WAIT_MS), "timeout_ms") / 1000.0):
            return {"ok": False, "error": "timeout", "sent": list(sent)}
        return {"sent": sent}

    def _c_set_answer(self, request):
        command = request_key(request.get("command"), "command")
        shape = request.get("answer")
        key = "xrc.answers.0x%04X" % command
        if shape is None:
            answers = {k: v for k, v in self.scenario.get("xrc.answers").items()
                       if request_key(k) != command}
            self.scenario.set("xrc.answers", answers)
            with self._lock:
                self._once.pop(command, None)
            return {}
        check_answer_spec(shape, command, "xrc_set_answer")
        if request.get("once"):
            self.set_once(command, copy.deepcopy(shape))
        else:
            answers = {k: v for k, v in self.scenario.get("xrc.answers").items() if request_key(k) != command}
            answers[key.split(".")[-1]] = shape
            self.scenario.set("xrc.answers", answers)
        return {}

    def _c_state(self, request):
        conn = self.service.access.connection(None if request.get("conn") is None
                                              else parse_int(request["conn"], "conn"))
        with self._lock:
            return {"vars": dict(conn.session.get("xrc_vars", {})) if conn else {},
                    "once": {"0x%04X" % c: list(q) for c, q in self._once.items() if q},
                    "running": self._running}


def _answers(steps, scripts):
    """Whether steps, or a script they run, hold an answer step (scripts run no circles)."""
    return any("answer" in step or ("run" in step and _answers(scripts.get(step["run"], []), scripts))
               for step in steps)


def _request_view(record):
    view = {key: record.get(key) for key in ("n", "conn", "time", "command", "command_hex", "sequence",
                                             "total_length", "header_length", "source", "destination",
                                             "error")}
    view.update(record.get("xrc") or {})
    return view
