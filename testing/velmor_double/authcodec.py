"""Authentication packets, written from the packet tables of the authentication protocol.

A packet is a 12-byte header {u32 TotalLen, u32 CommandID, u32 SerialNo} and a body; the
header and the items are the shared record frame (record.py). Everything is big-endian
and packed. Bodies are built from four field kinds: integers (1, 2, 4 or 8 bytes), fixed
text of width N (UTF-8, zero-padded, cut at N bytes, no terminator when full), decimal
text of width N ("%d", cut, zero-padded) and items. The container items 0x1001 to 0x1010
carry a nested record whose value is its own fixed part followed by items.

One table of layouts serves both directions: the double encodes the answers and pushes
the server sends, and decodes (strictly) every request and acknowledgement the client
sends, into plain dicts keyed by the record field names, for tests to assert on.
"""

import struct
from dataclasses import dataclass

from .record import HEADER_SIZE, CodecError, decimal, item, read_header, u32, u64, walk_items

# Forms of an item's value.
TEXT = "T"      # UTF-8 bytes, no terminator
DEC = "D"       # decimal text, no fixed width
L8 = "L8"       # 8-byte big-endian signed
L4 = "L4"       # 4-byte big-endian signed
BYTE = "B"      # one raw byte

# Kinds of a fixed field: ("u8",), ("u16",), ("u32",), ("i64",), ("text", N), ("dec", N).
U8 = ("u8",)
U16 = ("u16",)
U32 = ("u32",)
I64 = ("i64",)


def TXT(width):
    return ("text", width)


def DECW(width):
    return ("dec", width)


# ---------------------------------------------------------------------------
# Field kinds

def text_bytes(value):
    if value is None:
        return b""
    if isinstance(value, (bytes, bytearray)):
        return bytes(value)
    return str(value).encode("utf-8")


def fixed_text(value, width):
    """Exactly width bytes: the UTF-8 text cut at width bytes, zero-padded."""
    return text_bytes(value)[:width].ljust(width, b"\0")


def decimal_text(value, width):
    """The number as "%d", cut to width bytes, zero-padded (12 in one byte is "1")."""
    return ("%d" % int(value or 0)).encode("ascii")[:width].ljust(width, b"\0")


def read_text(data):
    """A text field or item value: the bytes up to the first zero, from UTF-8."""
    data = bytes(data)
    end = data.find(b"\0")
    if end >= 0:
        data = data[:end]
    return data.decode("utf-8", errors="replace")


def atoi(data):
    """C atoi: leading blanks, an optional sign, the leading digits; 0 when there are none."""
    text = bytes(data).split(b"\0", 1)[0].decode("latin-1")
    i = 0
    while i < len(text) and text[i] in " \t\n\v\f\r":
        i += 1
    sign = 1
    if i < len(text) and text[i] in "+-":
        sign = -1 if text[i] == "-" else 1
        i += 1
    digits = ""
    while i < len(text) and text[i].isdigit() and text[i] in "0123456789":
        digits += text[i]
        i += 1
    return sign * int(digits) if digits else 0


def item_value(form, value):
    """The value bytes of an item of the given form."""
    if form == TEXT:
        return text_bytes(value)
    if form == DEC:
        if isinstance(value, (str, bytes)):
            return text_bytes(value)      # a raw text, for tests that send a non-number
        return decimal(value)
    if form == L8:
        return u64(int(value))
    if form == L4:
        return u32(int(value))
    if form == BYTE:
        return bytes([int(value) & 0xFF])
    raise ValueError("unknown item form %r" % form)


def read_item_value(form, value, item_type):
    if form == TEXT:
        return value.decode("utf-8", errors="replace")
    if form == DEC:
        return atoi(value)
    if form == L8:
        if len(value) != 8:
            raise CodecError("item 0x%X holds %d bytes, an 8-byte number expected" % (item_type, len(value)))
        return struct.unpack(">q", value)[0]
    if form == L4:
        if len(value) != 4:
            raise CodecError("item 0x%X holds %d bytes, a 4-byte number expected" % (item_type, len(value)))
        return struct.unpack(">i", value)[0]
    if form == BYTE:
        if len(value) < 1:
            raise CodecError("item 0x%X is empty, one byte expected" % item_type)
        return value[0]
    raise ValueError("unknown item form %r" % form)


def fixed_size(kind):
    return {"u8": 1, "u16": 2, "u32": 4, "i64": 8}.get(kind[0]) or kind[1]


