"""The web double's web-API pages: form posts answered by the "QZ-RTCODE" header."""

import json
import unittest
import urllib.request

from tests.web_support import WebDoubleTestCase


class WebApiPagesTest(WebDoubleTestCase):
    def post(self, page, headers, body=b""):
        request = urllib.request.Request(self.base + "/qz-website/webapi/%s.do" % page, data=body,
                                         headers=headers, method="POST")
        with urllib.request.urlopen(request, timeout=5) as answer:
            return answer.headers.get("QZ-RTCODE")

    def test_codes_of_the_unscripted_pages(self):
        signed = {"QZ-ACCOUNT": "13800000001", "QZ-PWD": "0" * 32}
        cases = [
            ("sendRetCode", signed, "000000"),
            ("sendEmailToValid", signed, "000000"),
            ("validRetCode", dict(signed, **{"QZ-VALIDATECODE": "123456"}), "000000"),
            ("validRetCode", dict(signed, **{"QZ-VALIDATECODE": "999999"}), "000202"),
            ("sendRetCode", {"QZ-ACCOUNT": "13800000001"}, "000004"),
        ]
        for page, headers, code in cases:
            with self.subTest(page=page, headers=headers):
                self.assertEqual(self.post(page, headers, b"QZ-PHONENO=13800138000"), code)

    def test_a_scripted_answer_wins_and_the_request_is_recorded(self):
        path = "/qz-website/webapi/sendRetCode.do"
        script = json.dumps({path: {"headers": {"QZ-RTCODE": "000204"}}}).encode()
        urllib.request.urlopen(self.base + "/__script", data=script, timeout=5).read()
        self.assertEqual(self.post("sendRetCode", {"QZ-ACCOUNT": "a", "QZ-PWD": "b"}, b"QZ-PHONENO=1"), "000204")
        with urllib.request.urlopen(self.base + "/__requests", timeout=5) as answer:
            recorded = json.loads(answer.read().decode("utf-8"))
        self.assertEqual(recorded[-1]["body"], "QZ-PHONENO=1")
        headers = {k.lower(): v for k, v in recorded[-1]["headers"].items()}
        self.assertEqual(headers["qz-account"], "a")

    def test_unknown_web_api_pages_are_not_found(self):
        with self.assertRaises(urllib.error.HTTPError) as raised:
            self.post("noSuchPage", {})
        self.assertEqual(raised.exception.code, 404)


    def post_client(self, page, headers):
        request = urllib.request.Request(self.base + "/qz-website/client/%s.do" % page,
                                         data=b"QZ-PHONENO=13800138000", headers=headers, method="POST")
        with urllib.request.urlopen(request, timeout=5) as answer:
            return answer.headers.get("QZ-RTCODE")

    def test_the_answer_phone_code_pages(self):
        signed = {"QZ-ACCOUNT": "13800000001", "QZ-PWD": "0" * 32}
        cases = [
            ("sendMessage", signed, "000000"),
            ("validateMessage", dict(signed, **{"QZ-VALIDATECODE": "123456"}), "000000"),
            ("validateMessage", dict(signed, **{"QZ-VALIDATECODE": "000001"}), "000202"),
            ("sendMessage", {"QZ-PWD": "x"}, "000004"),
        ]
        for page, headers, code in cases:
            with self.subTest(page=page, headers=headers):
                self.assertEqual(self.post_client(page, headers), code)
        for code in ("011000", "000204"):
            with self.subTest(scripted=code):
                self.server.state.script({"sendMessage": {"headers": {"QZ-RTCODE": code}}})
                self.assertEqual(self.post_client("sendMessage", signed), code)


if __name__ == "__main__":
    unittest.main()
