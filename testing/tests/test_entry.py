"""The entry script as the C++ launcher runs it: port lines, scenario options, clean stop."""

import json
import os
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

TESTING = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCRIPT = os.path.join(TESTING, "access_double.py")
WEB_SCRIPT = os.path.join(TESTING, "web_double.py")

# A stand-in for a test program: starts a double, prints its pid once it listens, then waits
# to be killed.
LAUNCHER = """
import subprocess, sys, time
double = subprocess.Popen([sys.executable, "-u", sys.argv[1]], stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, text=True)
for line in double.stdout:
    if line.startswith("PORT "):
        break
print(double.pid, flush=True)
time.sleep(120)
"""


def start(*args):
    return subprocess.Popen([sys.executable, "-u", SCRIPT, *args], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)


def read_ports(proc):
    ports = []
    for line in proc.stdout:
        key, value = line.split()
        ports.append((key, int(value)))
        if key == "PORT":
            break
    return ports


class EntryTest(unittest.TestCase):
    def run_double(self, *args):
        proc = start(*args)
        self.addCleanup(proc.wait, 10)
        self.addCleanup(proc.stdout.close)
        self.addCleanup(proc.stderr.close)
        self.addCleanup(proc.terminate)
        return proc

    def test_ports_printed_with_port_last_and_sigterm_ends_it(self):
        proc = self.run_double()
        ports = read_ports(proc)
        self.assertEqual(["LOCATOR", "LOCATOR_HANG", "UDP", "UDP_SILENT", "CONTROL", "PORT"], [k for k, _ in ports])
        with socket.create_connection(("127.0.0.1", dict(ports)["CONTROL"]), timeout=5) as control:
            control.sendall(b'{"cmd":"ping"}\n')
            self.assertTrue(json.loads(control.makefile().readline())["ok"])
        proc.send_signal(signal.SIGTERM)
        self.assertEqual(0, proc.wait(10))
        self.assertEqual("", proc.stdout.read())

    def test_scenario_file_and_text(self):
        with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as f:
            json.dump({"upgrade": {"result": 9}}, f)
        self.addCleanup(os.unlink, f.name)
        for args in (["--scenario", f.name], ["--scenario-json", '{"upgrade": {"result": 9}}']):
            with self.subTest(args=args[0]):
                proc = self.run_double(*args)
                control_port = dict(read_ports(proc))["CONTROL"]
                with socket.create_connection(("127.0.0.1", control_port), timeout=5) as control:
                    control.sendall(b'{"cmd":"get","key":"upgrade.result"}\n')
                    self.assertEqual(9, json.loads(control.makefile().readline())["value"])

    def test_bad_scenario_exits_2_with_a_message(self):
        proc = self.run_double("--scenario-json", '{"nonsense": 1}')
        self.assertEqual(2, proc.wait(10))
        self.assertIn("unknown scenario key 'nonsense'", proc.stderr.read())
        self.assertEqual("", proc.stdout.read())

    def test_named_scenario_with_an_override(self):
        proc = self.run_double("--scenario-name", "demo", "--override",
                               '{"auth_answers": {"0x10000004": {"result": 3}}, "auth": {"last_org": 20002}}')
        control_port = dict(read_ports(proc))["CONTROL"]
        with socket.create_connection(("127.0.0.1", control_port), timeout=5) as control:
            reader = control.makefile()
            control.sendall(b'{"cmd":"get","key":"auth"}\n{"cmd":"get","key":"auth_answers"}\n')
            auth = json.loads(reader.readline())["value"]
            self.assertEqual((20002, 2), (auth["last_org"], len(auth["orgs"])))
            self.assertEqual({"0x10000004": {"result": 3}}, json.loads(reader.readline())["value"])

    def test_bad_named_scenario_or_override_exits_2(self):
        for args in (["--scenario-name", "demo", "--override", '{"auth": {"orgs": [{"name": "x"}]}}'],
                     ["--scenario-name", "no-such-scenario"], ["--override", "[1]"]):
            with self.subTest(args=args):
                proc = self.run_double(*args)
                self.assertEqual(2, proc.wait(10))
                self.assertIn("access_double:", proc.stderr.read())

    def test_bind_elsewhere_on_loopback(self):
        proc = self.run_double("--bind", "127.0.0.2")
        ports = dict(read_ports(proc))
        with socket.create_connection(("127.0.0.2", ports["PORT"]), timeout=5):
            pass



def running(pid):
    """True while pid names a live process (a zombie waiting for its new parent counts as ended)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


class LifetimeTest(unittest.TestCase):
    def test_a_double_ends_soon_after_the_process_that_started_it_dies(self):
        for script in (SCRIPT, WEB_SCRIPT):
            with self.subTest(script=os.path.basename(script)):
                launcher = subprocess.Popen([sys.executable, "-c", LAUNCHER, script], stdout=subprocess.PIPE,
                                            text=True)
                self.addCleanup(launcher.stdout.close)
                double = int(launcher.stdout.readline())
                self.assertTrue(running(double))
                launcher.kill()
                launcher.wait(10)
                deadline = time.monotonic() + 5
                while running(double) and time.monotonic() < deadline:
                    time.sleep(0.05)
                ended = not running(double)
                if not ended:
                    os.kill(double, signal.SIGKILL)
                self.assertTrue(ended, "the double outlived its parent")


if __name__ == "__main__":
    unittest.main()
