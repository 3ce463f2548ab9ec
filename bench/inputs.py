"""What the benchmark stores and what its drivers answer.

The items are shaped like an investigation's real ones: every list and dictionary that a store
encodes is filled (a hypothesis's contradicting evidence alone is empty), every item has its
creation time. The answers map a read statement's text to its records; records, and the nodes in
them, are plain dictionaries, read by subscript and `get` as the driver's records and nodes are.
"""

from __future__ import annotations

import json
from datetime import datetime

import python_form as texts
from quillaren.sdk.structures.nodes import (
    Challenge, Finding, Hypothesis, NodeStatus, NodeType, ResearchNode)

INVESTIGATION_ID = "inv"
QUESTION = "Where does the write latency of the ingest service come from?"
WHEN = datetime(2026, 1, 1, 12, 0)
ROWS = 10


def finding(k: int) -> Finding:
    return Finding(
        id=f"f{k}", statement=f"Batching writes cuts p95 latency by {10 * k}%", confidence=0.8,
        evidence="p95 from 180 ms to 95 ms over 3 runs", category="performance",
        source="load test", explanation="fewer round trips per request",
        reasoning="the database time per request fell with the batch size",
        tags=["latency", "batching"], source_context="run 42",
        sources=[{"url": "https://example.org/runs/42", "title": "Load test 42"}],
        parent_id="c1", parent_type="challenge", created_at=WHEN)


def challenge(k: int) -> Challenge:
    return Challenge(
        id=f"c{k}", statement="Explain the latency spikes under load",
        challenge_type="technical", priority="high", status=NodeStatus.ACTIVE,
        parent_context="ingest service", parent_id="c0", parent_type="challenge", depth=1,
        sub_challenges=["c8", "c9"],
        resolution_attempts=[{"approach": "profiling", "outcome": "none"},
                             {"approach": "tracing", "outcome": "partial"},
                             {"approach": "batching", "outcome": "partial"}],
        synthesis_history=[{"summary": "latency follows the batch size", "iteration": 1}],
        latest_synthesis={"summary": "latency follows the batch size", "iteration": 1},
        metadata={"owner": "a", "reviewed": False}, created_at=WHEN)


def hypothesis(k: int) -> Hypothesis:
    return Hypothesis(
        id=f"h{k}", statement="Connection churn causes the spikes",
        rationale="spikes line up with pool resizes", test="pin the pool size and rerun",
        confidence=0.6, parent_id="f1", parent_type="finding", status=NodeStatus.OPEN,
        created_at=WHEN, explanation="new connections pay a handshake",
        reasoning="the spike width matches the handshake time", tags=["pool"],
        sources=[{"url": "https://example.org/pool"}], evidence_text="pool metrics",
        source_context="run 42", category="mechanism", metadata={"origin": "synthesis"},
        supporting_evidence=["f1"], contradicting_evidence=[])


FINDING = finding(1)
CHALLENGE = challenge(1)
HYPOTHESIS = hypothesis(1)
NODE = ResearchNode(
    id="n1", content="Profile the ingest path", node_type=NodeType.EXPLORATION,
    status=NodeStatus.ACTIVE, depth=1, confidence=0.6, priority=0.8, parent_id="n0",
    created_at=WHEN, findings=[finding(2), finding(3)], challenges=[challenge(2)],
    hypotheses=[hypothesis(2)])

CHALLENGE_ID = "c1"
NEW_STATUS = "resolved"
SYNTHESIS = {"summary": "batching explains most of the spikes", "iteration": 2}
METADATA_UPDATES = {"owner": "b", "reviewed": True}
ATTEMPT = {"approach": "pool pinning", "outcome": "resolved"}
RESOLVED_AT = "2026-01-02T09:30:00"

STATUSES = ["open", "active", "resolved", "paused", "blocked"]


def finding_node(k: int) -> dict:
    return {"id": f"f{k}", "statement": f"Finding {k}", "confidence": round(0.95 - 0.05 * k, 2),
            "evidence": "measured", "category": "performance", "source": "load test",
            "explanation": "x", "reasoning": "y", "tags": '["latency"]', "sources": "[]",
            "parent_id": "c1", "parent_type": "challenge", "investigation_id": INVESTIGATION_ID}


def challenge_node(k: int) -> dict:
    return {"id": f"c{k}", "statement": f"Challenge {k}", "challenge_type": "technical",
            "priority": "high", "status": STATUSES[k % len(STATUSES)],
            "parent_context": "ingest service", "parent_id": "c0", "parent_type": "challenge",
            "depth": 1, "metadata": "{}", "investigation_id": INVESTIGATION_ID}


def finding_row(k: int) -> dict:
    node = finding_node(k)
    return {key: node[key] for key in ("id", "statement", "confidence", "evidence", "category",
                                       "source", "parent_id", "parent_type")}