def write_fixed(kind, value):
    name = kind[0]
    if name == "u8":
        return bytes([int(value or 0) & 0xFF])
    if name == "u16":
        return struct.pack(">H", int(value or 0) & 0xFFFF)
    if name == "u32":
        return u32(int(value or 0))
    if name == "i64":
        return u64(int(value or 0))
    if name == "text":
        return fixed_text(value, kind[1])
    if name == "dec":
        return decimal_text(value, kind[1])
    raise ValueError("unknown field kind %r" % (kind,))


def read_fixed(kind, data):
    name = kind[0]
    if name == "u8":
        return data[0]
    if name == "u16":
        return struct.unpack(">H", data)[0]
    if name == "u32":
        return struct.unpack(">I", data)[0]
    if name == "i64":
        return struct.unpack(">q", data)[0]
    if name == "text":
        return read_text(data)
    if name == "dec":
        return atoi(data)
    raise ValueError("unknown field kind %r" % (kind,))


# ---------------------------------------------------------------------------
# Layouts: a fixed part, then items and container items in a given order

@dataclass(frozen=True)
class Item:
    type: int
    name: str
    form: str


@dataclass(frozen=True)
class Nested:
    """A container item holding a record; many: the body carries a list of them."""
    type: int
    name: str
    layout: "Layout"
    many: bool = False


@dataclass(frozen=True)
class Layout:
    name: str
    fixed: tuple = ()           # (field name, kind)
    parts: tuple = ()           # Item and Nested, in the order the sender writes them
    container: int = None       # the container item type of a nested record

    def fixed_length(self):
        return sum(fixed_size(kind) for _, kind in self.fixed)

    def part(self, item_type):
        return next((p for p in self.parts if p.type == item_type), None)


def encode(layout, fields):
    """The layout's bytes from a dict of field values.

    Fixed fields are always written (missing ones as 0 or empty text); an item is written
    when its field is present and not None, in the layout's order; a nested list writes
    one container item per entry. "extra_items" ([(type, bytes)] or [{"type", "hex"}])
    are appended as they are, for tests of unexpected items.
    """
    fields = fields or {}
    out = b"".join(write_fixed(kind, fields.get(name)) for name, kind in layout.fixed)
    for part in layout.parts:
        value = fields.get(part.name)
        if value is None:
            continue
        if isinstance(part, Item):
            out += item(part.type, item_value(part.form, value))
        else:
            for entry in (value if part.many else [value]):
                out += item(part.type, encode(part.layout, entry))
    for extra in fields.get("extra_items") or []:
        if isinstance(extra, dict):
            out += item(int(str(extra["type"]), 0), bytes.fromhex(extra.get("hex", "")))
        else:
            out += item(extra[0], extra[1])
    return out


def decode(layout, data):
    """A dict of the fields of data read by the layout; raises CodecError on bytes that do not fit.

    The order of the item types met is kept in "item_order"; items of types the layout does
    not know are kept in "unknown_items" ([{type, hex}]).
    """
    data = bytes(data)
    fields = {}
    pos = 0
    for name, kind in layout.fixed:
        size = fixed_size(kind)
        if pos + size > len(data):
            raise CodecError("%s: field %s needs %d bytes at offset %d, %d left" % (
                layout.name, name, size, pos, len(data) - pos))
        fields[name] = read_fixed(kind, data[pos:pos + size])
        pos += size
    rest = data[pos:]
    if not layout.parts:
        if rest:
            raise CodecError("%s: %d bytes after the fixed part of %d" % (layout.name, len(rest), pos))
        return fields
    for part in layout.parts:
        if isinstance(part, Nested) and part.many:
            fields[part.name] = []
    order = []
    unknown = []
    for item_type, value in walk_items(rest):
        order.append(item_type)
        part = layout.part(item_type)
        if part is None:
            unknown.append({"type": item_type, "hex": value.hex()})
        elif isinstance(part, Item):
            fields[part.name] = read_item_value(part.form, value, item_type)
        elif part.many:
            fields[part.name].append(decode(part.layout, value))
        else:
            fields[part.name] = decode(part.layout, value)
    fields["item_order"] = order
    if unknown:
        fields["unknown_items"] = unknown
    return fields


# ---------------------------------------------------------------------------
# Nested records (container items 0x1001 to 0x1010)

PHONE = Layout("tagVLAPPhoneNode", container=0x1002,
               fixed=(("llOrgId", I64), ("pstrPhoneNumber", TXT(20))),
               parts=(Item(0x19, "pstrCountryCode", TEXT), Item(0x20, "pstrAreaCode", TEXT),
                      Item(0x21, "pstrExtention", TEXT), Item(0x23, "pstrShowNumber", TEXT),
                      Item(0x01, "llMainKeyId", L8), Item(0x02, "llUserId", L8),
                      Item(0x22, "nType", DEC), Item(0x26, "bBind", DEC), Item(0x27, "bValidation", DEC),
                      Item(0x50, "bIsHardSeatPhone", DEC), Item(0x51, "bIsAnswerPhone", DEC),
                      Item(0x73, "bUPSMessageRecver", DEC)))

