"""store_investigation and update_investigation_progress against the fake driver."""

import pytest

from statement_text import statement


def store_query():
    return statement([
        (16, "MERGE (i:Investigation {id: $id})"), (16, "SET i.research_question = $question,"),
        (20, "i.workspace = COALESCE($workspace, i.workspace, ''),"), (20, "i.status = $status,"),
        (20, "i.current_iteration = $iteration,"), (20, "i.current_phase = $phase,"),
        (20, "i.created_at = COALESCE(i.created_at, datetime()),"),
        (20, "i.last_active = datetime(),"), (20, "i.updated_at = datetime(),"),
        (20, "i.standard_version = '1.0'"),
    ], 12)


def progress_query():
    return statement([
        (16, "MATCH (i:Investigation {id: $id})"), (16, "SET i.current_iteration = $iteration,"),
        (20, "i.current_phase = $phase,"), (20, "i.status = $status,"),
        (20, "i.last_active = datetime(),"), (20, "i.updated_at = datetime()"),
    ], 12)


@pytest.mark.parametrize("metadata, expected", [
    ({}, ["", 0, "", "active"]),
    ({"workspace": "ws", "iteration": 3, "phase": "p", "status": "paused", "other": 1},
     ["ws", 3, "p", "paused"]),
    ({"workspace": None, "iteration": None, "phase": None, "status": None}, [None] * 4),
])
def test_store_investigation(graph, fake, log, metadata, expected):
    assert graph.store_investigation(fake, "inv", "why?", **metadata) is True
    [(text, params)] = fake.runs
    assert text == store_query()
    assert params == [("id", "inv"), ("question", "why?")] + list(
        zip(["workspace", "iteration", "phase", "status"], expected))
    assert fake.steps() == ["session", "enter", "run", "consume", "exit"] and log.lines == []


class Key(str):
    """A keyword that is no exact str: the dictionary decides how it matches."""


def spelled(name):
    return "".join(list(name))  # equal to the name, but not the same object


@pytest.mark.parametrize("metadata", [
    {spelled("workspace"): "ws", spelled("phase"): "p"},
    {Key("workspace"): "ws", "phase": "p"},
    {**{f"extra{i}": i for i in range(9)}, "workspace": "ws", "phase": "p"},  # more than kept
], ids=["equal-strs", "str-subclass", "many"])
def test_store_investigation_finds_metadata_however_it_is_spelled(graph, fake, log, metadata):
    assert graph.store_investigation(fake, "inv", "why?", **metadata) is True
    [(_, params)] = fake.runs
    assert dict(params)["workspace"] == "ws" and dict(params)["phase"] == "p"


def test_investigation_id_goes_in_unchanged(graph, fake, log):
    ident = object()
    graph.store_investigation(fake, ident, "q")
    graph.update_investigation_progress(fake, None, 1, "p")
    assert fake.runs[0][1][0][1] is ident and fake.runs[1][1][0] == ("id", None)


@pytest.mark.parametrize("args, status", [((), "active"), (("done",), "done")])
def test_update_investigation_progress(graph, fake, log, args, status):
    assert graph.update_investigation_progress(fake, "inv", 4, "synthesis", *args) is True
    assert fake.runs == [(progress_query(), [
        ("id", "inv"), ("iteration", 4), ("phase", "synthesis"), ("status", status)])]
    assert log.lines == []
