"""The main job, examples/demo.py, against the test server."""

import importlib.util
from pathlib import Path

DEMO = Path(__file__).resolve().parents[2] / "examples" / "demo.py"


def test_demo_stores_updates_and_reads_back(driver, capsys):
    spec = importlib.util.spec_from_file_location("demo", DEMO)
    demo = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(demo)

    state = demo.run(driver)
    out = capsys.readouterr().out
    assert [f.id for f in state["findings"]] == ["f-area", "f-mass", "f-lid"]
    assert [c.id for c in state["challenges"]] == ["ch-surface"]
    assert [h.id for h in state["hypotheses"]] == ["h-evap"]
    assert (state["current_iteration"], state["current_phase"]) == (2, "synthesis")
    assert "ch-surface: Separate evaporation from convection [resolved]" in out
    assert "findings: 3" in out and "nodes: 2" in out
    assert 'metadata: {"owner": "ana", "resolved_by": "ana"}' in out
