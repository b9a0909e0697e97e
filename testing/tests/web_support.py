"""The web double for the self-tests: its module, and a test case that runs it in-process."""

import importlib.util
import os
import threading
import unittest

_PATH = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "web_double.py")
_FOUND = importlib.util.spec_from_file_location("web_double", _PATH)
web_double = importlib.util.module_from_spec(_FOUND)
_FOUND.loader.exec_module(web_double)


class WebDoubleTestCase(unittest.TestCase):
    """Serves a web double with no scenario on a free loopback port at self.base."""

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
