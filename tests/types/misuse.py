"""A user's module with one fault on each marked line; mypy flags exactly those, each with the
error code that follows "error:"."""

from typing import List

import graph
from quillaren.sdk.structures.nodes import Challenge, Finding, NodeStatus, ResearchNode


def record(driver: object) -> None:
    storage = graph.GraphStorage(driver, 7)  # error: arg-type
    graph.store_finding(driver, Challenge(id="c1"))  # error: arg-type
    storage.update_challenge_status("c1", NodeStatus.RESOLVED)  # error: arg-type
    graph.get_hypotheses(driver, limit="10")  # error: arg-type
    storage.store_challenge(Challenge(id="c1"), node="n1")  # error: call-arg
    stored: str = graph.store_node(driver, ResearchNode(id="n1"))  # error: assignment
    state = graph.load_investigation_state(driver, "inv")
    print(state["findings"])  # error: index
    challenges: List[Challenge] = storage.get_findings()  # error: assignment
    for finding in graph.get_findings(driver):
        print(finding.status)  # error: attr-defined
    findings: List[Finding] = graph.get_hypotheses(driver)  # error: assignment
    print(stored, challenges, findings)
