"""load_investigation_state against the fake driver."""

import pytest

from quillaren.sdk.structures.nodes import Challenge, Finding, Hypothesis, NodeStatus
from statement_text import statement


def list_query(match, columns, order):
    return statement([(16, match), (16, "RETURN " + columns[0]), (23, columns[1]),
                      (23, columns[2]), (16, order)], 12)


INVESTIGATION_QUERY = statement([
    (16, "MATCH (i:Investigation {id: $id})"), (16, "RETURN i.research_question as question,"),
    (23, "i.status as status,"), (23, "i.current_iteration as iteration,"),
    (23, "i.current_phase as phase,"), (23, "i.workspace as workspace,"),
    (23, "i.created_at as created_at,"), (23, "i.last_active as last_active"),
], 12)

FINDINGS_QUERY = list_query(
    "MATCH (i:Investigation {id: $id})-[:HAS_FINDING]->(f:Finding)",
    ["f.id as id, f.statement as statement, f.confidence as confidence,",
     "f.evidence as evidence, f.category as category, f.source as source,",
     "f.parent_id as parent_id, f.parent_type as parent_type"],
    "ORDER BY f.confidence DESC")

CHALLENGES_QUERY = list_query(
    "MATCH (i:Investigation {id: $id})-[:HAS_CHALLENGE]->(c:Challenge)",
    ["c.id as id, c.statement as statement, c.challenge_type as challenge_type,",
     "c.priority as priority, c.status as status, c.parent_context as parent_context,",
     "c.parent_id as parent_id, c.parent_type as parent_type, c.depth as depth"],
    "ORDER BY c.created_at")

HYPOTHESES_QUERY = list_query(
    "MATCH (i:Investigation {id: $id})-[:HAS_HYPOTHESIS]->(h:Hypothesis)",
    ["h.id as id, h.statement as statement, h.rationale as rationale,",
     "h.test as test, h.confidence as confidence, h.status as status,",
     "h.parent_id as parent_id, h.parent_type as parent_type"],
    "ORDER BY h.confidence DESC")

CREATED, ACTIVE = object(), object()  # stand for the driver's date-times, passed on untouched

RECORD = {"question": "why?", "status": "paused", "iteration": 3, "phase": "explore",
          "workspace": "ws", "created_at": CREATED, "last_active": ACTIVE}


def finding_row(**changes):
    row = {"id": "f1", "statement": "s", "confidence": 0.8, "evidence": "e", "category": "cat",
           "source": "src", "parent_id": "c1", "parent_type": "challenge"}
    return {**row, **changes}


def challenge_row(**changes):
    row = {"id": "c1", "statement": "s", "challenge_type": "gap", "priority": "high",
           "status": "blocked", "parent_context": "ctx", "parent_id": "n1",
           "parent_type": "node", "depth": 2}
    return {**row, **changes}


def hypothesis_row(**changes):
    row = {"id": "h1", "statement": "s", "rationale": "r", "test": "t", "confidence": 0.7,
           "status": "resolved", "parent_id": "f1", "parent_type": "finding"}
    return {**row, **changes}


def load(graph, fake, *lists, record=RECORD, ident="inv"):
    fake.results = [[record], *lists]
    return graph.load_investigation_state(fake, ident)


def test_four_statements_on_one_session(graph, fake, log):
    ident = "inv-7"
    state = load(graph, fake, [finding_row()], [challenge_row()], [hypothesis_row()], ident=ident)
    assert fake.steps() == ["session", "enter", "run", "single", "run", "iter", "run", "iter",
                            "run", "iter", "exit"]
    assert fake.runs == [(text, [("id", ident)]) for text in
                         (INVESTIGATION_QUERY, FINDINGS_QUERY, CHALLENGES_QUERY, HYPOTHESES_QUERY)]
    assert fake.exits == [(None, None, None)] and log.lines == []
    assert list(state) == ["id", "research_question", "status", "current_iteration",
                           "current_phase", "workspace", "created_at", "last_active", "findings",
                           "challenges", "hypotheses"]
    assert state["findings"] == [Finding(id="f1", statement="s", confidence=0.8, evidence="e",
                                         category="cat", source="src", parent_id="c1",
                                         parent_type="challenge")]
    assert state["challenges"] == [Challenge(
        id="c1", statement="s", challenge_type="gap", priority="high", status=NodeStatus.BLOCKED,
        parent_context="ctx", parent_id="n1", parent_type="node", depth=2)]
    assert state["hypotheses"] == [Hypothesis(
        id="h1", statement="s", rationale="r", test="t", confidence=0.7,
        status=NodeStatus.RESOLVED, parent_id="f1", parent_type="finding")]


def test_progress_fields_come_from_the_record_and_id_from_the_argument(graph, fake, log):
    ident = type("Ident", (str,), {})("inv")
    state = load(graph, fake, ident=ident)
    assert state["id"] is ident
    assert state["created_at"] is CREATED and state["last_active"] is ACTIVE
    keys = ("research_question", "status", "current_iteration", "current_phase", "workspace")
    assert [state[k] for k in keys] == ["why?", "paused", 3, "explore", "ws"]
    assert state["findings"] == state["challenges"] == state["hypotheses"] == []


