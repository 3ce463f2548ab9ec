"""The three incremental challenge updates against the fake driver."""

from dataclasses import dataclass
from typing import Callable

import pytest

from statement_text import statement


def read_synthesis_history_query():
    return statement([(20, "MATCH (c:Challenge {id: $id})"),
                      (20, "RETURN c.synthesis_history as history")], 16)


def write_synthesis_query():
    return statement([(20, "MATCH (c:Challenge {id: $id})"),
                      (20, "SET c.synthesis_history = $history,"),
                      (24, "c.latest_synthesis = $latest,"),
                      (24, "c.updated_at = datetime()")], 16)


def read_metadata_query():
    return statement([(24, "MATCH (c:Challenge {id: $id})"),
                      (24, "RETURN c.metadata as metadata")], 20)


def update_status_with_metadata_query():
    return statement([(24, "MATCH (c:Challenge {id: $id})"),
                      (24, "SET c.status = $status,"),
                      (28, "c.metadata = $metadata,"),
                      (28, "c.resolved_at = CASE WHEN $resolved_at IS NOT NULL"),
                      (32, "THEN datetime($resolved_at) ELSE c.resolved_at END,"),
                      (28, "c.updated_at = datetime()")], 20)


def update_status_query():
    return statement([(24, "MATCH (c:Challenge {id: $id})"),
                      (24, "SET c.status = $status,"),
                      (28, "c.resolved_at = CASE WHEN $resolved_at IS NOT NULL"),
                      (32, "THEN datetime($resolved_at) ELSE c.resolved_at END,"),
                      (28, "c.updated_at = datetime()")], 20)


def read_resolution_attempts_query():
    return statement([(20, "MATCH (c:Challenge {id: $id})"),
                      (20, "RETURN c.resolution_attempts as attempts")], 16)


def write_resolution_attempts_query():
    return statement([(20, "MATCH (c:Challenge {id: $id})"),
                      (20, "SET c.resolution_attempts = $attempts,"),
                      (24, "c.updated_at = datetime()")], 16)


@dataclass
class Update:
    """One of the read-then-write updates, as the shared tests drive it."""
    name: str
    alias: str      # record alias that the read returns
    written: str    # write parameter that carries the new JSON text
    method: str     # what the decoded value must offer
    tail: str
    prefix: str
    call: Callable  # (storage, challenge_id, value) -> result
    value: object   # a good value to pass

    def __repr__(self):
        return self.name


SYNTHESIS = Update("synthesis", "history", "history", "append", " not found for synthesis update",
                   "Failed to update challenge synthesis: ",
                   lambda s, cid, v: s.update_challenge_synthesis(cid, v), {"s": 1})
STATUS = Update("status", "metadata", "metadata", "update", " not found for status update",
                "Failed to update challenge status: ",
                lambda s, cid, v: s.update_challenge_status(cid, "resolved", v), {"m": 1})
ATTEMPT = Update("attempt", "attempts", "attempts", "append",
                 " not found for resolution attempt update",
                 "Failed to update challenge resolution attempt: ",
                 lambda s, cid, v: s.update_challenge_resolution_attempt(cid, v), {"a": 1})
UPDATES = [SYNTHESIS, STATUS, ATTEMPT]

TWO_RUNS = ["session", "enter", "run", "single", "run", "consume", "exit"]
READ_ONLY = ["session", "enter", "run", "single", "exit"]


def stored(fake, update, value):
    """Scripts the read to return `value` under the update's alias."""
    fake.results = [[{update.alias: value}]]


def written(fake, update):
    [_, (_, params)] = fake.runs
    return dict(params)[update.written]


# -- statements and parameters --

def test_synthesis_statements_and_parameters(graph, fake, log):
    stored(fake, SYNTHESIS, '[{"v": 1}]')
    record = {"v": 2, "note": "ü"}
    assert graph.GraphStorage(fake).update_challenge_synthesis("c1", record) is True
    assert fake.steps() == TWO_RUNS
    assert fake.runs == [
        (read_synthesis_history_query(), [("id", "c1")]),
        (write_synthesis_query(), [
            ("id", "c1"), ("history", '[{"v": 1}, {"v": 2, "note": "\\u00fc"}]'),
            ("latest", '{"v": 2, "note": "\\u00fc"}')]),
    ]
    assert fake.exits == [(None, None, None)] and log.lines == []


