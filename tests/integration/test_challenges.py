"""What store_challenge and the three incremental updates leave in a real Neo4j."""

import json
from datetime import datetime, timezone

import neo4j.time
import pytest

import graph_queries
from graph_queries import count, links, one
from quillaren.sdk.structures.nodes import Challenge, NodeStatus


def properties(driver, ident="c1"):
    return graph_queries.properties(driver, "Challenge", ident)


def node_count(driver):
    return count(driver, "MATCH (n) RETURN count(n)")


def utc(*parts):
    return datetime(*parts, tzinfo=timezone.utc)


FULL = dict(
    id="c1", statement="s", challenge_type="gap", priority="high", status=NodeStatus.ACTIVE,
    parent_context="ctx", parent_id="c0", parent_type="challenge", depth=2,
    sub_challenges=["c2"], resolution_attempts=[{"n": 1}, {"n": 2}, {"n": 3}],
    synthesis_history=[{"v": 1}], latest_synthesis={"v": 1}, metadata={"k": 1},
    created_at=datetime(2026, 5, 1, 9, 15, 30), resolved_at=datetime(2026, 5, 2, 10, 0))


@pytest.fixture
def storage(graph, driver):
    return graph.GraphStorage(driver, "inv")


@pytest.fixture
def stored(storage, driver):
    """c1 stored from FULL; returns its properties as written."""
    assert storage.store_challenge(Challenge(**FULL)) is True
    return properties(driver)


def without(props, *names):
    return {k: v for k, v in props.items() if k not in names}


# -- the store --

def test_store_writes_every_property(stored, driver, log):
    assert isinstance(stored.pop("updated_at"), neo4j.time.DateTime)
    assert stored.pop("created_at").to_native() == utc(2026, 5, 1, 9, 15, 30)
    assert stored.pop("resolved_at").to_native() == utc(2026, 5, 2, 10, 0)
    assert stored == {
        "id": "c1", "statement": "s", "challenge_type": "gap", "priority": "high",
        "status": "active", "parent_context": "ctx", "parent_id": "c0",
        "parent_type": "challenge", "depth": 2, "sub_challenges": '["c2"]',
        "resolution_attempts": '[{"n": 2}, {"n": 3}]', "synthesis_history": '[{"v": 1}]',
        "latest_synthesis": '{"v": 1}', "metadata": '{"k": 1}', "investigation_id": "inv",
    }
    assert links(driver) == [] and log.lines == []


def test_empty_values_and_none_remove_what_an_earlier_store_set(graph, stored, driver, log):
    bare = Challenge(id="c1", parent_context=None, sub_challenges=[], resolution_attempts=None,
                     synthesis_history=None, latest_synthesis={}, metadata=None,
                     resolved_at=None)
    assert graph.GraphStorage(driver).store_challenge(bare) is True
    after = properties(driver)
    assert without(after, "created_at", "updated_at") == {
        "id": "c1", "statement": "", "challenge_type": "unknown", "priority": "medium",
        "status": "open", "depth": 0, "sub_challenges": "[]", "resolution_attempts": "[]",
        "synthesis_history": "[]", "metadata": "{}",
    }
    assert log.lines == [
        ("warning", "store_challenge called without investigation_id for challenge c1")]


@pytest.mark.parametrize("existing, kwargs, node_id, expected", [
    ("CREATE (:Challenge {id: 'c0'})", dict(parent_id="c0", parent_type="challenge"), None,
     [("c0", "HAS_CHILD", "c1")]),
    ("CREATE (:Challenge {id: 'c0'})", dict(parent_id="c0", parent_type="Challenge"), None, []),
    ("CREATE (:Finding {id: 'c0'})", dict(parent_id="c0", parent_type="challenge"), None, []),
    ("", dict(parent_id="c0", parent_type="challenge"), None, []),
    ("", dict(parent_id="c1", parent_type="challenge"), None, [("c1", "HAS_CHILD", "c1")]),
    ("CREATE (:ResearchNode {id: 'n1'})", {}, "n1", [("n1", "IDENTIFIED", "c1")]),
    ("CREATE (:ResearchNode {id: 'n1'})", {}, None, []),
    ("CREATE (:Challenge {id: 'n1'})", {}, "n1", []),
    ("", {}, "n1", []),
    ("CREATE (:Investigation {id: 'inv'})", {}, None, [("inv", "HAS_CHALLENGE", "c1")]),
])
def test_links_only_to_nodes_that_exist(storage, driver, log, existing, kwargs, node_id,
                                        expected):
    if existing:
        driver.execute_query(existing)
    before = node_count(driver)
    assert storage.store_challenge(Challenge(id="c1", **kwargs), node_id=node_id) is True
    assert links(driver) == expected
    assert node_count(driver) == before + 1  # the challenge itself, nothing else


def test_links_accumulate_and_the_node_is_not_duplicated(storage, driver, log):
    driver.execute_query("CREATE (:Challenge {id: 'p1'}), (:Challenge {id: 'p2'}), "
                         "(:ResearchNode {id: 'n1'})")
    for parent in ["p1", "p2", "p2"]:
        storage.store_challenge(Challenge(id="c1", parent_id=parent, parent_type="challenge"),
                                None, "n1")
    storage.store_challenge(Challenge(id="c1"))
    assert links(driver) == [("n1", "IDENTIFIED", "c1"), ("p1", "HAS_CHILD", "c1"),
                             ("p2", "HAS_CHILD", "c1")]
    assert one(driver, "MATCH (c:Challenge {id: 'c1'}) RETURN count(c) AS n")["n"] == 1


