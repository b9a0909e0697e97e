"""The authentication server over real sockets: pulls, scripted answers, pushes and their acknowledgements."""

import json
import os
import socket
import struct
import unittest

from velmor_double import authcodec as ac
from velmor_double import record as rec
from velmor_double import codec
from velmor_double.scenario import Scenario, ScenarioError

from .support import DoubleTestCase

TESTING = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEMO = os.path.join(TESTING, "scenarios", "demo.json")
MD5_SECRET = "5ebe2294ecd0e0f08eab7690d2a6ee69"   # MD5 of "secret"


def h(text):
    return bytes.fromhex(text.replace(" ", ""))


def access(command, record, seq=1, user_id=10086001, ask_compressed=False, compressed=False):
    """A class-3 packet as the access client builds it: user-id item (and compression item) first."""
    items = codec.user_id_item(user_id)
    if ask_compressed or compressed:
        items += codec.compression_item(1 if compressed else 0, 1 if ask_compressed else 0)
    payload = codec.gzip_member(record) if compressed else record
    return codec.build_packet(3, command, payload, items=items, sequence=seq, source=codec.Address(0x11),
                              destination=codec.AUTH_SERVER)


def request(command, serial, body=b"", **options):
    return access(codec.CMD_AUTH_REQUEST, rec.record(command, serial, body), seq=serial, **options)


def login(account, password, serial=1):
    record = rec.record(0x10000001, serial, ac.fixed_text(account, 50) + ac.fixed_text(password, 32))
    return codec.build_packet(3, codec.CMD_LOGIN, record, sequence=serial, source=codec.Address(0x11),
                              destination=codec.AUTH_SERVER)


HEARTBEAT = codec.build_packet(0xE8, codec.CMD_HEARTBEAT, sequence=99)


def with_demo(**changes):
    with open(DEMO, encoding="utf-8") as f:
        data = json.load(f)
    data.update(changes)
    return data


class AuthTestCase(DoubleTestCase):
    SCENARIO = with_demo()

    def setUp(self):
        super().setUp()
        self.client = self.connect()

    def read(self):
        """The next access packet: (access header, authentication bytes it carries)."""
        packet = codec.decode_packet(self.client.read_packet())
        self.assertEqual([], packet.errors)
        return packet.header, packet.payload

    def read_auth(self):
        header, payload = self.read()
        self.assertEqual((3, 0xD003), (header.cls, header.command))
        return ac.decode_answer(payload)

    def pull(self, command, serial, body=b""):
        self.client.send(request(command, serial, body))
        return self.read_auth()

    def log_in(self):
        self.client.send(login("zhangwei", "vm123456"))
        header, payload = self.read()
        self.assertEqual(0xD001, header.command)
        self.assertEqual(0, struct.unpack(">H", payload[12:14])[0])


