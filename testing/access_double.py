#!/usr/bin/env python3
"""Starts the access-side service double: locator, UDP probe answerer, access server, control channel.

Prints "LOCATOR <port>", "LOCATOR_HANG <port>", "UDP <port>", "UDP_SILENT <port>", "CONTROL <port>" and, last,
"PORT <port>" (the access server), then runs until SIGTERM or SIGINT, or until the process that started it is
gone. See README.md.
"""

import argparse
import logging
import os
import signal
import sys
import threading

# Tests start the double from the source tree: leave no compiled files there.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from velmor_double.lifetime import end_with_parent  # noqa: E402
from velmor_double.scenario import Scenario, ScenarioError  # noqa: E402
from velmor_double.service import DoubleService  # noqa: E402


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__)
    source = parser.add_mutually_exclusive_group()
    source.add_argument("--scenario", metavar="FILE", help="scenario JSON file")
    source.add_argument("--scenario-json", metavar="TEXT", help="scenario given as JSON text")
    source.add_argument("--scenario-name", metavar="NAME", help="scenario file scenarios/NAME.json beside this script")
    parser.add_argument("--override", metavar="TEXT", help="JSON merged over the scenario (e.g. over a named one)")
    parser.add_argument("--bind", default="127.0.0.1", help="address every listener binds (default 127.0.0.1)")
    parser.add_argument("--log", metavar="FILE", help="write the log to FILE instead of standard error")
    parser.add_argument("-v", "--verbose", action="store_true", help="log every exchange, not only faults")
    args = parser.parse_args(argv)

    logging.basicConfig(
        level=logging.DEBUG if args.verbose else logging.WARNING,
        filename=args.log,
        format="%(asctime)s %(name)s %(levelname)s %(message)s")
    try:
        if args.scenario:
            scenario = Scenario.from_file(args.scenario)
        elif args.scenario_json:
            scenario = Scenario.from_json(args.scenario_json)
        elif args.scenario_name:
            scenario = Scenario.from_file(os.path.join(os.path.dirname(os.path.abspath(__file__)), "scenarios",
                                                       os.path.basename(args.scenario_name) + ".json"))
        else:
            scenario = Scenario()
        if args.override:
            scenario.update(Scenario.parse_object(args.override))
    except ScenarioError as e:
        print("access_double: %s" % e, file=sys.stderr)
        return 2

    service = DoubleService(scenario, host=args.bind)
    try:
        ports = service.start()
    except OSError as e:
        print("access_double: cannot listen on %s: %s" % (args.bind, e), file=sys.stderr)
        return 2

    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    end_with_parent(stop.set)
    for name, port in ports:
        print("%s %d" % (name, port), flush=True)
    # The launcher stops reading standard output after PORT: nothing more may go there.
    while not stop.wait(0.5):
        pass
    service.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
