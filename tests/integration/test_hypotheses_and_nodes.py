"""What store_hypothesis and store_node leave in a real Neo4j."""

from datetime import datetime, timezone

import neo4j.time
import pytest

from graph_queries import labels, links, properties
from quillaren.sdk.structures.nodes import (
    Challenge, Finding, Hypothesis, NodeStatus, NodeType, ResearchNode)


def utc(*parts):
    return datetime(*parts, tzinfo=timezone.utc)


HYPOTHESIS = Hypothesis(
    id="h1", statement="s", rationale="why", test="how", confidence=0.8, parent_id="f1",
    parent_type="finding", status=NodeStatus.ACTIVE, created_at=datetime(2026, 5, 1, 9, 15, 30),
    explanation="x", reasoning="r", tags=["t"], sources=[{"url": "u"}], evidence_text="ev",
    source_context="ctx", category="cat", metadata={"k": 1}, supporting_evidence=["pro"],
    contradicting_evidence=["con"])


# -- hypotheses --

def test_store_hypothesis_writes_every_property(graph, driver, log):
    assert graph.GraphStorage(driver, "inv").store_hypothesis(HYPOTHESIS) is True
    stored = properties(driver, "Hypothesis", "h1")
    assert isinstance(stored.pop("updated_at"), neo4j.time.DateTime)
    assert stored.pop("created_at").to_native() == utc(2026, 5, 1, 9, 15, 30)
    assert stored == {
        "id": "h1", "statement": "s", "rationale": "why", "test": "how", "confidence": 0.8,
        "parent_id": "f1", "parent_type": "finding", "status": "active",
        "investigation_id": "inv", "explanation": "x", "reasoning": "r", "tags": '["t"]',
        "sources": '[{"url": "u"}]', "evidence_text": "ev", "source_context": "ctx",
        "category": "cat", "metadata": '{"k": 1}', "supporting_evidence": '["pro"]',
        "contradicting_evidence": '["con"]',
    }
    assert links(driver) == [] and log.lines == []


def test_empty_json_and_none_remove_what_an_earlier_store_set(graph, driver, log):
    storage = graph.GraphStorage(driver)
    storage.store_hypothesis(HYPOTHESIS, "inv")
    bare = Hypothesis(id="h1", tags=[], sources=[], metadata={}, supporting_evidence=[],
                      contradicting_evidence=None)
    assert storage.store_hypothesis(bare) is True
    stored = properties(driver, "Hypothesis", "h1")
    assert sorted(stored) == [
        "confidence", "created_at", "id", "statement", "status",
        "updated_at"]
    assert log.lines == [
        ("warning", "store_hypothesis called without investigation_id for hypothesis h1")]


@pytest.mark.parametrize("parent_type, parent_id, expected", [
    ("challenge", "c1", [("c1", "HAS_HYPOTHESIS", "h1")]),
    ("finding", "f1", [("f1", "INSPIRED", "h1")]),
    ("Challenge", "c1", []),
    ("Finding", "f1", []),
    ("finding", "c1", []),  # a node of the other label only
    ("challenge", "nobody", []),
    (None, "f1", []),
])
def test_parent_links(graph, driver, log, parent_type, parent_id, expected):
    driver.execute_query("CREATE (:Challenge {id: 'c1'}), (:Finding {id: 'f1'})")
    hypothesis = Hypothesis(id="h1", parent_id=parent_id, parent_type=parent_type)
    assert graph.GraphStorage(driver, "inv").store_hypothesis(hypothesis) is True
    assert links(driver) == expected


def test_investigation_link_and_a_second_parent(graph, driver, log):
    storage = graph.GraphStorage(driver, "inv")
    driver.execute_query("CREATE (:Challenge {id: 'c1'}), (:Finding {id: 'f1'})")
    storage.store_hypothesis(Hypothesis(id="h1", parent_id="c1", parent_type="challenge"))
    assert graph.store_investigation(driver, "inv", "q") is True
    assert links(driver) == [("c1", "HAS_HYPOTHESIS", "h1")]  # the record adds no link
    for _ in range(2):
        storage.store_hypothesis(Hypothesis(id="h1", parent_id="f1", parent_type="finding"))
    assert links(driver) == [("c1", "HAS_HYPOTHESIS", "h1"), ("f1", "INSPIRED", "h1"),
                             ("inv", "HAS_HYPOTHESIS", "h1")]
    assert labels(driver).count(("Hypothesis", "h1")) == 1


def test_empty_text_investigation_id_passes_the_null_test(graph, driver, log):
    graph.store_investigation(driver, "", "q")
    assert graph.GraphStorage(driver, "").store_hypothesis(Hypothesis(id="h1")) is True
    assert properties(driver, "Hypothesis", "h1")["investigation_id"] == ""
    assert links(driver) == [("", "HAS_HYPOTHESIS", "h1")]
    assert len(log.lines) == 1 and log.lines[0][0] == "warning"


# -- research nodes --

NODE = dict(
    id="n1", content="c", node_type=NodeType.EXPLORATION, status=NodeStatus.RESOLVED, depth=2,
    confidence=0.6, priority=0.9, parent_id="n0", created_at=datetime(2026, 5, 1, 8, 0),
    resolved_at=datetime(2026, 5, 2, 17, 45, 5))