OUT_PHONE = Layout("tagVLAPOutPhone", container=0x1006,
                   fixed=(("llMainKeyId", I64), ("llUserId", I64), ("llOrgId", I64),
                          ("llBelongServerId", I64), ("pstrPhoneNumber", TXT(30)),
                          ("nType", DECW(1)), ("bBind", DECW(1)), ("nStatus", DECW(2))),
                   parts=(Item(0x19, "pstrCountryCode", TEXT), Item(0x20, "pstrAreaCode", TEXT)))

EMAIL = Layout("tagVLAPEmailNode", container=0x1003,
               fixed=(("llOrgId", I64), ("nType", DECW(2)), ("pstrAccount", TXT(50)),
                      ("bActivation", DECW(2))),
               parts=(Item(0x01, "llMainKeyId", L8), Item(0x02, "llUserId", L8)))

IM = Layout("tagVLAPIMNode", container=0x1004,
            fixed=(("llOrgId", I64), ("nType", DECW(2)), ("pstrAccount", TXT(50))),
            parts=(Item(0x01, "llMainKeyId", L8), Item(0x02, "llUserId", L8)))

def _detail_items(title):
    """The user detail's items in the order the client writes them; the title (0x18) is sent
    from pstrHeadShip and read back into pstrPosition."""
    return (Item(0x03, "pstrName", TEXT), Item(0x04, "nSex", DEC), Item(0x05, "nBirthdayType", DEC),
            Item(0x18, title, TEXT), Item(0x07, "pstrCompanyName", TEXT), Item(0x09, "pstrCompanyAddr", TEXT),
            Item(0x10, "pstrCompanyPostCode", TEXT), Item(0x11, "pstrDepartment", TEXT),
            Item(0x12, "nTradeCode", DEC), Item(0x54, "llLocation", L8), Item(0x55, "llHomeTown", L8),
            Item(0x52, "nAnswerPhoneFlag", DEC), Item(0x53, "nExclusivePhoneFlag", DEC),
            Item(0x13, "pstrBirthdayDT", TEXT), Item(0x14, "nAge", L4), Item(0x15, "pstrFamilyAddr", TEXT),
            Item(0x16, "pstrFamilyPostCode", TEXT), Item(0x72, "bUPSMessageTransfertype", DEC))


# The user detail as the client sends it ...
DETAIL_SENT = Layout("tagVLAPLADetail", container=0x1001, fixed=(("llOrgId", I64),),
                     parts=_detail_items("pstrHeadShip"))

# ... and as the server sends it, with a few items only the server sends.
DETAIL = Layout("tagVLAPLADetail", container=0x1001, fixed=(("llOrgId", I64),),
                parts=(Item(0x01, "llUserDetailId", L8), Item(0x02, "llUserId", L8),
                       Item(0x06, "pstrProfession", TEXT), Item(0x08, "pstrCompanyNameAbbreciation", TEXT),
                       Item(0x17, "nOrgState", DEC)) + _detail_items("pstrPosition"))

ORG = Layout("tagVLAPOrgDetail", container=0x1005,
             fixed=(("llOrgId", I64), ("pstrName", TXT(270)), ("pstrShortName", TXT(96)),
                    ("nStatus", DECW(2))),
             parts=(Item(0x49, "bHasRole", BYTE), Item(0x56, "pstrWebsite", TEXT),
                    Item(0x70, "pstrOrgAddress", TEXT)))

MOBILE = Layout("tagVLAPMobileDetail", container=0x1007,
                fixed=(("llMobilePrex", I64),),
                parts=(Item(0x37, "pstrProvinceName", TEXT), Item(0x38, "pstrCityName", TEXT),
                       Item(0x39, "pstrBossType", TEXT), Item(0x40, "pstrMobileType", TEXT)))

MESSAGE = Layout("tagVLAPIMessageDetail", container=0x1008,
                 fixed=(("llMsgId", I64), ("nType", DECW(2)), ("llUserId", I64), ("llOrgId", I64),
                        ("llUserDetailId", I64)),
                 parts=(Item(0x19, "pstrCountryType", TEXT), Item(0x20, "pstrAreaCode", TEXT),
                        Item(0x58, "pstrMsgTitle", TEXT), Item(0x59, "pstrInstantMsgContent", TEXT),
                        Item(0x71, "pstrShortName", TEXT)))

