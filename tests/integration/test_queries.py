"""The findings and challenges queries and the statistics against a real Neo4j."""

from datetime import datetime, timedelta

import pytest

from quillaren.sdk.structures.nodes import (
    Challenge, Finding, Hypothesis, NodeStatus, ResearchNode)

START = datetime(2024, 5, 1, 12, 0, 0)


@pytest.fixture
def storage(graph, driver):
    return graph.GraphStorage(driver)


def investigation(graph, driver, investigation_id):
    assert graph.store_investigation(driver, investigation_id, "question?") is True


def finding(storage, id, confidence, investigation_id, **attrs):
    item = Finding(id=id, statement=f"statement {id}", confidence=confidence, **attrs)
    assert storage.store_finding(item, investigation_id) is True


def challenge(storage, id, minutes, investigation_id, status=NodeStatus.OPEN, **attrs):
    item = Challenge(id=id, statement=f"statement {id}", status=status,
                     created_at=START + timedelta(minutes=minutes), **attrs)
    assert storage.store_challenge(item, investigation_id) is True


def ids(items):
    return [item.id for item in items]


def test_findings_threshold_order_and_scope(graph, driver, storage, log):
    finding(storage, "early", 0.99, "inv")  # stored before its investigation: never linked
    investigation(graph, driver, "inv")
    investigation(graph, driver, "other")
    finding(storage, "low", 0.3, "inv")
    finding(storage, "high", 0.9, "inv")
    finding(storage, "equal", 0.5, "inv")
    finding(storage, "unrated", None, "inv")  # a null confidence leaves no property
    finding(storage, "elsewhere", 0.8, "other")

    assert ids(storage.get_findings("inv", 0.5)) == ["high", "equal"]
    assert ids(storage.get_findings("inv")) == ["high", "equal", "low"]
    assert ids(storage.get_findings(min_confidence=0.5)) == ["early", "high", "elsewhere", "equal"]
    assert ids(graph.GraphStorage(driver, "other").get_findings()) == ["elsewhere"]
    assert storage.get_findings("no-such-investigation") == []
    assert log.lines == []


def test_findings_come_back_with_their_six_properties(graph, driver, storage, log):
    investigation(graph, driver, "inv")
    finding(storage, "full", 0.7, "inv", evidence="ev", category="insight", source="web",
            explanation="not read back", tags=["t"])
    finding(storage, "bare", 0.6, "inv", category=None)

    full, bare = storage.get_findings("inv")
    assert full == Finding(id="full", statement="statement full", confidence=0.7, evidence="ev",
                           category="insight", source="web")
    assert bare == Finding(id="bare", statement="statement bare", confidence=0.6, evidence=None,
                           category="finding", source=None)


@pytest.mark.parametrize("limit, expected, refused", [(0, [], False), (2, ["a", "b"], False),
                                                     (-1, [], True)])
def test_findings_limit(graph, driver, storage, log, limit, expected, refused):
    for id, confidence in [("a", 0.9), ("b", 0.8), ("c", 0.7)]:
        finding(storage, id, confidence, None)
    log.calls.clear()  # the missing-investigation warnings of the stores
    assert ids(storage.get_findings(limit=limit)) == expected
    errors = [line for level, line in log.lines if level == "error"]
    assert len(log.lines) == len(errors) == int(refused)
    assert all(line.startswith("Failed to get findings: ") and len(line) > 24 for line in errors)