def test_store_node_writes_every_property(graph, driver, log):
    assert graph.GraphStorage(driver, "inv").store_node(ResearchNode(**NODE)) is True
    stored = properties(driver, "ResearchNode", "n1")
    assert isinstance(stored.pop("updated_at"), neo4j.time.DateTime)
    assert stored.pop("created_at").to_native() == utc(2026, 5, 1, 8, 0)
    assert stored.pop("resolved_at").to_native() == utc(2026, 5, 2, 17, 45, 5)
    assert stored == {
        "id": "n1", "content": "c", "node_type": "exploration", "status": "resolved",
        "depth": 2, "confidence": 0.6, "priority": 0.9, "parent_id": "n0",
    }
    assert links(driver) == [] and log.lines == []


def test_resolved_at_none_removes_an_earlier_one(graph, driver, log):
    storage = graph.GraphStorage(driver, "inv")
    storage.store_node(ResearchNode(**NODE))
    assert storage.store_node(ResearchNode(**{**NODE, "resolved_at": None})) is True
    assert "resolved_at" not in properties(driver, "ResearchNode", "n1")


@pytest.mark.parametrize("inv_id", ["inv", ""])
def test_investigation_link(graph, driver, log, inv_id):
    # The node's statement makes no null test, so even the empty text finds its investigation.
    storage = graph.GraphStorage(driver, inv_id)
    storage.store_node(ResearchNode(id="n1"))
    assert graph.store_investigation(driver, inv_id, "q") is True
    assert links(driver) == []  # the record adds no link
    assert storage.store_node(ResearchNode(id="n1")) is True
    assert links(driver) == [(inv_id, "HAS_NODE", "n1")]
    assert log.lines == []


def test_no_investigation_id_stores_the_node_without_a_link(graph, driver, log):
    graph.store_investigation(driver, "inv", "q")
    assert graph.GraphStorage(driver).store_node(ResearchNode(id="n1")) is True
    assert links(driver) == [] and log.lines == []


@pytest.mark.parametrize("existing, parent_id, expected", [
    ("CREATE (:ResearchNode {id: 'n0'})", "n0", [("n0", "HAS_CHILD", "n1")]),
    ("CREATE (:Challenge {id: 'n0'})", "n0", []),  # another label
    ("", None, []),
    ("", "n1", [("n1", "HAS_CHILD", "n1")]),  # its own parent
])
def test_parent_link(graph, driver, log, existing, parent_id, expected):
    if existing:
        driver.execute_query(existing)
    node = ResearchNode(id="n1", parent_id=parent_id)
    assert graph.GraphStorage(driver, "inv").store_node(node) is True
    assert links(driver) == expected


def node_with_contents():
    # c2's finding names a challenge of the same node: the findings go first, so c2 does not
    # exist yet when f2 is stored. The hypotheses go last and find their parents.
    return ResearchNode(
        id="n1",
        findings=[Finding(id="f1"), Finding(id="f2", parent_id="c2", parent_type="challenge")],
        challenges=[Challenge(id="c1"), Challenge(id="c2", parent_id="c1",
                                                  parent_type="challenge")],
        hypotheses=[Hypothesis(id="h1", parent_id="f1", parent_type="finding"),
                    Hypothesis(id="h2", parent_id="c2", parent_type="challenge")])


def test_contents_are_linked_to_the_node_hypotheses_are_not(graph, driver, log):
    graph.store_investigation(driver, "inv", "q")
    assert graph.GraphStorage(driver, "inv").store_node(node_with_contents()) is True
    assert links(driver) == [
        ("c1", "HAS_CHILD", "c2"),
        ("c2", "HAS_HYPOTHESIS", "h2"),
        ("f1", "INSPIRED", "h1"),
        ("inv", "HAS_CHALLENGE", "c1"), ("inv", "HAS_CHALLENGE", "c2"),
        ("inv", "HAS_FINDING", "f1"), ("inv", "HAS_FINDING", "f2"),
        ("inv", "HAS_HYPOTHESIS", "h1"), ("inv", "HAS_HYPOTHESIS", "h2"),
        ("inv", "HAS_NODE", "n1"),
        ("n1", "DISCOVERED", "f1"), ("n1", "DISCOVERED", "f2"),
        ("n1", "IDENTIFIED", "c1"), ("n1", "IDENTIFIED", "c2"),
    ]
    assert log.lines == []


def test_storing_a_node_twice_duplicates_nothing(graph, driver, log):
    graph.store_investigation(driver, "inv", "q")
    storage = graph.GraphStorage(driver, "inv")
    storage.store_node(node_with_contents())
    first = links(driver)
    assert storage.store_node(node_with_contents()) is True
    # The one link that the order held back is made now that c2 exists; nothing is doubled.
    assert links(driver) == sorted(first + [("c2", "HAS_FINDING", "f2")])
    assert labels(driver) == [
        ("Challenge", "c1"), ("Challenge", "c2"), ("Finding", "f1"), ("Finding", "f2"),
        ("Hypothesis", "h1"), ("Hypothesis", "h2"), ("Investigation", "inv"),
        ("ResearchNode", "n1")]


def test_child_that_raises_leaves_what_was_stored_before(graph, driver, log):
    node = ResearchNode(
        id="n1", findings=[Finding(id="f1"), Finding(id="f2", tags={object()})],
        hypotheses=[Hypothesis(id="h1")])
    assert graph.GraphStorage(driver, "inv").store_node(node) is False
    assert labels(driver) == [("Finding", "f1"), ("ResearchNode", "n1")]
    assert links(driver) == [("n1", "DISCOVERED", "f1")]
    assert log.lines == [
        ("error", "Failed to store node: Object of type set is not JSON serializable")]
