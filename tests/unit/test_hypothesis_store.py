"""GraphStorage.store_hypothesis against the fake driver."""

from datetime import datetime
from types import SimpleNamespace

import pytest

from quillaren.sdk.structures.nodes import Hypothesis, NodeStatus
from recording import Reads
from statement_text import statement


def store_hypothesis_query():
    a, b = 20, 24
    return statement([
        (a, "MERGE (h:Hypothesis {id: $id})"), (a, "SET h.statement = $statement,"),
        (b, "h.rationale = $rationale,"), (b, "h.test = $test,"),
        (b, "h.confidence = $confidence,"), (b, "h.parent_id = $parent_id,"),
        (b, "h.parent_type = $parent_type,"), (b, "h.status = $status,"),
        (b, "h.investigation_id = $investigation_id,"),
        (b, "h.created_at = datetime($created_at),"), (b, "h.updated_at = datetime(),"),
        (b, "h.explanation = $explanation,"), (b, "h.reasoning = $reasoning,"),
        (b, "h.tags = $tags,"), (b, "h.sources = $sources,"),
        (b, "h.evidence_text = $evidence_text,"), (b, "h.source_context = $source_context,"),
        (b, "h.category = $category,"), (b, "h.metadata = $metadata,"),
        (b, "h.supporting_evidence = $supporting_evidence,"),
        (b, "h.contradicting_evidence = $contradicting_evidence"), (0, ""),
        (a, "WITH h"), (a, "OPTIONAL MATCH (i:Investigation {id: $investigation_id})"),
        (a, "WHERE $investigation_id IS NOT NULL"),
        (a, "FOREACH (_ IN CASE WHEN i IS NOT NULL THEN [1] ELSE [] END |"),
        (b, "MERGE (i)-[:HAS_HYPOTHESIS]->(h)"), (a, ")"), (0, ""),
        (a, "WITH h"), (a, "OPTIONAL MATCH (parent_c:Challenge {id: $parent_id})"),
        (a, "WHERE $parent_type = 'challenge'"),
        (a, "FOREACH (_ IN CASE WHEN parent_c IS NOT NULL THEN [1] ELSE [] END |"),
        (b, "MERGE (parent_c)-[:HAS_HYPOTHESIS]->(h)"), (a, ")"), (0, ""),
        (a, "WITH h"), (a, "OPTIONAL MATCH (parent_f:Finding {id: $parent_id})"),
        (a, "WHERE $parent_type = 'finding'"),
        (a, "FOREACH (_ IN CASE WHEN parent_f IS NOT NULL THEN [1] ELSE [] END |"),
        (b, "MERGE (parent_f)-[:INSPIRED]->(h)"), (a, ")"),
    ], 16)


JSON_ATTRIBUTES = ["tags", "sources", "metadata", "supporting_evidence", "contradicting_evidence"]

FULL = Hypothesis(
    id="h1", statement="s", rationale="why", test="how", confidence=0.8, parent_id="f1",
    parent_type="finding", status=NodeStatus.ACTIVE, created_at=datetime(2026, 5, 1, 9, 15, 30),
    explanation="x", reasoning="r", tags=["t", "ü"], sources=[{"url": "u"}],
    evidence_text="ev", source_context="ctx", category="cat", metadata={"k": 1, "a": [2]},
    supporting_evidence=["pro"], contradicting_evidence=["con"])


def test_statement_and_parameters(graph, fake, log):
    assert graph.GraphStorage(fake, "inv").store_hypothesis(FULL) is True
    assert fake.steps() == ["session", "enter", "run", "consume", "exit"]
    [(text, params)] = fake.runs
    assert text == store_hypothesis_query()
    assert params == [
        ("id", "h1"), ("statement", "s"), ("rationale", "why"), ("test", "how"),
        ("confidence", 0.8), ("parent_id", "f1"), ("parent_type", "finding"),
        ("status", "active"), ("created_at", "2026-05-01T09:15:30"), ("investigation_id", "inv"),
        ("explanation", "x"), ("reasoning", "r"), ("tags", '["t", "\\u00fc"]'),
        ("sources", '[{"url": "u"}]'), ("evidence_text", "ev"), ("source_context", "ctx"),
        ("category", "cat"), ("metadata", '{"k": 1, "a": [2]}'),
        ("supporting_evidence", '["pro"]'), ("contradicting_evidence", '["con"]'),
    ]
    assert fake.exits == [(None, None, None)]
    assert log.lines == []


