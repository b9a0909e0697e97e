"""A conference on the platform as the multi-party window drives it: the seat and two members
join, one member hangs up on its own, and a seat that rings but is never answered."""

import json

from .test_xrc_platform import DEMO, DIAL_SEAT, PlatformTestCase, h, pad, request


def dial_user(number, seq):
    return request(0x6005, pad(number, 20) + pad("0591", 20) + h("0000 0000") + pad("PC", 32) + bytes(32), seq=seq)


class ConferenceTest(PlatformTestCase):
    def setUp(self):
        with open(DEMO, encoding="utf-8") as f:
            self.SCENARIO = json.load(f)
        super().setUp()

    def test_seat_and_two_members_join_then_one_member_hangs_up(self):
        self.client.send(DIAL_SEAT)
        self.assertEqual([0xE003, 0xE108, 0xE109], [c for c, _, _ in self.read_commands(3)])
        self.client.send(request(0x600A, seq=2))
        self.assertEqual([(0xE00A, 880001), (0xE106, 880001)], [(c, f["confid"]) for c, _, f in self.read_commands(2)])
        calls = []
        for seq, number in ((3, "13800000001"), (5, "13800000002")):
            self.client.send(dial_user(number, seq))
            got = self.read_commands(3)
            self.assertEqual([0xE005, 0xE101, 0xE102], [c for c, _, _ in got])
            callid = got[0][2]["callid"]
            calls.append(callid)
            self.client.send(request(0x6009, callid.to_bytes(2, "big"), seq=seq + 1))
            self.assertEqual([(0xE009, 6), (0xE105, 6)], [(c, f["userstate"]) for c, _, f in self.read_commands(2)])
        self.assertEqual(2, len(set(calls)))
        # The last member dialled puts the phone down by itself: one hook, not by the seat.
        self.ok("xrc_run", script="user_hangs_up")
        command, _, fields = self.read()
        self.assertEqual((0xE103, calls[-1], 0, "normal"),
                         (command, fields["callid"], fields["isseathook"], fields["callres"]))

    def test_a_seat_that_rings_and_is_never_answered(self):
        self.ok("set", key="xrc.on_request", value=dict(self.SCENARIO["xrc"]["on_request"],
                                                        **{"0x6003": "seat_does_not_answer"}))
        self.client.send(DIAL_SEAT)
        self.assertEqual([(0xE003, 1), (0xE108, 2)], [(c, f["seatstate"]) for c, _, f in self.read_commands(2)])
        # A later request is answered next: no answer of the seat came in between.
        self.client.send(request(0x6007, h("0001 0001"), seq=9))
        self.assertEqual(0xE007, self.read()[0])
        sent = [e["command_hex"] for e in self.ok("xrc_sent")["sent"]]
        self.assertNotIn("0xE109", sent)
