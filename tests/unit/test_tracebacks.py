"""Tracebacks of failures that leave an operation: the operation has an entry, as a Python
function's frame would, and the session's exit sees it."""

import re
import sys
import traceback
from types import SimpleNamespace

import pytest

from quillaren.sdk.structures.nodes import Finding


def entries(tb):
    """(file, function, line) of each traceback entry, outermost first."""
    return [(frame.f_code.co_filename, frame.f_code.co_name, line)
            for frame, line in traceback.walk_tb(tb)]


def storage(graph, driver):
    return graph.GraphStorage(driver, "inv")


# Each one fails in the module's own code inside the session: an attribute the item lacks, a
# stored value without the method the update calls, a row that is no mapping.
OWN_FAILURES = [
    pytest.param(lambda g, d: storage(g, d).store_finding(SimpleNamespace(id="f1", tags=[], sources=[])),
                 [], AttributeError, "GraphStorage.store_finding", "storage/finding_store.cpp",
                 id="store"),
    pytest.param(lambda g, d: storage(g, d).update_challenge_synthesis("c1", {"s": 1}),
                 [[{"history": "{}"}]], AttributeError, "GraphStorage.update_challenge_synthesis",
                 "storage/challenge_updates.cpp", id="update"),
    pytest.param(lambda g, d: storage(g, d).get_findings(), [[{"f": 5}]], TypeError,
                 "GraphStorage.get_findings", "storage/findings_query.cpp", id="read"),
]


@pytest.mark.parametrize("call, script, kind, name, source", OWN_FAILURES)
def test_the_exit_gets_the_operations_entry(graph, fake, log, call, script, kind, name, source):
    fake.results = script
    call(graph, fake)
    [(exc_type, exc, tb)] = fake.exits
    assert exc_type is kind and exc.__traceback__ is tb
    [(file, function, line)] = entries(tb)
    assert function == name
    # The project's own path, wherever it was built.
    assert file == "src/graph/" + source and line > 0
    assert tb.tb_frame.f_globals is vars(graph)
    assert len(log.lines) == 1


def test_a_callees_traceback_is_kept_below_the_operations_entry(graph, fake, log):
    fake.fail("run", RuntimeError("db down"))
    storage(graph, fake).store_finding(Finding(id="f1"))
    [(_, _, tb)] = fake.exits
    functions = [function for _, function, _ in entries(tb)]
    assert functions[0] == "GraphStorage.store_finding"
    assert functions[1:] == ["run", "_maybe_fail"]


def test_the_handler_sees_one_entry_for_the_operation(graph, fake, monkeypatch):
    # The session scope adds the entry; the handler around it finds it already there.
    seen = []

    class Logger:
        def error(self, line):
            seen.append(entries(sys.exception().__traceback__))

    monkeypatch.setattr(graph, "logger", Logger())
    fake.fail("run", RuntimeError("db down"))
    assert storage(graph, fake).store_finding(Finding(id="f1")) is False
    [functions] = [[function for _, function, _ in tb] for tb in seen]
    assert functions == ["GraphStorage.store_finding", "run", "_maybe_fail"]


def test_an_escaping_failure_names_the_operation(graph, fake):
    without = storage(graph, fake)
    del without.investigation_id
    with pytest.raises(AttributeError) as raised:
        without.store_finding(Finding(id="f1"))
    text = "".join(traceback.format_exception(raised.value))
    last = [line for line in text.splitlines() if line.lstrip().startswith("File ")][-1]
    assert re.fullmatch(
        r'  File "src/graph/storage/finding_store.cpp", line \d+, in GraphStorage.store_finding', last)

    interrupt = KeyboardInterrupt()
    fake.fail("run", interrupt)
    with pytest.raises(KeyboardInterrupt):
        graph.update_investigation_progress(fake, "inv", 1, "p")
    assert "in update_investigation_progress" in "".join(traceback.format_tb(interrupt.__traceback__))


def test_argument_errors_have_no_entry(graph, fake):
    with pytest.raises(TypeError) as raised:
        storage(graph, fake).store_finding()
    assert "GraphStorage.store_finding" not in [f for _, f, _ in entries(raised.value.__traceback__)]
