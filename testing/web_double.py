#!/usr/bin/env python3
"""Loopback stand-in for the quick-dial web service.

Serves GET and POST under /qz-website/client/<page>.do with scripted answers and records
every request it receives, so that a test can check both what the client sent and what it
made of the answer.

    web_double.py [--scenario FILE] [--port N]

Prints "PORT <n>" on standard output once it listens on 127.0.0.1 (port 0: any free one), and
serves until it is stopped or the process that started it is gone.

A scenario is a JSON object mapping a page name (without ".do") to an answer, or to a list
of answers given in turn (the last one stays). A key starting with "/" names a whole path
outside the service's pages instead (e.g. "/tpl/addressbook.csv"), for plain file
downloads. An answer is an object with:
    status      HTTP status (default 200)
    body        the answer: a string is sent as UTF-8 text, anything else as JSON
    body_b64    the answer as raw bytes (base64), instead of body
    repeat      send the body bytes this many times
    headers     extra answer headers {name: value}
    delay       seconds to wait before answering
    hang        true: read the request and never answer (until the client leaves)
    hold        true: keep the request until POST /__release, then answer as scripted
    pieces      byte counts: the body leaves in pieces of these sizes (the rest last),
                each flushed and followed by piece_delay seconds (default 0.05)
    stall_after send only this many bytes of the body, then nothing more (until the
                client leaves)
    length      the Content-Length to announce instead of the body's own (a short body
                then ends when the connection closes)
    no_length   true: no Content-Length; the body ends when the connection closes
    chunked     true: an HTTP/1.1 answer in chunked transfer encoding (the pieces, if
                given, are its chunks)
Pages without an answer get the built-in demo answer below, unknown pages 404.

The update server: with --files DIR (or POST /__files {"root": DIR}), GET of a path under
/velmor/pcupdate/ or /utility/ serves the file DIR/<path> (404 when missing), with a Range
header "bytes=N-" answered 206. A scripted answer for the same path wins, so the faults
above (status, no_length, pieces, stall_after, hang) apply to update files too; a scripted
answer with "file": true sends the file's bytes with the answer's other settings.
A GET of <program path>.manifest with no such file in the folder answers the program's
signed manifest (velmor_double/manifest.py), signed here with the test key of
testing/update_key: role "updater" under /velmor/pcupdate/, "installer" under /utility/,
version "99.0.0", unless POST /__files named others for that program path.

The web API of the settings pages lives under /qz-website/webapi/<page>.do (sendRetCode,
validRetCode, sendEmailToValid): form posts whose result is the answer header "QZ-RTCODE".
Unscripted, a request without the "QZ-ACCOUNT" and "QZ-PWD" headers gets "000004", a
confirmation code other than the scenario's (default "123456") "000202", anything else
"000000".

The settings window's e-mail activation posts to the service's own page
/qz-website/client/sendEmail.do; unscripted, it is answered as sendEmailToValid above.
The answer-phone wizard's code requests go to the service's own pages
/qz-website/client/sendMessage.do and validateMessage.do, answered unscripted as sendRetCode
and validRetCode above. A scenario scripts other codes ("011000" also means sent; any other
code is a refusal whose text the client looks up) with {"headers": {"QZ-RTCODE": code}}.

Control pages (not recorded):
    GET  /__requests   the record: [{method, path, headers, body, body_hex}, ...]
    POST /__reset      clears the record and the answers scripted since the start
    POST /__script     merges a JSON scenario into the current one
    GET  /__held       the number of requests being held now
    POST /__release    answers every request being held (and lets later ones through)
    POST /__files      {"root": DIR, "manifests": {PATH: {"role": R, "version": V}}}: the
                       folder the update server serves, and the manifests' roles and
                       versions by program path (optional)
"""

import argparse
import base64
import json
import os
import select
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

# Tests start the double from the source tree: leave no compiled files there.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from velmor_double.lifetime import end_with_parent  # noqa: E402
from velmor_double.manifest import manifest  # noqa: E402

BASE_PATH = "/qz-website/client/"
WEBAPI_PATH = "/qz-website/webapi/"
WEBAPI_PAGES = ("sendRetCode", "validRetCode", "sendEmailToValid")
WEBAPI_CODE = "123456"
FILE_PREFIXES = ("/velmor/pcupdate/", "/utility/")


# Pages of the service itself that carry a web-API request, and the web-API page whose
# unscripted answer they get.
CLIENT_WEBAPI_PAGES = {"sendEmail": "sendEmailToValid", "sendMessage": "sendRetCode",
                       "validateMessage": "validRetCode"}


