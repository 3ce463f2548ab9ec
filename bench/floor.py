"""The floor under each operation: its driver calls and the host calls that every implementation
of it has to make, with their real arguments, and nothing else.

The host calls counted are the JSON encoding and decoding, `isoformat()`, the `value` of a
member, `NodeStatus(text)`, the research-data constructors, `append`/`update`/slicing of the
values that the operation changes, the subscripts and `get` calls on records and nodes, and the
lists and dictionaries that a read returns. Every other value (item attributes, statement texts,
parameters that need no host call) is prepared here in advance, and a body is timed inline (the
benchmark takes the statements of each function), so not even a Python call is added.

The benchmark sets `driver` and checks every body against the module on the recording driver:
the same driver calls with the same values. The bodies are written for the benchmark's inputs
(which lists are filled decides which encodings happen), and the check holds them to that.
"""

from __future__ import annotations

from json import dumps, loads

from inputs import (
    ATTEMPT, CHALLENGE, CHALLENGE_ID, FINDING, HYPOTHESIS, INVESTIGATION_ID, METADATA_UPDATES,
    NEW_STATUS, NODE, QUESTION, RESOLVED_AT, SYNTHESIS)
from python_form import (
    CHALLENGES_TAIL_CLAUSE, INVESTIGATION_CHALLENGES_BASE, INVESTIGATION_FINDINGS_QUERY,
    INVESTIGATION_HYPOTHESES_QUERY, INVESTIGATION_STATISTICS_QUERY, LOAD_CHALLENGES_QUERY,
    LOAD_FINDINGS_QUERY, LOAD_HYPOTHESES_QUERY, LOAD_INVESTIGATION_QUERY, READ_METADATA_QUERY,
    READ_RESOLUTION_ATTEMPTS_QUERY, READ_SYNTHESIS_HISTORY_QUERY, STORE_CHALLENGE_QUERY,
    STORE_FINDING_QUERY, STORE_HYPOTHESIS_QUERY, STORE_INVESTIGATION_QUERY, STORE_NODE_QUERY,
    UPDATE_INVESTIGATION_PROGRESS_QUERY, UPDATE_STATUS_WITH_METADATA_QUERY,
    WRITE_RESOLUTION_ATTEMPTS_QUERY, WRITE_SYNTHESIS_QUERY)
from quillaren.sdk.structures.nodes import Challenge, Finding, Hypothesis, NodeStatus

driver = None

INV = INVESTIGATION_ID
INVESTIGATION_CHALLENGES_QUERY = INVESTIGATION_CHALLENGES_BASE + CHALLENGES_TAIL_CLAUSE

FINDING_FIELDS = ("id", "statement", "confidence", "evidence", "category", "source",
                  "explanation", "reasoning", "tags", "source_context", "sources", "parent_id",
                  "parent_type", "created_at")
CHALLENGE_FIELDS = ("id", "statement", "challenge_type", "priority", "status", "parent_context",
                    "parent_id", "parent_type", "depth", "sub_challenges", "resolution_attempts",
                    "synthesis_history", "latest_synthesis", "metadata", "created_at")
HYPOTHESIS_FIELDS = ("id", "statement", "rationale", "test", "confidence", "parent_id",
                     "parent_type", "status", "created_at", "explanation", "reasoning", "tags",
                     "sources", "evidence_text", "source_context", "category", "metadata",
                     "supporting_evidence")
NODE_FIELDS = ("id", "content", "node_type", "status", "depth", "confidence", "priority",
               "parent_id", "created_at")


def values(item, fields):
    return tuple(getattr(item, name) for name in fields)


FINDING_VALUES = values(FINDING, FINDING_FIELDS)
CHALLENGE_VALUES = values(CHALLENGE, CHALLENGE_FIELDS)
HYPOTHESIS_VALUES = values(HYPOTHESIS, HYPOTHESIS_FIELDS)
NODE_VALUES = values(NODE, NODE_FIELDS)
NODE_FINDINGS = [values(finding, FINDING_FIELDS) for finding in NODE.findings]
NODE_CHALLENGES = [values(challenge, CHALLENGE_FIELDS) for challenge in NODE.challenges]
NODE_HYPOTHESES = [values(hypothesis, HYPOTHESIS_FIELDS) for hypothesis in NODE.hypotheses]


