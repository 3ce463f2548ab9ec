"""The frame every operation shares: session scope, failure handler, log lines, late lookup.

OPERATIONS drives every operation that runs statements through the same failure paths; the
tests after it use store_finding and update_investigation_progress for all operations."""

import sys
from dataclasses import dataclass
from typing import Callable, Optional

import pytest

from quillaren.sdk.structures.nodes import Challenge, Finding, Hypothesis, ResearchNode

FINDING = Finding(id="f1")


def store(graph, driver):
    return graph.GraphStorage(driver, "inv").store_finding(FINDING)


def progress(graph, driver):
    return graph.update_investigation_progress(driver, "inv", 2, "explore")


@dataclass
class Operation:
    name: str
    call: Callable          # (graph, driver) -> result
    prefix: str
    neutral: object         # what a caught failure gives
    suppressed: object      # what a failure that the session's exit suppresses gives
    steps: list             # driver steps of the operation's own session, on success
    script: list = ()       # records per statement, so that every step is reached
    after: list = ()        # steps that follow the session on success (store_node's children)
    json: bool = False      # imports the JSON module before its handler
    # (storage, investigation_id) -> result, for the operations that take the effective
    # investigation id before their handler
    scoped: Optional[Callable] = None

    def __repr__(self):
        return self.name

    def drive(self, graph, driver):
        driver.results = [list(records) for records in self.script]
        return self.call(graph, driver)


def storage(graph, driver):
    return graph.GraphStorage(driver, "inv")


# A write consumes its result in the session: the server's answer is the write's outcome.
WRITE = ["session", "enter", "run", "consume", "exit"]
READ_THEN_WRITE = ["session", "enter", "run", "single", "run", "consume", "exit"]
LIST = ["session", "enter", "run", "iter", "exit"]
NODE = ResearchNode(id="n1", findings=[Finding(id="f2")], challenges=[Challenge(id="c2")],
                    hypotheses=[Hypothesis(id="h2")])
ROW = {"id": "x", "statement": "s", "confidence": 0.5, "evidence": None, "category": "c",
       "source": None, "parent_id": None, "parent_type": None, "challenge_type": "gap",
       "priority": "high", "status": "open", "parent_context": None, "depth": 1,
       "rationale": None, "test": None}
STATE = {"question": "q", "status": "active", "iteration": 1, "phase": "p", "workspace": "w",
         "created_at": None, "last_active": None}

