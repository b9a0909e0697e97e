"""Call-control packets of access class 5, written from the packet tables.

The call-control library writes whole access packets itself: a 32-byte header (the
20-byte access header, then the user-id item) and a fixed payload per request. The
platform answers with the request's command plus bit 15 and sends events 0xE101 to
0xE118 (not 0xE113). Payload offsets count from the header length of the packet,
which is 32 for the library's requests and whatever the platform chooses for its own
packets; the double makes that choice scriptable.

Numbers are big-endian and unsigned; a number field whose width is not given is
16 bits. Texts are narrow text in code page 936 (GBK), zero-terminated in fixed
fields; a few event fields run to the end of the packet.
"""

import struct
from dataclasses import dataclass

from . import codec
from .scenario_base import ScenarioError, parse_int

LIBRARY_HEADER_SIZE = 32
LIBRARY_ADDRESS = codec.Address(0x02, 0x00, 0xFFFF)     # source of the library's requests
PLATFORM_ADDRESS = codec.Address(0x08, 0x00, 0xFFFF)    # destination of them
ANSWER_BIT = 0x8000
TEXT_CODEC = "gbk"


class XrcError(ScenarioError):
    """A value that cannot be written, or bytes that cannot be read."""


# ---------------------------------------------------------------------------
# Field kinds. A field is (name, kind, offset); kinds say how it is written.

@dataclass(frozen=True)
class Kind:
    tag: str            # "u8", "u16", "u32", "u64", "char", "text", "tail"
    width: int          # bytes of a fixed field; for "tail" the most characters used


U8 = Kind("u8", 1)
U16 = Kind("u16", 2)
U32 = Kind("u32", 4)
U64 = Kind("u64", 8)
CHAR = Kind("char", 1)


def text(width):
    return Kind("text", width)


def tail(most):
    """A zero-terminated text that fills the rest of the packet."""
    return Kind("tail", most)


def layout(*fields):
    """(name, kind, offset) triples from (offset, name, kind) rows, checked for overlaps."""
    out = []
    end = 0
    for offset, name, kind in fields:
        if offset < end:
            raise AssertionError("field %s overlaps the one before it" % name)
        out.append((name, kind, offset))
        end = offset + (kind.width if kind.tag != "tail" else 0)
    return tuple(out)


def fixed_size(fields):
    """Payload bytes of a layout up to the end of its last fixed field."""
    size = 0
    for _, kind, offset in fields:
        size = max(size, offset + (kind.width if kind.tag != "tail" else 0))
    return size


# ---------------------------------------------------------------------------
# Requests the library builds: command -> (operation, payload layout)

REQUESTS = {
    0x6001: ("ILoginXrc", layout((0, "logid", text(32)), (32, "pwd", text(32)), (64, "type", text(32)),
                                 (96, "server_id", U64))),
    0x6002: ("ILogOutXrc", ()),
    0x6003: ("IDialSeat", layout((0, "phonenumber", text(20)), (20, "producttype", text(32)),
                                 (52, "outrid", text(32)))),
    0x6004: ("IHookSeat", ()),
    0x6005: ("IDialUser", layout((0, "userphone", text(20)), (20, "phonenumber", text(20)),
                                 (40, "ishide", U16), (42, "maxcalldur", U16),
                                 (44, "producttype", text(32)), (76, "outrid", text(32)))),
    0x6006: ("IHookUser", layout((0, "callid", U16))),
    0x6007: ("IHoldUser", layout((0, "callid", U16), (2, "holdtype", U16))),
    0x6008: ("IAcceptUser", layout((0, "callid", U16))),
    0x6009: ("IUserJoinConf", layout((0, "callid", U16))),
    0x600A: ("ISeatJoinConf", ()),
    0x600B: ("IConfToTalk", layout((0, "callid", U16))),
    0x600C: ("ISetConfUser", layout((0, "callid", U16), (2, "type", U16))),
    0x600D: ("ISeatLeaveConf", ()),
    0x600E: ("IKeepConf", layout((0, "time", U16))),
    0x600F: ("IStartConfRec", ()),
    0x6010: ("IStopConfRec", ()),
    0x6011: ("IStartCallRec", layout((0, "callid", U16))),
    0x6012: ("IStopCallRec", layout((0, "callid", U16))),
    0x6013: ("ISendDTMF", layout((0, "callid", U16), (2, "dtmf", text(32)))),
    0x6014: ("IPlayRec", layout((0, "filename", text(256)))),
    0x6015: ("IRecordOralMsg", layout((0, "title", text(128)))),
    0x6016: ("ICallInTransferInd", layout((0, "srcphone", text(20)), (20, "destphone", text(20)),
                                          (40, "type", U16))),
    0x6017: ("ITransferDecideInd", layout((0, "type", U16))),
    0x6018: ("IAddSeatPhone", layout((0, "SeatPhone", text(20)))),
}

