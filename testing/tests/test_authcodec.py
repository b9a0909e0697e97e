"""Authentication packets against byte vectors written by hand from the packet tables."""

import unittest

from velmor_double import authcodec as ac
from velmor_double import record as rec


def h(text):
    return bytes.fromhex(text.replace(" ", ""))


def z(count):
    return bytes(count)


ACCOUNT = b"13800138000"                         # 11 characters
DIGEST = b"e10adc3949ba59abbe56e057f20f883e"     # 32 characters


class FieldKindTest(unittest.TestCase):
    def test_fixed_text_is_zero_padded_and_cut_at_its_width(self):
        self.assertEqual(h("37 35 35") + z(7), ac.fixed_text("755", 10))
        self.assertEqual(b"0755123456", ac.fixed_text("075512345678", 10))
        # A cut may split a character: the width counts bytes, not characters.
        self.assertEqual("深".encode("utf-8")[:2], ac.fixed_text("深圳", 2))
        self.assertEqual("755", ac.read_text(ac.fixed_text("755", 10)))
        self.assertEqual("0755123456", ac.read_text(b"0755123456"))   # full field: no terminator

    def test_decimal_text_of_a_width(self):
        cases = [(12, 1, b"1", 1), (-1, 2, b"-1", -1), (7, 2, b"7\0", 7), (5060, 5, b"5060\0", 5060),
                 (123456, 5, b"12345", 12345)]
        for value, width, wire, back in cases:
            with self.subTest(value=value, width=width):
                self.assertEqual(wire, ac.decimal_text(value, width))
                self.assertEqual(back, ac.atoi(wire))

    def test_atoi_rules(self):
        cases = {b" -12x": -12, b"+7": 7, b"abc": 0, b"": 0, b"-": 0, b"\x00\x00": 0, b"3\x009": 3}
        for wire, value in cases.items():
            with self.subTest(wire=wire):
                self.assertEqual(value, ac.atoi(wire))

    def test_item_is_type_length_value(self):
        self.assertEqual(h("0033 00000003 515A31"), rec.item(0x33, b"QZ1"))
        self.assertEqual(h("0022 00000002 3132"), rec.item(0x22, ac.item_value(ac.DEC, 12)))
        self.assertEqual(h("0014 00000004 00000026"), rec.item(0x14, ac.item_value(ac.L4, 38)))

    def test_answer_command_turns_the_top_digit_to_8(self):
        self.assertEqual(0x80000001, ac.answer_command(0x10000001))
        self.assertEqual(0x80000057, ac.answer_command(0x10000057))

    def test_command_names(self):
        self.assertEqual("AUTH_COMMAND_REQ_MAXCALLDUR", ac.command_name(0x80000027))
        self.assertEqual("AUTH_COMMAND_REQ_REPLYSM", ac.command_name(0x10000010))
        self.assertEqual("AUTH_COMMAND_UNKNOWN", ac.command_name(0x10000060))
        self.assertEqual("GetUserDetail", ac.command_name(0x10000013))


