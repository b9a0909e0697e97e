"""The call-control platform over real sockets: answers, call scripts, control commands, bad input."""

import json
import os
import struct
import time
import unittest

from velmor_double import xrccodec

from .support import DoubleTestCase

DEMO = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "scenarios", "demo_calls.json")


def h(text):
    return bytes.fromhex(text.replace(" ", ""))


def pad(text, width):
    return text.encode("gbk").ljust(width, b"\0")


USER_ID = "00000000000003E9"   # 1001, as the access login answered it
HEARTBEAT = h("E8 10 0001 00000014 11FFFFFF FFFFFFFF 0001 0014")


def request(command, payload=b"", seq=0, user_id=USER_ID):
    return h("05 10 %04X %08X 0200FFFF 0800FFFF %04X 0020 0001 0008 %s" % (
        command, 32 + len(payload), seq, user_id)) + payload


DIAL_SEAT = request(0x6003, pad("8001", 20) + pad("PC", 32) + bytes(32))
DIAL_USER = request(0x6005, pad("13800000000", 20) + pad("0591", 20) + h("0000 0000") + pad("PC", 32) +
                    bytes(32), seq=1)
HOOK_SEAT = request(0x6004, seq=2)
LOGIN_XRC = request(0x6001, pad("8001", 32) + pad("pw", 32) + pad("PC", 32) + h("0000000000000001"))


def hook_user(callid, seq=3):
    return request(0x6006, struct.pack(">H", callid), seq=seq)


def login_packet(account=b"alice", password=b"secret"):
    record = struct.pack(">III", 94, 0x10000001, 2) + account.ljust(50, b"\0") + password.ljust(32, b"\0")
    return h("03 10 5001 00000072 11FFFFFF 04FFFFFF 0002 0014") + record


class PlatformTestCase(DoubleTestCase):
    SCENARIO = {"accounts": {"alice": {"password": "secret", "user_id": 1001}}}

    def setUp(self):
        super().setUp()
        self.client = self.connect()
        # Class-5 traffic only flows on a link logged in at access level.
        self.client.send(login_packet())
        answer = self.client.read_packet()
        self.assertEqual((0xD001, 0), (struct.unpack(">H", answer[2:4])[0], struct.unpack(">H", answer[32:34])[0]))

    def read(self):
        """(command, header length, decoded fields) of the next packet from the double."""
        raw = self.client.read_packet()
        header, _, _, fields = xrccodec.parse_platform_packet(raw)
        return header.command, header.header_length, fields

    def read_commands(self, count):
        return [self.read() for _ in range(count)]

    def pick(self, got):
        return got[0], got[2]

    def ok(self, cmd, **args):
        answer = self.control(cmd, **args)
        self.assertTrue(answer["ok"], answer)
        return answer


class AnswerTest(PlatformTestCase):
    def test_answer_at_header_length_20_then_40(self):
        self.client.send(DIAL_SEAT)
        answer = self.client.read_packet()
        self.assertEqual(h("05 10 E003 0000001A 0800FFFF 0200FFFF"), answer[:16])
        self.assertEqual(h("0014 0000 0001 0001"), answer[18:])
        self.ok("set", key="xrc.header_length", value=40)
        self.client.send(HOOK_SEAT)
        answer = self.client.read_packet()
        self.assertEqual(h("05 10 E004 0000002E 0800FFFF 0200FFFF"), answer[:16])
        self.assertEqual(h("0028 0001 0008" + USER_ID + "0003 0004 00000000 0000 0001 0008"), answer[18:])

    def test_scripted_answers(self):
        cases = [
            ("result 100", {"fields": {"ret": 100}}, (0xE004, {"ret": 100, "res": 1, "seatstate": 8})),
            ("platform refuses", {"fields": {"res": 2, "seatstate": 0}}, (0xE004, {"ret": 0, "res": 2, "seatstate": 0})),
            ("another command", {"command": "0xE003"}, (0xE003, {"ret": 0, "res": 1, "seatstate": 1})),
            ("own header length", {"header_length": 32, "fields": {"ret": 6}},
             (0xE004, {"ret": 6, "res": 1, "seatstate": 8})),
        ]
        for name, shape, (command, fields) in cases:
            with self.subTest(name):
                self.ok("xrc_set_answer", command="0x6004", answer=shape)
                self.client.send(HOOK_SEAT)
                got = self.read()
                self.assertEqual((command, fields), (got[0], got[2]))
                self.assertEqual(shape.get("header_length", 20), got[1])

    def test_no_answer_and_late_answer(self):
        self.ok("xrc_set_answer", command="0x6004", answer={"answer": False})
        self.client.send(HOOK_SEAT + HEARTBEAT)
        self.assertEqual(0x8001, self.read()[0])
        self.ok("xrc_set_answer", command="0x6004", answer={"delay_ms": 300})
        start = time.monotonic()
        self.client.send(HOOK_SEAT + HEARTBEAT)
        self.assertEqual(0x8001, self.read()[0])
        self.assertEqual(0xE004, self.read()[0])
        self.assertGreaterEqual(time.monotonic() - start, 0.25)
        # The unanswered request was recorded like the answered ones.
        self.assertEqual(2, len(self.ok("xrc_received", command="0x6004")["requests"]))

    def test_one_shot_answer_then_the_standing_one(self):
        self.ok("xrc_set_answer", command="0x6003", answer={"fields": {"ret": 6}}, once=True)
        self.client.send(DIAL_SEAT + DIAL_SEAT)
        self.assertEqual([6, 0], [self.read()[2]["ret"], self.read()[2]["ret"]])

    def test_platform_switched_off_records_only(self):
        self.ok("set", key="xrc.answer", value=False)
        self.client.send(DIAL_SEAT + HEARTBEAT)
        self.assertEqual(0x8001, self.read()[0])

    def test_dial_user_answer_hands_out_call_and_record_ids(self):
        self.client.send(DIAL_USER + DIAL_USER)
        first, second = self.read()[2], self.read()[2]
        self.assertEqual({"ret": 0, "res": 1, "callid": 1, "userstate": 1, "rid": 1001}, first)
        self.assertEqual((2, 1002), (second["callid"], second["rid"]))