XRC_ACCOUNT = Layout("tagVLAPXrcDistributeAccountDetail", container=0x1009,
                     fixed=(("pstrAccount", TXT(50)), ("pstrPassword", TXT(30)),
                            ("llBelongServerId", I64), ("bDefaultServer", DECW(1))))

XRC_ADDRESS = Layout("tagVLAPXrcDistributeIpDetail", container=0x1010,
                     fixed=(("llId", I64), ("pstrXrcIp", TXT(32)), ("uPort", DECW(5)),
                            ("llBelongServerId", I64)))

RECORDS = {layout.container: layout for layout in
           (DETAIL, PHONE, EMAIL, IM, ORG, OUT_PHONE, MOBILE, MESSAGE, XRC_ACCOUNT, XRC_ADDRESS)}


def container(layout, fields):
    """One container item holding the record."""
    return item(layout.container, encode(layout, fields))


# ---------------------------------------------------------------------------
# Requests and acknowledgements the client sends

ORG_ONLY = (("llOrgId", I64),)


def _request(name, fixed=(), parts=()):
    return Layout(name, fixed=tuple(fixed), parts=tuple(parts))


REQUESTS = {
    0x10000001: _request("Login", [("sAccount", TXT(50)), ("sPassword", TXT(32))]),
    0x10000002: _request("LinkPacket"),
    0x10000003: _request("Logout"),
    0x10000004: _request("GetOrgList"),
    0x10000005: _request("GetOrgState", ORG_ONLY),
    0x10000006: _request("GetOutPhoneList", ORG_ONLY),
    0x10000007: _request("GetOrgBalance", ORG_ONLY),
    0x10000008: _request("SendSM", [("llOrgId", I64), ("llBillOrgId", I64), ("lToUserId", I64),
                                    ("pstrMsId", TXT(32)), ("pstrReceiveMoblieNo", TXT(20))],
                         [Item(0x35, "pstrMsgContent", TEXT), Item(0x28, "pstrFixedTime", TEXT)]),
    0x10000011: _request("GetSeatPhoneList", ORG_ONLY),
    0x10000012: _request("SwitchSeatPhone", (), [Nested(0x1002, "PhoneNode", PHONE)]),
    0x10000013: _request("GetUserDetail", ORG_ONLY),
    0x10000014: _request("UpdateUserDetail", (), [Nested(0x1001, "LADetail", DETAIL_SENT),
                                                  Nested(0x1002, "PhoneArray", PHONE, True),
                                                  Nested(0x1003, "EmailArray", EMAIL, True),
                                                  Nested(0x1004, "IMArray", IM, True)]),
    0x10000015: _request("AddSeatPhone", (), [Nested(0x1002, "PhoneNode", PHONE)]),
    0x10000016: _request("ClientInitReady"),
    0x10000017: _request("GetXRCAccountAndPsw", ORG_ONLY),
    0x10000018: _request("SwitchOutPhone", ORG_ONLY, [Nested(0x1006, "OutPhone", OUT_PHONE)]),
    0x10000019: _request("ModifyPassword", [("sOldPassword", TXT(32)), ("sNewPassword", TXT(32))]),
    0x10000020: _request("ModifySeatPhone", (), [Nested(0x1002, "PhoneNode", PHONE)]),
    0x10000021: _request("SetHideOutPhone", ORG_ONLY),
    0x10000022: _request("PullSMMaxLength"),
    0x10000023: _request("PullMobilePhoneDetail", [("sMobilePhoneNO", TXT(11))]),
    0x10000024: _request("GetConsumelimit", [("llOrgId", I64), ("nConsumeType", U8)]),
    0x10000025: _request("CompleteIVRInfo", [("sLName", TXT(90)), ("sLEmail", TXT(50))]),
    0x10000026: _request("PullBalancETC", [("uServiceType", U8), ("llOrgId", I64)],
                         [Item(0x45, "pstrCallPhoneNo", TEXT), Item(0x46, "pstrCalledPhoneNo", TEXT)]),
    0x10000027: _request("PullMaxCallDur", [("llUserId", I64), ("llOrgId", I64), ("pstrCallPhoneNo", TXT(64)),
                                            ("pstrCalledPhoneNo", TXT(64)), ("pstrShowPhoneNo", TXT(64))]),
    0x10000028: _request("DelSeatPhone", (), [Nested(0x1002, "PhoneNode", PHONE)]),
    0x10000032: _request("PullPhoneOPPermission", ORG_ONLY),
    0x10000043: _request("GetAreaCode"),
    0x10000044: _request("UpdateAreaCode", [("sAreaCode", TXT(10))]),
    0x10000045: _request("GetCurrentOrg"),
    0x10000046: _request("UpdateCurrentOrg", ORG_ONLY),
    0x10000047: _request("PullXrcDistributeServer", ORG_ONLY),
    0x10000048: _request("PullXrcDistributeAccountAndPsw", ORG_ONLY),
    0x10000050: _request("UpdateUPSMRecvMobile", [("llOrgId", I64), ("llSeatPhoneMainKeyId", I64)]),
    0x10000051: _request("GetUpdatePermission", [("bUpdateMode", U8), ("sVersion", TXT(10)),
                                                 ("sUpdateTime", TXT(10))]),
    0x10000052: _request("UpdateUPSMRecvStrategy", [("llOrgId", I64), ("nSMessageRecveType", U8)]),
    0x10000057: _request("SendGroupSM", [("llOrgId", I64), ("llBillOrgId", I64), ("pstrMsId", TXT(32))],
                         [Item(0x74, "pstrReceiveMoblieNo", TEXT), Item(0x35, "pstrMsgContent", TEXT),
                          Item(0x28, "pstrFixedTime", TEXT)]),
    # Acknowledgements of pushes.
    0x80000009: _request("SMStateRecvNotify", [("nRCode", U16), ("sSMessageId", TXT(32)), ("lServerId", I64)]),
    0x80000058: _request("SMTmpStateRecvNotify", [("nRCode", U16), ("lServerId", I64), ("sSMessageId", TXT(32))]),
    0x80000010: _request("SMReplyRecvNotify", [("nRCode", U16), ("llSMMessageId", I64)]),
    0x80000059: _request("InternetMSReplyRecvNotify", [("nRCode", U16), ("llSMMessageId", I64),
                                                       ("sSMessageId", TXT(32))]),
    0x80000029: _request("IMessageRecvNotify", [("llIMMsgId", I64), ("nRetCode", U16), ("nType", U16)]),
    0x80000030: _request("IMessagePhoneChangeRecvNotify", [("llIMMsgId", I64), ("nRetCode", U16), ("nType", U16)]),
    0x80000031: _request("IMessageModifyOrgMemberRecvNotify", [("llIMMsgId", I64), ("nRetCode", U16),
                                                               ("nType", U16)]),
    0x80000037: _request("IMessageIVRSwitchSeatPhoneRecvNotify", [("nRetCode", U16)]),
    0x80000069: _request("QDNewTaskResponese", [("nRCode", U16)]),
}

