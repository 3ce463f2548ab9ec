"""GraphStorage.get_findings against the recording fake driver."""

import pytest

from quillaren.sdk.structures import nodes
from recording import RecordingNode


def statement(lines, indent=24, end=20):
    return "\n" + "".join(" " * indent + line + "\n" for line in lines) + " " * end


TAIL = ["WHERE f.confidence >= $min_confidence", "RETURN f", "ORDER BY f.confidence DESC",
        "LIMIT $limit"]
INVESTIGATION_QUERY = statement(
    ["MATCH (i:Investigation {id: $investigation_id})-[:HAS_FINDING]->(f:Finding)"] + TAIL)
ALL_QUERY = statement(["MATCH (f:Finding)"] + TAIL)


def node(**props):
    return {"id": "f1", "statement": "s", "confidence": 0.5, **props}


@pytest.mark.parametrize(
    "instance_id, argument, query, params",
    [
        (None, None, ALL_QUERY, []),
        (None, "", ALL_QUERY, []),
        ("", "", ALL_QUERY, []),
        (0, 0, ALL_QUERY, []),
        ("inv-1", None, INVESTIGATION_QUERY, [("investigation_id", "inv-1")]),
        ("inv-1", "", INVESTIGATION_QUERY, [("investigation_id", "inv-1")]),
        ("inv-1", "inv-2", INVESTIGATION_QUERY, [("investigation_id", "inv-2")]),
        (None, "inv-2", INVESTIGATION_QUERY, [("investigation_id", "inv-2")]),
    ],
)
def test_statement_and_parameters(graph, log, fake, instance_id, argument, query, params):
    storage = graph.GraphStorage(fake, instance_id)
    assert storage.get_findings(argument) == []
    assert fake.runs == [(query, params + [("min_confidence", 0.0), ("limit", 100)])]
    assert fake.steps() == ["session", "enter", "run", "iter", "exit"]
    assert fake.exits == [(None, None, None)]
    assert log.lines == []


def test_threshold_and_limit_are_passed_unchanged(graph, log, fake):
    threshold, limit = object(), object()
    graph.GraphStorage(fake, "inv").get_findings(None, threshold, limit)
    (_, params), = fake.runs
    assert [k for k, _ in params] == ["investigation_id", "min_confidence", "limit"]
    assert params[1][1] is threshold and params[2][1] is limit


def test_node_is_read_in_order_with_get_looked_up_per_call(graph, log, fake):
    events = []
    props = {"id": "f1", "statement": "s", "confidence": 0.9, "category": "c"}
    fake.results = [[{"f": RecordingNode(events, props)}]]
    (finding,) = graph.GraphStorage(fake).get_findings()
    assert events == [
        ("item", "id"), ("item", "statement"), ("item", "confidence"),
        ("lookup get",), ("get", "evidence"),
        ("lookup get",), ("get", "category", "finding"),
        ("lookup get",), ("get", "source"),
    ]
    assert (finding.id, finding.category, finding.evidence) == ("f1", "c", None)


@pytest.mark.parametrize(
    "props, expected",
    [
        ({}, {"evidence": None, "category": "finding", "source": None}),
        ({"evidence": "", "category": "", "source": ""}, {"evidence": "", "category": "", "source": ""}),
        ({"evidence": "e", "category": "insight", "source": "web", "confidence": 0},
         {"evidence": "e", "category": "insight", "source": "web", "confidence": 0}),
    ],
)
def test_conversion_and_defaults(graph, log, fake, props, expected):
    stored = node(explanation="not read back", tags="[]", **props)
    fake.results = [[{"f": stored}]]
    (finding,) = graph.GraphStorage(fake).get_findings()
    assert type(finding) is nodes.Finding
    want = {"id": "f1", "statement": "s", "confidence": 0.5, **expected}
    assert {k: getattr(finding, k) for k in want} == want
    # Nothing else of the node comes back: the class defaults stay.
    assert finding.explanation is None and finding.tags == []


def test_finding_built_with_keywords_through_late_lookup(graph, log, fake, monkeypatch):
    calls = []

    def second(*args, **kwargs):
        calls.append(("second", args, list(kwargs)))
        return "built by second"

    def first(*args, **kwargs):
        calls.append(("first", args, list(kwargs)))
        monkeypatch.setattr(graph, "Finding", second)  # the next record sees the new global
        return "built by first"

    monkeypatch.setattr(graph, "Finding", first)
    fake.results = [[{"f": node()}, {"f": node(id="f2")}]]
    assert graph.GraphStorage(fake).get_findings() == ["built by first", "built by second"]
    keywords = ["id", "statement", "confidence", "evidence", "category", "source"]
    assert calls == [("first", (), keywords), ("second", (), keywords)]


@pytest.mark.parametrize("missing", ["id", "statement"])
def test_one_bad_node_empties_the_answer(graph, log, fake, missing):
    bad = node()
    del bad[missing]
    fake.results = [[{"f": node(id="a")}, {"f": bad}, {"f": node(id="c")}]]
    result = graph.GraphStorage(fake).get_findings()
    assert result == []
    assert log.lines == [("error", f"Failed to get findings: '{missing}'")]
    (exit_type, exit_value, _), = fake.exits
    assert exit_type is KeyError and str(exit_value) == f"'{missing}'"


def test_missing_finding_global_is_caught(graph, log, fake, monkeypatch):
    monkeypatch.delattr(graph, "Finding")
    fake.results = [[{"f": node()}]]
    assert graph.GraphStorage(fake).get_findings() == []
    assert log.lines == [("error", "Failed to get findings: name 'Finding' is not defined")]