CMD_LOGIN = 0x6001
CMD_DIAL_SEAT = 0x6003
CMD_DIAL_USER = 0x6005
CMD_CALL_IN_TRANSFER = 0x6016
CMD_TRANSFER_DECIDE = 0x6017

# IDialUser with dial type 1 (quick dial): "PQ" as product type and three more numbers.
DIAL_USER_QUICK_TAIL = layout((108, "quick_1", U16), (110, "quick_2", U16), (112, "quick_3", U8))
DIAL_USER_QUICK_SIZE = 113

# Fields the library writes as all zeros whatever it is asked.
ZERO_FIELDS = {"outrid"}


def request_total(command, quick=False):
    """The total length the library writes for a request."""
    if command == CMD_DIAL_USER and quick:
        return LIBRARY_HEADER_SIZE + DIAL_USER_QUICK_SIZE
    return LIBRARY_HEADER_SIZE + fixed_size(REQUESTS[command][1])


# ---------------------------------------------------------------------------
# Answers: answer command -> payload layout. The library reads nothing else.

_RET_RES = layout((0, "ret", U16), (2, "res", U16))


def _ret_res_and(*more):
    return layout((0, "ret", U16), (2, "res", U16), *more)


ANSWERS = {
    0xE001: _RET_RES,
    0xE002: _RET_RES,
    0xE003: _ret_res_and((4, "seatstate", U16)),
    0xE004: _ret_res_and((4, "seatstate", U16)),
    0xE005: _ret_res_and((4, "callid", U16), (6, "userstate", U16), (8, "rid", U32)),
    0xE006: _ret_res_and((4, "userstate", U16)),
    0xE007: _ret_res_and((4, "seatstate", U16)),
    0xE008: _ret_res_and((4, "seatstate", U16)),
    0xE009: _ret_res_and((4, "userstate", U16), (6, "confid", U64)),
    0xE00A: _ret_res_and((4, "userstate", U16), (6, "confid", U64)),
    0xE00B: _ret_res_and((4, "seatstate", U16)),
    0xE00C: _ret_res_and((4, "userstate", U16)),
    0xE00D: _ret_res_and((4, "seatstate", U16)),
    0xE00E: _RET_RES,
    0xE00F: _RET_RES,
    0xE010: _RET_RES,
    0xE011: _RET_RES,
    0xE012: _RET_RES,
    0xE013: _RET_RES,
    0xE014: _RET_RES,
    0xE015: _RET_RES,
    0xE016: _RET_RES,
    0xE017: _RET_RES,
    0xE018: layout((0, "res", U16), (2, "addres", U16), (4, "callid", U16)),
}


def answer_command(request_command):
    return request_command | ANSWER_BIT


# ---------------------------------------------------------------------------
# Events: command -> (operation, payload layout)

