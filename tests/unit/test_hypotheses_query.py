"""get_hypotheses against the fake driver."""

import pytest

from quillaren.sdk.structures.nodes import Hypothesis, NodeStatus
from statement_text import statement


def hypotheses_query(match):
    return statement([
        (20, match), (20, "RETURN h.id as id, h.statement as statement, h.rationale as rationale,"),
        (27, "h.test as test, h.confidence as confidence, h.status as status,"),
        (27, "h.parent_id as parent_id, h.parent_type as parent_type"),
        (20, "ORDER BY h.confidence DESC"), (20, "LIMIT $limit"),
    ], 16)


INVESTIGATION_QUERY = hypotheses_query(
    "MATCH (i:Investigation {id: $investigation_id})-[:HAS_HYPOTHESIS]->(h:Hypothesis)")
ALL_QUERY = hypotheses_query("MATCH (h:Hypothesis)")


def row(**changes):
    base = {"id": "h1", "statement": "s", "rationale": "r", "test": "t", "confidence": 0.7,
            "status": "active", "parent_id": "c1", "parent_type": "challenge"}
    return {**base, **changes}


@pytest.mark.parametrize("args, text, params", [
    (("inv",), INVESTIGATION_QUERY, [("investigation_id", "inv"), ("limit", 100)]),
    (("inv", 5), INVESTIGATION_QUERY, [("investigation_id", "inv"), ("limit", 5)]),
    ((), ALL_QUERY, [("limit", 100)]),
    ((None, 7), ALL_QUERY, [("limit", 7)]),
    (("",), ALL_QUERY, [("limit", 100)]),
    ((0,), ALL_QUERY, [("limit", 100)]),
])
def test_statement_and_parameters(graph, fake, log, args, text, params):
    fake.results = [[row()]]
    found = graph.get_hypotheses(fake, *args)
    assert found == [Hypothesis(id="h1", statement="s", rationale="r", test="t", confidence=0.7,
                                status=NodeStatus.ACTIVE, parent_id="c1",
                                parent_type="challenge")]
    assert fake.runs == [(text, params)]
    assert fake.steps() == ["session", "enter", "run", "iter", "exit"]
    assert fake.exits == [(None, None, None)] and log.lines == []


@pytest.mark.parametrize("limit", [0, -1, "ten", 2.5, None])
def test_limit_is_passed_unchanged(graph, fake, log, limit):
    graph.get_hypotheses(fake, "inv", limit)
    assert fake.runs[0][1][1][1] is limit


@pytest.mark.parametrize("false", [None, "", 0, 0.0, False])
def test_defaults_replace_any_false_value(graph, fake, log, false):
    fake.results = [[row(statement=false, confidence=false, status=false, rationale=false)]]
    [found] = graph.get_hypotheses(fake)
    assert (found.statement, found.status) == ("", NodeStatus.OPEN)
    assert found.rationale is false
    # A stored confidence is kept, 0.0 too; only a missing one is 0.5.
    assert found.confidence == 0.5 if false is None else found.confidence is false


def test_order_of_records_is_kept(graph, fake, log):
    fake.results = [[row(id="a", confidence=0.1), row(id="b", confidence=0.9), row(id="c")]]
    assert [h.id for h in graph.get_hypotheses(fake)] == ["a", "b", "c"]


def test_globals_are_looked_up_per_record(graph, fake, log, monkeypatch):
    calls = []

    def hypothesis(*args, **kwargs):
        calls.append(("Hypothesis", args, list(kwargs)))
        return kwargs["id"]

    def node_status(*args, **kwargs):
        calls.append(("NodeStatus", args, list(kwargs)))
        return args[0]

    monkeypatch.setattr(graph, "Hypothesis", hypothesis)
    monkeypatch.setattr(graph, "NodeStatus", node_status)
    fake.results = [[row(id="a"), row(id="b", status="")]]
    assert graph.get_hypotheses(fake) == ["a", "b"]
    keywords = ["id", "statement", "rationale", "test", "confidence", "status", "parent_id",
                "parent_type"]
    assert calls == [("NodeStatus", ("active",), []), ("Hypothesis", (), keywords),
                     ("NodeStatus", ("open",), []), ("Hypothesis", (), keywords)]


PREFIX = "Failed to get hypotheses: "


def test_one_rejected_status_empties_the_answer(graph, fake, log):
    fake.results = [[row(id="a"), row(id="b", status="bogus"), row(id="c")]]
    found = graph.get_hypotheses(fake, "inv")
    assert found == [] and type(found) is list
    assert log.lines == [("error", PREFIX + "'bogus' is not a valid NodeStatus")]
    assert fake.exits[0][0] is ValueError


@pytest.mark.parametrize("name", ["Hypothesis", "NodeStatus"])
def test_missing_global_is_caught(graph, fake, log, monkeypatch, name):
    monkeypatch.delattr(graph, name)
    fake.results = [[row()]]
    assert graph.get_hypotheses(fake) == []
    assert log.lines == [("error", PREFIX + f"name '{name}' is not defined")]


class Unanswerable:
    def __bool__(self):
        raise RuntimeError("no truth")


def test_the_id_is_truth_tested_inside_the_session(graph, fake, log):
    assert graph.get_hypotheses(fake, Unanswerable()) == []
    assert fake.steps() == ["session", "enter", "exit"] and fake.exits[0][0] is RuntimeError
    assert log.lines == [("error", PREFIX + "no truth")]


def test_suppressed_failure_is_none_without_a_line(graph, fake, log):
    fake.results = [[row(status="bogus")]]
    fake.suppress = True
    assert graph.get_hypotheses(fake) is None
    assert log.lines == []
