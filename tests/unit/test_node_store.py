"""GraphStorage.store_node against the fake driver.

Most tests replace the three child stores on the instance with recorders, which is also how
the node store must find them: by name on the instance, for every item.
"""

from datetime import datetime

import pytest

from quillaren.sdk.structures.nodes import (
    Challenge, Finding, Hypothesis, NodeStatus, NodeType, ResearchNode)
from recording import Reads
from statement_text import statement

CHILD_STORES = ("store_finding", "store_challenge", "store_hypothesis")


def store_node_query():
    a, b, c = 20, 24, 28
    return statement([
        (a, "MERGE (n:ResearchNode {id: $id})"), (a, "SET n.content = $content,"),
        (b, "n.node_type = $node_type,"), (b, "n.status = $status,"), (b, "n.depth = $depth,"),
        (b, "n.confidence = $confidence,"), (b, "n.priority = $priority,"),
        (b, "n.parent_id = $parent_id,"), (b, "n.created_at = datetime($created_at),"),
        (b, "n.resolved_at = CASE WHEN $resolved_at IS NOT NULL"),
        (c, "THEN datetime($resolved_at) ELSE NULL END,"), (b, "n.updated_at = datetime()"),
        (0, ""),
        (a, "WITH n"), (a, "OPTIONAL MATCH (i:Investigation {id: $investigation_id})"),
        (a, "FOREACH (_ IN CASE WHEN i IS NOT NULL THEN [1] ELSE [] END |"),
        (b, "MERGE (i)-[:HAS_NODE]->(n)"), (a, ")"), (0, ""),
        (a, "WITH n"), (a, "OPTIONAL MATCH (p:ResearchNode {id: $parent_id})"),
        (a, "FOREACH (_ IN CASE WHEN p IS NOT NULL THEN [1] ELSE [] END |"),
        (b, "MERGE (p)-[:HAS_CHILD]->(n)"), (a, ")"),
    ], 16)


def node(**changes):
    fields = dict(
        id="n1", content="c", node_type=NodeType.EXPLORATION, status=NodeStatus.ACTIVE, depth=2,
        confidence=0.6, priority=0.9, parent_id="n0", created_at=datetime(2026, 5, 1, 8, 0),
        resolved_at=datetime(2026, 5, 2, 17, 45, 5))
    fields.update(changes)
    return ResearchNode(**fields)


def contents():
    return dict(findings=[Finding(id="f1"), Finding(id="f2")], challenges=[Challenge(id="c1")],
                hypotheses=[Hypothesis(id="h1"), Hypothesis(id="h2")])


@pytest.fixture
def children(fake):
    """Puts recorders in place of the child stores of `storage`; each call lands in
    fake.events as (name, args, kwargs) and returns `result` (or raises it)."""

    def install(storage, result=False, raising=None):
        def recorder(name):
            def store(*args, **kwargs):
                fake.events.append((name, args, kwargs))
                if raising is not None and raising(name, args):
                    raise ValueError("child broke")
                return result
            return store

        for name in CHILD_STORES:
            setattr(storage, name, recorder(name))
        return storage

    return install


def child_calls(fake):
    return [(e[0], e[1]) for e in fake.events if e[0] in CHILD_STORES]


def test_statement_and_parameters(graph, fake, log):
    assert graph.GraphStorage(fake, "inv").store_node(node()) is True
    assert fake.steps() == ["session", "enter", "run", "consume", "exit"]
    [(text, params)] = fake.runs
    assert text == store_node_query()
    assert params == [
        ("id", "n1"), ("content", "c"), ("node_type", "exploration"), ("status", "active"),
        ("depth", 2), ("confidence", 0.6), ("priority", 0.9), ("parent_id", "n0"),
        ("created_at", "2026-05-01T08:00:00"), ("resolved_at", "2026-05-02T17:45:05"),
        ("investigation_id", "inv"),
    ]
    assert fake.exits == [(None, None, None)]
    assert log.lines == []