def client_webapi_answer(page, headers):
    """The unscripted answer of a service page that carries a web-API request; None for others."""
    if page not in CLIENT_WEBAPI_PAGES:
        return None
    return webapi_answer(CLIENT_WEBAPI_PAGES[page], headers)


def webapi_answer(page, headers):
    """The unscripted answer of a web-API page: only the "QZ-RTCODE" header counts."""
    if not headers.get("QZ-ACCOUNT") or not headers.get("QZ-PWD"):
        code = "000004"
    elif page == "validRetCode" and headers.get("QZ-VALIDATECODE") != WEBAPI_CODE:
        code = "000202"
    else:
        code = "000000"
    return {"status": 200, "body": "", "headers": {"QZ-RTCODE": code}}

# Demo answers, one per page of the service, with the keys each answer carries.
DEMO = {
    "getTaskList": {"body": {
        "result": 1,
        "data": [
            {"taskId": 11, "taskName": "九月回访", "createUserName": "王芳", "createTime": "2015-09-01 09:00:00",
             "isPublic": 1, "totalPhoneNum": 120, "totalMemberNum": 3},
            {"taskId": 12, "taskName": "新客户", "createUserName": "李雷", "createTime": "2015-09-15 14:30:00",
             "isPublic": 0, "totalPhoneNum": 40, "totalMemberNum": 1},
        ]}},
    "getPhoneList": {"body": {
        "result": 1, "datacount": 2,
        "data": [
            {"phoneId": 501, "batchId": 7, "userName": "张三", "phoneNo": "13800138000", "desc": "老客户",
             "province": "广东", "city": "深圳", "channel": 2, "phoneType": 1, "isPublic": 1},
            {"phoneId": 502, "batchId": 7, "userName": "赵四", "phoneNo": "075512345678", "desc": "",
             "province": "广东", "city": "广州", "channel": 1, "phoneType": 2, "isPublic": 0},
        ]}},
    "setDialedInfo": {"body": {"result": 1}},
    "getDialedInfoList": {"body": {
        "result": 1, "datacount": 1,
        "data": [
            {"callType": 1, "duration": 35, "connectStatus": 1, "dialedStatus": 5,
             "dialedTime": "2015-09-30 10:00:00", "userName": "王芳", "desc": "有意向"},
        ]}},
    "countDialedInfoRank": {"body": {
        "result": 1, "datacount": 2,
        "data": [
            {"rank": 1, "userId": 100, "userName": "王芳", "totalDialedNum": 80, "totalConnectNum": 60,
             "totalPurposeNum": 12, "purposeRate": "20%"},
            {"rank": 2, "userId": 101, "userName": "李雷", "totalDialedNum": 50, "totalConnectNum": 30,
             "totalPurposeNum": 3, "purposeRate": "10%"},
        ]}},
    "countPhoneStatus": {"body": {
        "result": 1, "datacount": 2,
        "data": [{"phoneStatus": 0, "num": 70}, {"phoneStatus": 5, "num": 12}]}},
    "countPhoneDialedInfo": {"body": {
        "result": 1, "datacount": 1,
        "data": [{"connectTimes": 2, "dialedTimes": 3, "lastDialedTime": "2015-09-30 10:00:00"}]}},
    "countTaskExecution": {"body": {
        "result": 1, "datacount": 1,
        "data": [{"totalNum": 120, "totalFinishedNum": 45, "selfFinishedNum": 20}]}},
    "phoneCollection": {"body": {"result": 1}},
    "showClientInfo": {"body": {
        "result": 1, "hasDialedInfo": 1,
        "data": [{"phoneId": 501, "userName": "张三", "desc": "老客户"}]}},
    "callResultHandler": {"body": {"result": 1}},
    "clientSendSMS": {"body": {"responseKey": 1, "desc": "发送成功"}},
}


class State:
    def __init__(self, scenario):
        self.lock = threading.Lock()
        self.initial = dict(scenario)
        self.scenario = dict(scenario)
        self.served = {}  # page -> answers handed out so far
        self.requests = []
        self.stopping = threading.Event()
        self.released = threading.Event()
        self.held = 0
        self.manifests = {}  # program path -> {"role", "version"} of its manifest

    def script(self, more):
        with self.lock:
            for page, answer in more.items():
                self.scenario[page] = answer
                self.served.pop(page, None)

    def answer_for(self, page):
        with self.lock:
            answer = self.scenario.get(page, DEMO.get(page))
            if isinstance(answer, list):
                if not answer:
                    return None
                n = self.served.get(page, 0)
                self.served[page] = n + 1
                return answer[min(n, len(answer) - 1)]
            return answer

    def record(self, entry):
        with self.lock:
            self.requests.append(entry)

    def record_json(self):
        with self.lock:
            return json.dumps(self.requests, ensure_ascii=False).encode("utf-8")

    def reset(self):
        with self.lock:
            self.requests = []
            self.scenario = dict(self.initial)
            self.served = {}
        self.released.clear()

    def hold(self):
        """Waits until the held requests are released; False when the double stops."""
        with self.lock:
            self.held += 1
        try:
            while not self.released.wait(0.05):
                if self.stopping.is_set():
                    return False
            return True
        finally:
            with self.lock:
                self.held -= 1