EVENTS = {
    0xE101: ("EvUserRing", layout((0, "callid", U16), (2, "time", text(32)), (34, "userstate", U16))),
    0xE102: ("EvUserAnswer", layout((0, "callid", U16), (2, "time", text(32)), (34, "userstate", U16))),
    0xE103: ("EvUserHook", layout(
        (0, "callid", U16), (2, "account", text(32)), (34, "type", U16), (36, "time", text(32)),
        (68, "userphone", text(20)), (88, "seatphone", text(20)), (108, "seatnum", text(20)),
        (128, "callres", text(32)), (160, "calldur", text(32)), (192, "isrec", U16),
        (194, "isseathook", U16), (196, "rid", U32))),
    0xE104: ("EvUserIncoming", layout(
        (0, "callid", U16), (2, "userphone", text(20)), (22, "time", text(32)), (54, "seatphone", text(20)),
        (74, "corpname", text(32)), (106, "rid", U32), (110, "seatstate", U16))),
    0xE105: ("EvUserStateChange", layout((0, "callid", U16), (2, "userstate", U16), (4, "isrec", U16))),
    0xE106: ("EvSeatStateChange", layout((0, "seatstate", U16), (2, "userphone", text(20)),
                                         (22, "confid", U64), (30, "isrec", U16))),
    0xE107: ("EvSeatDialing", layout((0, "seatstate", U16))),
    0xE108: ("EvSeatRingBack", layout((0, "time", text(32)), (32, "seatstate", U16))),
    0xE109: ("EvSeatAnswer", layout((0, "time", text(32)), (32, "userstate", U16), (34, "userphone", tail(31)))),
    0xE10A: ("EvSeatHook", layout((0, "time", text(32)), (32, "isseathook", U16), (34, "callres", text(32)),
                                  (66, "seatstate", U16))),
    0xE10B: ("EvConfClose", ()),
    0xE10C: ("EvPlayRecFail", layout((0, "res", text(32)), (32, "filename", tail(255)))),
    0xE10D: ("EvExceedCall", layout(
        (0, "account", text(32)), (32, "type", U16), (34, "time", text(32)), (66, "userphone", text(20)),
        (86, "seatphone", text(20)), (106, "seatnum", text(20)), (126, "res", text(32)),
        (158, "calldur", text(32)), (190, "isrec", U16), (192, "isseathook", U16), (194, "rid", U16))),
    0xE10E: ("EvSeatReload", layout(
        (0, "seatstate", U16), (2, "time", text(32)), (34, "userphone", text(20)), (54, "seatphone", text(20)),
        (74, "confid", U64), (82, "isrec", U16))),
    0xE10F: ("EvUserReload", layout(
        (0, "callid", U16), (2, "userstate", U16), (4, "time", text(32)), (36, "userphone", text(20)),
        (56, "seatphone", text(20)), (76, "confid", U64), (84, "direct", CHAR), (85, "isrec", U16),
        (87, "rid", U32))),
    0xE110: ("EvLoginConflict", ()),
    0xE111: ("EvConfRecStop", ()),
    0xE112: ("EvCallRecStop", layout((0, "callid", U16))),
    0xE114: ("EvIVRStateChange", layout((0, "isivrexist", U16))),
    0xE115: ("EvOralMsgHook", layout(
        (0, "hooktime", text(32)), (32, "callres_trans", text(32)), (64, "callres", text(32)),
        (96, "oramsgid", text(32)), (128, "oramsgtitle", text(128)), (256, "oramsgfilename", text(256)),
        (512, "rectime", text(32)), (544, "from", tail(255)))),
    # Twelve texts; the first eleven carry the names the library's log line gives them.
    0xE116: ("EvOralMsgOutResultInd", layout(
        (0, "rid", text(32)), (32, "direct", text(32)), (64, "sendphonenum", text(20)),
        (84, "recvphonenum", text(20)), (104, "intendsendtime", text(32)), (136, "filename", text(32)),
        (168, "sendtime", text(256)), (424, "sendcount", text(32)), (456, "sendresult", text(20)),
        (476, "recvtimecount", text(32)), (508, "recvcount", text(8)), (516, "text12", tail(255)))),
    0xE117: ("EvOralMsgInReturnInd", layout(
        (0, "rid", text(32)), (32, "direct", text(32)), (64, "sendphonenum", text(20)),
        (84, "recvphonenum", text(20)), (104, "submittime", text(32)), (136, "filename", text(256)),
        (392, "title", text(128)), (520, "seq", tail(255)))),
    0xE118: ("EvAddSeatPhone", layout((0, "callid", U16), (2, "addresult", U16))),
}

EVENT_BY_NAME = {name: command for command, (name, _) in EVENTS.items()}
REQUEST_BY_NAME = {name: command for command, (name, _) in REQUESTS.items()}


def event_command(value):
    """An event given as its command (number or "0xE104") or its operation name ("EvUserIncoming")."""
    if isinstance(value, str) and value in EVENT_BY_NAME:
        return EVENT_BY_NAME[value]
    command = parse_int(value, "event")
    if command not in EVENTS:
        raise XrcError("no event 0x%04X (events are 0xE101 to 0xE118 but 0xE113)" % command)
    return command


# ---------------------------------------------------------------------------
# Writing fields

_INT_FORMATS = {"u8": ">B", "u16": ">H", "u32": ">I", "u64": ">Q"}


def encode_text(value, name):
    """Bytes of a text field value: a string (GBK) or {"hex": "..."} for raw bytes."""
    if isinstance(value, dict):
        try:
            return bytes.fromhex(value.get("hex", ""))
        except (TypeError, ValueError):
            raise XrcError("%s: bad hex %r" % (name, value.get("hex"))) from None
    if isinstance(value, (int, float)) and not isinstance(value, bool):
        value = str(value)
    if not isinstance(value, str):
        raise XrcError("%s: a text was expected, got %r" % (name, value))
    return value.encode(TEXT_CODEC, errors="replace")


