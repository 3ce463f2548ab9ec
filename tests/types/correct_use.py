"""A user's module that uses graph as its types say; mypy --strict passes it."""

from datetime import datetime
from typing import Any, Dict, List, Optional

import graph
from quillaren.sdk.structures.nodes import Challenge, Finding, Hypothesis, NodeStatus, ResearchNode


def record(driver: object) -> Optional[int]:
    assert graph.store_investigation(driver, "inv", "Why?", workspace="ws")
    storage = graph.GraphStorage(driver, "inv")
    node = ResearchNode(id="n1", created_at=datetime(2026, 1, 1))
    stored: bool = storage.store_node(node) and storage.store_finding(Finding(id="f1"), None, "n1")
    stored = stored and graph.store_challenge(driver, Challenge(id="c1"))
    stored = stored and graph.store_hypothesis(driver, Hypothesis(id="h1"), "inv")
    storage.update_challenge_status("c1", NodeStatus.RESOLVED.value, {"by": "ana"}, resolved_at=None)
    storage.update_challenge_synthesis("c1", {"text": "so far"})
    graph.update_investigation_progress(driver, "inv", 2, "explore")

    confident: List[Finding] = storage.get_findings(min_confidence=0.5, limit=10)
    open_ones: List[Challenge] = graph.get_challenges(driver, "inv", status="open")
    statuses = [c.status for c in open_ones] + [h.status for h in graph.get_hypotheses(driver)]
    counts: Dict[str, Any] = storage.get_statistics()
    state = graph.load_investigation_state(driver, "inv")
    if state is None or not stored:
        return None
    graph.logger.info("%d findings, %d statuses, %d counts", len(confident), len(statuses), len(counts))
    iteration: int = state["current_iteration"]
    return iteration
