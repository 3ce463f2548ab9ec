"""What users' type checkers see of the installed module: the stub beside it, the stub-only
package, and mypy's verdict on a correct and a faulty user module."""

import re
import subprocess
import sys
from pathlib import Path

import pytest

HERE = Path(__file__).resolve().parent
ROOT = HERE.parents[1]
STUB = ROOT / "src" / "graph.pyi"


@pytest.mark.parametrize("installed", ["graph.pyi", "graph-stubs/__init__.pyi"])
def test_the_wheel_carries_the_stub(site_packages, installed):
    assert (site_packages / installed).read_bytes() == STUB.read_bytes()


@pytest.fixture(scope="module")
def mypy_messages(site_packages, tmp_path_factory):
    """mypy --strict on both user modules, run from outside the project, with the stand-in
    research-data package on MYPYPATH as an installed one would be on the path: (file, line,
    code) of each error."""
    work = tmp_path_factory.mktemp("mypy")
    files = [HERE / "correct_use.py", HERE / "misuse.py"]
    run = subprocess.run(
        [sys.executable, "-m", "mypy", "--strict", "--no-color-output", "--cache-dir",
         str(work / "cache"), *map(str, files)],
        cwd=work, capture_output=True, text=True,
        env={"MYPYPATH": str(ROOT / "tests" / "support"), "PATH": ""})
    assert run.returncode in (0, 1), run.stdout + run.stderr
    errors = re.findall(r"^(.*?):(\d+): error: .*\[([\w-]+)\]$", run.stdout, re.MULTILINE)
    assert run.stdout.endswith(f"Found {len(errors)} errors in 1 file (checked 2 source files)\n"), run.stdout
    return [(Path(name).name, int(line), code) for name, line, code in errors]


def test_mypy_passes_a_correct_user_module(mypy_messages):
    assert [m for m in mypy_messages if m[0] == "correct_use.py"] == []


def test_mypy_flags_each_faulty_line(mypy_messages):
    expected = [("misuse.py", number, code)
                for number, line in enumerate((HERE / "misuse.py").read_text().splitlines(), 1)
                for code in re.findall(r"# error: ([\w-]+)$", line)]
    assert expected and mypy_messages == expected