def body_bytes(answer):
    if "body_b64" in answer:
        data = base64.b64decode(answer["body_b64"])
    else:
        body = answer.get("body", "")
        if isinstance(body, str):
            data = body.encode("utf-8")
        else:
            data = json.dumps(body, ensure_ascii=False).encode("utf-8")
    return data * int(answer.get("repeat", 1))


def update_file_path(state, route):
    """The file under the update server's folder for a request path, or None."""
    root = getattr(state, "file_root", None)
    if not root:
        return None
    rel = route.lstrip("/")
    full = os.path.realpath(os.path.join(root, rel))
    if not full.startswith(os.path.realpath(root) + os.sep) or not os.path.isfile(full):
        return None
    return full


def manifest_for(state, route):
    """The signed manifest of the program whose manifest path this is, or None."""
    if not route.endswith(".manifest"):
        return None
    program_route = route[:-len(".manifest")]
    program = update_file_path(state, program_route)
    if program is None:
        return None
    with state.lock:
        named = dict(state.manifests.get(program_route, {}))
    role = named.get("role", "updater" if program_route.startswith("/velmor/pcupdate/") else "installer")
    with open(program, "rb") as f:
        return manifest(f.read(), role, named.get("version", "99.0.0"))


def range_start(value):
    """N of a "bytes=N-" Range header, else None."""
    if not value or not value.startswith("bytes=") or not value.endswith("-"):
        return None
    try:
        return int(value[len("bytes="):-1])
    except ValueError:
        return None


