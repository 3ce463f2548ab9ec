"""GraphStorage.store_challenge against the fake driver."""

from datetime import datetime, timezone
from types import SimpleNamespace

import pytest

from quillaren.sdk.structures.nodes import Challenge, NodeStatus
from recording import Reads
from statement_text import statement


def store_challenge_query():
    a, b, c = 20, 24, 28
    return statement([
        (a, "MERGE (c:Challenge {id: $id})"), (a, "SET c.statement = $statement,"),
        (b, "c.challenge_type = $challenge_type,"), (b, "c.priority = $priority,"),
        (b, "c.status = $status,"), (b, "c.parent_context = $parent_context,"),
        (b, "c.parent_id = $parent_id,"), (b, "c.parent_type = $parent_type,"),
        (b, "c.depth = $depth,"), (b, "c.sub_challenges = $sub_challenges,"),
        (b, "c.resolution_attempts = $resolution_attempts,"),
        (b, "c.synthesis_history = $synthesis_history,"),
        (b, "c.latest_synthesis = $latest_synthesis,"), (b, "c.metadata = $metadata,"),
        (b, "c.investigation_id = $investigation_id,"),
        (b, "c.created_at = datetime($created_at),"),
        (b, "c.resolved_at = CASE WHEN $resolved_at IS NOT NULL"),
        (c, "THEN datetime($resolved_at) ELSE NULL END,"),
        (b, "c.updated_at = datetime()"), (0, ""),
        (a, "WITH c"), (a, "OPTIONAL MATCH (i:Investigation {id: $investigation_id})"),
        (a, "WHERE $investigation_id IS NOT NULL"),
        (a, "FOREACH (_ IN CASE WHEN i IS NOT NULL THEN [1] ELSE [] END |"),
        (b, "MERGE (i)-[:HAS_CHALLENGE]->(c)"), (a, ")"), (0, ""),
        (a, "WITH c"), (a, "OPTIONAL MATCH (n:ResearchNode {id: $node_id})"),
        (a, "FOREACH (_ IN CASE WHEN n IS NOT NULL THEN [1] ELSE [] END |"),
        (b, "MERGE (n)-[:IDENTIFIED]->(c)"), (a, ")"), (0, ""),
        (a, "WITH c"), (a, "OPTIONAL MATCH (parent:Challenge {id: $parent_id})"),
        (a, "WHERE $parent_type = 'challenge'"),
        (a, "FOREACH (_ IN CASE WHEN parent IS NOT NULL THEN [1] ELSE [] END |"),
        (b, "MERGE (parent)-[:HAS_CHILD]->(c)"), (a, ")"),
    ], 16)


# In the order the store encodes them.
JSON_ATTRIBUTES = ["synthesis_history", "latest_synthesis", "resolution_attempts",
                   "sub_challenges", "metadata"]

FULL = Challenge(
    id="c1", statement="s", challenge_type="gap", priority="high", status=NodeStatus.ACTIVE,
    parent_context="ctx", parent_id="c0", parent_type="challenge", depth=2,
    sub_challenges=["c2", "ü"], resolution_attempts=[{"n": 1}, {"n": 2}, {"n": 3}],
    synthesis_history=[{"v": 1}], latest_synthesis={"v": 1}, metadata={"k": 1, "a": [2]},
    created_at=datetime(2026, 5, 1, 9, 15, 30),
    resolved_at=datetime(2026, 5, 2, 10, 0, tzinfo=timezone.utc))


def params_of(fake):
    [(_, params)] = fake.runs
    return dict(params)


def test_statement_and_parameters(graph, fake, log):
    assert graph.GraphStorage(fake, "inv").store_challenge(FULL, None, "n1") is True
    assert fake.steps() == ["session", "enter", "run", "consume", "exit"]
    [(text, params)] = fake.runs
    assert text == store_challenge_query()
    assert params == [
        ("id", "c1"), ("statement", "s"), ("challenge_type", "gap"), ("priority", "high"),
        ("status", "active"), ("parent_context", "ctx"), ("parent_id", "c0"),
        ("parent_type", "challenge"), ("depth", 2), ("sub_challenges", '["c2", "\\u00fc"]'),
        ("resolution_attempts", '[{"n": 2}, {"n": 3}]'), ("synthesis_history", '[{"v": 1}]'),
        ("latest_synthesis", '{"v": 1}'), ("metadata", '{"k": 1, "a": [2]}'),
        ("created_at", "2026-05-01T09:15:30"), ("resolved_at", "2026-05-02T10:00:00+00:00"),
        ("investigation_id", "inv"), ("node_id", "n1"),
    ]
    assert fake.exits == [(None, None, None)]
    assert log.lines == []


@pytest.mark.parametrize("inv, before", [("inv", []), (None, ["id"])])
def test_reads_in_order_encoding_before_the_session(graph, fake, log, inv, before):
    graph.GraphStorage(fake, inv).store_challenge(Reads(FULL, fake.events))
    reads = [e[1] if e[0] == "read" else e[0] for e in fake.events]
    # The warning reads the id first; a true JSON attribute is read for its test and again.
    assert reads == before + [name for a in JSON_ATTRIBUTES for name in (a, a)] + [
        "session", "enter",
        "id", "statement", "challenge_type", "priority", "status", "parent_context",
        "parent_id", "parent_type", "depth", "created_at", "created_at",
        "resolved_at", "resolved_at", "run", "consume", "exit",
    ]


