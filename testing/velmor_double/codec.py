"""Wire formats of the access link, field by field, independently of the client's code.

Everything here is big-endian except the two places the format itself says
otherwise: the locator's address in the locate request (bytes reversed) and the
gzip trailer (little-endian, as RFC 1952 fixes it).
"""

import hashlib
import ipaddress
import struct
import zlib
from dataclasses import dataclass, field

from . import record as rec
from .record import CodecError

HEADER_SIZE = 20

# Access classes.
CLASS_CONFLICT = 0x01
CLASS_CONTACT = 0x02
CLASS_AUTH = 0x03
CLASS_LOCATE = 0x04
CLASS_CALL = 0x05
CLASS_LINK = 0xE8

# Commands within the classes.
CMD_CONFLICT = 0x1001
CMD_CONTACT = 0x4001
CMD_LOGIN = 0x5001
CMD_LOGIN_ANSWER = 0xD001
CMD_AUTH_REQUEST = 0x5003
# The answer command of a 0x5003 request: the request's command with bit 15 set,
# as every other answer of the access link carries it.
CMD_AUTH_ANSWER = 0xD003
CMD_PUSH_ACK = 0xD002
CMD_LOGOUT = 0x5005
CMD_LOGOUT_ANSWER = 0xD005
CMD_UPGRADE = 0x5006
CMD_UPGRADE_ANSWER = 0xD006
CMD_LOCATE = 0x2002
CMD_LOCATE_ANSWER = 0xA002
CMD_HEARTBEAT = 0x0001
CMD_HEARTBEAT_ANSWER = 0x8001
CMD_PROBE = 0x0005
CMD_PROBE_ANSWER = 0x8005

FLAGS_PACKET = 0x10
FLAGS_LOCATE = 0x11

# Extension items between byte 20 and the header length.
ITEM_USER_ID = 1
ITEM_ORG_ID = 2
ITEM_COMPRESSION = 4

# The login-mode item behind a login or logout record (the record frame's item layout).
LOGIN_MODE_TYPE = 68
LOGIN_MODE_SIZE = 7

# Records the access client builds itself, in the 12-byte record frame.
AUTH_LOGIN = 0x10000001
AUTH_LOGOUT = 0x10000003
AUTH_UPDATE_PERMISSION = 0x10000051
LOGIN_RECORD_SIZE = 94
LOGIN_ACCOUNT_SIZE = 50
LOGIN_PASSWORD_SIZE = 32

# Items of the authentication answers the access server itself gives.
AUTH_ITEM_USER_ID = 0x02
AUTH_ITEM_AREA_CODE = 0x20
AUTH_ITEM_QZID = 0x33
AUTH_ITEM_REG_PHONE = 0x48

LOCATE_TAG = 6
LOCATE_REQUEST_SIZE = 27
LOCATOR_ENTRY_SIZE = 74
LOCATOR_HOST_SIZE = 64
LOCATOR_FLAG_LEFT_OUT = 0x40

GZIP_OS_BYTE = 11


@dataclass(frozen=True)
class Address:
    kind: int
    sub: int = 0xFF
    number: int = 0xFFFF

    def pack(self):
        return struct.pack(">BBH", self.kind, self.sub, self.number)

    @classmethod
    def unpack(cls, data):
        return cls(*struct.unpack(">BBH", data[:4]))

    def as_dict(self):
        return {"kind": self.kind, "sub": self.sub, "number": self.number}


BROADCAST = Address(0xFF)
CLIENT_START = Address(0x11)
AUTH_SERVER = Address(0x04)
CONTACT_SERVER = Address(0x03)
CALL_SERVER = Address(0x41)


