"""Everything the double received, in arrival order, for tests to assert on."""

import threading
import time

from .scenario import parse_int


def _matches(record, filters):
    for key in ("channel", "conn"):
        if filters.get(key) is not None and record.get(key) != filters[key]:
            return False
    if filters.get("class") is not None and record.get("class") != parse_int(filters["class"], "class"):
        return False
    if filters.get("command") is not None and \
            record.get("command") != parse_int(filters["command"], "command"):
        return False
    if filters.get("since") is not None and record["n"] < parse_int(filters["since"], "since"):
        return False
    if filters.get("auth_command") is not None and \
            (record.get("auth") or {}).get("command") != parse_int(filters["auth_command"], "auth_command"):
        return False
    return True


class Recorder:
    def __init__(self):
        self._cond = threading.Condition()
        self._records = []
        self._next = 1

    def add(self, record):
        """Stores a record (a JSON-ready dict), numbering it; returns the number."""
        with self._cond:
            record["n"] = self._next
            record["time"] = round(time.time(), 3)
            self._next += 1
            self._records.append(record)
            self._cond.notify_all()
            return record["n"]

    def find(self, **filters):
        with self._cond:
            return [r for r in self._records if _matches(r, filters)]

    def wait(self, count=1, timeout=5.0, **filters):
        """Waits until at least count records match; returns (found, the matching records)."""
        deadline = time.monotonic() + timeout
        with self._cond:
            while True:
                found = [r for r in self._records if _matches(r, filters)]
                if len(found) >= count:
                    return True, found
                left = deadline - time.monotonic()
                if left <= 0:
                    return False, found
                self._cond.wait(left)

    def clear(self):
        with self._cond:
            self._records.clear()
