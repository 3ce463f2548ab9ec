"""The tests' recording fake driver, answering each statement by its text.

With `watch` set, records and the nodes in them are the tests' RecordingNode, so every subscript
and `get` on them lands in the driver's events too.
"""

from __future__ import annotations

from fake_driver import FakeDriver, FakeSession
from recording import RecordingNode


class AnsweringSession(FakeSession):
    def run(self, text, *args, **params):
        driver = self._driver
        records = driver.answers.get(text, [])
        if driver.watch:
            records = [driver.watched(record) for record in records]
        driver.results = [records]
        return super().run(text, *args, **params)


class AnsweringDriver(FakeDriver):
    def __init__(self, answers, watch=False):
        super().__init__()
        self.answers = answers
        self.watch = watch

    def session(self, *args, **kwargs):
        super().session(*args, **kwargs)
        return AnsweringSession(self)

    def watched(self, record):
        props = {key: self.watched(value) if isinstance(value, dict) else value
                 for key, value in record.items()}
        return RecordingNode(self.events, props)

    def driver_steps(self):
        """The driver's own events, exits with their failure's type and text."""
        steps = []
        for event in self.events:
            if event[0] == "exit":
                _, kind, value, tb = event
                steps.append(("exit", kind, None if value is None else str(value), tb is None))
            elif event[0] in ("session", "enter", "run", "single", "iter", "consume"):
                steps.append(event)
        return steps
