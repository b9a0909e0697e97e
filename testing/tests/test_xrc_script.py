"""The platform's scenario part: answers, scripts and triggers are checked when loaded."""

import json
import os
import socket
import subprocess
import sys
import unittest

from velmor_double.scenario import Scenario, ScenarioError

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEMO = os.path.join(HERE, "scenarios", "demo_calls.json")


class ScenarioCheckTest(unittest.TestCase):
    def test_demo_scenario_loads_and_every_trigger_names_a_script(self):
        xrc = Scenario.from_file(DEMO).get("xrc")
        self.assertTrue(set(xrc["on_request"].values()) <= set(xrc["scripts"]))
        for name in ("incoming", "user_hangs_up", "conflict", "ivr_on", "conference_closes"):
            self.assertIn(name, xrc["scripts"])

    def test_defaults(self):
        xrc = Scenario().get("xrc")
        self.assertEqual((True, True, 20, {}, {}, {}), (xrc["answer"], xrc["strict"], xrc["header_length"],
                                                        xrc["answers"], xrc["scripts"], xrc["on_request"]))

    def test_faults_are_refused_with_their_place(self):
        cases = [
            ({"header_length": 22}, "header length 22"),
            ({"header_length": 19}, "outside 20..65535"),
            ({"strict": "yes"}, "xrc.strict"),
            ({"first_callid": 70000}, "16 bits"),
            ({"answers": {"0x6003": {"fields": {"callid": 1}}}}, "no field 'callid'"),
            ({"answers": {"0x6003": {"later": True}}}, "unknown keys"),
            ({"answers": {"0x5001": {}}}, "not a call-control request"),
            ({"answers": {"0x6003": {"delay_ms": -1}}}, "negative"),
            ({"answers": {"0x6003": {"command": "0xE099", "fields": {"ret": 1}}}}, "give payload_hex"),
            ({"scripts": {"a": {"event": "EvUserRing"}}}, "list of steps"),
            ({"scripts": {"a": [{"event": "EvUserRing", "fields": {"callid": "$"}}]}}, "number"),
            ({"scripts": {"a": [{"event": "EvUserRing", "wait": 1}]}}, "unknown keys"),
            ({"scripts": {"a": [{"delay_ms": 5}]}}, "exactly one of"),
            ({"scripts": {"a": [{"run": "b"}]}}, "'b', which is not a script"),
            ({"scripts": {"a": [{"run": "b"}], "b": [{"run": "a"}]}}, "circle"),
            ({"scripts": {"a": [{"raw_hex": "0g"}]}}, "bad hex"),
            ({"scripts": {"a": [{"event": "EvSeatAnswer", "fields": {"userphone": {"hex": "zz"}}}]}}, "bad hex"),
            ({"on_request": {"0x6003": "a"}}, "not a script"),
        ]
        for xrc, error in cases:
            with self.subTest(xrc=xrc):
                with self.assertRaises(ScenarioError) as caught:
                    Scenario({"xrc": xrc})
                self.assertIn(error, str(caught.exception))

    def test_answer_keys_may_name_the_request_or_its_answer(self):
        for key in ("0x6003", "0xE003", 24579, "24579"):
            with self.subTest(key=key):
                Scenario({"xrc": {"answers": {key: {"fields": {"seatstate": 2}}}}})


class EntryTest(unittest.TestCase):
    def test_named_demo_with_an_override(self):
        proc = subprocess.Popen([sys.executable, "-u", os.path.join(HERE, "access_double.py"), "--scenario-name", "demo_calls",
                                 "--override", '{"xrc": {"header_length": 40}}'],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.addCleanup(proc.wait, 10)
        self.addCleanup(proc.stdout.close)
        self.addCleanup(proc.stderr.close)
        self.addCleanup(proc.terminate)
        ports = {}
        for line in proc.stdout:
            key, value = line.split()
            ports[key] = int(value)
            if key == "PORT":
                break
        with socket.create_connection(("127.0.0.1", ports["CONTROL"]), timeout=5) as control:
            reader = control.makefile()
            control.sendall(b'{"cmd":"get","key":"xrc.header_length"}\n')
            self.assertEqual(40, json.loads(reader.readline())["value"])
            control.sendall(b'{"cmd":"get","key":"xrc.on_request.0x6003"}\n')
            self.assertEqual("seat_rings_and_answers", json.loads(reader.readline())["value"])


if __name__ == "__main__":
    unittest.main()
