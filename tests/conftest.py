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


def load_fresh_module(name="graph"):
    """A new, independent module object made from the same shared object as `graph`."""
    import importlib.machinery
    import importlib.util

    import graph

    loader = importlib.machinery.ExtensionFileLoader(name, graph.__file__)
    spec = importlib.util.spec_from_file_location(name, graph.__file__, loader=loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


@pytest.fixture
def fresh_graph():
    return load_fresh_module()


@pytest.fixture
def log(graph, monkeypatch):
    """Replaces the module's logger for one test and gives the recorded calls."""
    logger = RecordingLogger()
    monkeypatch.setattr(graph, "logger", logger)
    return logger


@pytest.fixture
def fake():
    return FakeDriver()