class CallScriptTest(PlatformTestCase):
    def setUp(self):
        with open(DEMO, encoding="utf-8") as f:
            self.SCENARIO = json.load(f)
        super().setUp()

    def test_outgoing_callback_call(self):
        self.client.send(LOGIN_XRC)
        self.assertEqual((0xE001, {"ret": 0, "res": 1}), self.pick(self.read()))
        self.client.send(DIAL_SEAT)
        seat = [self.read() for _ in range(3)]
        self.assertEqual([0xE003, 0xE108, 0xE109], [c for c, _, _ in seat])
        self.assertEqual((1, 2, 4, "8001"), (seat[0][2]["seatstate"], seat[1][2]["seatstate"],
                                             seat[2][2]["userstate"], seat[2][2]["userphone"]))
        self.assertRegex(seat[1][2]["time"], r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$")
        self.client.send(DIAL_USER)
        user = [self.read() for _ in range(3)]
        self.assertEqual([0xE005, 0xE101, 0xE102], [c for c, _, _ in user])
        self.assertEqual([1, 1, 1], [f["callid"] for _, _, f in user])
        self.assertEqual((1, 2, 4), (user[0][2]["userstate"], user[1][2]["userstate"], user[2][2]["userstate"]))
        self.client.send(hook_user(1))
        hook = [self.read() for _ in range(2)]
        self.assertEqual([0xE006, 0xE103], [c for c, _, _ in hook])
        self.assertEqual(8, hook[0][2]["userstate"])
        self.assertEqual({"callid": 1, "account": "8001", "type": 1, "userphone": "13800000000", "seatphone": "8001",
                          "isseathook": 1, "rid": 1001},
                         {k: hook[1][2][k] for k in ("callid", "account", "type", "userphone", "seatphone",
                                                     "isseathook", "rid")})
        sent = self.ok("xrc_sent")["sent"]
        self.assertEqual(["0xE001", "0xE003", "0xE108", "0xE109", "0xE005", "0xE101", "0xE102", "0xE006", "0xE103"],
                         [e["command_hex"] for e in sent])

    def test_incoming_call_held_and_resumed(self):
        answer = self.ok("xrc_run", script="incoming")
        self.assertEqual(["EvUserIncoming"], [e["name"] for e in answer["sent"]])
        command, _, fields = self.read()
        self.assertEqual((0xE104, 1, 1001, 3, "13900000001"),
                         (command, fields["callid"], fields["rid"], fields["seatstate"], fields["userphone"]))
        self.client.send(request(0x6007, h("0001 0001")))
        self.assertEqual([(0xE007, 4), (0xE105, 5)], [(c, f.get("seatstate", f.get("userstate")))
                                                      for c, _, f in self.read_commands(2)])
        self.client.send(request(0x6008, h("0001")))
        self.assertEqual([(0xE008, 4), (0xE105, 4)], [(c, f.get("seatstate", f.get("userstate")))
                                                      for c, _, f in self.read_commands(2)])

    def test_conference_and_recording(self):
        self.client.send(request(0x600A))
        (c1, _, answer), (c2, _, event) = self.read_commands(2)
        self.assertEqual((0xE00A, 6, 880001, 0xE106, 6, 880001),
                         (c1, answer["userstate"], answer["confid"], c2, event["seatstate"], event["confid"]))
        self.client.send(request(0x6011, h("0004")))
        self.assertEqual([(0xE011, None), (0xE105, 1)], [(c, f.get("isrec")) for c, _, f in self.read_commands(2)])
        self.client.send(request(0x6012, h("0004")))
        self.assertEqual([(0xE012, None), (0xE112, 4)], [(c, f.get("callid")) for c, _, f in self.read_commands(2)])

    def test_conflict_and_ivr_from_control(self):
        self.ok("xrc_run", script="conflict")
        self.assertEqual(b"", self.client.read_packet()[20:])
        self.ok("xrc_event", event="EvIVRStateChange", fields={"isivrexist": 2}, header_length=40)
        raw = self.client.read_packet()
        self.assertEqual((0xE114, h("0002")), (struct.unpack(">H", raw[2:4])[0], raw[40:]))


class ControlTest(PlatformTestCase):
    def test_received_requests_are_decoded(self):
        quick = request(0x6005, pad("13800000000", 20) + pad("0591", 20) + h("0001 003C") + pad("PQ", 32) +
                        bytes(32) + h("0001 0001 01"), seq=5)
        self.client.send(quick)
        found = self.ok("xrc_received", command="0x6005", count=1)["requests"]
        self.assertEqual(1, len(found))
        got = found[0]
        self.assertEqual(("IDialUser", 1001, 5, True, 145, []),
                         (got["operation"], got["user_id"], got["sequence"], got["quick"], got["total_length"],
                          got["problems"]))
        self.assertEqual({"userphone": "13800000000", "phonenumber": "0591", "ishide": 1, "maxcalldur": 60,
                          "producttype": "PQ", "outrid": "", "quick_1": 1, "quick_2": 1, "quick_3": 1},
                         got["fields"])

    def test_steps_sent_inline_with_variables(self):
        self.client.send(DIAL_USER)
        self.read()
        answer = self.ok("xrc_run", steps=[
            {"event": "0xE105", "fields": {"callid": "$callid", "userstate": 5}},
            {"delay_ms": 30, "event": "EvSeatAnswer", "fields": {"userphone": "$userphone", "userstate": "$rid"}},
            {"answer": {"command": "0xE017", "fields": {"ret": 0, "res": 1}}},
        ])
        self.assertEqual(["0xE105", "0xE109", "0xE017"], [e["command_hex"] for e in answer["sent"]])
        got = self.read_commands(3)
        self.assertEqual({"callid": 1, "userstate": 5, "isrec": 0}, got[0][2])
        self.assertEqual(("13800000000", 1001), (got[1][2]["userphone"], got[1][2]["userstate"]))

    def test_answer_sent_when_told(self):
        self.ok("xrc_answer", command="0x6003", fields={"seatstate": 9})
        self.assertEqual((0xE003, {"ret": 0, "res": 1, "seatstate": 9}), self.pick(self.read()))
        self.ok("xrc_answer", command="0xE099", payload_hex="0102")
        raw = self.client.read_packet()
        self.assertEqual((0xE099, h("0102")), (struct.unpack(">H", raw[2:4])[0], raw[20:]))

    def test_cut_and_raw_payloads(self):
        self.ok("xrc_event", event="EvUserIncoming", cut=10)
        self.assertEqual(30, len(self.client.read_packet()))
        self.ok("xrc_event", event="0xE101", payload_hex="00")
        self.assertEqual(h("00"), self.client.read_packet()[20:])

    def test_state_shows_the_call_variables(self):
        self.client.send(DIAL_SEAT)
        self.read()
        state = self.ok("xrc_state")
        self.assertEqual(("8001", 1001, 880001), (state["vars"]["seatphone"], state["vars"]["user_id"],
                                                   state["vars"]["confid"]))

    def test_bad_control_requests(self):
        cases = [
            ({"cmd": "xrc_event", "event": "0xE113"}, "no event 0xE113"),
            ({"cmd": "xrc_event", "event": "EvUserRing", "fields": {"colour": 1}}, "no field 'colour'"),
            ({"cmd": "xrc_event", "event": "EvUserRing", "fields": {"callid": "x"}}, "number"),
            ({"cmd": "xrc_event", "event": "EvUserRing", "header_length": 22}, "header length 22"),
            ({"cmd": "xrc_answer", "fields": {"ret": 1}}, "needs a command"),
            ({"cmd": "xrc_answer", "command": "0x6004", "fields": {"callid": 1}}, "no field 'callid'"),
            ({"cmd": "xrc_run", "script": "nothing"}, "no script 'nothing'"),
            ({"cmd": "xrc_run", "steps": [{"event": "EvUserRing", "answer": True}]}, "exactly one of"),
            ({"cmd": "xrc_set_answer", "command": "0x7001", "answer": {}}, "not a call-control request"),
            ({"cmd": "xrc_set_answer", "command": "0x6001", "answer": {"later": 1}}, "unknown keys"),
            ({"cmd": "set", "key": "xrc.on_request", "value": {"0x6003": "nothing"}}, "not a script"),
            ({"cmd": "set", "key": "xrc.scripts.loop", "value": [{"run": "loop"}]}, "circle"),
        ]
        for line, error in cases:
            with self.subTest(line=line):
                answer = self.control.raw(json.dumps(line).encode() + b"\n")
                self.assertFalse(answer["ok"])
                self.assertIn(error, answer["error"])
        self.assertEqual({}, self.ok("get", key="xrc.scripts")["value"])


class BadInputTest(PlatformTestCase):
    def test_bad_requests_are_recorded_and_refused_and_the_link_goes_on(self):
        cases = [
            ("cut short", request(0x6005, bytes(60)), "cut short"),
            ("unknown command", request(0x6099), "not a call-control request"),
            ("wrong destination", DIAL_SEAT[:12] + h("41FFFFFF") + DIAL_SEAT[16:], "destination 41FFFFFF"),
            ("header length beyond the packet", request(0x6004)[:18] + h("0030") + request(0x6004)[20:],
             "header length 48"),
        ]
        for name, raw, error in cases:
            with self.subTest(name):
                self.client.send(raw + HEARTBEAT)
                self.assertEqual(0x8001, self.read()[0])
                last = self.ok("received", **{"class": 5})["packets"][-1]
                self.assertIn(error, last["error"])
        self.client.send(DIAL_SEAT)
        self.assertEqual(0xE003, self.read()[0])

    def test_lenient_mode_answers_and_lists_the_problems(self):
        self.ok("set", key="xrc.strict", value=False)
        self.client.send(DIAL_SEAT[:12] + h("41FFFFFF") + DIAL_SEAT[16:])
        self.assertEqual(0xE003, self.read()[0])
        got = self.ok("xrc_received")["requests"][-1]
        self.assertIsNone(got["error"])
        self.assertEqual(["destination 41FFFFFF, 08 00 FFFF expected"], got["problems"])

    def test_step_whose_variable_does_not_fit_is_left_out_and_the_script_goes_on(self):
        answer = self.ok("xrc_run", steps=[{"event": "EvUserRing", "fields": {"callid": "$time"}},
                                           {"event": "EvConfClose"}])
        self.assertEqual(["EvConfClose"], [e["name"] for e in answer["sent"]])
        self.assertEqual(0xE10B, self.read()[0])

    def test_unknown_variable_sends_zero_and_closed_link_ends_a_script(self):
        self.ok("xrc_event", event="EvUserRing", fields={"callid": "$nothing", "time": "$nothing"})
        self.assertEqual({"callid": 0, "time": "", "userstate": 0}, self.read()[2])
        self.ok("xrc_run", script=None, steps=[{"delay_ms": 200, "event": "EvConfClose"}], wait=False)
        self.ok("drop")
        deadline = time.monotonic() + 5
        while self.ok("xrc_state")["running"] and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(0, self.ok("xrc_state")["running"])
        self.assertEqual({"ok": True}, self.control("ping"))


class SecondCallTest(PlatformTestCase):
    """A second call on the line: its accept, and a hold and resume, speak of that call and not the last one."""

    def setUp(self):
        with open(DEMO, encoding="utf-8") as f:
            self.SCENARIO = json.load(f)
        super().setUp()

    def test_accept_hold_and_resume_name_the_call_asked_for(self):
        for callid in (1, 2):
            self.ok("xrc_run", script="incoming")
            command, _, fields = self.read()
            self.assertEqual((0xE104, callid), (command, fields["callid"]))
        steps = [
            ("accept the second", 0x6008, h("0002"), 0xE008, 2, 4),
            ("hold the first", 0x6007, h("0001 0001"), 0xE007, 1, 5),
            ("hold the second", 0x6007, h("0002 0001"), 0xE007, 2, 5),
            ("resume the first", 0x6008, h("0001"), 0xE008, 1, 4),
        ]
        for seq, (name, command, payload, answer, callid, state) in enumerate(steps, start=10):
            with self.subTest(name):
                self.client.send(request(command, payload, seq=seq))
                (c1, _, _), (c2, _, event) = self.read_commands(2)
                self.assertEqual((answer, 0xE105, callid, state), (c1, c2, event["callid"], event["userstate"]))


if __name__ == "__main__":
    unittest.main()