def encode_number(kind, value, name):
    if kind.tag == "char":
        if isinstance(value, str) and len(value) == 1:
            value = ord(value.encode(TEXT_CODEC, errors="replace")[:1] or b"\0")
        kind = U8
    number = parse_int(value, name)
    if kind.tag == "u64" and -(1 << 63) <= number < 0:
        number &= (1 << 64) - 1      # 64-bit ids are signed where the engine keeps them
    try:
        return struct.pack(_INT_FORMATS[kind.tag], number)
    except struct.error:
        raise XrcError("%s: %d does not fit %d bits" % (name, number, kind.width * 8)) from None


def encode_fields(fields, values, what):
    """A payload from a layout and a dict of values; missing fields are zero or empty.

    A fixed text keeps at most its width less one bytes (the zero after it is the
    field's own); raw {"hex"} values are written as given, cut to the width, so a
    test can send a text that does not end within its field. A text running to the
    end gets its terminator unless given raw.
    """
    names = {name for name, _, _ in fields}
    unknown = set(values) - names
    if unknown:
        raise XrcError("%s has no field %s (it has: %s)" % (what, ", ".join(sorted(unknown)),
                                                            ", ".join(n for n, _, _ in fields) or "none"))
    out = bytearray(fixed_size(fields))
    for name, kind, offset in fields:
        value = values.get(name)
        if kind.tag in ("text", "tail"):
            raw = isinstance(value, dict)
            data = encode_text("" if value is None else value, name)
            if kind.tag == "text":
                data = data[:kind.width] if raw else data[:kind.width - 1]
                out[offset:offset + len(data)] = data
            else:
                out[offset:] = data if raw else data + b"\0"
        else:
            out[offset:offset + kind.width] = encode_number(kind, 0 if value is None else value, name)
    return bytes(out)


# ---------------------------------------------------------------------------
# Reading fields

def read_text(data):
    """A fixed text field: the bytes up to the first zero, as GBK text."""
    return codec.fixed_text(data).decode(TEXT_CODEC, errors="replace")


def decode_fields(fields, payload):
    """Values of a layout read from a payload; raises XrcError when the payload is too short."""
    need = fixed_size(fields)
    if len(payload) < need:
        raise XrcError("payload of %d bytes, its fields need %d" % (len(payload), need))
    values = {}
    for name, kind, offset in fields:
        if kind.tag == "text":
            values[name] = read_text(payload[offset:offset + kind.width])
        elif kind.tag == "tail":
            values[name] = read_text(payload[offset:])
        elif kind.tag == "char":
            values[name] = chr(payload[offset])
        else:
            values[name] = struct.unpack(_INT_FORMATS[kind.tag], payload[offset:offset + kind.width])[0]
    return values


def text_problems(fields, payload):
    """What the library's zero-filled buffer rules out in a request's text fields."""
    problems = []
    for name, kind, offset in fields:
        if kind.tag != "text":
            continue
        field = payload[offset:offset + kind.width]
        end = field.find(b"\0")
        if end < 0:
            problems.append("text %s fills its %d bytes with no terminator" % (name, kind.width))
        elif any(field[end:]):
            problems.append("text %s has bytes other than zero after its terminator" % name)
        if name in ZERO_FIELDS and any(field):
            problems.append("%s is not all zero" % name)
    return problems


# ---------------------------------------------------------------------------
# Requests as the platform receives them

@dataclass
class Request:
    command: int
    operation: str
    fields: dict
    user_id: int
    quick: bool            # IDialUser of dial type 1 (145 bytes)
    problems: list         # departures from what the library writes; strict mode refuses them
    errors: list           # what makes the request unreadable: always refused


