"""Contact synchronisation packets, the payload of class-2 access packets (command 0x4001).

Every packet is the shared record frame (record.py), big-endian: u32 length (payload + 12),
u32 command, u32 sequence, then a run of items (u16 tag, u32 value length, value). Tags
4116 (phone), 4117 (e-mail), 4118 (IM), 4257-4261 are container heads: the receiver skips
their 6 bytes and reads the items that follow, so a container head also marks where the
next record starts. Numbers are u32
unless a field is one byte; texts are UTF-8 without a terminator.
"""

import struct

from .record import (HEADER_SIZE, CodecError, byte_item, item, item_head, number_item, read_header,
                     read_items, record, u32)

# Requests and their answers (request with top byte 0x11 -> answer with 0x81).
ADD_GROUP = 0x11000202
DELETE_GROUP = 0x11000203
RENAME_GROUP = 0x11000204
PRIVATE_GROUPS = 0x11000205
ADD_CONTACT = 0x11000206
DELETE_CONTACT = 0x11000207
MODIFY_CONTACT = 0x11000208
MOVE_CONTACT = 0x11000209
PRIVATE_GROUP_IDS = 0x11000210
PRIVATE_CONTACT_LIST = 0x11000211
PRIVATE_PAGES = 0x11000212
JOINED_ORGS = 0x11000213
DEPARTMENTS = 0x11000214
ORG_CONTACT_IDS = 0x11000215
ORG_PAGES = 0x11000217
PRIVATE_PUSH = 0x80000212
ORG_PUSH = 0x80000217

CONTAINERS = {4116, 4117, 4118, 4257, 4258, 4259, 4260, 4261}
PHONE, EMAIL, IM = 4116, 4117, 4118
ORG_RECORD, DEPT_RECORD, GROUP_RECORD = 4257, 4258, 4259
PRIVATE_RECORD, ORG_CONTACT_RECORD = 4260, 4261

# Text fields of a contact record: scenario key -> tag.
CONTACT_TEXTS = [
    ("name", 2), ("job_title", 4), ("birthday", 7), ("home_address", 8), ("home_post_code", 9),
    ("company", 16), ("trade_code", 17), ("company_address", 18), ("company_post_code", 19),
    ("department_name", 20), ("web_site", 68), ("remark", 83), ("updated", 40),
]
CONTACT_BYTES = [("sex", 3), ("birthday_type", 6), ("public", 41)]
PHONE_PARTS = [("type", 69), ("country", 70), ("area", 71), ("number", 72), ("ext", 73)]
# Inner tags of the item lists: tag -> key (69 is the type of every kind).
SUB_TAGS = {69: "type", 70: "country", 71: "area", 72: "number", 73: "ext", 80: "address", 81: "account"}


def answer_command(request):
    return (request & 0x00FFFFFF) | 0x81000000


def answer(command, sequence, result, body=b""):
    """An answer: the result word first, then the body."""
    return record(command, sequence, u32(result) + body)


class Request:
    """A decoded request: command, sequence and its items in order (container heads kept as
    items with an empty value, so the lists they open can be read back)."""

    def __init__(self, command, sequence, items, errors, result=None):
        self.command = command
        self.sequence = sequence
        self.items = items
        self.errors = errors
        self.result = result  # the result word of an answer

    def text(self, tag, default=""):
        for t, v in self.items:
            if t == tag:
                return v.decode("utf-8", errors="replace")
        return default

    def number(self, tag, default=0):
        for t, v in self.items:
            if t == tag and len(v) >= 4:
                return struct.unpack(">I", v[:4])[0]
        return default

    def byte(self, tag, default=0):
        for t, v in self.items:
            if t == tag and v:
                return v[0]
        return default

    def as_dict(self):
        return {"command": self.command, "command_hex": "0x%08X" % self.command, "sequence": self.sequence,
                "items": [{"tag": t, "hex": v.hex()} for t, v in self.items], "errors": list(self.errors)}


