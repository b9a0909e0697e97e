"""The web double's held answers: kept until released, then answered as scripted."""

import json
import threading
import unittest
import urllib.request

from tests.web_support import WebDoubleTestCase


class WebHoldTest(WebDoubleTestCase):
    def call(self, path, data=None):
        with urllib.request.urlopen(self.base + path, data=data, timeout=5) as answer:
            return json.loads(answer.read().decode("utf-8"))

    def test_a_held_request_is_answered_after_the_release(self):
        self.call("/__script", json.dumps({"phoneCollection": {"hold": True, "body": {"result": 1}}}).encode())
        got = []
        client = threading.Thread(target=lambda: got.append(self.call("/qz-website/client/phoneCollection.do")))
        client.start()
        for _ in range(100):
            if self.call("/__held")["held"] == 1:
                break
            threading.Event().wait(0.02)
        self.assertEqual(self.call("/__held")["held"], 1)
        self.assertEqual(got, [])
        self.call("/__release", b"")
        client.join(5)
        self.assertEqual(got, [{"result": 1}])
        self.assertEqual(self.call("/__held")["held"], 0)
        # released: later requests pass at once
        self.assertEqual(self.call("/qz-website/client/phoneCollection.do"), {"result": 1})

    def test_answers_without_hold_are_unchanged(self):
        self.assertEqual(self.call("/qz-website/client/setDialedInfo.do", b"x=1"), {"result": 1})
        self.assertEqual(self.call("/__held"), {"held": 0})


if __name__ == "__main__":
    unittest.main()