@pytest.mark.parametrize("false", [None, "", 0, 0.0, False])
def test_defaults_replace_any_false_value(graph, fake, log, false):
    record = dict.fromkeys(RECORD, false)
    state = load(graph, fake, [finding_row(statement=false, confidence=false, category=false)],
                 [challenge_row(statement=false, challenge_type=false, priority=false,
                                status=false, depth=false)],
                 [hypothesis_row(statement=false, confidence=false, status=false)],
                 record=record)
    assert (state["status"], state["current_iteration"], state["current_phase"],
            state["workspace"]) == ("active", 0, "", "")
    assert type(state["current_iteration"]) is int
    # Values without a default go through as they are.
    assert state["research_question"] is false and state["created_at"] is false
    [finding], [challenge] = state["findings"], state["challenges"]
    [hypothesis] = state["hypotheses"]
    assert (finding.statement, finding.category) == ("", "finding")
    assert (challenge.statement, challenge.challenge_type, challenge.priority, challenge.status,
            challenge.depth) == ("", "unknown", "medium", NodeStatus.OPEN, 0)
    assert type(challenge.depth) is int
    assert (hypothesis.statement, hypothesis.status) == ("", NodeStatus.OPEN)
    # A stored confidence is kept, 0.0 too; only a missing one is 0.5.
    for item in (finding, hypothesis):
        assert item.confidence == 0.5 if false is None else item.confidence is false
    assert log.lines == []


class Recorder:
    """Stands in for a research-data class or NodeStatus and records how it is called."""

    def __init__(self, name, calls):
        self.name, self.calls = name, calls

    def __call__(self, *args, **kwargs):
        self.calls.append((self.name, args, list(kwargs)))
        return (self.name, args, kwargs)


def test_classes_are_looked_up_per_record_and_called_with_keywords(graph, fake, log, monkeypatch):
    calls = []
    for name in ("Finding", "Challenge", "Hypothesis", "NodeStatus"):
        monkeypatch.setattr(graph, name, Recorder(name, calls))
    state = load(graph, fake, [finding_row(), finding_row(id="f2")], [challenge_row()],
                 [hypothesis_row(status=None)])
    finding_keywords = ["id", "statement", "confidence", "evidence", "category", "source",
                        "parent_id", "parent_type"]
    assert calls == [
        ("Finding", (), finding_keywords), ("Finding", (), finding_keywords),
        ("NodeStatus", ("blocked",), []),
        ("Challenge", (), ["id", "statement", "challenge_type", "priority", "status",
                           "parent_context", "parent_id", "parent_type", "depth"]),
        ("NodeStatus", ("open",), []),
        ("Hypothesis", (), ["id", "statement", "rationale", "test", "confidence", "status",
                            "parent_id", "parent_type"]),
    ]
    assert state["challenges"][0][2]["status"] == ("NodeStatus", ("blocked",), {})


def test_records_keep_their_order_and_duplicates(graph, fake, log):
    rows = [finding_row(id="a", confidence=0.1), finding_row(id="b", confidence=0.9),
            finding_row(id="a", confidence=0.1)]
    state = load(graph, fake, rows)
    assert [f.id for f in state["findings"]] == ["a", "b", "a"]


@pytest.mark.parametrize("ident", ["nobody", None])
def test_unknown_investigation_is_none_after_the_first_statement(graph, fake, log, ident):
    fake.results = [[], [finding_row()]]
    assert graph.load_investigation_state(fake, ident) is None
    assert fake.steps() == ["session", "enter", "run", "single", "exit"]
    assert fake.runs == [(INVESTIGATION_QUERY, [("id", ident)])]
    assert fake.exits == [(None, None, None)] and log.lines == []


class FalseRecord(dict):
    def __bool__(self):
        return False


def test_the_record_is_truth_tested(graph, fake, log):
    assert load(graph, fake, record=FalseRecord(RECORD)) is None
    assert len(fake.runs) == 1


PREFIX = "Failed to load investigation state: "


@pytest.mark.parametrize("lists, text, runs", [
    ([[], [challenge_row(status="bogus")]], "'bogus' is not a valid NodeStatus", 3),
    ([[], [], [hypothesis_row(id="h1"), hypothesis_row(id="h2", status="nope")]],
     "'nope' is not a valid NodeStatus", 4),
])
def test_a_rejected_status_is_one_error_line_and_none(graph, fake, log, lists, text, runs):
    assert load(graph, fake, *lists) is None
    assert log.lines == [("error", PREFIX + text)]
    assert len(fake.runs) == runs


def test_a_rejected_constructor_value_drops_everything_built(graph, fake, log, monkeypatch):
    def strict_finding(**kwargs):
        if kwargs["id"] is None:
            raise ValueError("finding without id")
        return Finding(**kwargs)

    monkeypatch.setattr(graph, "Finding", strict_finding)
    assert load(graph, fake, [finding_row(), finding_row(id=None)]) is None
    assert log.lines == [("error", PREFIX + "finding without id")]
    assert len(fake.runs) == 2


@pytest.mark.parametrize("name", ["Finding", "Challenge", "Hypothesis", "NodeStatus"])
def test_missing_class_global_is_caught(graph, fake, log, monkeypatch, name):
    monkeypatch.delattr(graph, name)
    assert load(graph, fake, [finding_row()], [challenge_row()], [hypothesis_row()]) is None
    assert log.lines == [("error", PREFIX + f"name '{name}' is not defined")]
    [(kind, value, _)] = fake.exits
    assert kind is NameError


def test_missing_column_is_caught(graph, fake, log):
    record = dict(RECORD)
    del record["workspace"]
    assert load(graph, fake, record=record) is None
    assert log.lines == [("error", PREFIX + "'workspace'")]
