"""GraphStorage.store_finding against the fake driver."""

from datetime import datetime

import pytest

from quillaren.sdk.structures.nodes import Finding
from statement_text import statement


def store_finding_query():
    a, b = 20, 24
    return statement([
        (a, "MERGE (f:Finding {id: $id})"), (a, "SET f.statement = $statement,"),
        (b, "f.confidence = $confidence,"), (b, "f.evidence = $evidence,"),
        (b, "f.category = $category,"), (b, "f.source = $source,"),
        (b, "f.explanation = $explanation,"), (b, "f.reasoning = $reasoning,"),
        (b, "f.tags = $tags,"), (b, "f.source_context = $source_context,"),
        (b, "f.sources = $sources,"), (b, "f.parent_id = $parent_id,"),
        (b, "f.parent_type = $parent_type,"), (b, "f.investigation_id = $investigation_id,"),
        (b, "f.created_at = datetime($created_at),"), (b, "f.updated_at = datetime()"), (0, ""),
        (a, "WITH f"), (a, "OPTIONAL MATCH (i:Investigation {id: $investigation_id})"),
        (a, "WHERE $investigation_id IS NOT NULL"),
        (a, "FOREACH (_ IN CASE WHEN i IS NOT NULL THEN [1] ELSE [] END |"),
        (b, "MERGE (i)-[:HAS_FINDING]->(f)"), (a, ")"), (0, ""),
        (a, "WITH f"), (a, "OPTIONAL MATCH (n:ResearchNode {id: $node_id})"),
        (a, "FOREACH (_ IN CASE WHEN n IS NOT NULL THEN [1] ELSE [] END |"),
        (b, "MERGE (n)-[:DISCOVERED]->(f)"), (a, ")"), (0, ""),
        (a, "WITH f"), (a, "OPTIONAL MATCH (parent:Challenge {id: $parent_id})"),
        (a, "WHERE $parent_type = 'challenge'"),
        (a, "FOREACH (_ IN CASE WHEN parent IS NOT NULL THEN [1] ELSE [] END |"),
        (b, "MERGE (parent)-[:HAS_FINDING]->(f)"), (a, ")"),
    ], 16)


FULL = Finding(
    id="f1", statement="s", confidence=0.7, evidence="e", category="cat", source="src",
    explanation="x", reasoning="r", tags=["t", "ü"], source_context="ctx",
    sources=[{"url": "u"}], parent_id="c1", parent_type="challenge",
    created_at=datetime(2026, 5, 1, 12, 30))


def test_statement_and_parameters(graph, fake, log):
    assert graph.GraphStorage(fake, "inv").store_finding(FULL, None, "n1") is True
    assert fake.steps() == ["session", "enter", "run", "consume", "exit"]
    [(text, params)] = fake.runs
    assert text == store_finding_query()
    assert params == [
        ("id", "f1"), ("statement", "s"), ("confidence", 0.7), ("evidence", "e"),
        ("category", "cat"), ("source", "src"), ("explanation", "x"), ("reasoning", "r"),
        ("tags", '["t", "\\u00fc"]'), ("source_context", "ctx"), ("sources", '[{"url": "u"}]'),
        ("parent_id", "c1"), ("parent_type", "challenge"), ("created_at", "2026-05-01T12:30:00"),
        ("investigation_id", "inv"), ("node_id", "n1"),
    ]
    assert fake.exits == [(None, None, None)]
    assert log.lines == []


@pytest.mark.parametrize("empty", [None, [], (), "", 0])
def test_false_tags_and_sources_become_empty_lists(graph, fake, log, empty):
    graph.GraphStorage(fake, "inv").store_finding(Finding(id="f", tags=empty, sources=empty))
    params = dict(fake.runs[0][1])
    assert (params["tags"], params["sources"]) == ("[]", "[]")


def test_missing_created_at_is_the_current_local_time(graph, fake, log):
    before = datetime.now()
    graph.GraphStorage(fake, "inv").store_finding(Finding(id="f"))
    stamp = datetime.fromisoformat(dict(fake.runs[0][1])["created_at"])
    assert stamp.tzinfo is None and before <= stamp <= datetime.now()


@pytest.mark.parametrize("argument, instance, used, warned", [
    ("arg", "own", "arg", False),
    ("", "own", "own", False),
    (0, "own", "own", False),
    (None, None, None, True),
    ("", "", "", True),
])
def test_effective_investigation_id_and_warning(graph, fake, log, argument, instance, used, warned):
    assert graph.GraphStorage(fake, instance).store_finding(Finding(id="f9"), argument) is True
    assert dict(fake.runs[0][1])["investigation_id"] == used
    expected = [("warning", "store_finding called without investigation_id for finding f9")]
    assert log.lines == (expected if warned else [])


def test_instance_attributes_are_read_at_each_use(graph, fake, log):
    storage = graph.GraphStorage(None, "old")
    storage.driver, storage.investigation_id = fake, "new"
    assert storage.store_finding(Finding(id="f")) is True
    assert dict(fake.runs[0][1])["investigation_id"] == "new"


def test_encoding_runs_before_the_handler(graph, fake, log):
    with pytest.raises(TypeError, match="not JSON serializable"):
        graph.GraphStorage(fake, "inv").store_finding(Finding(id="f", tags={object()}))
    assert fake.events == [] and log.lines == []


@pytest.mark.parametrize("finding, message", [
    (Finding(id="f", created_at="2026-01-01"), "'str' object has no attribute 'isoformat'"),
    (object(), "'object' object has no attribute 'tags'"),
])
def test_bad_items(graph, fake, log, finding, message):
    storage = graph.GraphStorage(fake, "inv")
    if isinstance(finding, Finding):
        assert storage.store_finding(finding) is False
        assert log.lines == [("error", "Failed to store finding: " + message)]
        assert fake.runs == [] and len(fake.exits) == 1
    else:
        with pytest.raises(AttributeError, match=message):
            storage.store_finding(finding)


def test_missing_datetime_global_is_caught(graph, fake, log, monkeypatch):
    monkeypatch.delattr(graph, "datetime")
    assert graph.GraphStorage(fake, "inv").store_finding(Finding(id="f")) is False
    assert log.lines == [("error", "Failed to store finding: name 'datetime' is not defined")]