OPERATIONS = [
    Operation("store_finding", lambda g, d: storage(g, d).store_finding(FINDING),
              "Failed to store finding: ", False, True, WRITE, json=True,
              scoped=lambda s, inv: s.store_finding(FINDING, inv)),
    Operation("store_challenge", lambda g, d: storage(g, d).store_challenge(Challenge(id="c1")),
              "Failed to store challenge: ", False, True, WRITE, json=True,
              scoped=lambda s, inv: s.store_challenge(Challenge(id="c1"), inv)),
    Operation("update_challenge_synthesis",
              lambda g, d: storage(g, d).update_challenge_synthesis("c1", {"s": 1}),
              "Failed to update challenge synthesis: ", False, True, READ_THEN_WRITE,
              [[{"history": '[{"s": 0}]'}]], json=True),
    Operation("update_challenge_status",
              lambda g, d: storage(g, d).update_challenge_status("c1", "resolved", {"m": 1}),
              "Failed to update challenge status: ", False, True, READ_THEN_WRITE,
              [[{"metadata": '{"m": 0}'}]], json=True),
    Operation("update_challenge_status without metadata",
              lambda g, d: storage(g, d).update_challenge_status("c1", "resolved"),
              "Failed to update challenge status: ", False, True, WRITE, json=True),
    Operation("update_challenge_resolution_attempt",
              lambda g, d: storage(g, d).update_challenge_resolution_attempt("c1", {"a": 1}),
              "Failed to update challenge resolution attempt: ", False, True, READ_THEN_WRITE,
              [[{"attempts": '[{"a": 0}]'}]], json=True),
    Operation("store_hypothesis", lambda g, d: storage(g, d).store_hypothesis(Hypothesis(id="h1")),
              "Failed to store hypothesis: ", False, True, WRITE, json=True,
              scoped=lambda s, inv: s.store_hypothesis(Hypothesis(id="h1"), inv)),
    # The children are stored by the real child stores, each in a session of its own.
    Operation("store_node", lambda g, d: storage(g, d).store_node(NODE),
              "Failed to store node: ", False, True, WRITE, after=WRITE * 3,
              scoped=lambda s, inv: s.store_node(NODE, inv)),
    Operation("get_findings", lambda g, d: storage(g, d).get_findings(),
              "Failed to get findings: ", [], None, LIST, [[{"f": ROW}, {"f": ROW}]],
              scoped=lambda s, inv: s.get_findings(inv)),
    Operation("get_challenges", lambda g, d: storage(g, d).get_challenges(status="open"),
              "Failed to get challenges: ", [], None, LIST, [[{"c": ROW}, {"c": ROW}]],
              scoped=lambda s, inv: s.get_challenges(inv)),
    Operation("get_statistics", lambda g, d: storage(g, d).get_statistics(),
              "Failed to get statistics: ", {}, None, ["session", "enter", "run", "single", "exit"],
              [[{"findings": 1, "challenges": 2, "nodes": 3, "hypotheses": 4}]],
              scoped=lambda s, inv: s.get_statistics(inv)),
    Operation("store_investigation",
              lambda g, d: g.store_investigation(d, "inv", "why?", workspace="w"),
              "Failed to store investigation: ", False, True, WRITE),
    Operation("update_investigation_progress", progress,
              "Failed to update investigation progress: ", False, True, WRITE),
    Operation("load_investigation_state", lambda g, d: g.load_investigation_state(d, "inv"),
              "Failed to load investigation state: ", None, None,
              ["session", "enter", "run", "single", "run", "iter", "run", "iter", "run", "iter",
               "exit"], [[STATE], [ROW], [ROW], [ROW]]),
    Operation("get_hypotheses", lambda g, d: g.get_hypotheses(d, "inv"),
              "Failed to get hypotheses: ", [], None, LIST, [[ROW, ROW]]),
]

# Steps that run inside the session: a failure there is given to the session's exit.
INSIDE = {"run", "single", "iter", "consume"}


def at_each_step():
    """(operation, step, at): every driver step of every operation, `at` counting the calls
    of that step before it."""
    cases = []
    for op in OPERATIONS:
        for index, step in enumerate(op.steps):
            at = op.steps[:index].count(step)
            label = f"{op.name}-{step}" + (f"{at}" if op.steps.count(step) > 1 else "")
            cases.append(pytest.param(op, index, id=label))
    return cases


def inject(fake, op, index, failure):
    step = op.steps[index]
    fake.fail(step, failure, at=op.steps[:index].count(step))
    # Up to the failing step; a failure inside the session is then given to its exit.
    return step, op.steps[:index + 1] + (["exit"] if step in INSIDE else [])


def is_neutral(result, op):
    return type(result) is type(op.neutral) and result == op.neutral


@pytest.mark.parametrize("op", OPERATIONS, ids=repr)
def test_scripted_success_reaches_every_step(graph, fake, log, op):
    result = op.drive(graph, fake)
    if op.suppressed is True:
        assert result is True
    else:
        assert type(result) in (list, dict) and result
    assert fake.steps() == op.steps + list(op.after)
    assert set(fake.exits) == {(None, None, None)}
    assert log.lines == []


@pytest.mark.parametrize("op, index", at_each_step())
def test_a_failure_at_any_step_is_one_error_line_and_the_neutral_value(graph, fake, log, op,
                                                                      index):
    error = RuntimeError("db down")
    step, seen = inject(fake, op, index, error)
    assert is_neutral(op.drive(graph, fake), op)
    assert fake.steps() == seen
    assert log.lines == [("error", op.prefix + "db down")]
    if step in INSIDE:
        [(kind, value, tb)] = fake.exits
        assert kind is RuntimeError and value is error and tb is not None
    else:
        assert fake.exits == ([(None, None, None)] if step == "exit" else [])


