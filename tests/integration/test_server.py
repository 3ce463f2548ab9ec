from urllib.parse import urlparse

import pytest

from support.neo4j_server import SERVER_LINE


def test_query_round_trip(driver):
    records, _, _ = driver.execute_query("RETURN 1 AS x")
    assert [record["x"] for record in records] == [1]


def test_server_listens_on_loopback_only(neo4j_server, driver):
    assert urlparse(neo4j_server.uri).hostname == "127.0.0.1"
    assert driver.get_server_info().address.host == "127.0.0.1"


def test_server_is_of_the_line_asked_for(driver):
    assert driver.get_server_info().agent.startswith(f"Neo4j/{SERVER_LINE}.")


# Run twice: the second run sees the graph only if the first run's node was cleared.
@pytest.mark.parametrize("run", [1, 2])
def test_each_test_starts_on_an_empty_graph(driver, run):
    driver.execute_query("CREATE (:Leftover)")
    records, _, _ = driver.execute_query("MATCH (n) RETURN count(n) AS n")
    assert records[0]["n"] == 1
