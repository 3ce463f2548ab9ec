"""The frame every operation shares: session scope, failure handler, log lines, late lookup.

store_finding and the two investigation-record functions stand for all operations here."""

import pytest

from quillaren.sdk.structures.nodes import Finding

FINDING = Finding(id="f1")


def store(graph, driver):
    return graph.GraphStorage(driver, "inv").store_finding(FINDING)


def progress(graph, driver):
    return graph.update_investigation_progress(driver, "inv", 2, "explore")


def record(graph, driver):
    return graph.store_investigation(driver, "inv", "why?")


OPERATIONS = [
    (store, "Failed to store finding: "),
    (progress, "Failed to update investigation progress: "),
    (record, "Failed to store investigation: "),
]


@pytest.mark.parametrize("operation, prefix", OPERATIONS)
@pytest.mark.parametrize("step, steps_seen, ran", [
    ("session", ["session"], False),
    ("enter", ["session", "enter"], False),
    ("run", ["session", "enter", "run", "exit"], True),
    ("exit", ["session", "enter", "run", "exit"], True),
])
def test_a_failure_at_any_step_is_one_error_line_and_false(graph, fake, log, operation, prefix,
                                                           step, steps_seen, ran):
    fake.fail(step, RuntimeError("db down"))
    assert operation(graph, fake) is False
    assert fake.steps() == steps_seen
    assert log.lines[-1:] == [("error", prefix + "db down")]
    if step == "run":
        [(kind, value, tb)] = fake.exits
        assert kind is RuntimeError and str(value) == "db down" and tb is not None


@pytest.mark.parametrize("operation, prefix", OPERATIONS)
def test_suppressed_failure_makes_a_write_succeed_silently(graph, fake, log, operation, prefix):
    fake.fail("run", RuntimeError("db down"))
    fake.suppress = True
    assert operation(graph, fake) is True
    assert [line for line in log.lines if line[0] == "error"] == []


@pytest.mark.parametrize("operation, prefix", OPERATIONS)
def test_keyboard_interrupt_reaches_the_caller_after_the_exit(graph, fake, log, operation, prefix):
    fake.fail("run", KeyboardInterrupt())
    with pytest.raises(KeyboardInterrupt):
        operation(graph, fake)
    assert fake.steps()[-1] == "exit" and fake.exits[0][0] is KeyboardInterrupt
    assert [line for line in log.lines if line[0] == "error"] == []


def test_none_driver_is_an_error_line(graph, log):
    assert store(graph, None) is False
    assert log.lines == [("error", "Failed to store finding: 'NoneType' object has no attribute 'session'")]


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
    if manager is EnterOnly:
        assert made[0].entered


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
