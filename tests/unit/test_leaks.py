"""Every operation, on its main road and on its failure paths, leaves no reference behind."""

import gc
import sys

from fake_driver import FakeDriver
from quillaren.sdk.structures.nodes import (
    Challenge, Finding, Hypothesis, NodeStatus, NodeType, ResearchNode)

FINDING_NODE = {"id": "f", "statement": "s", "confidence": 0.5}
CHALLENGE_NODE = {"id": "c", "statement": "s", "status": "open"}
ROW = {"id": "x", "statement": "s", "confidence": 0.0, "evidence": None, "category": "",
       "source": None, "parent_id": None, "parent_type": None, "challenge_type": None,
       "priority": None, "status": None, "parent_context": None, "depth": 0,
       "rationale": None, "test": None}
STATE = {"question": "q", "status": "", "iteration": 0, "phase": "", "workspace": "",
         "created_at": None, "last_active": None}
COUNTS = {"findings": 1, "challenges": 2, "nodes": 3, "hypotheses": 4}


def node():
    return ResearchNode(
        id="n", node_type=NodeType.ROOT, status=NodeStatus.OPEN,
        findings=[Finding(id="f", tags=["a"])], challenges=[Challenge(id="c", metadata={"k": 1})],
        hypotheses=[Hypothesis(id="h", tags=["t"])])


def calls(graph):
    """(results script, call) pairs covering every operation."""
    storage = lambda d, inv="inv": graph.GraphStorage(d, inv)  # noqa: E731
    return [
        ([], lambda d: storage(d).store_finding(Finding(id="f", sources=[{"u": 1}]), None, "n")),
        ([], lambda d: storage(d, None).store_finding(Finding(id="f"))),
        ([], lambda d: storage(d).store_challenge(
            Challenge(id="c", resolution_attempts=[1, 2, 3], latest_synthesis={"a": 1}))),
        ([], lambda d: storage(d).store_hypothesis(Hypothesis(id="h", metadata={"m": 1}))),
        ([], lambda d: storage(d).store_node(node())),
        ([[{"history": '[{"a": 1}]'}]], lambda d: storage(d).update_challenge_synthesis("c", {"b": 2})),
        ([[]], lambda d: storage(d).update_challenge_synthesis("missing", {"b": 2})),
        ([[{"history": "not json"}]], lambda d: storage(d).update_challenge_synthesis("c", {})),
        ([[{"metadata": '{"a": 1}'}]], lambda d: storage(d).update_challenge_status("c", "done", {"b": 1})),
        ([], lambda d: storage(d).update_challenge_status("c", "done")),
        ([[{"attempts": "[1, 2]"}]], lambda d: storage(d).update_challenge_resolution_attempt("c", {"x": 1})),
        ([[{"attempts": "{}"}]], lambda d: storage(d).update_challenge_resolution_attempt("c", {"x": 1})),
        ([[{"f": FINDING_NODE}] * 3], lambda d: storage(d).get_findings()),
        ([[{"f": {}}]], lambda d: storage(d).get_findings()),
        ([[{"c": CHALLENGE_NODE}] * 3], lambda d: storage(d).get_challenges(status="open")),
        ([[{"c": {"id": "c", "statement": "s", "status": "bogus"}}]], lambda d: storage(d).get_challenges()),
        ([[COUNTS]], lambda d: storage(d, "").get_statistics()),
        ([], lambda d: graph.store_investigation(d, "i", "q", workspace="w", other=1)),
        ([], lambda d: graph.update_investigation_progress(d, "i", 1, "p")),
        ([[STATE], [ROW], [ROW], [ROW]], lambda d: graph.load_investigation_state(d, "i")),
        ([[]], lambda d: graph.load_investigation_state(d, "i")),
        ([[ROW, ROW]], lambda d: graph.get_hypotheses(d, "i", 5)),
        ([], lambda d: graph.store_finding(d, Finding(id="f"), "i")),
        ([], lambda d: graph.store_node(d, node())),
        ([], lambda d: graph.store_challenge(d, Challenge(id="c"))),
        ([], lambda d: graph.store_hypothesis(d, Hypothesis(id="h"))),
        ([[]], lambda d: graph.get_findings(d, "i", limit=3)),
        ([[]], lambda d: graph.get_challenges(d, status="open")),
    ]


def test_no_operation_leaks(graph, log):
    cases = calls(graph)

    def drivers(script):
        # A new failure each time: raising one instance again would grow its traceback.
        failing = FakeDriver().fail("run", RuntimeError("refused"))
        suppressing = FakeDriver().fail("run", RuntimeError("refused"))
        suppressing.suppress = True
        return FakeDriver([list(r) for r in script]), failing, suppressing, None

    def run(times):
        for _ in range(times):
            for script, call in cases:
                for driver in drivers(script):
                    call(driver)
            log.calls.clear()

    # A reference kept on an object that already exists allocates nothing: count those too.
    shared = [None, True, False] + [sys.intern(t) for t in (
        "", "[]", "{}", "open", "active", "finding", "unknown", "medium", "id", "inv")]

    def counts():
        gc.collect()  # failures make cycles through their tracebacks' frames
        return sys.getallocatedblocks(), [sys.getrefcount(o) for o in shared]

    run(50)
    blocks, refs = counts()
    run(500)
    blocks_after, refs_after = counts()
    assert blocks_after - blocks < 300
    assert [after - before for before, after in zip(refs, refs_after)] == [0] * len(shared)