def store_finding():
    (id_, statement, confidence, evidence, category, source, explanation, reasoning, tags,
     source_context, sources, parent_id, parent_type, created_at) = FINDING_VALUES
    tags_json = dumps(tags)
    sources_json = dumps(sources)
    with driver.session() as session:
        session.run(STORE_FINDING_QUERY, id=id_, statement=statement, confidence=confidence,
                    evidence=evidence, category=category, source=source,
                    explanation=explanation, reasoning=reasoning, tags=tags_json,
                    source_context=source_context, sources=sources_json, parent_id=parent_id,
                    parent_type=parent_type, created_at=created_at.isoformat(),
                    investigation_id=INV, node_id=None).consume()


def store_challenge():
    (id_, statement, challenge_type, priority, status, parent_context, parent_id, parent_type,
     depth, sub_challenges, resolution_attempts, synthesis_history, latest_synthesis, metadata,
     created_at) = CHALLENGE_VALUES
    synthesis_history_json = dumps(synthesis_history)
    latest_synthesis_json = dumps(latest_synthesis)
    resolution_attempts_json = dumps(resolution_attempts[-2:])
    sub_challenges_json = dumps(sub_challenges)
    metadata_json = dumps(metadata)
    with driver.session() as session:
        session.run(STORE_CHALLENGE_QUERY, id=id_, statement=statement,
                    challenge_type=challenge_type, priority=priority, status=status.value,
                    parent_context=parent_context, parent_id=parent_id, parent_type=parent_type,
                    depth=depth, sub_challenges=sub_challenges_json,
                    resolution_attempts=resolution_attempts_json,
                    synthesis_history=synthesis_history_json,
                    latest_synthesis=latest_synthesis_json, metadata=metadata_json,
                    created_at=created_at.isoformat(), resolved_at=None, investigation_id=INV,
                    node_id=None).consume()


def store_hypothesis():
    (id_, statement, rationale, test, confidence, parent_id, parent_type, status, created_at,
     explanation, reasoning, tags, sources, evidence_text, source_context, category, metadata,
     supporting_evidence) = HYPOTHESIS_VALUES
    tags_json = dumps(tags)
    sources_json = dumps(sources)
    metadata_json = dumps(metadata)
    supporting_json = dumps(supporting_evidence)
    with driver.session() as session:
        session.run(STORE_HYPOTHESIS_QUERY, id=id_, statement=statement, rationale=rationale,
                    test=test, confidence=confidence, parent_id=parent_id,
                    parent_type=parent_type, status=status.value,
                    created_at=created_at.isoformat(), investigation_id=INV,
                    explanation=explanation, reasoning=reasoning, tags=tags_json,
                    sources=sources_json, evidence_text=evidence_text,
                    source_context=source_context, category=category, metadata=metadata_json,
                    supporting_evidence=supporting_json, contradicting_evidence=None).consume()