class RequestDecodeTest(unittest.TestCase):
    """Client packets as the request tables lay them out, decoded into their record fields."""

    def test_login_of_an_11_character_account_is_94_bytes(self):
        wire = h("0000005E 10000001 00000003") + ACCOUNT + z(39) + DIGEST
        self.assertEqual(94, len(wire))
        self.assertEqual({"length": 94, "command": 0x10000001, "command_hex": "0x10000001", "serial": 3,
                          "method": "Login", "sAccount": "13800138000", "sPassword": DIGEST.decode()},
                         ac.decode_request(wire))

    def test_send_sm_sizes(self):
        fixed = rec.u64(20001) + rec.u64(20001) + rec.u64(0) + b"SM0001".ljust(32, b"\0") + \
            b"13912345678".ljust(20, b"\0")
        plain = h("00000058 10000008 00000004") + fixed
        timed = h("0000005E 10000008 00000005") + fixed + h("00 28 00 00 00 00")
        self.assertEqual((88, 94), (len(plain), len(timed)))
        first = ac.decode_request(plain)
        self.assertEqual((20001, 20001, 0, "SM0001", "13912345678", []),
                         (first["llOrgId"], first["llBillOrgId"], first["lToUserId"], first["pstrMsId"],
                          first["pstrReceiveMoblieNo"], first["item_order"]))
        self.assertNotIn("pstrFixedTime", first)
        second = ac.decode_request(timed)
        self.assertEqual(("", [0x28]), (second["pstrFixedTime"], second["item_order"]))

    def test_send_sm_with_content_and_group_sm(self):
        content = "您好".encode("utf-8")
        wire = rec.record(0x10000057, 6, rec.u64(1) + rec.u64(2) + b"G1".ljust(32, b"\0") +
                          rec.item(0x74, b"139,138") + rec.item(0x35, content))
        self.assertEqual(60 + 13 + 12, len(wire))
        record = ac.decode_request(wire)
        self.assertEqual(("139,138", "您好", [0x74, 0x35]),
                         (record["pstrReceiveMoblieNo"], record["pstrMsgContent"], record["item_order"]))

    def test_acknowledgement_layouts(self):
        message_id = b"SM20240601000001".ljust(32, b"\0")
        cases = [
            ("reply SM", h("00000016 80000010 00000007 0000 0000000000001389"), 22,
             {"nRCode": 0, "llSMMessageId": 5001}),
            ("SM state: id text before server id",
             h("00000036 80000009 00000008 0000") + message_id + rec.u64(7001), 54,
             {"nRCode": 0, "sSMessageId": "SM20240601000001", "lServerId": 7001}),
            ("SM temporary state: server id before id text",
             h("00000036 80000058 00000009 0001") + rec.u64(7001) + message_id, 54,
             {"nRCode": 1, "lServerId": 7001, "sSMessageId": "SM20240601000001"}),
            ("internet message", h("00000036 80000059 0000000A 0000") + rec.u64(7002) + message_id, 54,
             {"nRCode": 0, "llSMMessageId": 7002, "sSMessageId": "SM20240601000001"}),
            ("notice", h("00000018 80000029 0000000B 0000000000001771 0000 0029"), 24,
             {"llIMMsgId": 6001, "nRetCode": 0, "nType": 41}),
            ("phone change, the notice's layout", h("00000018 80000030 0000000C 0000000000001772 0000 002A"), 24,
             {"llIMMsgId": 6002, "nRetCode": 0, "nType": 42}),
            ("member change", h("00000018 80000031 0000000D 0000000000001773 0002 002B"), 24,
             {"llIMMsgId": 6003, "nRetCode": 2, "nType": 43}),
            ("IVR seat-phone switch", h("0000000E 80000037 0000000E 0000"), 14, {"nRetCode": 0}),
            ("quick-dial task", h("0000000E 80000069 0000000F 0000"), 14, {"nRCode": 0}),
        ]
        for name, wire, size, fields in cases:
            with self.subTest(name):
                self.assertEqual(size, len(wire))
                record = ac.decode_request(wire)
                self.assertEqual(fields, {k: record[k] for k in fields})

    def test_fixed_size_requests(self):
        cases = [
            (0x10000004, b"", {}),
            (0x10000013, rec.u64(20001), {"llOrgId": 20001}),
            (0x10000046, rec.u64(-1), {"llOrgId": -1}),
            (0x10000019, b"old".ljust(32, b"\0") + b"new".ljust(32, b"\0"),
             {"sOldPassword": "old", "sNewPassword": "new"}),
            (0x10000023, b"13912345678", {"sMobilePhoneNO": "13912345678"}),
            (0x10000024, rec.u64(20001) + b"\x02", {"llOrgId": 20001, "nConsumeType": 2}),
            (0x10000025, "王芳".encode("utf-8").ljust(90, b"\0") + b"wf@example.com".ljust(50, b"\0"),
             {"sLName": "王芳", "sLEmail": "wf@example.com"}),
            (0x10000027, rec.u64(10086001) + rec.u64(20001) + b"0755".ljust(64, b"\0") +
             b"139".ljust(64, b"\0") + z(64),
             {"llUserId": 10086001, "pstrCallPhoneNo": "0755", "pstrCalledPhoneNo": "139", "pstrShowPhoneNo": ""}),
            (0x10000044, b"0755".ljust(10, b"\0"), {"sAreaCode": "0755"}),
            (0x10000050, rec.u64(20001) + rec.u64(30001), {"llSeatPhoneMainKeyId": 30001}),
            (0x10000051, b"\x01" + b"2.1.0".ljust(10, b"\0") + b"20240601".ljust(10, b"\0"),
             {"bUpdateMode": 1, "sVersion": "2.1.0", "sUpdateTime": "20240601"}),
            (0x10000052, rec.u64(20001) + b"\x01", {"nSMessageRecveType": 1}),
        ]
        sizes = {0x10000004: 12, 0x10000013: 20, 0x10000046: 20, 0x10000019: 76, 0x10000023: 23,
                 0x10000024: 21, 0x10000025: 152, 0x10000027: 220, 0x10000044: 22, 0x10000050: 28,
                 0x10000051: 33, 0x10000052: 21}
        for command, body, fields in cases:
            with self.subTest(command="0x%08X" % command):
                wire = rec.record(command, 1, body)
                self.assertEqual(sizes[command], len(wire))
                record = ac.decode_request(wire)
                self.assertEqual(fields, {k: record[k] for k in fields})

    def test_balance_etc_with_and_without_numbers(self):
        self.assertEqual({"uServiceType": 1, "llOrgId": 20001, "item_order": []},
                         {k: v for k, v in
                          ac.decode_request(rec.record(0x10000026, 1, b"\x01" + rec.u64(20001))).items()
                          if k in ("uServiceType", "llOrgId", "item_order")})
        wire = rec.record(0x10000026, 1, b"\x02" + rec.u64(20001) + rec.item(0x45, b"075526543210") +
                          rec.item(0x46, b"13912345678"))
        record = ac.decode_request(wire)
        self.assertEqual(("075526543210", "13912345678"), (record["pstrCallPhoneNo"], record["pstrCalledPhoneNo"]))

    def test_phone_item_as_the_client_writes_it(self):
        # Empty country code, area code and extension: only the eight fixed items follow the fixed part.
        value = rec.u64(20001) + b"13912345678".ljust(20, b"\0") + \
            rec.item(0x01, rec.u64(30002)) + rec.item(0x02, rec.u64(10086001)) + rec.item(0x22, b"1") + \
            rec.item(0x26, b"0") + rec.item(0x27, b"1") + rec.item(0x50, b"0") + rec.item(0x51, b"0") + \
            rec.item(0x73, b"0")
        wire = rec.record(0x10000015, 2, rec.item(0x1002, value))
        phone = ac.decode_request(wire)["PhoneNode"]
        self.assertEqual([0x01, 0x02, 0x22, 0x26, 0x27, 0x50, 0x51, 0x73], phone["item_order"])
        self.assertEqual((20001, "13912345678", 30002, 10086001, 1, 0, 1),
                         (phone["llOrgId"], phone["pstrPhoneNumber"], phone["llMainKeyId"], phone["llUserId"],
                          phone["nType"], phone["bBind"], phone["bValidation"]))
        # The encoder of the double writes the same bytes for the same record.
        self.assertEqual(value, ac.encode(ac.PHONE, {k: v for k, v in phone.items() if k != "item_order"}))

    def test_update_user_detail_items(self):
        detail = rec.u64(20001) + rec.item(0x03, "张伟".encode("utf-8")) + \
            rec.item(0x18, "经理".encode("utf-8")) + rec.item(0x14, rec.u64(0)[:4])
        email = rec.u64(20001) + b"0\0" + b"zw@example.com".ljust(50, b"\0") + b"1\0"
        im = rec.u64(20001) + b"1\0" + b"88661234".ljust(50, b"\0")
        wire = rec.record(0x10000014, 3, rec.item(0x1001, detail) + rec.item(0x1003, email) + rec.item(0x1004, im))
        record = ac.decode_request(wire)
        self.assertEqual(("张伟", "经理", 0), (record["LADetail"]["pstrName"], record["LADetail"]["pstrHeadShip"],
                                             record["LADetail"]["nAge"]))
        self.assertEqual([], record["PhoneArray"])
        self.assertEqual(("zw@example.com", 0, 1), (record["EmailArray"][0]["pstrAccount"],
                                                    record["EmailArray"][0]["nType"],
                                                    record["EmailArray"][0]["bActivation"]))
        self.assertEqual("88661234", record["IMArray"][0]["pstrAccount"])

    def test_switch_out_phone_with_and_without_its_item(self):
        out = rec.u64(33001) + rec.u64(10086001) + rec.u64(20001) + rec.u64(1) + b"075526543200".ljust(30, b"\0") + \
            b"1" + b"1" + b"1\0" + rec.item(0x19, b"86")
        record = ac.decode_request(rec.record(0x10000018, 4, rec.u64(20001) + rec.item(0x1006, out)))
        self.assertEqual(("075526543200", 1, 1, 1, "86"),
                         tuple(record["OutPhone"][k] for k in ("pstrPhoneNumber", "nType", "bBind", "nStatus",
                                                                "pstrCountryCode")))
        alone = ac.decode_request(rec.record(0x10000018, 5, rec.u64(20001)))
        self.assertNotIn("OutPhone", alone)

    def test_what_does_not_fit_is_refused(self):
        cases = {
            "fixed request one byte short": rec.record(0x10000013, 1, rec.u64(1)[:7]),
            "fixed request with a stray byte": rec.record(0x10000004, 1, b"x"),
            "TotalLen above the bytes held": h("00000014 10000013 00000001") + rec.u64(1)[:4],
            "TotalLen below the bytes held": h("0000000C 10000013 00000001") + rec.u64(1),
            "unknown command": rec.record(0x10000099, 1),
            "an answer command": rec.record(0x80000004, 1),
            "header cut": h("0000000C 1000"),
            "item runs past the end": rec.record(0x10000008, 1, z(76) + h("0035 00000009 41")),
            "stray bytes after the items": rec.record(0x10000008, 1, z(76) + h("0035")),
            "acknowledgement one byte short": rec.record(0x80000010, 1, z(9)),
            "nested phone cut in its fixed part": rec.record(0x10000012, 1, rec.item(0x1002, z(27))),
            "8-byte item of 4 bytes": rec.record(0x10000012, 1, rec.item(0x1002, z(28) + rec.item(0x01, z(4)))),
            "login of 93 bytes": h("0000005D 10000001 00000001") + z(81),
        }
        for name, wire in cases.items():
            with self.subTest(name):
                with self.assertRaises(ac.CodecError):
                    ac.decode_request(wire)

    def test_unknown_items_are_kept_and_the_next_one_still_read(self):
        wire = rec.record(0x10000026, 1, b"\x02" + rec.u64(1) + rec.item(0x45, b"1") + rec.item(0x99, b"\xAB") +
                          rec.item(0x46, b"2"))
        record = ac.decode_request(wire)
        self.assertEqual(("1", "2", [{"type": 0x99, "hex": "ab"}]),
                         (record["pstrCallPhoneNo"], record["pstrCalledPhoneNo"], record["unknown_items"]))


