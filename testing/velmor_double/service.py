"""The whole double: locator, probe answerers, access server and control channel on one host."""

from . import auth, codec, contacts_server
from .access import AccessServer, LinkHandler
from .authgate import AuthGate
from .control import ControlServer
from .locator import HangingPort, LocatorServer
from .probe import ProbeAnswerer
from .recorder import Recorder
from .scenario import Scenario
from .xrc import CallPlatform


class DoubleService:
    def __init__(self, scenario=None, host="127.0.0.1"):
        self.host = host
        self.scenario = scenario or Scenario()
        self.recorder = Recorder()
        # One counter for every packet the double builds, as the client keeps one for its own.
        self.sequence = codec.SequenceCounter()
        self.access = AccessServer(self.scenario, self.recorder, self.sequence)
        self.access.handlers[codec.CLASS_LINK] = LinkHandler(self.access)
        self.auth_gate = AuthGate(self.scenario)
        self.access.handlers[codec.CLASS_AUTH] = self.auth_gate
        self.udp = ProbeAnswerer(self.scenario, self.recorder, self.sequence)
        self.udp_silent = ProbeAnswerer(self.scenario, self.recorder, self.sequence, silent=True)
        self.locator = LocatorServer(self.scenario, self.recorder, self.sequence, self.port_of)
        self.hanging = HangingPort()
        self.control = ControlServer(self)
        # The authentication server behind the class-3 gate, with its control commands.
        self.auth = auth.install(self)
        # The call-control platform behind class 5, with its control commands.
        self.xrc = CallPlatform(self)
        self.access.handlers[codec.CLASS_CALL] = self.xrc
        self.control.commands.update(self.xrc.control_commands())
        # The contact server behind class 2.
        self.contacts = contacts_server.install(self)

    def port_of(self, name):
        return {"host": self.host, "access": self.access.port, "udp": self.udp.port,
                "udp_silent": self.udp_silent.port, "locator": self.locator.port,
                "locator_hang": self.hanging.port,
                "control": self.control.port}[name]

    def start(self):
        """Binds every listener; returns the ports in the order they are announced, PORT last."""
        self.access.start(self.host)
        self.udp.start(self.host)
        self.udp_silent.start(self.host)
        self.locator.start(self.host)
        self.hanging.start(self.host)
        self.control.start(self.host)
        return [("LOCATOR", self.locator.port), ("LOCATOR_HANG", self.hanging.port), ("UDP", self.udp.port),
                ("UDP_SILENT", self.udp_silent.port), ("CONTROL", self.control.port),
                ("PORT", self.access.port)]

    def stop(self):
        for part in (self.control, self.xrc, self.locator, self.hanging, self.udp, self.udp_silent, self.access):
            part.stop()