ACKNOWLEDGEMENTS = {command for command in REQUESTS if command & 0x80000000}

def answer_command(command):
    """The answer to request 0x100000xx is 0x800000xx (the top digit 1 becomes 8)."""
    return (command & 0x0FFFFFFF) | 0x80000000


def decode_request(data):
    """A client packet (request or acknowledgement) as a dict; raises CodecError when it does not fit.

    The dict holds length, command, command_hex, serial, method (the name of the call that
    sends it) and the body's fields by their record names.
    """
    length, command, serial = read_header(data)
    record = {"length": length, "command": command, "command_hex": "0x%08X" % command, "serial": serial}
    if length != len(data):
        raise CodecError("TotalLen %d, %d bytes received" % (length, len(data)))
    layout = REQUESTS.get(command)
    if layout is None:
        raise CodecError("0x%08X is no command the client sends" % command)
    record["method"] = layout.name
    body = bytes(data[HEADER_SIZE:])
    if not layout.parts and len(body) != layout.fixed_length():
        raise CodecError("%s request of %d bytes, %d expected" % (
            layout.name, len(data), HEADER_SIZE + layout.fixed_length()))
    record.update(decode(layout, body))
    return record


# ---------------------------------------------------------------------------
# Answers and pushes the server sends

def _body(name, fixed=(), parts=()):
    return Layout(name, fixed=tuple(fixed), parts=tuple(parts))


