import os
import sys

import pytest

SUPPORT = os.path.join(os.path.dirname(__file__), "support")
if SUPPORT not in sys.path:
    sys.path.insert(0, SUPPORT)

from fake_driver import FakeDriver  # noqa: E402
from recording_logger import RecordingLogger  # noqa: E402


@pytest.fixture
def graph():
    import graph

    return graph


@pytest.fixture
def log(graph, monkeypatch):
    """Replaces the module's logger for one test and gives the recorded calls."""
    logger = RecordingLogger()
    monkeypatch.setattr(graph, "logger", logger)
    return logger


@pytest.fixture
def fake():
    return FakeDriver()