def challenge_row(k: int) -> dict:
    node = challenge_node(k)
    return {key: node[key] for key in ("id", "statement", "challenge_type", "priority", "status",
                                       "parent_context", "parent_id", "parent_type", "depth")}


def hypothesis_row(k: int) -> dict:
    return {"id": f"h{k}", "statement": f"Hypothesis {k}", "rationale": "r", "test": "t",
            "confidence": round(0.9 - 0.05 * k, 2), "status": STATUSES[k % len(STATUSES)],
            "parent_id": "f1", "parent_type": "finding"}


def answers() -> dict:
    """Records by statement text, for the statements that the timed calls read."""
    investigation = {"question": QUESTION, "status": "active", "iteration": 3,
                     "phase": "synthesis", "workspace": "ws", "created_at": WHEN,
                     "last_active": WHEN}
    return {
        texts.READ_SYNTHESIS_HISTORY_QUERY:
            [{"history": json.dumps(CHALLENGE.synthesis_history)}],
        texts.READ_METADATA_QUERY: [{"metadata": json.dumps(CHALLENGE.metadata)}],
        texts.READ_RESOLUTION_ATTEMPTS_QUERY:
            [{"attempts": json.dumps(CHALLENGE.resolution_attempts[-2:])}],
        texts.INVESTIGATION_FINDINGS_QUERY: [{"f": finding_node(k)} for k in range(ROWS)],
        texts.INVESTIGATION_CHALLENGES_BASE + texts.CHALLENGES_TAIL_CLAUSE:
            [{"c": challenge_node(k)} for k in range(ROWS)],
        texts.INVESTIGATION_STATISTICS_QUERY:
            [{"findings": 12, "challenges": 7, "nodes": 4, "hypotheses": 5}],
        texts.GLOBAL_STATISTICS_QUERY:
            [{"findings": 30, "challenges": 20, "nodes": 9, "hypotheses": 11}],
        texts.LOAD_INVESTIGATION_QUERY: [investigation],
        texts.LOAD_FINDINGS_QUERY: [finding_row(k) for k in range(ROWS)],
        texts.LOAD_CHALLENGES_QUERY: [challenge_row(k) for k in range(ROWS)],
        texts.LOAD_HYPOTHESES_QUERY: [hypothesis_row(k) for k in range(ROWS)],
        texts.INVESTIGATION_HYPOTHESES_QUERY: [hypothesis_row(k) for k in range(ROWS)],
    }


def sparse_answers() -> dict:
    """The same statements answered with what the defaults stand in for: missing node
    properties, empty and zero columns, a stored confidence of 0.0 and none, longer stored lists.
    The equivalence check runs every call on these too."""
    investigation = {"question": None, "status": "", "iteration": None, "phase": None,
                     "workspace": "", "created_at": None, "last_active": None}
    finding_rows = [dict(finding_row(1), statement="", confidence=0.0, category=""),
                    dict(finding_row(2), statement=None, confidence=None, category=None)]
    challenge_rows = [dict(challenge_row(1), statement="", challenge_type="", priority=None,
                           status="", depth=0),
                      dict(challenge_row(2), status=None, depth=None)]
    hypothesis_rows = [dict(hypothesis_row(1), statement="", confidence=0.0, status=""),
                       dict(hypothesis_row(2), confidence=None, status=None)]
    bare = {"id": "x1", "statement": "", "confidence": 0.0}
    return {
        texts.READ_SYNTHESIS_HISTORY_QUERY: [{"history": json.dumps([{"s": k} for k in range(4)])}],
        texts.READ_METADATA_QUERY: [{"metadata": ""}],
        texts.READ_RESOLUTION_ATTEMPTS_QUERY: [{"attempts": "not json"}],
        texts.INVESTIGATION_FINDINGS_QUERY: [{"f": dict(bare)}, {"f": finding_node(1)}],
        texts.ALL_FINDINGS_QUERY: [{"f": dict(bare)}],
        texts.INVESTIGATION_CHALLENGES_BASE + texts.CHALLENGES_TAIL_CLAUSE:
            [{"c": {"id": "x2", "statement": ""}}, {"c": challenge_node(2)}],
        texts.INVESTIGATION_STATISTICS_QUERY:
            [{"findings": 0, "challenges": 0, "nodes": 0, "hypotheses": 0}],
        texts.LOAD_INVESTIGATION_QUERY: [investigation],
        texts.LOAD_FINDINGS_QUERY: finding_rows,
        texts.LOAD_CHALLENGES_QUERY: challenge_rows,
        texts.LOAD_HYPOTHESES_QUERY: hypothesis_rows,
        texts.INVESTIGATION_HYPOTHESES_QUERY: hypothesis_rows,
        texts.ALL_HYPOTHESES_QUERY: hypothesis_rows,
    }