@dataclass
class Header:
    cls: int
    command: int
    total_length: int = HEADER_SIZE
    header_length: int = HEADER_SIZE
    sequence: int = 0
    flags: int = FLAGS_PACKET
    source: Address = BROADCAST
    destination: Address = BROADCAST

    def pack(self):
        return struct.pack(">BBHI", self.cls, self.flags, self.command, self.total_length) + \
            self.source.pack() + self.destination.pack() + \
            struct.pack(">HH", self.sequence, self.header_length)

    @classmethod
    def unpack(cls, data):
        if len(data) < HEADER_SIZE:
            raise CodecError("access header needs 20 bytes, got %d" % len(data))
        klass, flags, command, total = struct.unpack(">BBHI", data[0:8])
        sequence, header_length = struct.unpack(">HH", data[16:20])
        return cls(cls=klass, command=command, total_length=total, header_length=header_length,
                   sequence=sequence, flags=flags, source=Address.unpack(data[8:12]),
                   destination=Address.unpack(data[12:16]))

    def as_dict(self):
        return {"class": self.cls, "flags": self.flags, "command": self.command,
                "command_hex": "0x%04X" % self.command, "total_length": self.total_length,
                "header_length": self.header_length, "sequence": self.sequence,
                "source": self.source.as_dict(), "destination": self.destination.as_dict()}


class SequenceCounter:
    """16-bit counter: each use increments first, so the first value is 1 and 65535 is followed by 0."""

    def __init__(self):
        import threading
        self._lock = threading.Lock()
        self._value = 0

    def next(self):
        with self._lock:
            self._value = (self._value + 1) & 0xFFFF
            return self._value


# ---------------------------------------------------------------------------
# Extension items

def ext_item(item_type, value):
    return struct.pack(">HH", item_type, len(value)) + value


def user_id_item(user_id):
    return ext_item(ITEM_USER_ID, struct.pack(">q", user_id))


def org_id_item(org_id):
    return ext_item(ITEM_ORG_ID, org_id)


def compression_item(request_flag, answer_flag):
    return ext_item(ITEM_COMPRESSION, struct.pack(">HH", request_flag, answer_flag))


@dataclass
class ExtItem:
    type: int
    value: bytes

    def as_dict(self):
        d = {"type": self.type, "length": len(self.value), "hex": self.value.hex()}
        if self.type == ITEM_USER_ID and len(self.value) == 8:
            d["user_id"] = struct.unpack(">q", self.value)[0]
        elif self.type == ITEM_ORG_ID:
            d["text"] = self.value.decode("gbk", errors="replace")
        elif self.type == ITEM_COMPRESSION and len(self.value) == 4:
            d["request"], d["answer"] = struct.unpack(">HH", self.value)
        return d


def parse_ext_items(data):
    """Walks the items of the bytes between offset 20 and the header length.

    Returns (items, error); error is None or names what did not fit.
    """
    items = []
    pos = 0
    while len(data) - pos >= 4:
        item_type, length = struct.unpack(">HH", data[pos:pos + 4])
        if pos + 4 + length > len(data):
            return items, "extension item type %d runs past the header length" % item_type
        items.append(ExtItem(item_type, bytes(data[pos + 4:pos + 4 + length])))
        pos += 4 + length
    if pos != len(data):
        return items, "%d stray bytes after the extension items" % (len(data) - pos)
    return items, None


def find_compression(items):
    """(request flag, answer flag) of the first compression item, or None."""
    for item in items:
        if item.type == ITEM_COMPRESSION and len(item.value) >= 4:
            return struct.unpack(">HH", item.value[:4])
    return None


# ---------------------------------------------------------------------------
# Compression: one gzip member, modification time 0, OS byte 11.

def gzip_member(data):
    deflate = zlib.compressobj(9, zlib.DEFLATED, -15)
    body = deflate.compress(data) + deflate.flush()
    head = struct.pack("<BBBBIBB", 0x1F, 0x8B, 8, 0, 0, 0, GZIP_OS_BYTE)
    trailer = struct.pack("<II", zlib.crc32(data) & 0xFFFFFFFF, len(data) & 0xFFFFFFFF)
    return head + body + trailer