class ExchangeTest(AuthTestCase):
    def test_login_then_organisation_list(self):
        self.log_in()
        self.client.send(request(0x10000004, 2))
        header, payload = self.read()
        self.assertEqual((3, 0xD003, codec.AUTH_SERVER.kind, 0x11),
                         (header.cls, header.command, header.source.kind, header.destination.kind))
        self.assertEqual(h("80000004 00000002 0000 1005"), payload[4:16])
        answer = ac.decode_answer(payload)
        self.assertEqual(len(payload), answer["length"])
        self.assertEqual([20001, 20002], [o["llOrgId"] for o in answer["OrgArray"]])
        self.assertEqual(("深圳市维摩通信技术有限公司", "维摩通信", 1, 1),
                         tuple(answer["OrgArray"][0][k] for k in ("pstrName", "pstrShortName", "nStatus",
                                                                  "bHasRole")))
        recorded = self.control("auth_requests", command="0x10000004")["requests"]
        self.assertEqual([("GetOrgList", 2, 12)], [(r["method"], r["serial"], r["length"]) for r in recorded])

    def test_login_pulls_from_the_demo(self):
        self.log_in()
        org = rec.u64(20001)
        cases = [
            (0x10000045, b"", lambda a: a["llOrgId"], 20001),
            (0x10000013, org, lambda a: (a["LADetail"]["pstrName"], a["LADetail"]["llOrgId"],
                                         a["LADetail"]["pstrPosition"], a["PhoneArray"][0]["pstrExtention"],
                                         a["EmailArray"][0]["pstrAccount"], a["IMArray"][0]["pstrAccount"]),
             ("张伟", 20001, "销售经理", "8001", "zhangwei@velmor.example", "88661234")),
            (0x10000011, org, lambda a: [(p["llMainKeyId"], p["llOrgId"], p["bBind"]) for p in a["SeatPhoneArray"]],
             [(30001, 20001, 1), (30002, 20001, 0)]),
            (0x10000006, org, lambda a: [(p["pstrPhoneNumber"], p["llBelongServerId"], p["nType"])
                                         for p in a["OutPhoneArray"]],
             [("26543200", 1, 1), ("4008001234", 2, 2)]),
            (0x10000048, org, lambda a: [(x["pstrAccount"], x["bDefaultServer"]) for x in a["XrcAccountArray"]],
             [("vm20001_10086001", 1), ("vm20001_10086001b", 0)]),
            (0x10000047, org, lambda a: [(x["pstrXrcIp"], x["uPort"]) for x in a["XrcIPArray"]],
             [("127.0.0.1", 5060), ("127.0.0.1", 5061)]),
            (0x10000007, org, lambda a: (a["llBalance"], a["llAdditionalBalance"]), (128800, 20000)),
            (0x10000005, rec.u64(20002), lambda a: a["nState"], "2"),
            (0x10000005, rec.u64(777), lambda a: a["nState"], "-1"),
            (0x10000043, b"", lambda a: (a["pstrAreaCode"], a["pstrQZID"]), ("0755", "QZ755001")),
            (0x10000022, b"", lambda a: a["nLongSmsMaxLength"], 350),
            (0x10000017, org, lambda a: (a["pstrAccount"], a["pstrPassword"]), ("vm10086001", "xrc-2024")),
            (0x10000032, org, lambda a: (a["bAnswerPhoneFlag"], a["bExclusivePhoneFlag"]), (1, 1)),
            (0x10000024, org + b"\x01", lambda a: (a["bIsLimit"], a["llConsumeLimit"], a["llConsumeed"]),
             (1, 100000, 23650)),
            (0x10000023, b"13823456789", lambda a: (a["MobileDetail"]["pstrCityName"],
                                                    a["MobileDetail"]["pstrBossType"]), ("深圳", "中国移动")),
            (0x10000026, b"\x02" + org + rec.item(0x45, b"0755") + rec.item(0x46, b"139"),
             lambda a: (a["nServiceType"], a["llBalance"], a["llPrice"], a["pstrCalledPhoneNo"]),
             (2, 128800, 12, "139")),
            (0x10000027, rec.u64(10086001) + org + b"0755".ljust(64, b"\0") + b"139".ljust(64, b"\0") + bytes(64),
             lambda a: (a["llUserId"], a["llOrgId"], a["pstrCalledPhoneNo"], a["llMaxCallDur"]),
             (10086001, 20001, "139", 10733)),
            (0x10000016, b"", lambda a: a["length"], 14),
            (0x10000015, rec.item(0x1002, org + ac.fixed_text("13912345678", 20)), lambda a: a["llUserPhoneId"],
             800001),
            (0x10000008, org + org + rec.u64(0) + ac.fixed_text("SM1", 32) + ac.fixed_text("139", 20),
             lambda a: a["pstrSendTime"], "2024-06-01 10:00:00"),
        ]
        for serial, (command, body, pick, expected) in enumerate(cases, start=10):
            with self.subTest(command="0x%08X" % command):
                answer = self.pull(command, serial, body)
                self.assertEqual((ac.answer_command(command), serial, 0),
                                 (answer["command"], answer["serial"], answer["nRetCode"]))
                self.assertEqual(expected, pick(answer))

    def test_keep_alive_answer_is_the_bare_header(self):
        self.client.send(request(0x10000002, 7))
        self.assertEqual(h("0000000C 80000002 00000007"), self.read()[1])

    def test_update_current_org_changes_the_last_org(self):
        self.assertEqual(20001, self.pull(0x10000045, 1)["llOrgId"])
        self.assertEqual(20002, self.pull(0x10000046, 2, rec.u64(20002))["llOrgId"])
        self.assertEqual(20002, self.pull(0x10000045, 3)["llOrgId"])

    def test_login_and_update_permission_as_authentication_requests(self):
        body = ac.fixed_text("zhangwei", 50) + ac.fixed_text("vm123456", 32)
        answer = self.pull(0x10000001, 4, body)
        self.assertEqual((0, 10086001, "QZ755001"), (answer["nRetCode"], answer["llUserId"], answer["pstrQZID"]))
        self.control("set", key="upgrade.result", value=1)
        answer = self.pull(0x10000051, 5, b"\x01" + ac.fixed_text("2.1.0", 10) + ac.fixed_text("20240601", 10))
        self.assertEqual((0x80000051, 1, 14), (answer["command"], answer["nRetCode"], answer["length"]))

    def test_answer_compressed_when_the_request_asks(self):
        self.client.send(request(0x10000013, 6, rec.u64(0), ask_compressed=True, compressed=True))
        raw = self.client.read_packet()
        packet = codec.decode_packet(raw)
        self.assertEqual((1, 0), packet.compression)
        self.assertEqual("张伟", ac.decode_answer(packet.payload)["LADetail"]["pstrName"])
        self.assertEqual(20, self.control("auth_requests", command="0x10000013")["requests"][0]["length"])