@pytest.mark.parametrize("attempts, stored", [
    ([{"n": i} for i in range(1, 6)], '[{"n": 4}, {"n": 5}]'),
    ([{"n": 1}], '[{"n": 1}]'),
    ([], "[]"),
    (None, "[]"),
    (("a", "b", "c"), '["b", "c"]'),
])
def test_only_the_last_two_attempts_are_stored(graph, fake, log, attempts, stored):
    before = list(attempts) if attempts is not None else None
    challenge = Challenge(id="c", resolution_attempts=attempts)
    assert graph.GraphStorage(fake, "inv").store_challenge(challenge) is True
    assert params_of(fake)["resolution_attempts"] == stored
    assert (list(attempts) if attempts is not None else None) == before


@pytest.mark.parametrize("empty", [None, [], {}, (), "", 0])
def test_false_json_attributes_take_their_own_fallbacks(graph, fake, log, empty):
    challenge = Challenge(id="c", **{name: empty for name in JSON_ATTRIBUTES})
    assert graph.GraphStorage(fake, "inv").store_challenge(challenge) is True
    params = params_of(fake)
    assert [params[name] for name in JSON_ATTRIBUTES] == ["[]", None, "[]", "[]", "{}"]


def test_times(graph, fake, log):
    before = datetime.now()
    graph.GraphStorage(fake, "inv").store_challenge(Challenge(id="c"))
    params = params_of(fake)
    stamp = datetime.fromisoformat(params["created_at"])
    assert stamp.tzinfo is None and before <= stamp <= datetime.now()
    assert params["resolved_at"] is None


@pytest.mark.parametrize("argument, instance, used, warned", [
    ("arg", "own", "arg", False),
    ("", "own", "own", False),
    (None, None, None, True),
    (0, "", "", True),
])
def test_effective_investigation_id_and_warning(graph, fake, log, argument, instance, used, warned):
    storage = graph.GraphStorage(fake, instance)
    assert storage.store_challenge(Challenge(id="c9"), investigation_id=argument) is True
    assert params_of(fake)["investigation_id"] == used
    expected = [("warning", "store_challenge called without investigation_id for challenge c9")]
    assert log.lines == (expected if warned else [])


@pytest.mark.parametrize("name", JSON_ATTRIBUTES)
def test_encoder_rejection_is_caught_before_any_session(graph, fake, log, name):
    challenge = Challenge(id="c", **{name: [{object()}] if name == "resolution_attempts"
                                     else {object()}})
    assert graph.GraphStorage(fake, "inv").store_challenge(challenge) is False
    assert log.lines == [
        ("error", "Failed to store challenge: Object of type set is not JSON serializable")]
    assert fake.events == []


def test_attempts_that_cannot_be_sliced(graph, fake, log):
    challenge = Challenge(id="c", resolution_attempts={"a": 1})
    assert graph.GraphStorage(fake, "inv").store_challenge(challenge) is False
    [(level, line)] = log.lines
    assert level == "error" and line.startswith("Failed to store challenge: ")
    assert fake.events == []


@pytest.mark.parametrize("challenge, message", [
    (Challenge(id="c", status=None), "'NoneType' object has no attribute 'value'"),
    (Challenge(id="c", status="open"), "'str' object has no attribute 'value'"),
    (Challenge(id="c", created_at="2026-01-01"), "'str' object has no attribute 'isoformat'"),
    (Challenge(id="c", resolved_at="2026-01-01"), "'str' object has no attribute 'isoformat'"),
])
def test_bad_values_open_and_close_the_session_without_a_statement(graph, fake, log, challenge,
                                                                   message):
    assert graph.GraphStorage(fake, "inv").store_challenge(challenge) is False
    assert log.lines == [("error", "Failed to store challenge: " + message)]
    assert fake.steps() == ["session", "enter", "exit"]
    assert fake.exits[0][0] is AttributeError


def test_item_without_id(graph, fake, log):
    no_id = SimpleNamespace(**{k: v for k, v in vars(FULL).items() if k != "id"})
    message = "'types.SimpleNamespace' object has no attribute 'id'"
    # With an id to link to, the missing id is met inside the session and caught...
    assert graph.GraphStorage(fake, "inv").store_challenge(no_id) is False
    assert log.lines == [("error", "Failed to store challenge: " + message)]
    assert fake.steps() == ["session", "enter", "exit"]
    # ...without one, the warning needs it first, before the handler.
    with pytest.raises(AttributeError, match=message):
        graph.GraphStorage(fake, None).store_challenge(no_id)
    assert len(fake.steps()) == 3 and len(log.lines) == 1


def test_warning_runs_before_the_handler(graph, fake, log, monkeypatch):
    def refuse(line):
        raise RuntimeError("log down")

    monkeypatch.setattr(log, "warning", refuse)
    with pytest.raises(RuntimeError, match="log down"):
        graph.GraphStorage(fake, None).store_challenge(FULL)
    assert fake.events == [] and log.lines == []
