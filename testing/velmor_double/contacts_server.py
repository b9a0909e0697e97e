"""The contact server behind class 2 of the access server (command 0x4001).

Every request is decoded and answered from scenario["contacts"] with the sequence number it
carried: organisations, departments, private groups, id lists, paged contact lists (an
answer with the server's time, then pushes of at most page_size records, item 99 = 1 on the
last), new ids for added groups and contacts, and the changes the user makes. Scripted
faults: any result word, silence, pages out of order, a last page without item 99, a
truncated last item. What the server received is kept for the tests (requests()).
"""

import logging
import threading

from . import codec
from . import contacts_codec as cc
from . import record as rec
from .scenario_base import parse_int

log = logging.getLogger("velmor_double.contacts")


def _later(text, stamp):
    """Is a contact's update time later than the client's time stamp? No stamp: everything."""
    if not stamp:
        return True
    normal = lambda t: (t[:10] + " " + t[11:19]) if len(t) > 10 else t
    return normal(text or "") > normal(stamp)


class ContactServer:
    def __init__(self, scenario):
        self.scenario = scenario
        self._lock = threading.Lock()
        self._requests = []

    # -- recording ------------------------------------------------------------

    def describe(self, packet, record):
        request = cc.parse(packet.payload)
        record["contact"] = request.as_dict()

    def requests(self):
        with self._lock:
            return list(self._requests)

    # -- answering ------------------------------------------------------------

    def handle(self, conn, packet):
        request = cc.parse(packet.payload)
        org_id = ""
        for item in packet.items:
            if item.type == codec.ITEM_ORG_ID:
                org_id = item.value.decode("gbk", errors="replace")
        with self._lock:
            self._requests.append({"org_id": org_id, **request.as_dict()})
        if request.errors:
            log.warning("contact request 0x%08X refused: %s", request.command, "; ".join(request.errors))
            return
        data = self.scenario.get("contacts")
        access_command = parse_int(data["answer_access_command"], "answer_access_command")
        for answer in self.answers(request, org_id):
            conn.answer(packet, codec.CLASS_CONTACT, access_command, answer)

    def answers(self, request, org_id=""):
        """The contact packets that answer one request, in sending order."""
        data = self.scenario.get("contacts")
        command = request.command
        if any(parse_int(c) == command for c in data["silent"]):
            return []
        result = 0
        for key, value in data["results"].items():
            if parse_int(key) == command:
                result = parse_int(value)
        reply = cc.answer_command(command)
        seq = request.sequence
        if result not in (0, 1):
            return [cc.answer(reply, seq, result)]
        handler = {
            cc.JOINED_ORGS: self._orgs,
            cc.DEPARTMENTS: self._departments,
            cc.PRIVATE_GROUPS: self._groups,
            cc.PRIVATE_GROUP_IDS: self._private_ids,
            cc.ORG_CONTACT_IDS: self._org_ids,
            cc.ADD_GROUP: self._add_group,
            cc.ADD_CONTACT: self._add_contact,
        }.get(command)
        if command == cc.PRIVATE_PAGES:
            return self._pages(request, data, data["private_contacts"], None, result)
        if command == cc.ORG_PAGES:
            org = self._org(data, request.text(86))
            return self._pages(request, data, org.get("contacts", []) if org else [], org, result)
        if command in (cc.RENAME_GROUP, cc.DELETE_GROUP, cc.DELETE_CONTACT, cc.MODIFY_CONTACT, cc.MOVE_CONTACT):
            self._apply_change(request)
            body = b"" if command in (cc.DELETE_GROUP, cc.DELETE_CONTACT) else rec.item(40, data["now"])
            return [cc.answer(reply, seq, result, body)]
        if handler is None:
            return [cc.answer(reply, seq, result)]
        return [cc.answer(reply, seq, result, handler(request, data, org_id))]

    # -- lists ----------------------------------------------------------------

    @staticmethod
    def _org(data, org_id_text):
        for org in data["orgs"]:
            if str(org["id"]) == str(org_id_text).strip():
                return org
        return None

    @staticmethod
    def _orgs(request, data, org_id):
        body = b""
        for org in data["orgs"]:
            body += rec.item_head(cc.ORG_RECORD) + cc.org_items(org)
        return body

    def _departments(self, request, data, org_id):
        org = self._org(data, request.text(86))
        body = b""
        for dept in (org or {}).get("departments", []):
            body += rec.item_head(cc.DEPT_RECORD) + cc.dept_items(org["id"], dept)
        return body

    @staticmethod
    def _groups(request, data, org_id):
        body = b""
        for group in data["groups"]:
            body += rec.item_head(cc.GROUP_RECORD) + cc.group_items(group)
        return body

    @staticmethod
    def _private_ids(request, data, org_id):
        group = request.number(39)
        return b"".join(rec.number_item(37, c["id"]) for c in data["private_contacts"] if c.get("group") == group)

    def _org_ids(self, request, data, org_id):
        org = self._org(data, org_id or request.text(86))
        dept_text = request.text(87)
        contacts = (org or {}).get("contacts", [])
        if dept_text:
            contacts = [c for c in contacts if str(c.get("dept", 0)) == dept_text]
        return b"".join(rec.number_item(37, c["id"]) for c in contacts)

    def _pages(self, request, data, contacts, org, result):
        stamp = request.text(65)
        chosen = [c for c in contacts if _later(c.get("updated", ""), stamp)]
        size = max(1, min(parse_int(data["page_size"]), max(1, request.number(98, 100))))
        reply = cc.answer_command(request.command)
        push = cc.ORG_PUSH if org else cc.PRIVATE_PUSH
        record_head = cc.ORG_CONTACT_RECORD if org else cc.PRIVATE_RECORD
        out = [cc.answer(reply, request.sequence, result, rec.item(65, data["now"]))]
        pages = [chosen[i:i + size] for i in range(0, len(chosen), size)] or [[]]
        packets = []
        for number, page in enumerate(pages, 1):
            last = number == len(pages)
            payload = b""
            if last and not data["omit_last_page"]:
                payload += rec.byte_item(99, 1)
            payload += rec.number_item(100, number)
            payload += rec.item_head(record_head)
            payload += rec.item_head(record_head).join(
                cc.contact_items(c, org["id"] if org else None) for c in page)
            if last and data["truncate_last_item"] and page:
                payload = payload[:-1]  # the last value is one byte short of its length
            packets.append(rec.record(push, request.sequence, payload))
        if data["pages_out_of_order"]:
            packets.reverse()
        return out + packets

    # -- the user's changes -----------------------------------------------------

    def _new_id(self):
        data = self.scenario.get("contacts")
        new_id = parse_int(data["next_id"]) + 1
        self.scenario.set("contacts.next_id", new_id)
        return new_id

    def _add_group(self, request, data, org_id):
        new_id = self._new_id()
        groups = data["groups"] + [{"id": new_id, "name": request.text(2)}]
        self.scenario.set("contacts.groups", groups)
        return rec.number_item(39, new_id) + rec.item(40, data["now"])

    def _add_contact(self, request, data, org_id):
        new_id = self._new_id()
        contact = cc.contact_from_items(request.items)
        contact.update({"id": new_id, "updated": data["now"]})
        self.scenario.set("contacts.private_contacts", data["private_contacts"] + [contact])
        return rec.number_item(37, new_id) + rec.item(40, data["now"])

    def _apply_change(self, request):
        data = self.scenario.get("contacts")
        contacts = data["private_contacts"]
        command = request.command
        if command == cc.DELETE_CONTACT:
            contacts = [c for c in contacts if c["id"] != request.number(37)]
        elif command == cc.MOVE_CONTACT:
            for c in contacts:
                if c["id"] == request.number(37):
                    c["group"] = request.number(55)
                    c["updated"] = data["now"]
        elif command == cc.MODIFY_CONTACT:
            changed = cc.contact_from_items([i for i in request.items if i[0] not in (37, 84)])
            for c in contacts:
                if c["id"] == request.number(37):
                    c.update(changed)
                    c["updated"] = data["now"]
        elif command == cc.RENAME_GROUP:
            groups = data["groups"]
            for g in groups:
                if g["id"] == request.number(39):
                    g["name"] = request.text(2)
            self.scenario.set("contacts.groups", groups)
        elif command == cc.DELETE_GROUP:
            group = request.number(39)
            self.scenario.set("contacts.groups", [g for g in data["groups"] if g["id"] != group])
            contacts = [c for c in contacts if c.get("group") != group]
        self.scenario.set("contacts.private_contacts", contacts)


def install(service):
    """Puts the contact server behind class 2 of the access server."""
    server = ContactServer(service.scenario)
    service.access.handlers[codec.CLASS_CONTACT] = server
    return server