def gunzip_member(data):
    """Inflates one gzip member; the size comes from its trailer, as the receiver takes it."""
    if len(data) < 18:
        raise CodecError("gzip member of %d bytes is too short" % len(data))
    size = struct.unpack("<I", data[-4:])[0]
    try:
        inflater = zlib.decompressobj(16 + zlib.MAX_WBITS)
        out = inflater.decompress(data)
    except zlib.error as e:
        raise CodecError("payload does not inflate: %s" % e) from None
    if not inflater.eof:
        raise CodecError("gzip member is cut short")
    if len(out) != size:
        raise CodecError("inflated %d bytes, trailer says %d" % (len(out), size))
    return out


# ---------------------------------------------------------------------------
# Whole access packets

def split_bytes(data, sizes):
    """data cut into pieces of the given sizes; what the sizes leave over is the last piece."""
    pieces = []
    pos = 0
    for size in sizes or []:
        if pos >= len(data):
            break
        pieces.append(data[pos:pos + size])
        pos += size
    if pos < len(data):
        pieces.append(data[pos:])
    return pieces


def build_packet(cls, command, payload=b"", *, items=b"", sequence=0, flags=FLAGS_PACKET,
                 source=BROADCAST, destination=BROADCAST, compress=False, answer_flag=0,
                 trailer=b""):
    """One access packet.

    items: the extension item bytes (already encoded); compress adds the compression
    item (request flag 1) behind them and gzips the payload. trailer: bytes behind the
    payload that the total length counts and the header length does not.
    """
    if compress:
        items = items + compression_item(1, answer_flag)
        payload = gzip_member(payload)
    header_length = HEADER_SIZE + len(items)
    header = Header(cls=cls, command=command, flags=flags, sequence=sequence,
                    source=source, destination=destination, header_length=header_length,
                    total_length=header_length + len(payload) + len(trailer))
    return header.pack() + items + payload + trailer


@dataclass
class Packet:
    """A received access packet, framed by its header."""
    header: Header
    raw: bytes
    items: list = field(default_factory=list)
    compression: tuple = None
    payload: bytes = b""
    errors: list = field(default_factory=list)


def decode_packet(raw):
    """Reads one whole packet (exactly total-length bytes). Never raises for bad content:

    what does not fit is listed in packet.errors, and the payload is left empty when it
    cannot be found.
    """
    header = Header.unpack(raw)
    packet = Packet(header=header, raw=bytes(raw))
    if header.total_length != len(raw):
        packet.errors.append("total length %d, %d bytes held" % (header.total_length, len(raw)))
    if header.header_length < HEADER_SIZE or header.header_length > len(raw):
        packet.errors.append("header length %d outside 20..%d" % (header.header_length, len(raw)))
        return packet
    packet.items, item_error = parse_ext_items(raw[HEADER_SIZE:header.header_length])
    if item_error:
        packet.errors.append(item_error)
    packet.compression = find_compression(packet.items)
    payload = raw[header.header_length:]
    if packet.compression and packet.compression[0] == 1:
        try:
            payload = gunzip_member(payload)
        except CodecError as e:
            packet.errors.append(str(e))
            return packet
    packet.payload = bytes(payload)
    return packet


# ---------------------------------------------------------------------------
# Login-mode item and the records the access client builds itself

def login_mode_item(mode):
    return rec.byte_item(LOGIN_MODE_TYPE, mode)


def split_login_mode(payload):
    """Splits a login or logout payload into (record, login mode or None, error or None).

    The record's own length field says where it ends; what follows must be the
    7-byte login-mode item.
    """
    try:
        record_length = rec.read_header(payload)[0]
    except CodecError as e:
        return payload, None, str(e)
    if record_length == len(payload):
        return payload, None, None
    if record_length + LOGIN_MODE_SIZE == len(payload):
        tail, _ = rec.read_items(payload[record_length:])
        if len(tail) == 1 and tail[0][0] == LOGIN_MODE_TYPE and len(tail[0][1]) == 1:
            return payload[:record_length], tail[0][1][0], None
    return payload, None, "record length field %d does not match the %d payload bytes" % (
        record_length, len(payload))


