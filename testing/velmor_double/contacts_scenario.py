"""The contact server's part of the scenario ("contacts"): the address books it holds and
the faults it plays.

groups:           private groups {"id", "name", "public", "type", "deleted"}; "deleted" is
                  the group's contact-deletion time. "黑名单" and "陌生人" are ordinary entries.
private_contacts: {"id", "name", "group", "order", "updated", "phones": [{"type", "country",
                  "area", "number", "ext"}], "emails": [{"type", "address"}], "ims":
                  [{"type", "account"}], and the texts job_title, birthday, home_address,
                  home_post_code, company, trade_code, company_address, company_post_code,
                  department_name, web_site, remark; bytes sex, birthday_type, public}.
orgs:             {"id", "name", "short_name", "root", "enabled", "deleted", "departments":
                  [{"id", "parent", "name", "order", "deleted"}], "contacts": [contact fields
                  with "dept" (the department or root group), "map_user", "status"]}.
now:              the server's time text, sent with every paged list; a contact whose
                  "updated" is not later than the time stamp a request carries is left out.
results:          request command ("0x11000207") -> result word of its answer.
silent:           request commands left unanswered.
"""

from .scenario_base import ScenarioError, parse_int

DEFAULTS = {
    "answer_access_command": "0xC001",
    "now": "2024-05-01 10:00:00",
    "page_size": 100,
    "groups": [],
    "private_contacts": [],
    "orgs": [],
    "results": {},
    "silent": [],
    "next_id": 9000,
    # Faults of the paged lists.
    "pages_out_of_order": False,
    "omit_last_page": False,
    "truncate_last_item": False,
}

FREE_MAPS = {"contacts.results"}


def check(data):
    for key in ("groups", "private_contacts", "orgs", "silent"):
        if not isinstance(data[key], list):
            raise ScenarioError("contacts.%s needs a list" % key)
    if not isinstance(data["results"], dict):
        raise ScenarioError("contacts.results needs an object")
    for command, result in data["results"].items():
        parse_int(command, "contacts.results key")
        parse_int(result, "contacts.results value")
    for command in data["silent"]:
        parse_int(command, "contacts.silent entry")
    if parse_int(data["page_size"], "contacts.page_size") < 1:
        raise ScenarioError("contacts.page_size must be at least 1")
    for org in data["orgs"]:
        if not isinstance(org, dict) or "id" not in org:
            raise ScenarioError("every contacts.orgs entry needs an id")