def test_missing_times(graph, fake, log):
    before = datetime.now()
    graph.GraphStorage(fake, "inv").store_node(node(created_at=None, resolved_at=None))
    params = dict(fake.runs[0][1])
    stamp = datetime.fromisoformat(params["created_at"])
    assert stamp.tzinfo is None and before <= stamp <= datetime.now()
    assert params["resolved_at"] is None


def test_reads_and_calls_in_order(graph, fake, log):
    events = fake.events

    class Storage(graph.GraphStorage):
        def __getattribute__(self, name):
            if name in CHILD_STORES:
                events.append(("lookup", name))
            return super().__getattribute__(name)

        def store_finding(self, *args, **kwargs):
            events.append(("call", "store_finding"))

        store_challenge = store_hypothesis = store_finding

    item = Reads(node(**contents()), events)
    assert Storage(fake, "inv").store_node(item) is True
    seen = [e[1] if e[0] in ("read", "lookup") else e[0] for e in events]
    assert seen == [
        "session", "enter", "id", "content", "node_type", "status", "depth", "confidence",
        "priority", "parent_id", "created_at", "created_at", "resolved_at", "resolved_at",
        "run", "consume", "exit",
        "findings", "store_finding", "id", "call", "store_finding", "id", "call",
        "challenges", "store_challenge", "id", "call",
        "hypotheses", "store_hypothesis", "call", "store_hypothesis", "call",
    ]


def test_children_get_positional_arguments_and_their_results_are_ignored(graph, fake, log,
                                                                         children):
    item = node(**contents())
    storage = children(graph.GraphStorage(fake, "own"), result=False)
    assert storage.store_node(item, "arg") is True
    f1, f2 = item.findings
    h1, h2 = item.hypotheses
    assert [e for e in fake.events if e[0] in CHILD_STORES] == [
        ("store_finding", (f1, "arg", "n1"), {}), ("store_finding", (f2, "arg", "n1"), {}),
        ("store_challenge", (item.challenges[0], "arg", "n1"), {}),
        ("store_hypothesis", (h1, "arg"), {}), ("store_hypothesis", (h2, "arg"), {}),
    ]
    assert dict(fake.runs[0][1])["investigation_id"] == "arg"
    assert log.lines == []


def test_each_item_looks_up_its_store_and_reads_the_id_again(graph, fake, log, children):
    item = node(findings=[Finding(id="f1"), Finding(id="f2")], challenges=[Challenge(id="c1")])
    storage = children(graph.GraphStorage(fake, "inv"))
    seen = []

    def first(finding, inv_id, node_id):
        seen.append(("first", finding.id, node_id))
        item.id = "renamed"
        storage.store_finding = lambda finding, inv_id, node_id: seen.append(
            ("second", finding.id, node_id))

    storage.store_finding = first
    assert storage.store_node(item) is True
    assert seen == [("first", "f1", "n1"), ("second", "f2", "renamed")]
    assert child_calls(fake) == [("store_challenge", (item.challenges[0], "inv", "renamed"))]


@pytest.mark.parametrize("changes, raising, message, stored, calls", [
    (dict(node_type=None), None, "'NoneType' object has no attribute 'value'", 0, []),
    (dict(status=None), None, "'NoneType' object has no attribute 'value'", 0, []),
    (dict(findings=None), None, "'NoneType' object is not iterable", 1, []),
    (dict(challenges=None), None, "'NoneType' object is not iterable", 1,
     ["store_finding", "store_finding"]),
    (dict(hypotheses=5), None, "'int' object is not iterable", 1,
     ["store_finding", "store_finding", "store_challenge"]),
    # A child that raises ends the node store; the items after it are not stored.
    ({}, lambda name, args: args[0].id == "f2", "child broke", 1,
     ["store_finding", "store_finding"]),
    ({}, lambda name, args: name == "store_challenge", "child broke", 1,
     ["store_finding", "store_finding", "store_challenge"]),
])
def test_failures(graph, fake, log, children, changes, raising, message, stored, calls):
    storage = children(graph.GraphStorage(fake, "inv"), raising=raising)
    assert storage.store_node(node(**{**contents(), **changes})) is False
    assert log.lines == [("error", "Failed to store node: " + message)]
    assert len(fake.runs) == stored and len(fake.exits) == 1
    assert [name for name, _ in child_calls(fake)] == calls