def fixed_text(data):
    """A zero-padded fixed field: the bytes up to the first zero (all of them when full)."""
    end = data.find(b"\0")
    return bytes(data if end < 0 else data[:end])


def login_record(account, password, serial):
    """The 94-byte login record (account and password as bytes)."""
    return rec.record(AUTH_LOGIN, serial,
                      account[:LOGIN_ACCOUNT_SIZE].ljust(LOGIN_ACCOUNT_SIZE, b"\0") +
                      password[:LOGIN_PASSWORD_SIZE].ljust(LOGIN_PASSWORD_SIZE, b"\0"))


def parse_login_record(record):
    """(serial, account bytes, password bytes) of a login record; raises CodecError when short."""
    if len(record) < LOGIN_RECORD_SIZE:
        raise CodecError("login record of %d bytes, 94 expected" % len(record))
    _, _, serial = rec.read_header(record)
    account = fixed_text(record[12:12 + LOGIN_ACCOUNT_SIZE])
    password = fixed_text(record[62:62 + LOGIN_PASSWORD_SIZE])
    return serial, account, password


def password_md5(password):
    """The digest the client sends in place of a typed password: 32 lower-case hex digits."""
    return hashlib.md5(password.encode("gbk", errors="replace")).hexdigest()


# ---------------------------------------------------------------------------
# Locator exchange

def locate_request(locator_ip, locator_port, sequence, source=CLIENT_START):
    body = bytes([LOCATE_TAG]) + ipaddress.IPv4Address(locator_ip).packed[::-1] + \
        struct.pack(">H", locator_port)
    header = Header(cls=CLASS_LOCATE, command=CMD_LOCATE, flags=FLAGS_LOCATE, sequence=sequence,
                    source=source, destination=BROADCAST, total_length=HEADER_SIZE + len(body))
    return header.pack() + body


def parse_locate_body(body):
    """(tag, dotted address, port) of the 7 bytes behind the locate request's header."""
    if len(body) != 7:
        raise CodecError("locate request body of %d bytes, 7 expected" % len(body))
    address = str(ipaddress.IPv4Address(bytes(body[1:5])[::-1]))
    return body[0], address, struct.unpack(">H", body[5:7])[0]


@dataclass
class LocatorEntry:
    host: str
    tcp_port: int
    udp_port: int
    kind: int = 1
    flags: int = 0
    load: int = 0

    def pack(self):
        host = self.host.encode("ascii", errors="replace")[:LOCATOR_HOST_SIZE]
        return struct.pack(">B", self.kind) + host.ljust(LOCATOR_HOST_SIZE, b"\0") + \
            struct.pack(">HHBI", self.tcp_port, self.udp_port, self.flags, self.load)

    @classmethod
    def unpack(cls, data):
        if len(data) < LOCATOR_ENTRY_SIZE:
            raise CodecError("locator entry of %d bytes, 74 expected" % len(data))
        tcp, udp, flags, load = struct.unpack(">HHBI", data[65:74])
        return cls(kind=data[0], host=fixed_text(data[1:65]).decode("ascii", errors="replace"),
                   tcp_port=tcp, udp_port=udp, flags=flags, load=load)


def locate_reply(entries, sequence=0):
    body = bytes([len(entries) & 0xFF]) + b"".join(e.pack() for e in entries)
    return build_packet(CLASS_LOCATE, CMD_LOCATE_ANSWER, body, sequence=sequence,
                        source=BROADCAST, destination=CLIENT_START)


def parse_locate_reply(data):
    """Entries of a whole locate reply (for the double's own tests)."""
    header = Header.unpack(data)
    body = data[header.header_length:header.total_length]
    if len(body) < 13:
        return []
    count = body[0]
    return [LocatorEntry.unpack(body[1 + i * LOCATOR_ENTRY_SIZE:1 + (i + 1) * LOCATOR_ENTRY_SIZE])
            for i in range(count)]