class ScriptTest(AuthTestCase):
    def set_answer(self, command, **script):
        answer = self.control("set_answer", command=command, **script)
        self.assertTrue(answer["ok"], answer)

    def test_result_code_without_data(self):
        self.set_answer("0x10000013", result=2)
        self.client.send(request(0x10000013, 3, rec.u64(20001)))
        self.assertEqual(h("0000000E 80000013 00000003 0002"), self.read()[1])

    def test_result_code_with_data(self):
        self.set_answer("0x10000048", result=1, data=True)
        answer = self.pull(0x10000048, 3, rec.u64(20001))
        self.assertEqual((1, 2), (answer["nRetCode"], len(answer["XrcAccountArray"])))

    def test_silenced_command_is_recorded_and_not_answered(self):
        self.assertTrue(self.control("silence_command", command="0x10000004", on=True)["ok"])
        self.client.send(request(0x10000004, 3) + HEARTBEAT)
        header, _ = self.read()
        self.assertEqual(0xE8, header.cls)                     # the pull got nothing
        self.assertEqual(1, len(self.control("auth_requests", command="0x10000004")["requests"]))
        self.control("silence_command", command="0x10000004", on=False)
        self.assertEqual(4, self.pull(0x10000004, 4)["serial"])

    def test_late_answer(self):
        self.set_answer("0x10000007", delay_ms=300)
        self.client.send(request(0x10000007, 3, rec.u64(20001)))
        self.client.send(HEARTBEAT)
        self.assertEqual(0xE8, self.read()[0].cls)
        self.assertEqual(128800, self.read_auth()["llBalance"])
        self.assertEqual(300, self.control("auth_sent", command="0x80000007")["sent"][0]["delay_ms"])

    def test_body_cut_and_lying_length(self):
        whole = rec.record(0x80000007, 3, ac.answer_body(0x80000007, 0, {"llBalance": 128800,
                                                                         "llAdditionalBalance": 20000}))
        cases = [
            ("cut, length says what is there", {"cut": 20}, struct.pack(">I", 20) + whole[4:20]),
            ("length lies", {"total_length": 40}, struct.pack(">I", 40) + whole[4:]),
            ("cut and lying", {"cut": 20, "total_length": 30}, struct.pack(">I", 30) + whole[4:20]),
            ("replaced body", {"result": 0, "body_hex": "01"}, h("0000000F 80000007 00000003 0000 01")),
            ("raw body without result", {"body_hex": ""}, h("0000000C 80000007 00000003")),
            ("appended unknown item", {"append_hex": "0099 00000000"}, struct.pack(">I", len(whole) + 6) +
             whole[4:] + h("0099 00000000")),
            ("other serial", {"serial": 0}, whole[:8] + bytes(4) + whole[12:]),
        ]
        for name, script, wire in cases:
            with self.subTest(name):
                self.set_answer("0x10000007", **script)
                self.client.send(request(0x10000007, 3, rec.u64(20001)))
                self.assertEqual(wire, self.read()[1])

    def test_answer_in_chunks(self):
        self.set_answer("0x10000004", chunks="header")
        self.client.send(request(0x10000004, 3))
        first, second = self.read(), self.read()
        self.assertEqual(12, len(first[1]))
        self.assertEqual(struct.unpack(">I", first[1][:4])[0] - 12, len(second[1]))
        self.assertEqual(20001, ac.decode_answer(first[1] + second[1])["OrgArray"][0]["llOrgId"])
        self.set_answer("0x10000004", chunks=[5, 10], compress=True, access_command="0xD004")
        self.client.send(request(0x10000004, 4))
        pieces = [self.read() for _ in range(3)]
        self.assertEqual([5, 10], [len(p[1]) for p in pieces[:2]])
        self.assertEqual({0xD004}, {p[0].command for p in pieces})
        self.assertEqual(4, ac.decode_answer(b"".join(p[1] for p in pieces))["serial"])

    def test_scenario_scripts_and_canned_bodies_still_work(self):
        self.control("set", key="auth_answers.0x10000016", value={"result": 7})
        self.assertEqual(7, self.pull(0x10000016, 3)["nRetCode"])
        self.control("set_answer", command="0x10000016", clear=True)
        self.assertEqual(0, self.pull(0x10000016, 4)["nRetCode"])