def parse(data):
    """Decodes one packet; what does not fit is listed in errors (never raises). An answer
    (command 0x81......) starts with its result word."""
    errors = []
    try:
        length, command, sequence = read_header(data)
    except CodecError as e:
        return Request(0, 0, [], [str(e)])
    if length != len(data):
        errors.append("length field %d, %d bytes held" % (length, len(data)))
    pos = HEADER_SIZE
    result = None
    if command >> 24 == 0x81 and len(data) >= HEADER_SIZE + 4:
        result = struct.unpack(">I", data[pos:pos + 4])[0]
        pos += 4
    end = min(length, len(data)) if length >= HEADER_SIZE else len(data)
    items, error = read_items(data[pos:end], CONTAINERS)
    if error:
        errors.append(error)
    return Request(command, sequence, items, errors, result)


def contact_from_items(items):
    """The contact record of an add or modify request as scenario fields."""
    contact = {"phones": [], "emails": [], "ims": []}
    current = None
    for tag, value in items:
        if tag == PHONE:
            current = {}
            contact["phones"].append(current)
            continue
        if tag == EMAIL:
            current = {}
            contact["emails"].append(current)
            continue
        if tag == IM:
            current = {}
            contact["ims"].append(current)
            continue
        text = value.decode("utf-8", errors="replace")
        if current is not None and tag in SUB_TAGS:
            if tag == 69:
                current["type"] = int(text) if text.isdigit() else 0
            else:
                current[SUB_TAGS[tag]] = text
            continue
        current = None
        for key, t in CONTACT_TEXTS:
            if tag == t:
                contact[key] = text
        for key, t in CONTACT_BYTES:
            if tag == t and value:
                contact[key] = value[0]
        if tag == 39 and len(value) >= 4:
            contact["group"] = struct.unpack(">I", value[:4])[0]
    return contact


def contact_items(contact, org_id=None):
    """The items of one contact record of a page (private, or of an organisation)."""
    out = item(2, contact.get("name", "")) + number_item(37, contact["id"])
    if org_id is None:
        out += number_item(39, contact.get("group", 0))
    else:
        out += item(97, str(contact.get("dept", 0))) + item(86, str(org_id))
        if contact.get("map_user"):
            out += item(513, str(contact["map_user"]))
        out += byte_item(67, contact.get("status", 0))
    out += number_item(57, contact.get("order", 0))
    for key, tag in CONTACT_TEXTS[1:]:
        if contact.get(key):
            out += item(tag, str(contact[key]))
    for key, tag in CONTACT_BYTES:
        if key in contact:
            out += byte_item(tag, contact[key])
    for phone in contact.get("phones", []):
        out += item_head(PHONE) + item(69, str(phone.get("type", 0)))
        for key, tag in PHONE_PARTS[1:]:
            if phone.get(key):
                out += item(tag, phone[key])
    for mail in contact.get("emails", []):
        out += item_head(EMAIL) + item(69, str(mail.get("type", 0))) + item(80, mail.get("address", ""))
    for im in contact.get("ims", []):
        out += item_head(IM) + item(69, str(im.get("type", 0))) + item(81, im.get("account", ""))
    return out


def org_items(org):
    out = item(2, org.get("name", "")) + item(86, str(org["id"])) + item(87, str(org.get("root", 0)))
    out += item(21, org.get("short_name", org.get("name", "")))
    if org.get("deleted"):
        out += item(85, org["deleted"])
    out += item(517, "N" if org.get("enabled", True) else "Y")
    return out


def dept_items(org_id, dept):
    out = item(2, dept.get("name", "")) + item(87, str(dept["id"])) + item(97, str(dept.get("parent", 0)))
    out += item(86, str(org_id)) + number_item(57, dept.get("order", 0))
    if dept.get("deleted"):
        out += item(85, dept["deleted"])
    return out


def group_items(group):
    out = item(2, group.get("name", "")) + number_item(39, group["id"]) + byte_item(41, group.get("public", 1))
    out += byte_item(54, group.get("type", 0))
    if group.get("deleted"):
        out += item(85, group["deleted"])
    return out