def test_suppressed_read_failure_still_stores_the_children(graph, fake, log, children):
    fake.suppress = True
    storage = children(graph.GraphStorage(fake, "inv"))
    assert storage.store_node(node(**contents(), node_type=None)) is True
    assert log.lines == [] and fake.runs == []
    assert [exc_type for exc_type, _, _ in fake.exits] == [AttributeError]
    assert [name for name, _ in child_calls(fake)] == [
        "store_finding", "store_finding", "store_challenge", "store_hypothesis",
        "store_hypothesis"]


# The tests below run the real child stores, so the events are what the whole call does.

def test_one_session_per_statement_node_first(graph, fake, log):
    item = node(findings=[Finding(id="f1"), Finding(id="f2")],
                challenges=[Challenge(id="c1"), Challenge(id="c2")],
                hypotheses=[Hypothesis(id="h1"), Hypothesis(id="h2"), Hypothesis(id="h3")])
    assert graph.GraphStorage(fake, "inv").store_node(item) is True
    assert fake.steps() == ["session", "enter", "run", "consume", "exit"] * 8
    params = [dict(p) for _, p in fake.runs]
    assert [p["id"] for p in params] == ["n1", "f1", "f2", "c1", "c2", "h1", "h2", "h3"]
    assert [p["node_id"] for p in params[1:5]] == ["n1"] * 4
    assert all("node_id" not in p for p in params[5:])
    assert {p["investigation_id"] for p in params} == {"inv"}
    assert log.lines == []


@pytest.mark.parametrize("instance", [None, ""])
def test_without_investigation_id_only_the_children_warn(graph, fake, log, instance):
    item = node(findings=[Finding(id="f1")], challenges=[Challenge(id="c1")],
                hypotheses=[Hypothesis(id="h1")])
    assert graph.GraphStorage(fake, instance).store_node(item, "") is True
    assert log.lines == [
        ("warning", "store_finding called without investigation_id for finding f1"),
        ("warning", "store_challenge called without investigation_id for challenge c1"),
        ("warning", "store_hypothesis called without investigation_id for hypothesis h1"),
    ]
    assert [dict(p)["investigation_id"] for _, p in fake.runs] == [instance] * 4


def test_child_that_returns_false_lets_the_rest_go_on(graph, fake, log):
    fake.fail("run", ValueError("rejected"), at=1)
    bad_hypothesis = Hypothesis(id="h1", tags={object()})
    item = node(findings=[Finding(id="f1"), Finding(id="f2")],
                hypotheses=[bad_hypothesis, Hypothesis(id="h2")])
    assert graph.GraphStorage(fake, "inv").store_node(item) is True
    assert log.lines == [
        ("error", "Failed to store finding: rejected"),
        ("error", "Failed to store hypothesis: Object of type set is not JSON serializable"),
    ]
    assert [dict(p)["id"] for _, p in fake.runs] == ["n1", "f1", "f2", "h2"]


def test_child_that_raises_ends_the_node_store(graph, fake, log):
    # The finding store encodes tags before its own handler, so the encoder's failure reaches
    # the node store, which reports it as its own.
    item = node(findings=[Finding(id="f1"), Finding(id="f2", tags={object()}), Finding(id="f3")],
                hypotheses=[Hypothesis(id="h1")])
    assert graph.GraphStorage(fake, "inv").store_node(item) is False
    assert log.lines == [
        ("error", "Failed to store node: Object of type set is not JSON serializable")]
    assert [dict(p)["id"] for _, p in fake.runs] == ["n1", "f1"]
