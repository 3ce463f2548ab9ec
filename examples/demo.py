"""An investigation end to end, on a throwaway local Neo4j.

Stores an investigation and a small research tree (a root research node and a child, with
their findings, challenges and hypotheses), records progress, updates a challenge
incrementally, reads everything back, and loads the investigation state as an application
resuming it would.

    make demo                  # installs what it needs, starts the server, runs this
    python examples/demo.py [bolt://127.0.0.1:PORT]   # against a server already running
"""

from __future__ import annotations

import logging
import sys
from datetime import datetime
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests"))
sys.path.insert(0, str(HERE.parent / "tests" / "support"))

import neo4j  # noqa: E402

import graph  # noqa: E402
from quillaren.sdk.structures.nodes import (  # noqa: E402
    Challenge, Finding, Hypothesis, NodeStatus, NodeType, ResearchNode)

INVESTIGATION = "inv-tea"


def research_tree():
    root = ResearchNode(
        id="node-root", content="Why does tea cool faster in a wide cup?", node_type=NodeType.ROOT,
        status=NodeStatus.ACTIVE, depth=0, confidence=0.6, priority=1.0,
        created_at=datetime(2026, 12, 1, 9, 0))
    root.challenges = [Challenge(
        id="ch-surface", statement="Separate evaporation from convection", challenge_type="method",
        priority="high", status=NodeStatus.OPEN, parent_context="wide versus narrow cups",
        depth=1, metadata={"owner": "ana"},
        created_at=datetime(2026, 12, 1, 9, 5))]
    root.findings = [
        Finding(id="f-area", statement="Cooling rate grows with surface area", confidence=0.9,
                evidence="12 timed trials", category="measurement", source="lab notebook",
                tags=["thermo"], created_at=datetime(2026, 12, 1, 9, 30)),
        Finding(id="f-lid", statement="A lid halves the cooling rate", confidence=0.7,
                evidence="4 trials", source="lab notebook", parent_id="ch-surface",
                parent_type="challenge", created_at=datetime(2026, 12, 1, 9, 40)),
    ]
    root.hypotheses = [Hypothesis(
        id="h-evap", statement="Evaporation dominates the heat loss", rationale="lid effect",
        test="weigh the cup before and after", confidence=0.65, parent_id="f-lid",
        parent_type="finding", status=NodeStatus.OPEN, tags=["evaporation"],
        created_at=datetime(2026, 12, 1, 10, 0))]

    child = ResearchNode(
        id="node-child", content="How much heat does evaporation carry?", node_type=NodeType.EXPLORATION,
        status=NodeStatus.OPEN, depth=1, confidence=0.4, priority=0.8, parent_id="node-root",
        created_at=datetime(2026, 12, 1, 11, 0))
    child.findings = [Finding(
        id="f-mass", statement="The cup loses 3 g of water in 10 minutes", confidence=0.8,
        evidence="kitchen scale", category="measurement", created_at=datetime(2026, 12, 1, 11, 30))]
    return [root, child]


def show(title, rows):
    print(f"\n{title}")
    for row in rows:
        print(f"  - {row}")
    if not rows:
        print("  (none)")


def run(driver):
    storage = graph.GraphStorage(driver, INVESTIGATION)

    print("Storing the investigation and its research tree")
    graph.store_investigation(driver, INVESTIGATION, "Why does tea cool faster in a wide cup?",
                              workspace="kitchen-lab")
    for node in research_tree():
        storage.store_node(node)
    graph.update_investigation_progress(driver, INVESTIGATION, 2, "synthesis")

    print("Updating the challenge incrementally")
    storage.update_challenge_synthesis("ch-surface", {"summary": "evaporation dominates", "round": 1})
    storage.update_challenge_resolution_attempt("ch-surface", {"approach": "lid trials", "ok": True})
    storage.update_challenge_status("ch-surface", "resolved", {"resolved_by": "ana"},
                                    "2026-12-01T12:00:00")

    show("Findings (highest confidence first)",
         [f"{f.id}: {f.statement} ({f.confidence})" for f in storage.get_findings()])
    show("Challenges (newest first)",
         [f"{c.id}: {c.statement} [{c.status.value}]" for c in storage.get_challenges()])
    show("Hypotheses",
         [f"{h.id}: {h.statement} ({h.confidence})" for h in graph.get_hypotheses(driver, INVESTIGATION)])
    show("Statistics", [f"{k}: {v}" for k, v in storage.get_statistics().items()])

    state = graph.load_investigation_state(driver, INVESTIGATION)
    print("\nInvestigation state, as a resuming application sees it")
    for key, value in state.items():
        if isinstance(value, list):
            print(f"  {key}: {[item.id for item in value]}")
        else:
            print(f"  {key}: {value}")
    record, _, _ = driver.execute_query(
        "MATCH (c:Challenge {id: 'ch-surface'}) RETURN c.synthesis_history AS history, "
        "c.resolution_attempts AS attempts, c.metadata AS metadata")
    print("\nChallenge ch-surface as stored")
    for key, value in record[0].items():
        print(f"  {key}: {value}")
    return state


def main(argv):
    logging.basicConfig(level=logging.WARNING, format="%(levelname)s %(name)s: %(message)s")
    # The database's notes on statements (an unused property name, say) are not the demo's.
    logging.getLogger("neo4j.notifications").setLevel(logging.ERROR)
    if len(argv) > 1:
        with neo4j.GraphDatabase.driver(argv[1], auth=None) as driver:
            return run(driver)
    from neo4j_server import start_server

    print("Starting a throwaway Neo4j on 127.0.0.1 ...")
    with start_server() as server, neo4j.GraphDatabase.driver(server.uri, auth=None) as driver:
        print(f"Neo4j is listening at {server.uri}")
        return run(driver)


if __name__ == "__main__":
    main(sys.argv)