def file_answer(state, route, answer):
    """A scripted answer that sends the update file's bytes."""
    path = update_file_path(state, route)
    merged = dict(answer)
    merged.pop("file", None)
    if path is not None:
        with open(path, "rb") as f:
            merged["body_b64"] = base64.b64encode(f.read()).decode("ascii")
    return merged


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    server_version = "WebDouble/1.0"

    def log_message(self, fmt, *args):  # keep the test output clean
        pass

    def do_GET(self):
        self.handle_any()

    def do_POST(self):
        self.handle_any()

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def send_plain(self, status, data, content_type="application/json; charset=utf-8", extra=None):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        for name, value in (extra or {}).items():
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def handle_any(self):
        state = self.server.state
        body = self.read_body()
        path = self.path
        if path.startswith("/__"):
            self.handle_control(path, body)
            return
        state.record({
            "method": self.command,
            "path": path,
            "headers": {k: v for k, v in self.headers.items()},
            "body": body.decode("utf-8", errors="replace"),
            "body_hex": body.hex(),
        })
        page = None
        route = path.split("?", 1)[0]
        if route.startswith(BASE_PATH) and route.endswith(".do"):
            page = route[len(BASE_PATH):-len(".do")]
        elif route in state.scenario:
            page = route
        answer = state.answer_for(page) if page else None
        if answer is None and page:
            answer = client_webapi_answer(page, self.headers)
        if route.startswith(FILE_PREFIXES):
            if answer is None:
                self.serve_file(route)
                return
            if answer.get("file"):
                answer = file_answer(state, route, answer)
        if answer is None and route.startswith(WEBAPI_PATH) and route.endswith(".do"):
            name = route[len(WEBAPI_PATH):-len(".do")]
            if name in WEBAPI_PAGES:
                answer = webapi_answer(name, self.headers)
        if answer is None:
            self.send_plain(404, b"no such page", "text/plain")
            return
        self.answer(answer)

    def answer(self, answer):
        state = self.server.state
        if answer.get("delay"):
            if state.stopping.wait(float(answer["delay"])):
                return
        if answer.get("hang"):
            self.wait_for_client_to_leave()
            return
        if answer.get("hold") and not state.hold():
            return
        data = body_bytes(answer)
        chunked = bool(answer.get("chunked"))
        if chunked:
            self.protocol_version = "HTTP/1.1"
            self.close_connection = True
        self.send_response(int(answer.get("status", 200)))
        self.send_header("Content-Type", "application/json; charset=utf-8")
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
            self.send_header("Connection", "close")
        elif not answer.get("no_length"):
            self.send_header("Content-Length", str(answer.get("length", len(data))))
        for name, value in answer.get("headers", {}).items():
            self.send_header(name, value)
        self.end_headers()
        self.wfile.flush()
        if chunked:
            self.write_chunked(data, answer)
            return
        if "stall_after" in answer:
            self.wfile.write(data[:int(answer["stall_after"])])
            self.wfile.flush()
            self.wait_for_client_to_leave()
            return
        start = 0
        for size in answer.get("pieces", []):
            self.wfile.write(data[start:start + int(size)])
            self.wfile.flush()
            start += int(size)
            time.sleep(float(answer.get("piece_delay", 0.05)))
        self.wfile.write(data[start:])
        self.wfile.flush()

    def serve_file(self, route):
        """An update file as it is: 200 with its length, or 206 from a Range start."""
        path = update_file_path(self.server.state, route)
        if path is None:
            signed = manifest_for(self.server.state, route)
            if signed is None:
                self.send_plain(404, b"no such file", "text/plain")
            else:
                self.send_plain(200, signed, "text/plain")
            return
        size = os.path.getsize(path)
        start = range_start(self.headers.get("Range"))
        if start is not None and start >= size:
            self.send_plain(416, b"range not satisfiable", "text/plain")
            return
        self.send_response(206 if start is not None else 200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(size - (start or 0)))
        if start is not None:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, size - 1, size))
        self.end_headers()
        with open(path, "rb") as f:
            f.seek(start or 0)
            while True:
                block = f.read(1 << 16)
                if not block:
                    break
                try:
                    self.wfile.write(block)
                except OSError:
                    return
        self.wfile.flush()

    def write_chunked(self, data, answer):
        sizes = [int(n) for n in answer.get("pieces", [])]
        start = 0
        for size in sizes + [len(data)]:
            piece = data[start:start + size]
            start += len(piece)
            if piece:
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                self.wfile.flush()
                if sizes:
                    time.sleep(float(answer.get("piece_delay", 0.05)))
        self.wfile.write(b"0\r\n\r\n")
        self.wfile.flush()

    def wait_for_client_to_leave(self):
        conn = self.connection
        while not self.server.state.stopping.is_set():
            readable, _, _ = select.select([conn], [], [], 0.1)
            if readable:
                try:
                    if not conn.recv(4096):
                        return
                except OSError:
                    return

    def handle_control(self, path, body):
        state = self.server.state
        if path == "/__requests" and self.command == "GET":
            self.send_plain(200, state.record_json())
        elif path == "/__held" and self.command == "GET":
            with state.lock:
                held = state.held
            self.send_plain(200, json.dumps({"held": held}).encode("utf-8"))
        elif path == "/__release" and self.command == "POST":
            state.released.set()
            self.send_plain(200, b"{}")
        elif path == "/__reset" and self.command == "POST":
            state.reset()
            self.send_plain(200, b"{}")
        elif path == "/__files" and self.command == "POST":
            try:
                files = json.loads(body.decode("utf-8"))
                root = files["root"]
                manifests = dict(files.get("manifests", {}))
            except (ValueError, KeyError, TypeError, AttributeError) as e:
                self.send_plain(400, str(e).encode("utf-8"), "text/plain")
                return
            with state.lock:
                state.file_root = root
                state.manifests = manifests
            self.send_plain(200, b"{}")
        elif path == "/__script" and self.command == "POST":
            try:
                more = json.loads(body.decode("utf-8"))
                if not isinstance(more, dict):
                    raise ValueError("a scenario is an object")
            except ValueError as e:
                self.send_plain(400, str(e).encode("utf-8"), "text/plain")
                return
            state.script(more)
            self.send_plain(200, b"{}")
        else:
            self.send_plain(404, b"no such control page", "text/plain")


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser(description="quick-dial web service double")
    parser.add_argument("--scenario", help="JSON file: page -> answer")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--files", help="folder the update server serves")
    args = parser.parse_args()
    scenario = {}
    if args.scenario:
        with open(args.scenario, encoding="utf-8") as f:
            scenario = json.load(f)
    server = Server(("127.0.0.1", args.port), Handler)
    server.state = State(scenario)
    server.state.file_root = args.files
    print("PORT %d" % server.server_address[1], flush=True)
    end_with_parent(server.shutdown)
    try:
        server.serve_forever(poll_interval=0.1)
    except KeyboardInterrupt:
        pass
    finally:
        server.state.stopping.set()
        server.server_close()


if __name__ == "__main__":
    sys.exit(main())
