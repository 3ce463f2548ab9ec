"""GraphStorage.get_statistics against the recording fake driver."""

import pytest


def statement(lines):
    return "\n" + "".join(" " * 24 + line + "\n" for line in lines) + " " * 20


def scoped(link, label, alias):
    return f"OPTIONAL MATCH (:Investigation {{id: $investigation_id}})-[:{link}]->({alias}:{label})"


# One label a step: every step takes one row and gives one.
INVESTIGATION_QUERY = statement([
    scoped("HAS_FINDING", "Finding", "f"),
    "WITH count(DISTINCT f) as findings",
    scoped("HAS_CHALLENGE", "Challenge", "c"),
    "WITH findings, count(DISTINCT c) as challenges",
    scoped("HAS_NODE", "ResearchNode", "n"),
    "WITH findings, challenges, count(DISTINCT n) as nodes",
    scoped("HAS_HYPOTHESIS", "Hypothesis", "h"),
    "RETURN findings, challenges, nodes, count(DISTINCT h) as hypotheses",
])
GLOBAL_QUERY = statement([
    "OPTIONAL MATCH (f:Finding)",
    "WITH count(f) as findings",
    "OPTIONAL MATCH (c:Challenge)",
    "WITH findings, count(c) as challenges",
    "OPTIONAL MATCH (n:ResearchNode)",
    "WITH findings, challenges, count(n) as nodes",
    "OPTIONAL MATCH (h:Hypothesis)",
    "RETURN findings, challenges, nodes, count(h) as hypotheses",
])

RECORD = {"hypotheses": 4, "nodes": 3, "challenges": 2, "findings": 1}


@pytest.mark.parametrize(
    "instance_id, argument, query, params",
    [
        (None, None, GLOBAL_QUERY, []),
        ("", "", GLOBAL_QUERY, []),
        ("inv-1", "", INVESTIGATION_QUERY, [("investigation_id", "inv-1")]),
        ("inv-1", "inv-2", INVESTIGATION_QUERY, [("investigation_id", "inv-2")]),
    ],
)
def test_statement_and_parameters(graph, log, fake, instance_id, argument, query, params):
    fake.results = [[RECORD]]
    result = graph.GraphStorage(fake, instance_id).get_statistics(argument)
    assert list(result.items()) == [("findings", 1), ("challenges", 2), ("nodes", 3),
                                    ("hypotheses", 4)]
    assert fake.runs == [(query, params)]
    assert fake.steps() == ["session", "enter", "run", "single", "exit"]
    assert log.lines == []


def test_values_pass_unchanged_into_a_new_dict(graph, log, fake):
    values = {key: object() for key in RECORD}
    fake.results = [[values], [values]]
    storage = graph.GraphStorage(fake)
    first, second = storage.get_statistics(), storage.get_statistics()
    assert all(first[key] is values[key] for key in values)
    assert first is not second and first is not values


@pytest.mark.parametrize(
    "records, text",
    [
        ([], "'NoneType' object is not subscriptable"),
        ([{"findings": 1, "challenges": 2, "nodes": 3}], "'hypotheses'"),
    ],
)
def test_unusable_record_fails_into_the_handler(graph, log, fake, records, text):
    fake.results = [records]
    result = graph.GraphStorage(fake).get_statistics()
    assert result == {} and type(result) is dict
    assert log.lines == [("error", "Failed to get statistics: " + text)]
    assert fake.exits[0][0] is not None
