"""What every part of the scenario needs: its error and its number reader."""


class ScenarioError(ValueError):
    pass


def parse_int(value, what="value"):
    """An integer given as a JSON number or as a decimal or "0x" text."""
    if isinstance(value, bool):
        raise ScenarioError("%s: a number was expected, got %r" % (what, value))
    if isinstance(value, int):
        return value
    if isinstance(value, str):
        try:
            return int(value, 0)
        except ValueError:
            pass
    raise ScenarioError("%s: a number was expected, got %r" % (what, value))
