"""The type checks run in an environment where the module was installed with `pip install .`
together with mypy (tests/types/requirements.txt); `make test` makes a fresh one. Elsewhere
they are skipped, except under CI=true, where that is an error.
"""

import os
import sysconfig
from pathlib import Path

import pytest


@pytest.fixture(scope="session")
def site_packages() -> Path:
    """Where pip installed the module."""
    import graph

    where = Path(sysconfig.get_paths()["platlib"])
    reason = ""
    try:
        import mypy  # noqa: F401
    except ImportError:
        reason = "mypy is not installed (pip install -r tests/types/requirements.txt)"
    if not reason and Path(graph.__file__).parent != where:
        reason = f"graph is imported from {graph.__file__}, not installed in {where}"
    if reason:
        if os.environ.get("CI") == "true":
            pytest.fail(f"the type checks need an installed module under CI: {reason}", pytrace=False)
        pytest.skip(reason)
    return where
