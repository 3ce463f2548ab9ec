"""Stores and reads through a routing (neo4j://) driver, as a cluster's users connect."""

import neo4j

from quillaren.sdk.structures.nodes import Challenge, Finding, NodeStatus
from support.graph_queries import links


def test_a_routing_driver_stores_reads_and_loads_state(graph, driver, routing_driver, log):
    assert isinstance(routing_driver, neo4j.Neo4jDriver)
    storage = graph.GraphStorage(routing_driver, "inv")
    assert graph.store_investigation(routing_driver, "inv", "Why?") is True
    assert storage.store_finding(Finding(id="f1", statement="seen", confidence=0.8)) is True
    assert storage.store_challenge(Challenge(id="c1", status=NodeStatus.BLOCKED)) is True
    assert graph.update_investigation_progress(routing_driver, "inv", 2, "explore") is True

    assert [f.id for f in storage.get_findings()] == ["f1"]
    state = graph.load_investigation_state(routing_driver, "inv")
    assert (state["current_iteration"], state["current_phase"]) == (2, "explore")
    assert state["findings"] == [Finding(id="f1", statement="seen", confidence=0.8)]
    assert state["challenges"] == [Challenge(id="c1", status=NodeStatus.BLOCKED)]
    assert log.lines == []

    # The same graph as the direct driver sees.
    assert links(driver) == [("inv", "HAS_CHALLENGE", "c1"), ("inv", "HAS_FINDING", "f1")]