class PushTest(AuthTestCase):
    def test_incoming_short_message_and_its_acknowledgement(self):
        self.log_in()
        sent = self.control("push", command="0x10000010", fields={"llMKeyId": 5001, "pstrMsgContent": "收到"})
        self.assertTrue(sent["ok"], sent)
        header, payload = self.read()
        self.assertEqual((3, 0xD003), (header.cls, header.command))
        self.assertEqual(sent["hex"], payload.hex())
        push = ac.decode_answer(payload)
        self.assertEqual((0x10000010, 900001, 5001, "收到", "13912345678"),
                         (push["command"], push["serial"], push["llMKeyId"], push["pstrMsgContent"],
                          push["pstrSendUser"]))
        ack = rec.record(0x80000010, 21, struct.pack(">H", 0) + rec.u64(5001))
        self.assertEqual(22, len(ack))
        self.client.send(access(codec.CMD_AUTH_REQUEST, ack, seq=21))
        self.assertEqual(h("0000000E 80000010 00000015 0000"), self.read()[1])
        acks = self.control("auth_requests", command="0x80000010", count=1)["requests"]
        self.assertEqual([("SMReplyRecvNotify", 0, 5001, 21)],
                         [(a["method"], a["nRCode"], a["llSMMessageId"], a["serial"]) for a in acks])

    def test_every_push_reads_back(self):
        self.log_in()
        pushes = {}
        for command in sorted(ac.PUSHES):
            with self.subTest(command="0x%08X" % command):
                sent = self.control("push", command=command)
                self.assertTrue(sent["ok"], sent)
                pushes[command] = ac.decode_answer(self.read()[1])
                self.assertEqual((command, sent["serial"]), (pushes[command]["command"],
                                                             pushes[command]["serial"]))
        # The forced-offline notice names the logged-in account's service id unless told otherwise.
        self.assertEqual("QZ755001", pushes[0x20000001]["pstrQZID"])
        self.assertEqual(len(ac.PUSHES) - 1, pushes[0x20000003]["serial"] - pushes[0x10000009]["serial"])

    def test_push_fields_scenario_and_options(self):
        self.control("set", key="auth.pushes.0x10000060", value={"nMessageType": 2, "llOrgId": 20001})
        sent = self.control("push", command="0x10000060", serial=7, fields={"bResend": 1})
        self.assertEqual(h("00000019 10000060 00000007 00000002 0000000000004E21 01"), bytes.fromhex(sent["hex"]))
        self.assertEqual(bytes.fromhex(sent["hex"]), self.read()[1])
        sent = self.control("push", command="0x10000029", chunks="header",
                            fields={"IMessageDetail": {"llMsgId": 77}})
        first, second = self.read()[1], self.read()[1]
        notice = ac.decode_answer(first + second)
        self.assertEqual((12, 77, "系统通知"), (len(first), notice["IMessageDetail"]["llMsgId"],
                                                notice["IMessageDetail"]["pstrMsgTitle"]))
        self.control("push", command="0x20000003", body_hex="ABCD", cut=13)
        self.assertEqual(h("0000000D 20000003") + struct.pack(">I", sent["serial"] + 1) + h("AB"), self.read()[1])

    def test_acknowledgement_through_0xD002_and_silenced_acknowledgement(self):
        ack = rec.record(0x80000029, 31, rec.u64(6001) + h("0000 0029"))
        self.client.send(access(codec.CMD_PUSH_ACK, ack, seq=31))
        self.assertEqual(h("0000000E 80000029 0000001F 0000"), self.read()[1])
        self.control("set", key="auth.answer_acknowledgements", value=False)
        self.client.send(access(codec.CMD_PUSH_ACK, ack, seq=32) + HEARTBEAT)
        self.assertEqual(0xE8, self.read()[0].cls)
        acks = self.control("auth_requests", command="0x80000029")["requests"]
        self.assertEqual([(0xD002, 6001, 41)] * 2, [(a["access_command"], a["llIMMsgId"], a["nType"]) for a in acks])

    def test_push_refusals(self):
        cases = [
            ({"command": "0x10000004"}, "no push"),
            ({"command": "0x10000010", "fields": {"llMKeyId": "many"}}, "fields do not fit"),
            ({"command": "0x10000010", "chunks": [0]}, "above 0"),
            ({"command": "0x10000010", "body_hex": "zz"}, "bad hex"),
            ({"command": "0x10000010", "conn": 99}, "no open access connection"),
            ({}, "command is missing"),
        ]
        for request_args, error in cases:
            with self.subTest(error):
                answer = self.control("push", **request_args)
                self.assertFalse(answer["ok"])
                self.assertIn(error, answer["error"])