@pytest.mark.parametrize("op, index", at_each_step())
def test_a_failure_that_the_exit_suppresses_is_silent(graph, fake, log, op, index):
    error = RuntimeError("db down")
    step, seen = inject(fake, op, index, error)
    fake.suppress = True
    result = op.drive(graph, fake)
    if step not in INSIDE:
        # Not entered yet, or the exit itself failed: nothing was there to suppress.
        assert is_neutral(result, op)
        assert log.lines == [("error", op.prefix + "db down")]
        return
    # Writes and updates go on after their session (store_node to its children); reads
    # run off their end.
    assert result is op.suppressed
    assert log.lines == []
    assert fake.steps() == seen + list(op.after)
    assert fake.exits[0][:2] == (RuntimeError, error)
    assert set(fake.exits[1:]) <= {(None, None, None)}


@pytest.mark.parametrize("op, index", at_each_step())
def test_keyboard_interrupt_reaches_the_caller_after_the_exit(graph, fake, log, op, index):
    interrupt = KeyboardInterrupt()
    step, seen = inject(fake, op, index, interrupt)
    with pytest.raises(KeyboardInterrupt) as raised:
        op.drive(graph, fake)
    assert raised.value is interrupt
    assert fake.steps() == seen
    if step in INSIDE:
        [(kind, value, _)] = fake.exits
        assert kind is KeyboardInterrupt and value is interrupt
    else:
        assert fake.exits == ([(None, None, None)] if step == "exit" else [])
    assert log.lines == []


@pytest.mark.parametrize("op", OPERATIONS, ids=repr)
def test_none_driver_is_an_error_line(graph, log, op):
    assert is_neutral(op.call(graph, None), op)
    assert log.lines == [("error", op.prefix + "'NoneType' object has no attribute 'session'")]


@pytest.mark.parametrize("op", [op for op in OPERATIONS if op.neutral is not None
                                and op.neutral is not False], ids=repr)
def test_the_neutral_value_is_new_each_time(graph, log, op):
    first, second = op.call(graph, None), op.call(graph, None)
    assert first == second == op.neutral and first is not second


class Unreadable:
    def __bool__(self):
        raise ValueError("no truth")


@pytest.mark.parametrize("op", [op for op in OPERATIONS if op.scoped], ids=repr)
def test_effective_investigation_id_is_taken_before_the_handler(graph, fake, log, op):
    with pytest.raises(ValueError, match="no truth"):
        op.scoped(graph.GraphStorage(fake, "inv"), Unreadable())
    without = graph.GraphStorage(fake, "inv")
    del without.investigation_id
    with pytest.raises(AttributeError, match="investigation_id"):
        op.scoped(without, None)
    assert fake.events == [] and log.lines == []


@pytest.mark.parametrize("op", [op for op in OPERATIONS if op.json], ids=repr)
def test_json_module_is_loaded_before_the_handler(graph, fake, log, monkeypatch, op):
    monkeypatch.setitem(sys.modules, "json", None)
    with pytest.raises(ImportError):
        op.drive(graph, fake)
    assert fake.events == [] and log.lines == []


class EnterOnly:
    def __enter__(self):
        self.entered = True
        return self


class Neither:
    pass


class OnInstanceOnly:
    def __init__(self):
        self.__enter__ = lambda: self
        self.__exit__ = lambda *a: None


@pytest.mark.parametrize("manager, message", [
    (Neither, "'Neither' object does not support the context manager protocol"),
    (OnInstanceOnly, "'OnInstanceOnly' object does not support the context manager protocol"),
    (EnterOnly, "'EnterOnly' object does not support the context manager protocol "
                "(missed __exit__ method)"),
])
def test_context_manager_protocol_is_looked_up_on_the_type(graph, log, manager, message):
    made = []

    class Driver:
        def session(self):
            made.append(manager())
            return made[-1]

    assert progress(graph, Driver()) is False
    assert log.lines == [("error", "Failed to update investigation progress: " + message)]
    # As the with statement: both methods are looked up before __enter__ is called.
    assert not hasattr(made[0], "entered")


def test_exit_result_is_truth_tested_and_its_failure_caught(graph, log):
    class Falsy:
        def __bool__(self):
            raise ValueError("no truth")

    class Session:
        def __enter__(self):
            return self

        def __exit__(self, *exc):
            return Falsy()

        def run(self, *a, **k):
            raise RuntimeError("first")

    class Driver:
        def session(self):
            return Session()

    assert progress(graph, Driver()) is False
    assert log.lines == [("error", "Failed to update investigation progress: no truth")]


