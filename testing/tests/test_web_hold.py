"""The web double's held answers: kept until released, then answered as scripted."""

import importlib.util
import json
import os
import threading
import unittest
import urllib.request

_PATH = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "web_double.py")
_SPEC = importlib.util.spec_from_file_location("web_double", _PATH)
web_double = importlib.util.module_from_spec(_SPEC)
_SPEC.loader.exec_module(web_double)


class WebHoldTest(unittest.TestCase):
    def setUp(self):
        self.server = web_double.Server(("127.0.0.1", 0), web_double.Handler)
        self.server.state = web_double.State({})
        self.thread = threading.Thread(target=self.server.serve_forever, kwargs={"poll_interval": 0.05})
        self.thread.start()
        self.base = "http://127.0.0.1:%d" % self.server.server_address[1]

    def tearDown(self):
        self.server.state.stopping.set()
        self.server.shutdown()
        self.server.server_close()
        self.thread.join()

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