class RobustnessTest(AuthTestCase):
    def test_requests_that_do_not_fit_are_recorded_refused_and_the_link_goes_on(self):
        bad = [
            access(codec.CMD_AUTH_REQUEST, rec.record(0x10000005, 1, rec.u64(1)[:3])),        # truncated
            access(codec.CMD_AUTH_REQUEST, h("00000030 10000005 00000002") + rec.u64(1)),     # lying TotalLen
            access(codec.CMD_AUTH_REQUEST, rec.record(0x10000099, 3)),                         # unknown command
            access(codec.CMD_AUTH_REQUEST, rec.record(0x10000008, 4, bytes(76) + h("0035 000000FF 41"))),
            access(codec.CMD_PUSH_ACK, rec.record(0x80000010, 5, bytes(3))),                   # short acknowledgement
        ]
        self.client.send(b"".join(bad) + HEARTBEAT)
        self.assertEqual(0xE8, self.read()[0].cls)
        records = self.wait(count=len(bad) + 1)
        self.assertTrue(all(r["error"] for r in records[:-1]), [r["error"] for r in records])
        self.assertIn("authentication request 0x10000005", records[0]["error"])
        self.assertEqual(20001, self.pull(0x10000045, 6)["llOrgId"])
        self.assertEqual(len(bad), len([r for r in self.control("auth_requests")["requests"] if r["error"]]))

    def test_records_the_gate_answers_are_only_noted(self):
        short_check = rec.record(0x10000051, 1)            # the gate answers any upgrade-check record
        self.client.send(codec.build_packet(3, codec.CMD_UPGRADE, short_check))
        # The demo scenario answers upgrade checks with 1: no upgrade needed.
        self.assertEqual(h("0000000E 80000051 00000001 0001"), self.read()[1])
        record = self.wait(command=codec.CMD_UPGRADE)[0]
        self.assertIsNone(record["error"])
        self.assertIn("33 expected", record["auth"]["decode_error"])

    def test_data_that_do_not_encode_fail_one_answer_only(self):
        # A scenario value that slipped past the checks must not take the server down.
        self.double.scenario._data["auth"]["balances"]["20001"] = {"llBalance": "lots"}
        self.client.send(request(0x10000007, 1, rec.u64(20001)) + HEARTBEAT)
        self.assertEqual(0xE8, self.read()[0].cls)
        self.assertEqual(20001, self.pull(0x10000045, 2)["llOrgId"])

    def test_a_client_that_leaves_during_a_delayed_answer(self):
        self.control("set_answer", command="0x10000004", delay_ms=100)
        self.client.send(request(0x10000004, 1))
        self.client.sock.shutdown(socket.SHUT_RDWR)
        self.client.close()
        self.assertTrue(self.control("wait_closed", conn=1, timeout_ms=2000)["ok"])
        fresh = self.connect()
        fresh.send(HEARTBEAT)
        self.assertEqual(20, len(fresh.read_packet()))