def test_exit_failure_after_a_failure_chains_to_it(graph, log):
    seen = []

    class Session:
        def __enter__(self):
            return self

        def __exit__(self, *exc):
            import sys

            seen.append(sys.exception())
            raise OSError("close failed")

        def run(self, *a, **k):
            raise RuntimeError("first")

    class Driver:
        def session(self):
            return Session()

    class Logger:
        def error(self, line):
            import sys

            seen.append(sys.exception())
            seen.append(line)

    graph_logger, graph.logger = graph.logger, Logger()
    try:
        assert progress(graph, Driver()) is False
    finally:
        graph.logger = graph_logger
    first, caught, line = seen
    assert isinstance(first, RuntimeError)
    assert isinstance(caught, OSError) and caught.__context__ is first
    assert line == "Failed to update investigation progress: close failed"


@pytest.mark.parametrize("error, line", [
    (RuntimeError(""), "Failed to store finding: "),
    (KeyError("k"), "Failed to store finding: 'k'"),
    (ValueError("ünï\udcff"), "Failed to store finding: ünï\udcff"),
])
def test_error_line_is_the_prefix_and_the_failure_text(graph, fake, log, error, line):
    fake.fail("run", error)
    assert store(graph, fake) is False
    assert log.lines == [("error", line)]


def test_failure_while_writing_the_error_line_reaches_the_caller(graph, fake, monkeypatch):
    class BadText(Exception):
        def __str__(self):
            raise LookupError("no text")

    class Logger:
        def error(self, line):
            raise AssertionError("not reached")

    monkeypatch.setattr(graph, "logger", Logger())
    fake.fail("run", BadText())
    with pytest.raises(LookupError) as caught:
        store(graph, fake)
    assert isinstance(caught.value.__context__, BadText)

    monkeypatch.delattr(graph, "logger")
    with pytest.raises(NameError, match="name 'logger' is not defined") as caught:
        progress(graph, fake)
    assert isinstance(caught.value.__context__, BadText)


def test_logger_is_looked_up_at_each_use(graph, fake, monkeypatch):
    from recording_logger import RecordingLogger

    first, second = RecordingLogger(), RecordingLogger()
    monkeypatch.setattr(graph, "logger", first)
    graph.GraphStorage(fake).store_finding(Finding(id="a"))
    monkeypatch.setattr(graph, "logger", second)
    graph.GraphStorage(fake).store_finding(Finding(id="b"))
    assert [l for _, l in first.lines] == ["store_finding called without investigation_id for finding a"]
    assert [l for _, l in second.lines] == ["store_finding called without investigation_id for finding b"]

    monkeypatch.delattr(graph, "logger")
    with pytest.raises(NameError, match="name 'logger' is not defined"):
        graph.GraphStorage(fake).store_finding(Finding(id="c"))
    assert len(fake.runs) == 2


def test_builtins_are_the_fallback_of_late_lookup(graph, fake, log, monkeypatch):
    import builtins
    from datetime import datetime

    class Clock:
        @staticmethod
        def now():
            return datetime(2001, 2, 3)

    monkeypatch.delattr(graph, "datetime")
    monkeypatch.setattr(builtins, "datetime", Clock, raising=False)
    assert store(graph, fake) is True
    assert dict(fake.runs[0][1])["created_at"] == "2001-02-03T00:00:00"


def test_warning_value_is_formatted_with_an_empty_spec(graph, fake, log):
    class Id:
        def __format__(self, spec):
            return f"<id spec={spec!r}>"

    graph.GraphStorage(fake).store_finding(Finding(id=Id()))
    assert log.lines == [("warning", "store_finding called without investigation_id for finding <id spec=''>")]


def test_failure_of_the_warning_reaches_the_caller(graph, fake, log):
    class Id:
        def __format__(self, spec):
            raise ValueError("unprintable")

    with pytest.raises(ValueError, match="unprintable"):
        graph.GraphStorage(fake).store_finding(Finding(id=Id()))
    assert fake.events == []
