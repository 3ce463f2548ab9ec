"""Loading an investigation back, get_hypotheses and the driver-level forms on a real Neo4j."""

from datetime import datetime

import neo4j.time
import pytest

from quillaren.sdk.structures.nodes import Challenge, Finding, Hypothesis, NodeStatus, ResearchNode


def cypher(driver, query, **params):
    records, _, _ = driver.execute_query(query, params)
    return records


def add_challenge(driver, inv, ident, created=None, **props):
    """A Challenge linked from `inv`, written with plain Cypher for what the challenge store
    cannot write: no created_at, a status outside NodeStatus."""
    cypher(driver, """
        MATCH (i:Investigation {id: $inv})
        CREATE (i)-[:HAS_CHALLENGE]->(c:Challenge {id: $id})
        SET c += $props, c.created_at = CASE WHEN $created IS NULL THEN null
                                             ELSE datetime($created) END
        """, id=ident, props=props, created=created, inv=inv)


@pytest.fixture
def filled(graph, driver, log):
    """Investigation "inv" stored, advanced and filled through the module, plus items that are
    linked only from a parent or a research node."""
    assert graph.store_investigation(driver, "inv", "Why?", workspace="ws") is True
    assert graph.update_investigation_progress(driver, "inv", 3, "explore", "paused") is True
    assert graph.store_node(driver, ResearchNode(id="n1"), "inv") is True

    for ident, confidence in [("f-low", 0.2), ("f-high", 0.9), ("f-zero", 0.0), ("f-none", None)]:
        finding = Finding(id=ident, statement=f"about {ident}", confidence=confidence,
                          evidence="seen", category="obs", source="lab", parent_id="n1",
                          parent_type="node")
        assert graph.store_finding(driver, finding, "inv") is True

    assert graph.store_challenge(driver, Challenge(
        id="c-new", statement="newer", challenge_type="gap", priority="high",
        status=NodeStatus.BLOCKED, parent_context="ctx", parent_id="n1", parent_type="node",
        depth=2, created_at=datetime(2026, 2, 1)), "inv") is True
    assert graph.store_challenge(driver, Challenge(
        id="c-old", statement="older", status=NodeStatus.RESOLVED, depth=1,
        created_at=datetime(2026, 1, 1)), "inv") is True
    add_challenge(driver, "inv", "c-bare")

    assert graph.store_hypothesis(driver, Hypothesis(
        id="h-a", statement="a", rationale="r", test="t", confidence=0.3,
        status=NodeStatus.ACTIVE, parent_id="c-old", parent_type="challenge"), "inv") is True
    assert graph.store_hypothesis(driver, Hypothesis(id="h-b", confidence=0.8), "inv") is True

    # Linked only from their parents or the research node, not from the Investigation.
    storage = graph.GraphStorage(driver)
    assert storage.store_challenge(Challenge(id="c-child", parent_id="c-old",
                                             parent_type="challenge",
                                             created_at=datetime(2025, 1, 1)))
    assert storage.store_finding(Finding(id="f-child", parent_id="c-old", parent_type="challenge"))
    assert storage.store_finding(Finding(id="f-node"), None, "n1")
    assert storage.store_hypothesis(Hypothesis(id="h-child", confidence=0.99, parent_id="c-old",
                                               parent_type="challenge"))
    assert storage.store_hypothesis(Hypothesis(id="h-inspired", confidence=0.95,
                                               parent_id="f-high", parent_type="finding"))
    log.calls.clear()


def test_a_filled_investigation_loads_back(graph, driver, log, filled):
    state = graph.load_investigation_state(driver, "inv")
    assert log.lines == []
    assert list(state) == ["id", "research_question", "status", "current_iteration",
                           "current_phase", "workspace", "created_at", "last_active", "findings",
                           "challenges", "hypotheses"]
    assert {k: state[k] for k in list(state)[:6]} == {
        "id": "inv", "research_question": "Why?", "status": "paused", "current_iteration": 3,
        "current_phase": "explore", "workspace": "ws"}
    for key in ("created_at", "last_active"):
        assert isinstance(state[key], neo4j.time.DateTime)
    assert state["created_at"] <= state["last_active"]

    # Highest confidence first, a missing one first of all and read as 0.5; 0.0 as stored.
    assert [(f.id, f.confidence) for f in state["findings"]] == [
        ("f-none", 0.5), ("f-high", 0.9), ("f-low", 0.2), ("f-zero", 0.0)]
    assert state["findings"][1] == Finding(
        id="f-high", statement="about f-high", confidence=0.9, evidence="seen", category="obs",
        source="lab", parent_id="n1", parent_type="node")

    # Oldest first, a challenge without created_at last.
    assert state["challenges"] == [
        Challenge(id="c-old", statement="older", status=NodeStatus.RESOLVED, depth=1),
        Challenge(id="c-new", statement="newer", challenge_type="gap", priority="high",
                  status=NodeStatus.BLOCKED, parent_context="ctx", parent_id="n1",
                  parent_type="node", depth=2),
        Challenge(id="c-bare"),
    ]

    assert state["hypotheses"] == [
        Hypothesis(id="h-b", confidence=0.8),
        Hypothesis(id="h-a", statement="a", rationale="r", test="t", confidence=0.3,
                   status=NodeStatus.ACTIVE, parent_id="c-old", parent_type="challenge"),
    ]


