"""Scenario loading: defaults, refusals of what is unknown or malformed."""

import unittest

from velmor_double.scenario import Scenario, ScenarioError, item_value


class ScenarioTest(unittest.TestCase):
    def test_defaults_and_merge(self):
        scenario = Scenario({"login": {"force_result": 2}, "accounts": {"a": {"password": "p"}}})
        self.assertEqual(2, scenario.get("login.force_result"))
        self.assertTrue(scenario.get("login.answer"))
        self.assertEqual("reply", scenario.get("locator.mode"))
        self.assertEqual({"password": "p"}, scenario.account("a"))
        self.assertIsNone(scenario.account("b"))

    def test_refusals(self):
        cases = {
            "unknown top key": '{"acounts": {}}',
            "unknown inner key": '{"login": {"anwser": false}}',
            "group given a number": '{"login": 3}',
            "unknown account key": '{"accounts": {"a": {"pasword": "x"}}}',
            "bad choice": '{"compress_answers": "sometimes"}',
            "bad auth answer key": '{"auth_answers": {"login": {}}}',
            "not an object": '[1]',
            "not JSON": '{',
        }
        for name, text in cases.items():
            with self.subTest(name):
                with self.assertRaises(ScenarioError):
                    Scenario.from_json(text)

    def test_missing_file(self):
        with self.assertRaises(ScenarioError):
            Scenario.from_file("/nonexistent/scenario.json")

    def test_a_refused_change_leaves_the_scenario_as_it_was(self):
        scenario = Scenario()
        with self.assertRaises(ScenarioError):
            scenario.set("compress_answers", "often")
        self.assertEqual("asked", scenario.get("compress_answers"))

    def test_item_values(self):
        self.assertEqual(bytes.fromhex("00000000000003e9"), item_value({"type": 2, "u64": 1001}))
        self.assertEqual(bytes.fromhex("ffffffffffffffff"), item_value({"type": 2, "u64": -1}))
        self.assertEqual(bytes.fromhex("0010"), item_value({"type": 2, "u16": "0x10"}))
        self.assertEqual("区号".encode("utf-8"), item_value({"type": 0x20, "text": "区号"}))
        self.assertEqual(b"\xab", item_value({"type": 1, "hex": "ab"}))
        for bad in ({"type": 1}, {"type": 1, "hex": "ab", "u8": 1}, {"type": 1, "u8": 256}, {"hex": "ab"}):
            with self.subTest(bad=bad):
                with self.assertRaises(ScenarioError):
                    item_value(bad)


if __name__ == "__main__":
    unittest.main()