# -- the updates --

def test_synthesis_history_grows_by_one_per_call(storage, stored, driver, log):
    for n in (2, 3):
        assert storage.update_challenge_synthesis("c1", {"v": n}) is True
        after = properties(driver)
        history = json.loads(after["synthesis_history"])
        assert history == [{"v": i} for i in range(1, n + 1)]
        assert json.loads(after["latest_synthesis"]) == {"v": n}
    assert without(after, "synthesis_history", "latest_synthesis", "updated_at") == \
        without(stored, "synthesis_history", "latest_synthesis", "updated_at")
    assert log.lines == []


def test_status_merges_metadata_key_by_key_in_order(storage, driver, log):
    storage.store_challenge(Challenge(id="c1", metadata={"a": 1, "b": 2}))
    before = properties(driver)
    assert storage.update_challenge_status("c1", "resolved", {"b": {"x": 1}, "c": 3}) is True
    after = properties(driver)
    assert after["metadata"] == '{"a": 1, "b": {"x": 1}, "c": 3}'
    assert after["status"] == "resolved"
    assert without(after, "metadata", "status", "updated_at") == \
        without(before, "metadata", "status", "updated_at")
    assert log.lines == []


def test_status_without_metadata_leaves_metadata_alone(storage, stored, driver, log):
    assert storage.update_challenge_status("c1", "paused", {}) is True
    after = properties(driver)
    assert after["status"] == "paused"
    assert without(after, "status", "updated_at") == without(stored, "status", "updated_at")


def test_resolved_at_is_kept_unless_given(storage, driver, log):
    storage.store_challenge(Challenge(id="c1"))
    storage.update_challenge_status("c1", "active")
    assert "resolved_at" not in properties(driver)
    storage.update_challenge_status("c1", "resolved", None, "2026-05-03T12:00:00")
    assert properties(driver)["resolved_at"].to_native() == utc(2026, 5, 3, 12, 0)
    storage.update_challenge_status("c1", "reopened")
    storage.update_challenge_status("c1", "reopened", {"k": 1})
    after = properties(driver)
    assert after["resolved_at"].to_native() == utc(2026, 5, 3, 12, 0)
    assert after["status"] == "reopened"


@pytest.mark.parametrize("call, result", [
    (lambda s: s.update_challenge_synthesis("nobody", {"v": 1}), False),
    (lambda s: s.update_challenge_status("nobody", "resolved", {"k": 1}), False),
    (lambda s: s.update_challenge_status("nobody", "resolved"), True),
    (lambda s: s.update_challenge_resolution_attempt("nobody", {"n": 1}), False),
], ids=["synthesis", "status with metadata", "status alone", "attempt"])
def test_a_missing_challenge_is_not_created(storage, driver, log, call, result):
    assert call(storage) is result
    assert node_count(driver) == 0
    assert [level for level, _ in log.lines] == ([] if result else ["warning"])


def test_resolution_attempts_are_cut_to_two(storage, driver, log):
    storage.store_challenge(Challenge(id="c1"))
    before = properties(driver)
    for n in (1, 2, 3):
        assert storage.update_challenge_resolution_attempt("c1", {"n": n}) is True
    after = properties(driver)
    assert json.loads(after["resolution_attempts"]) == [{"n": 2}, {"n": 3}]
    assert without(after, "resolution_attempts", "updated_at") == \
        without(before, "resolution_attempts", "updated_at")


@pytest.mark.parametrize("call, prop, expected", [
    (lambda s: s.update_challenge_synthesis("c1", {"v": 1}), "synthesis_history", '[{"v": 1}]'),
    (lambda s: s.update_challenge_status("c1", "s", {"k": 1}), "metadata", '{"k": 1}'),
    (lambda s: s.update_challenge_resolution_attempt("c1", {"n": 1}), "resolution_attempts",
     '[{"n": 1}]'),
], ids=["synthesis", "status", "attempt"])
def test_stored_text_that_is_not_json_is_replaced(storage, driver, log, call, prop, expected):
    driver.execute_query(f"CREATE (:Challenge {{id: 'c1', {prop}: 'not json'}})")
    assert call(storage) is True
    assert properties(driver)[prop] == expected and log.lines == []


def test_a_later_store_replaces_what_the_updates_wrote(storage, driver, log):
    storage.store_challenge(Challenge(id="c1"))
    storage.update_challenge_synthesis("c1", {"v": 1})
    storage.update_challenge_status("c1", "resolved", {"k": 1}, "2026-05-03T12:00:00")
    storage.update_challenge_resolution_attempt("c1", {"n": 1})
    assert storage.store_challenge(Challenge(id="c1", metadata={"own": True})) is True
    after = properties(driver)
    assert {k: after.get(k) for k in ["synthesis_history", "latest_synthesis", "status",
                                      "metadata", "resolved_at", "resolution_attempts"]} == {
        "synthesis_history": "[]", "latest_synthesis": None, "status": "open",
        "metadata": '{"own": true}', "resolved_at": None, "resolution_attempts": "[]",
    }
