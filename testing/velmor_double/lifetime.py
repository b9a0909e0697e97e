"""A double lives no longer than the process that started it.

A test that dies (a crash, a sanitizer abort, CTest's kill) cannot stop its double; without
this the double would go on listening until the test run's time limit ends it.
"""

import os
import threading
import time

POLL_SECONDS = 0.2

# The parent as this process found it on starting, before it told anyone it is ready: a
# parent that dies between that message and the start of the watch (a test that reads the
# port and ends at once) is still seen to have gone, instead of its successor being watched.
_FIRST_PARENT = os.getppid()


def end_with_parent(stop, poll_seconds=POLL_SECONDS):
    """Calls stop() once the parent process is gone (this process was handed to another one).

    The parent is watched by its process id, not by the thread that started the double: a
    test may start it from a thread that ends long before the test does.
    """
    parent = _FIRST_PARENT
    if parent <= 1:
        return  # started by init (or a container's first process): nothing to outlive

    def watch():
        while os.getppid() == parent:
            time.sleep(poll_seconds)
        stop()

    threading.Thread(target=watch, name="parent-watch", daemon=True).start()