class AuthScenarioTest(unittest.TestCase):
    def test_demo_loads(self):
        scenario = Scenario.from_file(DEMO)
        self.assertEqual(20001, scenario.get("auth.last_org"))
        self.assertEqual("0755", scenario.account("zhangwei")["area_code"])

    def test_refusals(self):
        cases = {
            "unknown org field": {"auth": {"orgs": [{"llOrgID": 1}]}},
            "text where a number belongs": {"auth": {"orgs": [{"llOrgId": "1"}]}},
            "number where a text belongs": {"auth": {"orgs": [{"pstrName": 5}]}},
            "organisation key": {"auth": {"seat_phones": {"main": []}}},
            "seat phones not a list": {"auth": {"seat_phones": {"1": {}}}},
            "unknown phone field": {"auth": {"seat_phones": {"1": [{"pstrNumber": "1"}]}}},
            "unknown detail array": {"auth": {"user_details": {"1": {"PhoneList": []}}}},
            "bad detail array entry": {"auth": {"user_details": {"1": {"EmailArray": [{"x": 1}]}}}},
            "unknown switch": {"auth": {"first_push": 1}},
            "unknown push": {"auth": {"pushes": {"0x10000004": {}}}},
            "unknown push field": {"auth": {"pushes": {"0x10000010": {"pstrText": "x"}}}},
            "unknown script key": {"auth_answers": {"0x10000004": {"resutl": 1}}},
            "bad script chunks": {"auth_answers": {"0x10000004": {"chunks": "halves"}}},
            "bad script hex": {"auth_answers": {"0x10000004": {"body_hex": "xyz"}}},
            "call rate field": {"auth": {"call_rates": {"*": {"price": 1}}}},
            "extra item without type": {"auth": {"balances": {"*": {"extra_items": [{"hex": "00"}]}}}},
        }
        for name, data in cases.items():
            with self.subTest(name):
                with self.assertRaises(ScenarioError):
                    Scenario(data)

    def test_set_below_the_data_maps(self):
        scenario = Scenario()
        scenario.set("auth.seat_phones.20001", [{"pstrPhoneNumber": "1"}])
        scenario.set("auth.area_code", {"pstrAreaCode": "010"})
        self.assertEqual({"20001": [{"pstrPhoneNumber": "1"}]}, scenario.get("auth.seat_phones"))
        with self.assertRaises(ScenarioError):
            scenario.set("auth.seat_phones.20001", [{"pstrPhone": "1"}])


if __name__ == "__main__":
    unittest.main()
