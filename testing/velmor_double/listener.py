"""A bound socket served by one thread that polls it, so that stop() ends it promptly."""

import logging
import select
import socket
import threading

log = logging.getLogger("velmor_double")

POLL_SECONDS = 0.05


class Listener:
    """Subclasses set KIND and implement ready(), called when the socket is readable."""

    KIND = socket.SOCK_STREAM

    def __init__(self, name):
        self.name = name
        self.port = None
        self.stopping = False
        self.sock = None
        self._thread = None

    def start(self, host):
        self.sock = socket.socket(socket.AF_INET, self.KIND)
        if self.KIND == socket.SOCK_STREAM:
            self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind((host, 0))
        if self.KIND == socket.SOCK_STREAM:
            self.sock.listen(16)
        self.port = self.sock.getsockname()[1]
        self._thread = threading.Thread(target=self._loop, name=self.name, daemon=True)
        self._thread.start()
        return self.port

    def stop(self):
        self.stopping = True
        if self._thread:
            self._thread.join(2)
        if self.sock:
            self.sock.close()

    def _loop(self):
        while not self.stopping:
            try:
                readable, _, _ = select.select([self.sock], [], [], POLL_SECONDS)
                if readable:
                    self.ready()
            except OSError as e:
                if not self.stopping:
                    log.warning("%s: %s", self.name, e)
            except Exception:   # the double must outlive its own faults
                log.exception("%s failed", self.name)

    def ready(self):
        raise NotImplementedError


class TcpListener(Listener):
    """Accepts connections and hands each to accepted(sock, peer), on the listener's thread."""

    def ready(self):
        sock, peer = self.sock.accept()
        self.accepted(sock, peer)

    def accepted(self, sock, peer):
        raise NotImplementedError