class AnswerEncodeTest(unittest.TestCase):
    """Answer and push bodies the double sends, against fixed byte offsets."""

    def test_organisation_item(self):
        org = {"llOrgId": 20001, "pstrName": "维摩", "pstrShortName": "VM", "nStatus": -1, "bHasRole": 1,
               "pstrWebsite": "w", "pstrOrgAddress": "a"}
        value = rec.u64(20001) + "维摩".encode("utf-8").ljust(270, b"\0") + b"VM".ljust(96, b"\0") + b"-1" + \
            rec.item(0x49, b"\x01") + rec.item(0x56, b"w") + rec.item(0x70, b"a")
        self.assertEqual(376, len(value) - 7 * 3)
        body = ac.answer_body(0x80000004, 0, {"OrgArray": [org, {"llOrgId": 2}]})
        second = rec.u64(2) + z(270 + 96) + b"0\0"
        self.assertEqual(h("0000") + rec.item(0x1005, value) + rec.item(0x1005, second), body)

    def test_call_server_records_are_89_and_53_bytes(self):
        account = ac.encode(ac.XRC_ACCOUNT, {"pstrAccount": "vm1", "pstrPassword": "pw", "llBelongServerId": 2,
                                             "bDefaultServer": 1})
        self.assertEqual(b"vm1".ljust(50, b"\0") + b"pw".ljust(30, b"\0") + rec.u64(2) + b"1", account)
        address = ac.encode(ac.XRC_ADDRESS, {"llId": 1, "pstrXrcIp": "127.0.0.1", "uPort": 5060,
                                             "llBelongServerId": 2})
        self.assertEqual(rec.u64(1) + b"127.0.0.1".ljust(32, b"\0") + b"5060\0" + rec.u64(2), address)
        self.assertEqual((89, 53), (len(account), len(address)))

    def test_phone_item_of_the_server(self):
        phone = {"llOrgId": 20001, "pstrPhoneNumber": "26543210", "pstrAreaCode": "0755",
                 "pstrShowNumber": "0755-26543210", "llMainKeyId": 30001, "nType": 2, "bBind": 1}
        expected = rec.u64(20001) + b"26543210".ljust(20, b"\0") + rec.item(0x20, b"0755") + \
            rec.item(0x23, b"0755-26543210") + rec.item(0x01, rec.u64(30001)) + rec.item(0x22, b"2") + \
            rec.item(0x26, b"1")
        item = ac.container(ac.PHONE, phone)
        self.assertEqual(rec.item(0x1002, expected), item)
        self.assertEqual(len(item) - 6, int.from_bytes(item[2:6], "big"))

    def test_out_phone_fixed_part(self):
        value = ac.encode(ac.OUT_PHONE, {"llMainKeyId": 1, "llUserId": 2, "llOrgId": 3, "llBelongServerId": 4,
                                         "pstrPhoneNumber": "4008001234", "nType": 12, "bBind": 1, "nStatus": -1,
                                         "pstrAreaCode": "0755"})
        self.assertEqual(rec.u64(1) + rec.u64(2) + rec.u64(3) + rec.u64(4) + b"4008001234".ljust(30, b"\0") +
                         b"1" + b"1" + b"-1" + rec.item(0x20, b"0755"), value)

    def test_fixed_answers(self):
        cases = [
            ("balance", 0x80000007, {"llBalance": 128800, "llAdditionalBalance": -1},
             h("0000 000000000001F720 FFFFFFFFFFFFFFFF")),
            ("SM lengths", 0x80000022, {"nSingleSmsMaxLength": 70, "nEnglishSmsMaxLength": 160,
                                        "nEnAndChSmsMaxLength": 70, "nLongSmsMaxLength": 350},
             h("0000 00000046 000000A0 00000046 0000015E")),
            ("consume limit", 0x80000024, {"bIsLimit": 1, "llConsumeLimit": 2, "llConsumeed": 3},
             h("0000 01 0000000000000002 0000000000000003")),
            ("last organisation", 0x80000045, {"llOrgId": 20001}, h("0000 0000000000004E21")),
            ("org state", 0x80000005, {"nState": -1}, h("0000 0030 00000002 2D31")),
            ("phone permission", 0x80000032, {"bAnswerPhoneFlag": 1, "bExclusivePhoneFlag": 1},
             h("0000 0052 00000001 31 0053 00000001 31")),
            ("call-server login", 0x80000017, {"pstrAccount": "a", "pstrPassword": "b"},
             h("0000 0031 00000001 61 0032 00000001 62")),
            ("added seat phone", 0x80000015, {"llUserPhoneId": 9}, h("0000 0069 00000008 0000000000000009")),
            ("result only", 0x80000016, {"anything": 1}, h("0000")),
            ("keep-alive: no body at all", 0x80000002, {}, b""),
        ]
        for name, command, fields, body in cases:
            with self.subTest(name):
                self.assertEqual(body, ac.answer_body(command, 0, fields))

    def test_balance_etc_and_max_call_duration_offsets(self):
        body = ac.answer_body(0x80000026, 0, {"nServiceType": 2, "llBalance": 258, "pstrCallPhoneNo": "1"})
        self.assertEqual(rec.u64(258), body[3:11])
        self.assertEqual(rec.item(0x45, b"1"), body[44:])
        duration = ac.answer_body(0x80000027, 0, {"llMaxCallDur": 600, "pstrCallPhoneNo": "0755"})
        self.assertEqual(195, len(duration))
        self.assertEqual(b"0755".ljust(64, b"\0"), duration[18:82])
        self.assertEqual(rec.u64(600), duration[146:154])

    def test_push_bodies(self):
        state = ac.push_body(0x10000009, {"pstrSMessageId": "S1", "nState": 2, "lSmsServerId": 7,
                                          "pstrToMobile": "13912345678", "pstrReport": "DELIVRD"})
        self.assertEqual(b"S1".ljust(32, b"\0") + b"2\0" + rec.u64(7) + b"13912345678" + rec.item(0x29, b"DELIVRD"),
                         state)
        reply = ac.push_body(0x10000010, {"llMKeyId": 5001, "pstrSendUser": "139", "pstrMsgContent": "好"})
        self.assertEqual(rec.item(0x36, "好".encode("utf-8")), reply[64:])
        internet = ac.push_body(0x10000059, {"pstrMsgContent": "x"})
        self.assertEqual(rec.item(0x35, b"x"), internet[84:])
        self.assertEqual(h("00000001 0000000000004E21 01"),
                         ac.push_body(0x10000060, {"nMessageType": 1, "llOrgId": 20001, "bResend": 1}))
        self.assertEqual(h("0000000000004E21 0000000000000007"),
                         ac.push_body(0x10000069, {"llOrgId": 20001, "llUserId": 7}))
        self.assertEqual(h("0033 00000003 515A31"), ac.push_body(0x20000001, {"pstrQZID": "QZ1"}))
        self.assertEqual(b"", ac.push_body(0x20000003, {}))
        seat = ac.push_body(0x10000037, {"llOrgId": 1, "pstrPhoneNumber": "139", "llMainKeyId": 2})
        self.assertEqual(rec.u64(1) + b"139".ljust(20, b"\0") + rec.item(0x01, rec.u64(2)), seat)

    def test_message_pushes_carry_the_0x1008_record(self):
        detail = {"llMsgId": 6001, "nType": 41, "llUserId": 1, "llOrgId": 2, "llUserDetailId": 3,
                  "pstrMsgTitle": "通知"}
        value = rec.u64(6001) + b"41" + rec.u64(1) + rec.u64(2) + rec.u64(3) + rec.item(0x58, "通知".encode("utf-8"))
        body = ac.push_body(0x10000029, {"pstrViewUrl": "u", "IMessageDetail": detail})
        self.assertEqual(rec.item(0x57, b"u") + rec.item(0x1008, value), body)
        change = ac.push_body(0x10000030, {"bListenPhoneFlag": 1, "pstrPhoneNO": "1", "IMessageDetail": detail})
        self.assertEqual(rec.item(0x61, b"1") + rec.item(0x63, b"1") + rec.item(0x1008, value), change)
        member = ac.push_body(0x10000031, {"llNewDeptId": 31, "IMessageDetail": detail})
        self.assertEqual(rec.item(0x66, rec.u64(31)) + rec.item(0x1008, value), member)

    def test_extra_items_ride_along(self):
        body = ac.answer_body(0x80000043, 0, {"pstrAreaCode": "0755",
                                              "extra_items": [{"type": "0x99", "hex": "AB"}]})
        self.assertEqual(h("0000 0020 00000004 30373535 0099 00000001 AB"), body)

    def test_own_answers_read_back(self):
        fields = {"OrgArray": [{"llOrgId": 20001, "pstrName": "维摩", "nStatus": 1, "bHasRole": 1}]}
        record = ac.decode_answer(rec.record(0x80000004, 5, ac.answer_body(0x80000004, 0, fields)))
        self.assertEqual((5, 0, 20001, "维摩", 1), (record["serial"], record["nRetCode"],
                                                    record["OrgArray"][0]["llOrgId"],
                                                    record["OrgArray"][0]["pstrName"],
                                                    record["OrgArray"][0]["bHasRole"]))


if __name__ == "__main__":
    unittest.main()