def test_status_with_metadata_statements_and_parameters(graph, fake, log):
    stored(fake, STATUS, '{"a": 1, "b": 2}')
    storage = graph.GraphStorage(fake)
    assert storage.update_challenge_status("c1", "resolved", {"b": 3, "c": 4},
                                           "2026-05-01T10:00:00") is True
    assert fake.steps() == TWO_RUNS
    assert fake.runs == [
        (read_metadata_query(), [("id", "c1")]),
        (update_status_with_metadata_query(), [
            ("id", "c1"), ("status", "resolved"), ("metadata", '{"a": 1, "b": 3, "c": 4}'),
            ("resolved_at", "2026-05-01T10:00:00")]),
    ]
    assert fake.exits == [(None, None, None)] and log.lines == []


@pytest.mark.parametrize("metadata_updates", [None, {}])
@pytest.mark.parametrize("resolved_at", [None, "2026-05-01T10:00:00"])
def test_status_without_metadata_runs_the_write_alone(graph, fake, log, metadata_updates,
                                                      resolved_at):
    # Nothing is scripted: no record, yet no read and no test that the challenge exists.
    storage = graph.GraphStorage(fake)
    assert storage.update_challenge_status("c1", "not-a-status", metadata_updates,
                                           resolved_at) is True
    assert fake.steps() == ["session", "enter", "run", "consume", "exit"]
    assert fake.runs == [(update_status_query(), [
        ("id", "c1"), ("status", "not-a-status"), ("resolved_at", resolved_at)])]
    assert log.lines == []


def test_attempt_statements_and_parameters(graph, fake, log):
    stored(fake, ATTEMPT, '[{"n": 1}, {"n": 2}]')
    assert graph.GraphStorage(fake).update_challenge_resolution_attempt("c1", {"n": 3}) is True
    assert fake.steps() == TWO_RUNS
    assert fake.runs == [
        (read_resolution_attempts_query(), [("id", "c1")]),
        (write_resolution_attempts_query(), [("id", "c1"), ("attempts", '[{"n": 2}, {"n": 3}]')]),
    ]
    assert fake.exits == [(None, None, None)] and log.lines == []


# -- what the write carries, from what the read returned --

NEW = {"new": 1}


@pytest.mark.parametrize("update, existing, expected", [
    # empty, undecodable: the update starts from nothing
    *[(u, v, e) for u, e in [(SYNTHESIS, '[{"new": 1}]'), (ATTEMPT, '[{"new": 1}]'),
                             (STATUS, '{"new": 1}')]
      for v in [None, "", "not json", "[1,"]],
    (SYNTHESIS, "[]", '[{"new": 1}]'),
    (ATTEMPT, "[]", '[{"new": 1}]'),
    (STATUS, "{}", '{"new": 1}'),
    # the history keeps everything, the attempts the previous last one and the new one
    (SYNTHESIS, "[1,2,3]", '[1, 2, 3, {"new": 1}]'),
    (ATTEMPT, "[1]", '[1, {"new": 1}]'),
    (ATTEMPT, "[1,2]", '[2, {"new": 1}]'),
    (ATTEMPT, "[1,2,3,4,5]", '[5, {"new": 1}]'),
    (STATUS, '{"new": 0, "a": {"x": 1}}', '{"new": 1, "a": {"x": 1}}'),
    # a value that is not text is used as it is, without decoding
    (SYNTHESIS, [1], '[1, {"new": 1}]'),
    (ATTEMPT, [1, 2], '[2, {"new": 1}]'),
    (STATUS, {"a": 1}, '{"a": 1, "new": 1}'),
])
def test_read_back_and_change(graph, fake, log, update, existing, expected):
    stored(fake, update, existing)
    assert update.call(graph.GraphStorage(fake), "c1", dict(NEW)) is True
    assert log.lines == []
    assert written(fake, update) == expected


