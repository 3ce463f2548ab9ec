"""GraphStorage.get_challenges against the recording fake driver."""

import pytest

from quillaren.sdk.structures import nodes
from recording import RecordingNode


def base(lines, indent, end):
    return "\n" + "".join(" " * indent + line + "\n" for line in lines) + " " * end


ALL_BASE = base(["MATCH (c:Challenge)", "WHERE 1=1"], 20, 16)
INVESTIGATION_BASE = base(
    ["MATCH (i:Investigation {id: $investigation_id})-[:HAS_CHALLENGE]->(c:Challenge)",
     "WHERE 1=1"], 24, 20)
STATUS = " AND c.status = $status"
TAIL = " RETURN c ORDER BY c.created_at DESC LIMIT $limit"


def node(**props):
    return {"id": "c1", "statement": "s", **props}


@pytest.mark.parametrize(
    "instance_id, argument, status, query, params",
    [
        (None, None, None, ALL_BASE + TAIL, [("limit", 100)]),
        ("", "", "", ALL_BASE + TAIL, [("limit", 100)]),
        (None, None, "open", ALL_BASE + STATUS + TAIL, [("limit", 100), ("status", "open")]),
        ("inv-1", None, None, INVESTIGATION_BASE + TAIL,
         [("limit", 100), ("investigation_id", "inv-1")]),
        ("inv-1", "", "", INVESTIGATION_BASE + TAIL,
         [("limit", 100), ("investigation_id", "inv-1")]),
        ("inv-1", "inv-2", "resolved", INVESTIGATION_BASE + STATUS + TAIL,
         [("limit", 100), ("investigation_id", "inv-2"), ("status", "resolved")]),
    ],
)
def test_statement_and_parameters(graph, log, fake, instance_id, argument, status, query, params):
    storage = graph.GraphStorage(fake, instance_id)
    assert storage.get_challenges(argument, status) == []
    assert fake.runs == [(query, params)]
    assert fake.steps() == ["session", "enter", "run", "iter", "exit"]
    assert log.lines == []


def test_assembled_text_has_three_lines_ending_in_limit(graph, log, fake):
    graph.GraphStorage(fake, "inv").get_challenges(status="open")
    ((text, _),) = fake.runs
    assert "MATCH (c:Challenge)" not in text
    assert text.split("\n")[1:] == [
        " " * 24 + "MATCH (i:Investigation {id: $investigation_id})-[:HAS_CHALLENGE]->(c:Challenge)",
        " " * 24 + "WHERE 1=1",
        " " * 20 + " AND c.status = $status RETURN c ORDER BY c.created_at DESC LIMIT $limit",
    ]


def test_status_and_limit_are_passed_unchanged(graph, log, fake):
    status, limit = nodes.NodeStatus.BLOCKED, object()
    graph.GraphStorage(fake).get_challenges(None, status, limit)
    ((_, params),) = fake.runs
    assert [k for k, _ in params] == ["limit", "status"]
    assert params[0][1] is limit and params[1][1] is status


def test_node_is_read_in_order_with_get_looked_up_per_call(graph, log, fake, monkeypatch):
    events = []

    def node_status(*args, **kwargs):
        events.append(("NodeStatus", args, kwargs))
        return nodes.NodeStatus(*args)

    monkeypatch.setattr(graph, "NodeStatus", node_status)
    props = {"id": "c1", "statement": "s", "status": "paused"}
    fake.results = [[{"c": RecordingNode(events, props)}]]
    (challenge,) = graph.GraphStorage(fake).get_challenges()
    assert events == [
        ("item", "id"), ("item", "statement"),
        ("lookup get",), ("get", "challenge_type", "unknown"),
        ("lookup get",), ("get", "priority", "medium"),
        ("lookup get",), ("get", "status", "open"),
        ("NodeStatus", ("paused",), {}),
        ("lookup get",), ("get", "parent_context"),
    ]
    assert challenge.status is nodes.NodeStatus.PAUSED


@pytest.mark.parametrize(
    "props, expected",
    [
        ({}, {"challenge_type": "unknown", "priority": "medium", "status": nodes.NodeStatus.OPEN,
              "parent_context": None}),
        ({"challenge_type": "", "priority": "", "parent_context": "", "status": "resolved"},
         {"challenge_type": "", "priority": "", "status": nodes.NodeStatus.RESOLVED,
          "parent_context": ""}),
        ({"challenge_type": "gap", "priority": "high", "parent_context": "ctx", "status": "open"},
         {"challenge_type": "gap", "priority": "high", "status": nodes.NodeStatus.OPEN,
          "parent_context": "ctx"}),
    ],
)
def test_conversion_and_defaults(graph, log, fake, props, expected):
    fake.results = [[{"c": node(depth=3, metadata='{"a": 1}', **props)}]]
    (challenge,) = graph.GraphStorage(fake).get_challenges()
    assert type(challenge) is nodes.Challenge
    want = {"id": "c1", "statement": "s", **expected}
    assert {k: getattr(challenge, k) for k in want} == want
    # Nothing else of the node comes back: the class defaults stay.
    assert challenge.depth == 0 and challenge.metadata == {}


def test_challenge_built_with_keywords_through_late_lookup(graph, log, fake, monkeypatch):
    calls = []

    def second(*args, **kwargs):
        calls.append(("second", args, list(kwargs)))
        return "second"

    def first(*args, **kwargs):
        calls.append(("first", args, list(kwargs)))
        monkeypatch.setattr(graph, "Challenge", second)
        return "first"

    monkeypatch.setattr(graph, "Challenge", first)
    fake.results = [[{"c": node()}, {"c": node(id="c2")}]]
    assert graph.GraphStorage(fake).get_challenges() == ["first", "second"]
    keywords = ["id", "statement", "challenge_type", "priority", "status", "parent_context"]
    assert calls == [("first", (), keywords), ("second", (), keywords)]


@pytest.mark.parametrize(
    "bad, text",
    [
        ({"id": "c2"}, "'statement'"),
        ({"statement": "s"}, "'id'"),
        (node(status="bogus"), "'bogus' is not a valid NodeStatus"),
    ],
)
def test_one_bad_node_empties_the_answer(graph, log, fake, bad, text):
    fake.results = [[{"c": node(id="a")}, {"c": bad}, {"c": node(id="b")}]]
    assert graph.GraphStorage(fake).get_challenges() == []
    assert log.lines == [("error", "Failed to get challenges: " + text)]
    assert len(fake.exits) == 1 and fake.exits[0][0] is not None


@pytest.mark.parametrize("name", ["Challenge", "NodeStatus"])
def test_missing_global_is_caught(graph, log, fake, monkeypatch, name):
    monkeypatch.delattr(graph, name)
    fake.results = [[{"c": node()}]]
    assert graph.GraphStorage(fake).get_challenges() == []
    assert log.lines == [("error", f"Failed to get challenges: name '{name}' is not defined")]


def test_status_truth_test_fails_inside_the_handler(graph, log, fake):
    class Unreadable:
        def __bool__(self):
            raise ValueError("no truth")

    assert graph.GraphStorage(fake).get_challenges(status=Unreadable()) == []
    assert log.lines == [("error", "Failed to get challenges: no truth")]
    assert fake.runs == [] and fake.exits[0][0] is ValueError