def test_challenges_status_order_and_scope(graph, driver, storage, log):
    challenge(storage, "early", 50, "inv")  # stored before its investigation: never linked
    investigation(graph, driver, "inv")
    investigation(graph, driver, "other")
    challenge(storage, "oldest", 0, "inv")
    challenge(storage, "newest", 30, "inv", status=NodeStatus.RESOLVED)
    challenge(storage, "middle", 10, "inv")
    challenge(storage, "elsewhere", 20, "other")

    assert ids(storage.get_challenges("inv")) == ["newest", "middle", "oldest"]
    assert ids(storage.get_challenges("inv", "open")) == ["middle", "oldest"]
    assert ids(storage.get_challenges(status="open")) == ["early", "elsewhere", "middle", "oldest"]
    assert ids(storage.get_challenges(limit=2)) == ["early", "newest"]
    assert storage.get_challenges("inv", "paused") == []
    assert storage.get_challenges("inv", limit=0) == []
    assert storage.get_challenges("no-such-investigation") == []
    assert log.lines == []


def test_challenges_come_back_with_their_six_properties(graph, driver, storage, log):
    investigation(graph, driver, "inv")
    challenge(storage, "full", 1, "inv", status=NodeStatus.BLOCKED, challenge_type="gap",
              priority="high", parent_context="ctx", depth=4)
    challenge(storage, "bare", 0, "inv")
    # What no store leaves behind: the properties missing, to see the defaults.
    driver.execute_query(
        "MATCH (c:Challenge {id: 'bare'}) REMOVE c.challenge_type, c.priority, c.status")

    full, bare = storage.get_challenges("inv")
    assert full == Challenge(id="full", statement="statement full", challenge_type="gap",
                             priority="high", status=NodeStatus.BLOCKED, parent_context="ctx")
    assert bare == Challenge(id="bare", statement="statement bare", challenge_type="unknown",
                             priority="medium", status=NodeStatus.OPEN, parent_context=None)


def test_challenges_refused_limit_gives_the_error_line(graph, driver, storage, log):
    assert storage.get_challenges(limit=-1) == []
    ((level, line),) = log.lines
    assert level == "error" and line.startswith("Failed to get challenges: ")


def cypher(driver, query):
    driver.execute_query(query)


def test_statistics_count_distinct_linked_nodes(graph, driver, storage, log):
    finding(storage, "early", 0.5, "inv")  # stored before its investigation: never linked
    investigation(graph, driver, "inv")
    investigation(graph, driver, "other")
    for id in ("f1", "f2", "f3"):
        finding(storage, id, 0.5, "inv")
    challenge(storage, "c1", 0, "inv")
    challenge(storage, "c2", 1, "inv")
    assert storage.store_node(ResearchNode(id="n1", content="node"), "inv") is True
    assert storage.store_hypothesis(Hypothesis(id="h1", statement="h"), "other") is True
    # A second link to f1 and c1, and a second Investigation with the id "inv" that links f1
    # again and a finding of its own.
    cypher(driver, """
        MATCH (i:Investigation {id: 'inv'}), (f:Finding {id: 'f1'}), (c:Challenge {id: 'c1'})
        CREATE (i)-[:HAS_FINDING]->(f), (i)-[:HAS_CHALLENGE]->(c)
        CREATE (twin:Investigation {id: 'inv'})-[:HAS_FINDING]->(f)
        CREATE (twin)-[:HAS_FINDING]->(:Finding {id: 'f4'})
        """)
    log.calls.clear()

    assert list(storage.get_statistics("inv").items()) == [
        ("findings", 4), ("challenges", 2), ("nodes", 1), ("hypotheses", 0)]
    assert storage.get_statistics("other") == {
        "findings": 0, "challenges": 0, "nodes": 0, "hypotheses": 1}
    assert storage.get_statistics() == {
        "findings": 5, "challenges": 2, "nodes": 1, "hypotheses": 1}
    assert log.lines == []


@pytest.mark.parametrize("stored_investigation", [None, "inv"])
def test_statistics_zeros(graph, driver, storage, log, stored_investigation):
    if stored_investigation:
        investigation(graph, driver, stored_investigation)
    zeros = {"findings": 0, "challenges": 0, "nodes": 0, "hypotheses": 0}
    assert list(storage.get_statistics("inv").items()) == list(zeros.items())
    assert storage.get_statistics() == zeros
    assert log.lines == []
