"""The 12-byte record header and the items behind it, written from the packet tables.

The authentication protocol, the contact protocol and the two records the access client
builds itself (login and logout) share one frame: a header {u32 total length, header
included; u32 command; u32 serial} and a body, most of it items {u16 type, u32 value
length, value}. Everything is big-endian and packed. The protocols differ only in what
their commands and item types mean, so this module knows none of them.

The access link's own extension items (u16 type, u16 length, inside the 20-byte access
header) are another layout and stay with the access codec.
"""

import struct

HEADER_SIZE = 12
ITEM_HEAD_SIZE = 6


class CodecError(ValueError):
    """Bytes that do not follow the format."""


# ---------------------------------------------------------------------------
# Header

def record(command, serial, body=b"", total_length=None):
    """A whole record; total_length, when given, is written in place of the true length."""
    length = HEADER_SIZE + len(body) if total_length is None else total_length
    return struct.pack(">III", length & 0xFFFFFFFF, command & 0xFFFFFFFF, serial & 0xFFFFFFFF) + bytes(body)


def read_header(data):
    """(total length, command, serial) of a record; raises CodecError below 12 bytes."""
    if len(data) < HEADER_SIZE:
        raise CodecError("record of %d bytes is shorter than its 12-byte header" % len(data))
    return struct.unpack(">III", bytes(data[:HEADER_SIZE]))


def with_total_length(data, length):
    """data with its length field overwritten (for records that lie about their size)."""
    return struct.pack(">I", length & 0xFFFFFFFF) + bytes(data[4:])


# ---------------------------------------------------------------------------
# Items and the forms of their values

def u64(value):
    """An 8-byte big-endian value; negative numbers in two's complement."""
    return struct.pack(">Q", value & 0xFFFFFFFFFFFFFFFF)


def u32(value):
    """A 4-byte big-endian value; negative numbers in two's complement."""
    return struct.pack(">I", value & 0xFFFFFFFF)


def item(item_type, value):
    """An item: u16 type, u32 length, value (bytes, or text written as UTF-8)."""
    if isinstance(value, str):
        value = value.encode("utf-8")
    return struct.pack(">HI", item_type, len(value)) + bytes(value)


def item_head(item_type, length=0):
    """The 6-byte head of an item alone, as a container head that the contact
    protocol's receivers step over without using its length."""
    return struct.pack(">HI", item_type, length)


def decimal(value):
    """A number as "%d" text, of no fixed width."""
    return ("%d" % int(value)).encode("ascii")


def number_item(item_type, value):
    """An item holding a 4-byte number."""
    return item(item_type, u32(int(value)))


def byte_item(item_type, value):
    """An item holding one raw byte."""
    return item(item_type, bytes([int(value) & 0xFF]))


def read_items(data, containers=()):
    """Walks the items of data: (items, error), items a list of (type, value bytes) in order.

    A type in containers is a head only: it is kept with an empty value and what follows
    it is read as the next item, whatever its length says. error is None, or names the
    item that runs past the end or the stray bytes too few for an item head; the items
    before it are returned all the same.
    """
    data = bytes(data)
    items = []
    pos = 0
    while pos < len(data):
        if len(data) - pos < ITEM_HEAD_SIZE:
            return items, "%d stray bytes at offset %d, an item head needs 6" % (len(data) - pos, pos)
        item_type, length = struct.unpack(">HI", data[pos:pos + ITEM_HEAD_SIZE])
        pos += ITEM_HEAD_SIZE
        if item_type in containers:
            items.append((item_type, b""))
            continue
        if pos + length > len(data):
            return items, "item 0x%X at offset %d claims %d bytes, %d left" % (
                item_type, pos - ITEM_HEAD_SIZE, length, len(data) - pos)
        items.append((item_type, data[pos:pos + length]))
        pos += length
    return items, None


def walk_items(data):
    """Every item of data as (type, value); raises CodecError when one does not fit."""
    items, error = read_items(data)
    if error:
        raise CodecError(error)
    return items