def store_node():
    (node_id, content, node_type, status, depth, confidence, priority, parent_id,
     created_at) = NODE_VALUES
    with driver.session() as session:
        session.run(STORE_NODE_QUERY, id=node_id, content=content, node_type=node_type.value,
                    status=status.value, depth=depth, confidence=confidence, priority=priority,
                    parent_id=parent_id, created_at=created_at.isoformat(), resolved_at=None,
                    investigation_id=INV).consume()
    for (id_, statement, confidence, evidence, category, source, explanation, reasoning, tags,
         source_context, sources, parent_id, parent_type, created_at) in NODE_FINDINGS:
        tags_json = dumps(tags)
        sources_json = dumps(sources)
        with driver.session() as session:
            session.run(STORE_FINDING_QUERY, id=id_, statement=statement, confidence=confidence,
                        evidence=evidence, category=category, source=source,
                        explanation=explanation, reasoning=reasoning, tags=tags_json,
                        source_context=source_context, sources=sources_json,
                        parent_id=parent_id, parent_type=parent_type,
                        created_at=created_at.isoformat(), investigation_id=INV,
                        node_id=node_id).consume()
    for (id_, statement, challenge_type, priority, status, parent_context, parent_id, parent_type,
         depth, sub_challenges, resolution_attempts, synthesis_history, latest_synthesis,
         metadata, created_at) in NODE_CHALLENGES:
        synthesis_history_json = dumps(synthesis_history)
        latest_synthesis_json = dumps(latest_synthesis)
        resolution_attempts_json = dumps(resolution_attempts[-2:])
        sub_challenges_json = dumps(sub_challenges)
        metadata_json = dumps(metadata)
        with driver.session() as session:
            session.run(STORE_CHALLENGE_QUERY, id=id_, statement=statement,
                        challenge_type=challenge_type, priority=priority, status=status.value,
                        parent_context=parent_context, parent_id=parent_id,
                        parent_type=parent_type, depth=depth, sub_challenges=sub_challenges_json,
                        resolution_attempts=resolution_attempts_json,
                        synthesis_history=synthesis_history_json,
                        latest_synthesis=latest_synthesis_json, metadata=metadata_json,
                        created_at=created_at.isoformat(), resolved_at=None,
                        investigation_id=INV, node_id=node_id).consume()
    for (id_, statement, rationale, test, confidence, parent_id, parent_type, status, created_at,
         explanation, reasoning, tags, sources, evidence_text, source_context, category, metadata,
         supporting_evidence) in NODE_HYPOTHESES:
        tags_json = dumps(tags)
        sources_json = dumps(sources)
        metadata_json = dumps(metadata)
        supporting_json = dumps(supporting_evidence)
        with driver.session() as session:
            session.run(STORE_HYPOTHESIS_QUERY, id=id_, statement=statement, rationale=rationale,
                        test=test, confidence=confidence, parent_id=parent_id,
                        parent_type=parent_type, status=status.value,
                        created_at=created_at.isoformat(), investigation_id=INV,
                        explanation=explanation, reasoning=reasoning, tags=tags_json,
                        sources=sources_json, evidence_text=evidence_text,
                        source_context=source_context, category=category,
                        metadata=metadata_json, supporting_evidence=supporting_json,
                        contradicting_evidence=None).consume()


def update_challenge_synthesis():
    synthesis_json = dumps(SYNTHESIS)
    with driver.session() as session:
        record = session.run(READ_SYNTHESIS_HISTORY_QUERY, id=CHALLENGE_ID).single()
        history = loads(record["history"])
        history.append(SYNTHESIS)
        session.run(WRITE_SYNTHESIS_QUERY, id=CHALLENGE_ID, history=dumps(history),
                    latest=synthesis_json).consume()


def update_challenge_status():
    with driver.session() as session:
        record = session.run(READ_METADATA_QUERY, id=CHALLENGE_ID).single()
        metadata = loads(record["metadata"])
        metadata.update(METADATA_UPDATES)
        session.run(UPDATE_STATUS_WITH_METADATA_QUERY, id=CHALLENGE_ID, status=NEW_STATUS,
                    metadata=dumps(metadata), resolved_at=RESOLVED_AT).consume()


def update_challenge_resolution_attempt():
    with driver.session() as session:
        record = session.run(READ_RESOLUTION_ATTEMPTS_QUERY, id=CHALLENGE_ID).single()
        attempts = loads(record["attempts"])
        attempts.append(ATTEMPT)
        attempts = attempts[-2:]
        session.run(WRITE_RESOLUTION_ATTEMPTS_QUERY, id=CHALLENGE_ID,
                    attempts=dumps(attempts)).consume()