# Body after the 16-bit result code.
ANSWERS = {
    0x80000001: _body("tagVLAPLoginResponse", (), [Item(0x02, "llUserId", L8), Item(0x33, "pstrQZID", TEXT),
                                                   Item(0x20, "pstrAreaCode", TEXT),
                                                   Item(0x48, "pstrRegMobilePhone", TEXT)]),
    0x80000003: _body("tagVLAPLogoutResponse", (), [Item(0x33, "pstrQZID", TEXT)]),
    0x80000004: _body("tagVLAPOrgListResponse", (), [Nested(0x1005, "OrgArray", ORG, True)]),
    # The state travels as text: "1", "2" or "-1" (anything else reads as 2).
    0x80000005: _body("tagVLAPOrgStateResponse", (), [Item(0x30, "nState", TEXT)]),
    0x80000006: _body("tagVLAPOutPhoneListResponse", (), [Nested(0x1006, "OutPhoneArray", OUT_PHONE, True)]),
    0x80000007: _body("tagVLAPBalanceResponse", [("llBalance", I64), ("llAdditionalBalance", I64)]),
    0x80000008: _body("tagVLAPSendSMResponse", (), [Item(0x34, "pstrSendTime", TEXT),
                                                    Item(0x41, "pstrIllegalStr", TEXT)]),
    0x80000011: _body("tagVLAPSeatPhoneListResponse", (), [Nested(0x1002, "SeatPhoneArray", PHONE, True)]),
    0x80000013: _body("tagVLAPGetLADetailResponse", (), [Nested(0x1001, "LADetail", DETAIL),
                                                         Nested(0x1002, "PhoneArray", PHONE, True),
                                                         Nested(0x1003, "EmailArray", EMAIL, True),
                                                         Nested(0x1004, "IMArray", IM, True)]),
    0x80000015: _body("tagVLAPAddSeatPhoneResponse", (), [Item(0x69, "llUserPhoneId", L8)]),
    0x80000017: _body("tagVLAPZRQAccountAndPswResponse", (), [Item(0x31, "pstrAccount", TEXT),
                                                              Item(0x32, "pstrPassword", TEXT)]),
    0x80000022: _body("tagVLAPPullSMMaxLengthResponse", [("nSingleSmsMaxLength", U32),
                                                         ("nEnglishSmsMaxLength", U32),
                                                         ("nEnAndChSmsMaxLength", U32),
                                                         ("nLongSmsMaxLength", U32)]),
    0x80000023: _body("tagVLAPMobileDetailResponse", (), [Nested(0x1007, "MobileDetail", MOBILE)]),
    0x80000024: _body("tagVLAPConsumeLimitResponse", [("bIsLimit", U8), ("llConsumeLimit", I64),
                                                      ("llConsumeed", I64)]),
    0x80000026: _body("tagVLAPPullBalanceEtcResponse",
                      [("nServiceType", U8), ("llBalance", I64), ("llAdditionalBalance", I64), ("llPrice", I64),
                       ("bIsLimit", U8), ("llConsumeLimit", I64), ("llConsumeed", I64)],
                      [Item(0x45, "pstrCallPhoneNo", TEXT), Item(0x46, "pstrCalledPhoneNo", TEXT)]),
    0x80000027: _body("tagVLAPPullMaxCallDurResponse",
                      [("llUserId", I64), ("llOrgId", I64), ("pstrCallPhoneNo", TXT(64)),
                       ("pstrCalledPhoneNo", TXT(64)), ("llMaxCallDur", I64), ("llBalance", I64),
                       ("llAdditionalBalance", I64), ("llPrice", I64), ("bIsLimit", U8),
                       ("llConsumeLimit", I64), ("llConsumeed", I64)]),
    0x80000032: _body("tagVLAPPhoneOPPermissionResponse", (), [Item(0x52, "bAnswerPhoneFlag", DEC),
                                                               Item(0x53, "bExclusivePhoneFlag", DEC)]),
    0x80000043: _body("tagVLAPPullAreaCodeResponse", (), [Item(0x20, "pstrAreaCode", TEXT),
                                                          Item(0x33, "pstrQZID", TEXT)]),
    0x80000045: _body("tagVLAPPullLastLoginOrgResponse", [("llOrgId", I64)]),
    0x80000046: _body("tagVLAPUpdateLastLoginOrgResponse", [("llOrgId", I64)]),
    0x80000047: _body("tagVLAPPullDistributeXrcIpResponse", (), [Nested(0x1010, "XrcIPArray", XRC_ADDRESS, True)]),
    0x80000048: _body("tagVLAPPullDistributeXrcAccountResponse", (),
                      [Nested(0x1009, "XrcAccountArray", XRC_ACCOUNT, True)]),
}
ANSWERS[0x80000057] = ANSWERS[0x80000008]

# Answers with nothing after the result code.
RESULT_ONLY = {0x80000012, 0x80000014, 0x80000016, 0x80000018, 0x80000019, 0x80000020, 0x80000021,
               0x80000025, 0x80000028, 0x80000044, 0x80000050, 0x80000051, 0x80000052}

