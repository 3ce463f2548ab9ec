"""The C++ sources follow the project's .clang-format."""

import shutil
import subprocess
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[1]


def test_sources_are_formatted():
    # The pip-installed tool sits beside the interpreter, which need not be on PATH.
    tool = shutil.which("clang-format", path=str(Path(sys.executable).parent)) or shutil.which("clang-format")
    if tool is None:
        pytest.skip("clang-format is not installed (pip install -r tests/requirements.txt)")
    sources = sorted(str(p) for p in (ROOT / "src").rglob("*") if p.suffix in (".cpp", ".hpp"))
    done = subprocess.run([tool, "--dry-run", "-Werror", *sources], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr[:3000]