def test_reads_in_order_encoding_before_the_session(graph, fake, log):
    graph.GraphStorage(fake, "inv").store_hypothesis(Reads(FULL, fake.events))
    reads = [e[1] if e[0] == "read" else e[0] for e in fake.events]
    # A true JSON attribute is read twice: once for its test, once to encode it.
    assert reads == [name for a in JSON_ATTRIBUTES for name in (a, a)] + [
        "session", "enter",
        "id", "statement", "rationale", "test", "confidence", "parent_id", "parent_type",
        "status", "created_at", "created_at",
        "explanation", "reasoning", "evidence_text", "source_context", "category",
        "run", "consume", "exit",
    ]


@pytest.mark.parametrize("empty", [None, [], {}, (), "", 0])
def test_false_json_attributes_become_null(graph, fake, log, empty):
    hypothesis = Hypothesis(id="h", **{name: empty for name in JSON_ATTRIBUTES})
    assert graph.GraphStorage(fake, "inv").store_hypothesis(hypothesis) is True
    params = dict(fake.runs[0][1])
    assert [params[name] for name in JSON_ATTRIBUTES] == [None] * 5


def test_missing_created_at_is_the_current_local_time(graph, fake, log):
    before = datetime.now()
    graph.GraphStorage(fake, "inv").store_hypothesis(Hypothesis(id="h"))
    stamp = datetime.fromisoformat(dict(fake.runs[0][1])["created_at"])
    assert stamp.tzinfo is None and before <= stamp <= datetime.now()


@pytest.mark.parametrize("argument, instance, used, warned", [
    ("arg", "own", "arg", False),
    ("", "own", "own", False),
    (None, None, None, True),
    ("", "", "", True),
])
def test_effective_investigation_id_and_warning(graph, fake, log, argument, instance, used, warned):
    storage = graph.GraphStorage(fake, instance)
    assert storage.store_hypothesis(Hypothesis(id="h9"), investigation_id=argument) is True
    assert dict(fake.runs[0][1])["investigation_id"] == used
    expected = [("warning", "store_hypothesis called without investigation_id for hypothesis h9")]
    assert log.lines == (expected if warned else [])


@pytest.mark.parametrize("name", JSON_ATTRIBUTES)
def test_encoder_rejection_is_caught_before_any_session(graph, fake, log, name):
    hypothesis = Hypothesis(id="h", **{name: {object()}})
    assert graph.GraphStorage(fake, "inv").store_hypothesis(hypothesis) is False
    assert log.lines == [
        ("error", "Failed to store hypothesis: Object of type set is not JSON serializable")]
    assert fake.events == []


@pytest.mark.parametrize("hypothesis, message", [
    (Hypothesis(id="h", status=None), "'NoneType' object has no attribute 'value'"),
    (Hypothesis(id="h", created_at="2026-01-01"), "'str' object has no attribute 'isoformat'"),
])
def test_bad_values_open_and_close_the_session_without_a_statement(graph, fake, log, hypothesis,
                                                                   message):
    assert graph.GraphStorage(fake, "inv").store_hypothesis(hypothesis) is False
    assert log.lines == [("error", "Failed to store hypothesis: " + message)]
    assert fake.steps() == ["session", "enter", "exit"]
    assert fake.exits[0][0] is AttributeError


def test_item_without_id(graph, fake, log):
    no_id = SimpleNamespace(**{k: v for k, v in vars(FULL).items() if k != "id"})
    message = "'types.SimpleNamespace' object has no attribute 'id'"
    # With an id to link to, the missing id is met inside the session and caught...
    assert graph.GraphStorage(fake, "inv").store_hypothesis(no_id) is False
    assert log.lines == [("error", "Failed to store hypothesis: " + message)]
    assert fake.steps() == ["session", "enter", "exit"]
    # ...without one, the warning needs it first, before the handler.
    with pytest.raises(AttributeError, match=message):
        graph.GraphStorage(fake, None).store_hypothesis(no_id)
    assert len(fake.steps()) == 3 and len(log.lines) == 1