# Pushes and server notices: no result code.
PUSHES = {
    0x10000009: _body("tagVLAPSMStateMessage",
                      [("pstrSMessageId", TXT(32)), ("nState", DECW(2)), ("lSmsServerId", I64),
                       ("pstrToMobile", TXT(11))],
                      [Item(0x29, "pstrReport", TEXT)]),
    0x10000010: _body("tagVLAPUPSMMessage",
                      [("llMKeyId", I64), ("pstrSendUser", TXT(20)), ("pstrSendTime", TXT(20)),
                       ("llOrgId", I64), ("llBillOrgId", I64)],
                      [Item(0x36, "pstrMsgContent", TEXT)]),
    0x10000029: _body("tagVLAPIMNoticeMessage", (), [Item(0x57, "pstrViewUrl", TEXT),
                                                     Item(0x60, "pstrCreateTime", TEXT),
                                                     Nested(0x1008, "IMessageDetail", MESSAGE)]),
    0x10000030: _body("tagVLAPIMPhoneOPTMessage", (), [Item(0x61, "bListenPhoneFlag", DEC),
                                                       Item(0x62, "bDisplayPhoneFlag", DEC),
                                                       Item(0x63, "pstrPhoneNO", TEXT),
                                                       Nested(0x1008, "IMessageDetail", MESSAGE)]),
    0x10000031: _body("tagVLAPIMModifyOrgMemberMessage", (), [Item(0x64, "pstrSeatPhone", TEXT),
                                                              Item(0x65, "pstrNewDeptName", TEXT),
                                                              Item(0x66, "llNewDeptId", L8),
                                                              Item(0x67, "pstrInstantPosition", TEXT),
                                                              Item(0x68, "pstrUserName", TEXT),
                                                              Nested(0x1008, "IMessageDetail", MESSAGE)]),
    # The whole body is one phone record value, without an item header.
    0x10000037: PHONE,
    0x10000058: _body("tagVLAPSMTmpStateMessage",
                      [("nState", DECW(2)), ("pstrSMessageId", TXT(32)), ("lSmsServerId", I64),
                       ("pstrToMobile", TXT(11))]),
    0x10000059: _body("tagVLAPUPInternetMessage",
                      [("llOrgId", I64), ("llBillOrgId", I64), ("fromUserId", I64), ("lSmsServerId", I64),
                       ("pstrSMessageId", TXT(32)), ("pstrReceiveMoblieNo", TXT(20))],
                      [Item(0x35, "pstrMsgContent", TEXT)]),
    0x10000060: _body("tagVLAPOperateSynchronousMessagePush",
                      [("nMessageType", U32), ("llOrgId", I64), ("bResend", U8)]),
    0x10000069: _body("tagVLQDNewTask", [("llOrgId", I64), ("llUserId", I64)]),
    0x20000001: _body("tagVLAPForceOffLineMessage", (), [Item(0x33, "pstrQZID", TEXT)]),
    0x20000002: _body("tagVLAPReqRejectResponse", (), [Item(0x33, "pstrQZID", TEXT)]),
    0x20000003: _body("tagVLAPDataInvalidResponse"),
}

# The acknowledgement the client owes for each push (notices and 0x10000060 have none).
PUSH_ACKNOWLEDGEMENT = {push: answer_command(push) for push in
                        (0x10000009, 0x10000010, 0x10000029, 0x10000030, 0x10000031, 0x10000037,
                         0x10000058, 0x10000059, 0x10000069)}


def answer_body(command, result, fields=None):
    """The body of an answer: the 16-bit result code, then what the answer's layout carries.

    The keep-alive answer 0x80000002 has no body at all. Answers to acknowledgements carry
    only the result code.
    """
    if command == 0x80000002:
        return b""
    out = struct.pack(">H", int(result) & 0xFFFF)
    layout = ANSWERS.get(command)
    if layout is not None:
        out += encode(layout, fields)
    return out


def push_body(command, fields=None):
    layout = PUSHES.get(command)
    if layout is None:
        raise CodecError("0x%08X is no push or notice" % command)
    return encode(layout, fields)


def decode_answer(data):
    """An answer or push as the double itself sent it (for the double's own tests): strict."""
    length, command, serial = read_header(data)
    record = {"length": length, "command": command, "serial": serial}
    body = bytes(data[HEADER_SIZE:])
    if command in PUSHES:
        record.update(decode(PUSHES[command], body))
        return record
    if command == 0x80000002 and not body:
        return record
    if len(body) < 2:
        raise CodecError("answer 0x%08X without its result code" % command)
    record["nRetCode"] = struct.unpack(">H", body[:2])[0]
    layout = ANSWERS.get(command)
    if layout is not None:
        record.update(decode(layout, body[2:]))
    elif len(body) > 2:
        raise CodecError("answer 0x%08X carries %d bytes after its result code" % (command, len(body) - 2))
    return record


