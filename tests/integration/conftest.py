"""Fixtures for tests that need a live Neo4j.

One throwaway server is started for the whole run (tests/support/neo4j_server.py),
of the line NEO4J_SERVER names (5.26 by default). If it cannot be started the
integration tests are skipped, except under CI=true, where that is an error.
"""

from __future__ import annotations

import os
import sys
from collections.abc import Iterator
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))

from support.neo4j_server import SERVER_LINE, Server, ServerError, start_server  # noqa: E402


def pytest_report_header() -> str:
    try:
        from neo4j import __version__ as driver
    except ImportError:
        driver = "not installed"
    return f"neo4j driver {driver}, Neo4j server {SERVER_LINE}"


def _unavailable(reason: str) -> None:
    if os.environ.get("CI") == "true":
        pytest.fail(f"Neo4j is required under CI but unavailable: {reason}", pytrace=False)
    pytest.skip(f"Neo4j unavailable: {reason}")


@pytest.fixture(scope="session")
def neo4j_server() -> Iterator[Server]:
    reason = ""
    try:
        server = start_server()
    except ServerError as e:
        reason = str(e)
    if reason:
        _unavailable(reason)
    with server:
        yield server


def _connect(uri: str):
    try:
        import neo4j
    except ImportError:
        neo4j = None
    if neo4j is None:
        _unavailable("the neo4j package is not installed (pip install -r tests/requirements.txt)")
    driver = neo4j.GraphDatabase.driver(uri, auth=None)
    try:
        driver.verify_connectivity()
        yield driver
    finally:
        driver.close()


@pytest.fixture(scope="session")
def neo4j_driver(neo4j_server: Server):
    """A direct (bolt://) driver."""
    yield from _connect(neo4j_server.uri)


@pytest.fixture(scope="session")
def routing_driver(neo4j_server: Server):
    """A routing (neo4j://) driver on the same server, as a cluster's users connect."""
    yield from _connect(neo4j_server.uri.replace("bolt://", "neo4j://", 1))


@pytest.fixture
def driver(neo4j_driver):
    """The shared driver, on an empty graph."""
    neo4j_driver.execute_query("MATCH (n) DETACH DELETE n")
    return neo4j_driver