def test_appended_object_is_the_callers_and_the_stored_list_is_not_copied(graph, fake, log):
    # A list from the driver is appended to in place; the record itself goes in, not a copy.
    existing, record = [{"old": 1}], {"v": 2}
    stored(fake, SYNTHESIS, existing)
    assert graph.GraphStorage(fake).update_challenge_synthesis("c1", record) is True
    assert existing == [{"old": 1}, {"v": 2}] and existing[1] is record


def test_metadata_updates_go_to_update_unchanged(graph, fake, log):
    stored(fake, STATUS, '{"a": 1}')
    assert graph.GraphStorage(fake).update_challenge_status("c1", "s", [("k", 2)]) is True
    assert written(fake, STATUS) == '{"a": 1, "k": 2}'


# -- failures --

STORED_KINDS = [('{"a": 1}', "dict"), ("[1]", "list"), ("3", "int"), ('"text"', "str"),
                ("null", "NoneType"), (7, "int")]
LACKS = {"append": {"dict", "int", "str", "NoneType"}, "update": {"list", "int", "str", "NoneType"}}


@pytest.mark.parametrize("update, existing, kind", [
    (u, existing, kind) for u in UPDATES for existing, kind in STORED_KINDS
    if kind in LACKS[u.method]
])
def test_stored_value_of_the_wrong_kind(graph, fake, log, update, existing, kind):
    stored(fake, update, existing)
    assert update.call(graph.GraphStorage(fake), "c1", update.value) is False
    assert log.lines == [
        ("error", f"{update.prefix}'{kind}' object has no attribute '{update.method}'")]
    assert fake.steps() == READ_ONLY
    assert fake.exits[0][0] is AttributeError


@pytest.mark.parametrize("update", UPDATES, ids=repr)
@pytest.mark.parametrize("challenge_id, record", [("c9", None), ("c9", {}), (None, None)])
def test_missing_challenge(graph, fake, log, update, challenge_id, record):
    fake.results = [[record] if record is not None else []]
    assert update.call(graph.GraphStorage(fake), challenge_id, update.value) is False
    assert log.lines == [("warning", f"Challenge {challenge_id}{update.tail}")]
    assert fake.steps() == READ_ONLY
    assert fake.exits == [(None, None, None)]


def test_rejected_synthesis_record_runs_nothing(graph, fake, log):
    assert graph.GraphStorage(fake).update_challenge_synthesis("c1", {"s": {1}}) is False
    assert log.lines == [("error", "Failed to update challenge synthesis: "
                                   "Object of type set is not JSON serializable")]
    assert fake.events == []


@pytest.mark.parametrize("update, value", [
    (ATTEMPT, {"a": {1}}),
    (STATUS, {"m": {1}}),
    (STATUS, 5),  # not a mapping nor pairs: update refuses it
])
def test_rejected_values_fail_after_the_read(graph, fake, log, update, value):
    stored(fake, update, None)
    assert update.call(graph.GraphStorage(fake), "c1", value) is False
    [(level, line)] = log.lines
    assert level == "error" and line.startswith(update.prefix)
    assert fake.steps() == READ_ONLY


class TextByClass:
    """Not a str, but isinstance(…, str) says it is, as for a proxy."""

    __class__ = str

    def __bool__(self):
        return True


@pytest.mark.parametrize("update", UPDATES, ids=repr)
def test_text_is_tested_as_isinstance_does(graph, fake, log, update):
    stored(fake, update, TextByClass())
    assert update.call(graph.GraphStorage(fake), "c1", update.value) is False
    # json.loads was given it, and rejected it for want of str's methods.
    assert log.lines == [("error", f"{update.prefix}'TextByClass' object has no attribute 'startswith'")]


@pytest.mark.parametrize("update", UPDATES, ids=repr)
@pytest.mark.parametrize("decode_error", [42, (ValueError,)])
def test_decode_error_that_is_no_exception_class(graph, fake, log, monkeypatch, update, decode_error):
    import json

    monkeypatch.setattr(json, "JSONDecodeError", decode_error)
    stored(fake, update, "not json")
    assert update.call(graph.GraphStorage(fake), "c1", update.value) is False
    assert log.lines == [("error", update.prefix + "catching classes that do not inherit from "
                                                   "BaseException is not allowed")]
    assert fake.steps() == READ_ONLY
