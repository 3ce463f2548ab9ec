"""Hostile inputs: each gives its error line and neutral value, or reaches the caller as the
operation's steps say; never a crash, a SystemError or a leaked reference."""

import sys

import pytest

from quillaren.sdk.structures.nodes import Finding


class Raises:
    """An object each of whose hooks raises."""

    def __init__(self, hook):
        self.hook = hook

    def __getattr__(self, name):
        if self.hook == "getattr":
            raise RuntimeError("attribute " + name)
        raise AttributeError(name)

    def __bool__(self):
        if self.hook == "bool":
            raise RuntimeError("truth")
        return True

    def __format__(self, spec):
        if self.hook == "format":
            raise RuntimeError("format")
        return "x"

    def isoformat(self):
        if self.hook == "isoformat":
            raise RuntimeError("isoformat")
        return "2026-01-01T00:00:00"


def finding(**fields):
    return Finding(id=fields.pop("id", "f"), **fields)


# (what is stored, instance's investigation id, outcome); an outcome is either the error line
# that goes with False, or the exception type that reaches the caller.
CASES = [
    ("finding None", None, "inv", None, AttributeError),
    ("id None", finding(id=None), "inv", None, None),
    ("getattr raises", Raises("getattr"), "inv", None, RuntimeError),
    ("created_at isoformat raises", finding(created_at=Raises("isoformat")), "inv",
     "Failed to store finding: isoformat", None),
    ("created_at truth raises", finding(created_at=Raises("bool")), "inv", "Failed to store finding: truth", None),
    ("id format raises, no investigation", finding(id=Raises("format")), None, None, RuntimeError),
    ("tags truth raises", finding(tags=Raises("bool")), "inv", None, RuntimeError),
    ("tags not encodable", finding(tags=[object()]), "inv", None, TypeError),
    ("lone surrogate", finding(id="\udc80", statement="\ud800"), None, None, None),
    ("investigation id truth raises", finding(), Raises("bool"), None, RuntimeError),
]


@pytest.mark.parametrize("label, item, instance_id, line, raised", CASES, ids=[c[0] for c in CASES])
def test_store_finding_with_bad_input(graph, fake, log, label, item, instance_id, line, raised):
    storage = graph.GraphStorage(fake, instance_id)
    if raised is not None and line is None:
        with pytest.raises(raised):
            storage.store_finding(item)
        return
    result = storage.store_finding(item)
    errors = [l for l in log.lines if l[0] == "error"]
    if line is None:
        assert result is True and errors == []
    else:
        assert result is False and errors == [("error", line)]


@pytest.mark.parametrize("driver", [None, 0, "text", object()])
def test_any_driver_object_gives_the_error_line(graph, log, driver):
    assert graph.update_investigation_progress(driver, "i", 1, "p") is False
    assert graph.store_investigation(driver, "i", "q") is False
    assert len(log.lines) == 2 and all(l.startswith("Failed to ") for _, l in log.lines)


def test_no_references_leak_on_any_path(graph, fake, log):
    paths = [
        lambda: graph.GraphStorage(fake, "inv").store_finding(finding(tags=["a"], sources=[{"b": 1}])),
        lambda: graph.GraphStorage(None, "inv").store_finding(finding()),
        lambda: graph.GraphStorage(fake).store_finding(finding()),
        lambda: graph.store_investigation(fake, "i", "q", workspace="w", extra=[1]),
        lambda: graph.update_investigation_progress(None, "i", 1, "p"),
    ]

    def bad_calls():
        for call in (lambda: graph.GraphStorage(fake).store_finding(finding(tags={1})),
                     lambda: graph.GraphStorage.store_finding(),
                     lambda: graph.store_investigation(fake, 1, 2, 3)):
            try:
                call()
            except TypeError:
                pass

    def run(times):
        for _ in range(times):
            for path in paths:
                path()
            bad_calls()
            fake.events.clear()
            log.calls.clear()

    run(200)
    before = sys.getallocatedblocks()
    run(2000)
    assert sys.getallocatedblocks() - before < 200
