"""The platform's transfer of an incoming call: at once, or after asking the colleague and then
affirming or cancelling; the requests are recorded, and scripts chosen by a request's field are
checked when the scenario loads."""

import json
import struct
import unittest

from velmor_double.scenario import Scenario, ScenarioError

from .test_xrc_platform import DEMO, PlatformTestCase, pad, request


def transfer(kind, seq=5):
    return request(0x6016, pad("013912345678", 20) + pad("8101", 20) + struct.pack(">H", kind), seq=seq)


def decide(kind, seq=6):
    return request(0x6017, struct.pack(">H", kind), seq=seq)


HOLD = request(0x6007, bytes.fromhex("0001 0001"), seq=9)


class TransferTest(PlatformTestCase):
    def setUp(self):
        with open(DEMO, encoding="utf-8") as f:
            self.SCENARIO = json.load(f)
        super().setUp()

    def test_at_once_or_affirmed_the_seat_hooks_as_transferred(self):
        for name, packets, answers in [("at once", [transfer(0)], [0xE016]),
                                       ("affirmed", [transfer(1, seq=7), decide(0, seq=8)], [0xE016, 0xE017])]:
            with self.subTest(name):
                for packet in packets:
                    self.client.send(packet)
                got = self.read_commands(len(answers) + 2)
                self.assertEqual(answers + [0xE103, 0xE10A], [c for c, _, _ in got])
                self.assertEqual(("transferred", 0), (got[-2][2]["callres"], got[-2][2]["isseathook"]))
                self.assertEqual(("transferred", 8), (got[-1][2]["callres"], got[-1][2]["seatstate"]))

    def test_asked_then_cancelled_the_call_stays(self):
        self.client.send(transfer(1))
        self.client.send(decide(1))
        self.assertEqual([0xE016, 0xE017], [c for c, _, _ in self.read_commands(2)])
        # The call goes on: a hold is answered, and no seat hook was sent.
        self.client.send(HOLD)
        self.assertEqual([0xE007, 0xE105], [c for c, _, _ in self.read_commands(2)])
        sent = [e["command_hex"] for e in self.ok("xrc_sent")["sent"]]
        self.assertFalse({"0xE103", "0xE10A"} & set(sent), sent)

    def test_the_seat_hook_of_a_transfer_says_transferred(self):
        self.client.send(transfer(1))
        self.assertEqual(0xE016, self.read()[0])
        self.client.send(decide(0))
        self.assertEqual(0xE017, self.read()[0])
        self.assertEqual(0xE103, self.read()[0])
        command, _, fields = self.read()
        self.assertEqual((0xE10A, "transferred", 0, 8),
                         (command, fields["callres"], fields["isseathook"], fields["seatstate"]))

    def test_requests_are_recorded_with_their_fields(self):
        self.client.send(transfer(1))
        self.client.send(decide(1))
        got = self.ok("xrc_received", count=2)["requests"]
        self.assertEqual([("ICallInTransferInd", {"srcphone": "013912345678", "destphone": "8101", "type": 1}),
                          ("ITransferDecideInd", {"type": 1})],
                         [(r["operation"], r["fields"]) for r in got[-2:]])

    def test_the_transfer_speaks_of_its_caller_after_the_colleague_is_dialled(self):
        # The seat asks for the transfer and dials the colleague at once; the platform's hook
        # still names the caller's call, with or without a decision in between.
        caller_transfer = lambda kind, seq: request(  # noqa: E731
            0x6016, pad("013900000001", 20) + pad("8101", 20) + struct.pack(">H", kind), seq=seq)
        colleague = request(0x6005, pad("8101", 20) + pad("0591", 20) + bytes.fromhex("0000 0000") + pad("PC", 32)
                            + bytes(32), seq=20)
        for name, packets, count in [("at once", [caller_transfer(0, 21), colleague], 6),
                                     ("affirmed", [caller_transfer(1, 22), colleague, decide(0, seq=23)], 7)]:
            with self.subTest(name):
                self.ok("xrc_run", script="incoming")
                incoming = self.read()[2]
                for packet in packets:
                    self.client.send(packet)
                got = self.read_commands(count)
                dialled = next(f for c, _, f in got if c == 0xE005)
                hook = next(f for c, _, f in got if c == 0xE103)
                self.assertNotEqual(incoming["callid"], dialled["callid"])
                self.assertEqual((incoming["callid"], incoming["rid"], "transferred"),
                                 (hook["callid"], hook["rid"], hook["callres"]))
                self.assertIn(0xE10A, [c for c, _, _ in got])


class ChoiceCheckTest(unittest.TestCase):
    def test_demo_choices_name_scripts(self):
        xrc = Scenario.from_file(DEMO).get("xrc")
        for choice in xrc["on_request_by"].values():
            self.assertTrue(set(choice["scripts"].values()) <= set(xrc["scripts"]))

    def test_bad_choices_are_refused(self):
        scripts = {"a": [{"answer": True}]}
        cases = [
            ({"0x6016": {"field": "type"}}, "exactly"),
            ({"0x6016": {"field": 3, "scripts": {}}}, "is a name"),
            ({"0x6016": {"field": "type", "scripts": {"0": "b"}}}, "'b', which is not a script"),
            ({"0x5001": {"field": "type", "scripts": {"0": "a"}}}, "not a call-control request"),
            ([], "needs an object"),
        ]
        for table, error in cases:
            with self.subTest(table=table):
                with self.assertRaises(ScenarioError) as caught:
                    Scenario({"xrc": {"scripts": scripts, "on_request_by": table}})
                self.assertIn(error, str(caught.exception))


if __name__ == "__main__":
    unittest.main()