def parse_request(packet):
    """Decodes a received class-5 access packet (codec.Packet) into a Request."""
    header = packet.header
    problems = []
    errors = []
    entry = REQUESTS.get(header.command)
    if entry is None:
        return Request(header.command, None, {}, 0, False, problems,
                       ["0x%04X is not a call-control request (0x6001 to 0x6018)" % header.command])
    operation, fields = entry
    if header.flags != codec.FLAGS_PACKET:
        problems.append("flags 0x%02X, 0x10 expected" % header.flags)
    if header.source != LIBRARY_ADDRESS:
        problems.append("source %s, 02 00 FFFF expected" % header.source.pack().hex().upper())
    if header.destination != PLATFORM_ADDRESS:
        problems.append("destination %s, 08 00 FFFF expected" % header.destination.pack().hex().upper())
    if header.header_length != LIBRARY_HEADER_SIZE:
        problems.append("header length %d, 32 expected" % header.header_length)
    user_id = 0
    items = [(item.type, len(item.value)) for item in packet.items]
    if items != [(codec.ITEM_USER_ID, 8)]:
        problems.append("extension items %s, one user-id item (type 1, length 8) expected" % items)
    for item in packet.items:
        if item.type == codec.ITEM_USER_ID and len(item.value) == 8:
            user_id = struct.unpack(">Q", item.value)[0]
            break
    payload = packet.payload
    need = fixed_size(fields)
    quick = header.command == CMD_DIAL_USER and len(payload) >= DIAL_USER_QUICK_SIZE
    values = {}
    if len(payload) < need:
        errors.append("%s payload of %d bytes, %d expected: the request is cut short" % (
            operation, len(payload), need))
    else:
        values = decode_fields(fields, payload)
        problems.extend(text_problems(fields, payload))
        expected = DIAL_USER_QUICK_SIZE if quick else need
        if len(payload) != expected:
            problems.append("%s payload of %d bytes, %d expected" % (operation, len(payload), expected))
        if quick:
            values.update(decode_fields(DIAL_USER_QUICK_TAIL, payload))
            if (values["quick_1"], values["quick_2"], values["quick_3"]) != (1, 1, 1):
                problems.append("dial type 1 tail %d %d %d, 1 1 1 expected" % (
                    values["quick_1"], values["quick_2"], values["quick_3"]))
            if values["producttype"] != "PQ":
                problems.append("dial type 1 with product type %r, \"PQ\" expected" % values["producttype"])
    return Request(header.command, operation, values, user_id, quick, problems, errors)


def build_request(command, values=None, *, sequence=0, user_id=0, quick=False):
    """A request as the library writes it (for the double's own tests and demos)."""
    operation, fields = REQUESTS[command]
    payload = encode_fields(fields, values or {}, operation)
    if command == CMD_DIAL_USER and quick:
        payload = payload + encode_fields(DIAL_USER_QUICK_TAIL, {"quick_1": 1, "quick_2": 1, "quick_3": 1},
                                          operation)[108:]
    return codec.build_packet(codec.CLASS_CALL, command, payload,
                              items=codec.ext_item(codec.ITEM_USER_ID, struct.pack(">Q", user_id)),
                              sequence=sequence, source=LIBRARY_ADDRESS, destination=PLATFORM_ADDRESS)


# ---------------------------------------------------------------------------
# Packets the platform sends

FILLER_ITEM = 3     # an item type the client passes over


def header_items(header_length, user_id=0):
    """Extension items that make a header of header_length bytes.

    20: none; 32: the user-id item, as the library's own header; 40: the user-id item
    and an 8-byte filler item. Other lengths of 24 or more: the user-id item when it
    fits with room for a filler (or exactly), then a filler item taking the rest.
    """
    if header_length == codec.HEADER_SIZE:
        return b""
    room = header_length - codec.HEADER_SIZE
    if room < 4:
        raise XrcError("header length %d: 20, or 24 and more" % header_length)
    items = b""
    if room == 12 or room >= 16:
        items = codec.ext_item(codec.ITEM_USER_ID, struct.pack(">Q", user_id & ((1 << 64) - 1)))
        room -= 12
    if room:
        items += codec.ext_item(FILLER_ITEM, bytes(room - 4))
    return items


def build_platform_packet(command, payload, *, header_length=codec.HEADER_SIZE, sequence=0, user_id=0):
    """A class-5 packet from the platform to the library."""
    if not 0 <= command <= 0xFFFF:
        raise XrcError("command 0x%X does not fit 16 bits" % command)
    return codec.build_packet(codec.CLASS_CALL, command, payload,
                              items=header_items(header_length, user_id), sequence=sequence,
                              source=PLATFORM_ADDRESS, destination=LIBRARY_ADDRESS)


def answer_payload(command, values):
    """The payload of answer `command` (0xE001...) from field values."""
    fields = ANSWERS.get(command)
    if fields is None:
        raise XrcError("no answer 0x%04X (answers are 0xE001 to 0xE018)" % command)
    return encode_fields(fields, values, "answer 0x%04X" % command)


def event_payload(command, values):
    name, fields = EVENTS[command]
    return encode_fields(fields, values, name)


def parse_platform_packet(data):
    """(header, kind, name, values) of a packet the platform sent: for the double's own tests."""
    header = codec.Header.unpack(data)
    payload = data[header.header_length:header.total_length]
    if header.command in ANSWERS:
        return header, "answer", "0x%04X" % header.command, decode_fields(ANSWERS[header.command], payload)
    if header.command in EVENTS:
        name, fields = EVENTS[header.command]
        return header, "event", name, decode_fields(fields, payload)
    return header, "other", "0x%04X" % header.command, {}