def get_findings():
    with driver.session() as session:
        findings = []
        for record in session.run(INVESTIGATION_FINDINGS_QUERY, investigation_id=INV,
                                  min_confidence=0.0, limit=100):
            f = record["f"]
            findings.append(Finding(id=f["id"], statement=f["statement"],
                                    confidence=f["confidence"], evidence=f.get("evidence"),
                                    category=f.get("category", "finding"),
                                    source=f.get("source")))


def get_challenges():
    with driver.session() as session:
        challenges = []
        for record in session.run(INVESTIGATION_CHALLENGES_QUERY, limit=100,
                                  investigation_id=INV):
            c = record["c"]
            challenges.append(Challenge(id=c["id"], statement=c["statement"],
                                        challenge_type=c.get("challenge_type", "unknown"),
                                        priority=c.get("priority", "medium"),
                                        status=NodeStatus(c.get("status", "open")),
                                        parent_context=c.get("parent_context")))


def get_statistics():
    with driver.session() as session:
        record = session.run(INVESTIGATION_STATISTICS_QUERY, investigation_id=INV).single()
        statistics = {  # noqa: F841
            "findings": record["findings"], "challenges": record["challenges"],
            "nodes": record["nodes"], "hypotheses": record["hypotheses"]}


def store_investigation():
    # The four metadata entries are the caller's keyword arguments, prepared like any value.
    with driver.session() as session:
        session.run(STORE_INVESTIGATION_QUERY, id=INV, question=QUESTION, workspace="ws",
                    iteration=1, phase="exploration", status="active").consume()


def update_investigation_progress():
    with driver.session() as session:
        session.run(UPDATE_INVESTIGATION_PROGRESS_QUERY, id=INV, iteration=2, phase="synthesis",
                    status="active").consume()


def load_investigation_state():
    with driver.session() as session:
        record = session.run(LOAD_INVESTIGATION_QUERY, id=INV).single()
        findings = []
        challenges = []
        hypotheses = []
        state = {"id": INV, "research_question": record["question"],  # noqa: F841
                 "status": record["status"] or "active",
                 "current_iteration": record["iteration"] or 0,
                 "current_phase": record["phase"] or "", "workspace": record["workspace"] or "",
                 "created_at": record["created_at"], "last_active": record["last_active"],
                 "findings": findings, "challenges": challenges, "hypotheses": hypotheses}
        for r in session.run(LOAD_FINDINGS_QUERY, id=INV):
            findings.append(Finding(
                id=r["id"], statement=r["statement"] or "",
                confidence=0.5 if (confidence := r["confidence"]) is None else confidence,
                evidence=r["evidence"], category=r["category"] or "finding", source=r["source"],
                parent_id=r["parent_id"], parent_type=r["parent_type"]))
        for r in session.run(LOAD_CHALLENGES_QUERY, id=INV):
            challenges.append(Challenge(
                id=r["id"], statement=r["statement"] or "",
                challenge_type=r["challenge_type"] or "unknown", priority=r["priority"] or "medium",
                status=NodeStatus(r["status"] or "open"), parent_context=r["parent_context"],
                parent_id=r["parent_id"], parent_type=r["parent_type"], depth=r["depth"] or 0))
        for r in session.run(LOAD_HYPOTHESES_QUERY, id=INV):
            hypotheses.append(Hypothesis(
                id=r["id"], statement=r["statement"] or "", rationale=r["rationale"],
                test=r["test"],
                confidence=0.5 if (confidence := r["confidence"]) is None else confidence,
                status=NodeStatus(r["status"] or "open"), parent_id=r["parent_id"],
                parent_type=r["parent_type"]))


def get_hypotheses():
    with driver.session() as session:
        hypotheses = []
        for r in session.run(INVESTIGATION_HYPOTHESES_QUERY, investigation_id=INV, limit=100):
            hypotheses.append(Hypothesis(
                id=r["id"], statement=r["statement"] or "", rationale=r["rationale"],
                test=r["test"],
                confidence=0.5 if (confidence := r["confidence"]) is None else confidence,
                status=NodeStatus(r["status"] or "open"), parent_id=r["parent_id"],
                parent_type=r["parent_type"]))
