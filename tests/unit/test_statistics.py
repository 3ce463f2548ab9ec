"""GraphStorage.get_statistics against the recording fake driver."""

import pytest


def statement(match_lines, return_lines):
    lines = [(24, line) for line in match_lines] + [(24, "RETURN")]
    lines += [(28, line) for line in return_lines]
    return "\n" + "".join(" " * indent + line + "\n" for indent, line in lines) + " " * 20


COUNTS = ["count(DISTINCT f) as findings,", "count(DISTINCT c) as challenges,",
          "count(DISTINCT n) as nodes,", "count(DISTINCT h) as hypotheses"]
INVESTIGATION_QUERY = statement(
    ["MATCH (i:Investigation {id: $investigation_id})",
     "OPTIONAL MATCH (i)-[:HAS_FINDING]->(f:Finding)",
     "OPTIONAL MATCH (i)-[:HAS_CHALLENGE]->(c:Challenge)",
     "OPTIONAL MATCH (i)-[:HAS_NODE]->(n:ResearchNode)",
     "OPTIONAL MATCH (i)-[:HAS_HYPOTHESIS]->(h:Hypothesis)"], COUNTS)
GLOBAL_QUERY = statement(
    ["OPTIONAL MATCH (f:Finding)", "OPTIONAL MATCH (c:Challenge)",
     "OPTIONAL MATCH (n:ResearchNode)", "OPTIONAL MATCH (h:Hypothesis)"], COUNTS)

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