def test_forms_link_to_the_investigation_and_never_to_a_node(graph, driver, filled):
    def sources(ident):
        return sorted((r["a"], r["r"]) for r in cypher(
            driver, "MATCH (a)-[r]->({id: $id}) RETURN a.id AS a, type(r) AS r", id=ident))

    for ident in ("f-low", "f-high", "f-zero", "f-none", "c-new", "c-old", "h-a", "h-b"):
        kind = {"f": "HAS_FINDING", "c": "HAS_CHALLENGE", "h": "HAS_HYPOTHESIS"}[ident[0]]
        expected = [("c-old", "HAS_HYPOTHESIS")] if ident == "h-a" else []
        assert sources(ident) == sorted([("inv", kind)] + expected), ident
    assert sources("f-node") == [("n1", "DISCOVERED")]
    assert sources("c-child") == [("c-old", "HAS_CHILD")]


def test_stored_values_without_defaults_and_an_empty_investigation(graph, driver, log):
    cypher(driver, "CREATE (:Investigation {id: 'bare', status: '', current_iteration: 0})")
    assert graph.load_investigation_state(driver, "bare") == {
        "id": "bare", "research_question": None, "status": "active", "current_iteration": 0,
        "current_phase": "", "workspace": "", "created_at": None, "last_active": None,
        "findings": [], "challenges": [], "hypotheses": []}
    assert log.lines == []


@pytest.mark.parametrize("ident", ["nobody", None])
def test_an_unknown_investigation_is_none_without_a_line(graph, driver, log, filled, ident):
    assert graph.load_investigation_state(driver, ident) is None
    assert log.lines == []


def test_a_status_that_node_status_rejects_fails_the_whole_load(graph, driver, log, filled):
    add_challenge(driver, "inv", "c-odd", "2026-03-01T00:00:00Z", status="pondering")
    assert graph.load_investigation_state(driver, "inv") is None
    assert log.lines == [
        ("error", "Failed to load investigation state: 'pondering' is not a valid NodeStatus")]


@pytest.fixture
def two_investigations(graph, driver, log):
    for inv in ("inv-a", "inv-b"):
        assert graph.store_investigation(driver, inv, "q") is True
    add_challenge(driver, "inv-a", "c1")
    for ident, inv, confidence in [("a-low", "inv-a", 0.4), ("a-high", "inv-a", 0.9),
                                   ("a-zero", "inv-a", 0.0), ("b-mid", "inv-b", 0.6)]:
        assert graph.store_hypothesis(driver, Hypothesis(id=ident, confidence=confidence), inv)
    # Linked only from its parent challenge.
    assert graph.store_hypothesis(driver, Hypothesis(id="c1-child", confidence=0.7,
                                                     parent_id="c1", parent_type="challenge"))
    log.calls.clear()


def test_get_hypotheses_of_one_investigation(graph, driver, log, two_investigations):
    found = graph.get_hypotheses(driver, "inv-a")
    assert [(h.id, h.confidence) for h in found] == [
        ("a-high", 0.9), ("a-low", 0.4), ("a-zero", 0.0)]
    assert all(h.status is NodeStatus.OPEN for h in found)
    assert [h.id for h in graph.get_hypotheses(driver, "inv-b")] == ["b-mid"]
    assert graph.get_hypotheses(driver, "nobody") == []
    assert log.lines == []


@pytest.mark.parametrize("ident", [None, ""])
def test_get_hypotheses_of_the_whole_graph(graph, driver, log, two_investigations, ident):
    assert [h.id for h in graph.get_hypotheses(driver, ident)] == [
        "a-high", "c1-child", "b-mid", "a-low", "a-zero"]
    assert [h.id for h in graph.get_hypotheses(driver, ident, 2)] == ["a-high", "c1-child"]
    assert graph.get_hypotheses(driver, ident, 0) == []
    assert log.lines == []


def test_a_limit_the_database_refuses(graph, driver, log, two_investigations):
    assert graph.get_hypotheses(driver, "inv-a", -1) == []
    [(level, line)] = log.lines
    assert level == "error" and line.startswith("Failed to get hypotheses: ")
    assert len(line) > len("Failed to get hypotheses: ")
