"""A recording stand-in for the Neo4j driver.

Every call that `graph` makes on the driver, its sessions and their results is appended to
`driver.events`, in order:

    ("session",)                  driver.session()
    ("enter",)                    session.__enter__()
    ("run", text, [(key, value), ...])  session.run(text, **params), params in call order
    ("single",)                   result.single()
    ("iter",)                     iter(result)
    ("consume",)                  result.consume()
    ("exit", type, value, tb)     session.__exit__(...)

Results are scripted: `driver.results` is a list of record lists, one per `run` call in order
(records are dicts, nodes inside them too); a run past the end of the script gets no records.
A failure can be injected at any step with `driver.fail(step, exc, at=N)`: `step` is one of
"session", "enter", "run", "single", "iter", "consume", "exit", and `at` picks the Nth call of
that step (0-based; every call when omitted). `driver.suppress = True` makes the session's exit
report any failure as handled.
"""

from __future__ import annotations


class FakeResult:
    def __init__(self, driver, records):
        self._driver = driver
        self._records = list(records)

    def single(self):
        self._driver._step("single")
        return self._records[0] if self._records else None

    def __iter__(self):
        self._driver._step("iter")
        return iter(self._records)

    def consume(self):
        """The summary of a write; the records not read are dropped."""
        self._driver._step("consume")
        self._records = []
        return FakeSummary()


class FakeSummary:
    pass


class FakeSession:
    def __init__(self, driver):
        self._driver = driver

    def __enter__(self):
        self._driver._step("enter")
        return self

    def __exit__(self, exc_type, exc, tb):
        self._driver.events.append(("exit", exc_type, exc, tb))
        self._driver._maybe_fail("exit")
        return self._driver.suppress if exc_type is not None else None

    def run(self, text, *args, **params):
        assert not args, "statements take their parameters as keywords only"
        self._driver.events.append(("run", text, list(params.items())))
        self._driver._maybe_fail("run")
        script = self._driver.results
        return FakeResult(self._driver, script.pop(0) if script else [])


class FakeDriver:
    def __init__(self, results=None):
        self.events = []
        self.results = list(results or [])
        self.suppress = False
        self._failures = {}
        self._counts = {}

    def fail(self, step, exc, at=None):
        self._failures[step] = (exc, at)
        return self

    def session(self, *args, **kwargs):
        assert not args and not kwargs, "session() takes no arguments"
        self._step("session")
        return FakeSession(self)

    # -- what the tests read back --

    @property
    def runs(self):
        """The (text, params) of every statement run, params as an ordered list of pairs."""
        return [(e[1], e[2]) for e in self.events if e[0] == "run"]

    @property
    def exits(self):
        return [e[1:] for e in self.events if e[0] == "exit"]

    def steps(self):
        return [e[0] for e in self.events]

    # -- internals --

    def _step(self, step):
        self.events.append((step,))
        self._maybe_fail(step)

    def _maybe_fail(self, step):
        index = self._counts.get(step, 0)
        self._counts[step] = index + 1
        failure = self._failures.get(step)
        if failure is not None:
            exc, at = failure
            if at is None or at == index:
                raise exc
