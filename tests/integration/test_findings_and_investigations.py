"""What store_finding and the investigation record leave in a real Neo4j."""

from datetime import datetime, timezone

import neo4j.time
import pytest

from graph_queries import count, links, properties
from quillaren.sdk.structures.nodes import Finding


FINDING = Finding(
    id="f1", statement="water boils", confidence=0.8, evidence="kettle", category="physics",
    source="lab", explanation="heat", reasoning="observed", tags=["a", "b"],
    source_context="notebook", sources=[{"title": "t"}], parent_id="c1", parent_type="challenge",
    created_at=datetime(2026, 3, 4, 5, 6, 7))


def test_store_finding_writes_every_property(graph, driver, log):
    assert graph.GraphStorage(driver, "inv").store_finding(FINDING) is True
    stored = properties(driver, "Finding", "f1")
    updated_at = stored.pop("updated_at")
    assert isinstance(updated_at, neo4j.time.DateTime) and updated_at.tzinfo is not None
    # A zone-less ISO text becomes a date-time in the database's default zone, UTC.
    created_at = stored.pop("created_at")
    assert created_at.to_native() == datetime(2026, 3, 4, 5, 6, 7, tzinfo=timezone.utc)
    assert stored == {
        "id": "f1", "statement": "water boils", "confidence": 0.8, "evidence": "kettle",
        "category": "physics", "source": "lab", "explanation": "heat", "reasoning": "observed",
        "tags": '["a", "b"]', "source_context": "notebook", "sources": '[{"title": "t"}]',
        "parent_id": "c1", "parent_type": "challenge", "investigation_id": "inv",
    }
    assert links(driver) == [] and log.lines == []


def test_links_only_to_nodes_that_exist(graph, driver, log):
    storage = graph.GraphStorage(driver, "inv")
    storage.store_finding(FINDING, None, "n1")
    assert links(driver) == []
    assert graph.store_investigation(driver, "inv", "q") is True
    assert links(driver) == []  # storing the record adds no link
    driver.execute_query("CREATE (:ResearchNode {id: 'n1'}), (:Challenge {id: 'c1'})")
    storage.store_finding(FINDING, None, "n1")
    storage.store_finding(FINDING, None, "n1")
    assert links(driver) == [("c1", "HAS_FINDING", "f1"), ("inv", "HAS_FINDING", "f1"),
                             ("n1", "DISCOVERED", "f1")]
    assert count(driver, "MATCH (f:Finding) RETURN count(f)") == 1


@pytest.mark.parametrize("parent_type", ["Challenge", "finding", None])
def test_parent_link_needs_the_exact_type(graph, driver, log, parent_type):
    driver.execute_query("CREATE (:Challenge {id: 'c1'})")
    finding = Finding(id="f2", parent_id="c1", parent_type=parent_type)
    assert graph.GraphStorage(driver, "inv").store_finding(finding) is True
    assert links(driver) == []


def test_a_new_store_replaces_properties_and_keeps_links(graph, driver, log):
    driver.execute_query("CREATE (:Challenge {id: 'c1'}), (:Challenge {id: 'c2'})")
    storage = graph.GraphStorage(driver, "inv")
    storage.store_finding(FINDING)
    again = Finding(id="f1", statement="new", parent_id="c2", parent_type="challenge")
    storage.store_finding(again)
    stored = properties(driver, "Finding", "f1")
    assert stored["statement"] == "new" and "evidence" not in stored and stored["tags"] == "[]"
    assert links(driver) == [("c1", "HAS_FINDING", "f1"), ("c2", "HAS_FINDING", "f1")]


def test_without_investigation_the_finding_is_stored_unlinked(graph, driver, log):
    graph.store_investigation(driver, "", "empty id")
    assert graph.GraphStorage(driver).store_finding(Finding(id="f3")) is True
    assert "investigation_id" not in properties(driver, "Finding", "f3")
    assert graph.GraphStorage(driver, "").store_finding(Finding(id="f4")) is True
    assert properties(driver, "Finding", "f4")["investigation_id"] == ""
    assert links(driver) == [("", "HAS_FINDING", "f4")]
    assert [l for _, l in log.lines] == [
        "store_finding called without investigation_id for finding f3",
        "store_finding called without investigation_id for finding f4"]


def test_database_refusals_are_error_lines(graph, driver, log):
    storage = graph.GraphStorage(driver, "inv")
    assert storage.store_finding(Finding(id=None)) is False
    assert storage.store_finding(Finding(id="f", created_at=type("T", (), {"isoformat": lambda s: "nope"})())) is False
    assert [l.split(": ")[0] for _, l in log.lines] == ["Failed to store finding"] * 2
    assert count(driver, "MATCH (n) RETURN count(n)") == 0


def test_investigation_record(graph, driver, log):
    assert graph.store_investigation(driver, "inv", "why?") is True
    first = properties(driver, "Investigation", "inv")
    assert {k: first[k] for k in ("research_question", "workspace", "status", "current_iteration",
                                  "current_phase", "standard_version")} == {
        "research_question": "why?", "workspace": "", "status": "active", "current_iteration": 0,
        "current_phase": "", "standard_version": "1.0"}
    assert all(isinstance(first[k], neo4j.time.DateTime) for k in ("created_at", "last_active", "updated_at"))

    graph.store_investigation(driver, "inv", "why now?", workspace="ws", iteration=2, phase="p")
    graph.store_investigation(driver, "inv", "why now?", workspace=None, iteration=2, status=None)
    second = properties(driver, "Investigation", "inv")
    assert second["created_at"] == first["created_at"]
    assert second["workspace"] == "ws" and second["current_phase"] == ""
    assert "status" not in second and second["last_active"] >= first["last_active"]

    graph.store_investigation(driver, "inv", "why now?")
    assert properties(driver, "Investigation", "inv")["workspace"] == ""
    assert count(driver, "MATCH (i:Investigation) RETURN count(i)") == 1


def test_progress_updates_only_what_it_names(graph, driver, log):
    graph.store_investigation(driver, "inv", "q", workspace="ws")
    before = properties(driver, "Investigation", "inv")
    assert graph.update_investigation_progress(driver, "inv", 3, "synthesis", "paused") is True
    after = properties(driver, "Investigation", "inv")
    assert (after["current_iteration"], after["current_phase"], after["status"]) == (3, "synthesis", "paused")
    assert {k: after[k] for k in ("research_question", "workspace", "created_at", "standard_version")} == \
        {k: before[k] for k in ("research_question", "workspace", "created_at", "standard_version")}

    assert graph.update_investigation_progress(driver, "missing", 1, "p") is True
    assert graph.update_investigation_progress(driver, None, 1, "p") is True
    assert count(driver, "MATCH (i:Investigation) RETURN count(i)") == 1
    assert log.lines == []


def test_null_investigation_id_is_refused(graph, driver, log):
    assert graph.store_investigation(driver, None, "q") is False
    [(level, line)] = log.lines
    assert level == "error" and line.startswith("Failed to store investigation: ")
    assert count(driver, "MATCH (n) RETURN count(n)") == 0