# Names of the commands, for log lines and readable records.
COMMAND_NAMES = {
    0x80000001: "AUTH_COMMAND_RES_CLIENTLOGIN", 0x80000002: "AUTH_COMMAND_RES_LINKPACKAGE",
    0x80000003: "AUTH_COMMAND_RES_CLIENTLOGOUT", 0x80000004: "AUTH_COMMAND_RES_GETLAORGLIST",
    0x80000005: "AUTH_COMMAND_RES_GETORGSTATUS", 0x80000006: "AUTH_COMMAND_RES_OUTPHONELIST",
    0x80000007: "AUTH_COMMAND_RES_GETORGACCONTBALANCE", 0x80000008: "AUTH_COMMAND_RES_SENDSM",
    0x80000011: "AUTH_COMMAND_RES_GETALLSEATPHONELIST", 0x80000012: "AUTH_COMMAND_RES_SWITCHSEATPHONE",
    0x80000013: "AUTH_COMMAND_RES_GETLADETAIL", 0x80000014: "AUTH_COMMAND_RES_UPDATELADETAIL",
    0x80000015: "AUTH_COMMAND_RES_ADDANDBINDORGSEATPHONE", 0x80000016: "AUTH_COMMAND_RES_CLIENTREADIED",
    0x80000017: "AUTH_COMMAND_RES_ZORQUINACCONTANDPSW", 0x80000018: "AUTH_COMMAND_RES_SWITCHOUTPHONE",
    0x80000019: "AUTH_COMMAND_RES_MODIFYPASSWORD", 0x80000020: "AUTH_COMMAND_RES_MODIFYBINDPHONE",
    0x80000021: "AUTH_COMMAND_RES_CANCELOUTBINDPHONE", 0x80000022: "AUTH_COMMAND_RES_SMMAXLENGTH",
    0x80000023: "AUTH_COMMAND_RES_MOBILEINFO", 0x80000024: "AUTH_COMMAND_RES_CONSUMELIMIT",
    0x80000025: "AUTH_COMMAND_RES_COMPLETEIVRINFO", 0x80000026: "AUTH_COMMAND_RES_BALANCETC",
    0x80000027: "AUTH_COMMAND_REQ_MAXCALLDUR", 0x80000028: "AUTH_COMMAND_RES_DELANSWERPHONE",
    0x80000032: "AUTH_COMMAND_REQ_PHONEOPERATEPERMISSION", 0x80000043: "AUTH_COMMAND_RES_AREACODE",
    0x80000044: "AUTH_COMMAND_RES_UPDATEAREACODE", 0x80000045: "AUTH_COMMAND_RES_GETCURRENTORG",
    0x80000046: "AUTH_COMMAND_RES_UPDATECURRENTORG", 0x80000047: "AUTH_COMMAND_RES_GETXRCSERVERIPADDR",
    0x80000048: "AUTH_COMMAND_RES_GETXRCACCOUNT", 0x80000050: "AUTH_COMMAND_RES_UPSMESSAGETRANSFERMOBILE",
    0x80000051: "AUTH_COMMAND_RES_UPDATEPERMISSION", 0x80000052: "AUTH_COMMAND_RES_UPSMESSAGETRANSFERSTRATEGY",
    0x80000057: "AUTH_COMMAND_RES_SENDGSM",
    0x10000009: "AUTH_COMMAND_REQ_SMSTATUS", 0x10000010: "AUTH_COMMAND_REQ_REPLYSM",
    0x10000029: "AUTH_COMMAND_REQ_IMMEDIATENOTICE", 0x10000030: "AUTH_COMMAND_REQ_IMMEDIAPHONECHANGE",
    0x10000031: "AUTH_COMMAND_REQ_IMMEDIACHANGEMEMBER", 0x10000037: "AUTH_COMMAND_REQ_IVRSWTICHSEATPHONENOTIFY",
    0x10000058: "AUTH_COMMAND_REQ_TEMPSTATUS", 0x10000059: "AUTH_COMMAND_PUSH_INTERNET_MS",
    0x10000069: "AUTH_COMMAND_REQ_QDNEWTASK",
    0x20000001: "AUTH_COMMAND_REQ_FORCEOFFLINE", 0x20000002: "AUTH_COMMAND_REQ_ILLEGLEREQUEST",
    0x20000003: "AUTH_COMMAND_REQ_DATAINVALIDRESP",
}


def command_name(command):
    """The name of a command the server sends; the client's own requests by their method name."""
    if command in COMMAND_NAMES:
        return COMMAND_NAMES[command]
    if command in REQUESTS:
        return REQUESTS[command].name
    return "AUTH_COMMAND_UNKNOWN"
