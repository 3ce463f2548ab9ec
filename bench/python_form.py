"""The operations of `graph` written as plain Python, for the benchmark only.

Each function does what the module does, step for step: the same statements with the same
parameters, the same host calls in the same order, the same log lines and results. The benchmark
checks that against the module on the recording fake driver before it times anything. Nothing but
the benchmark imports this file.
"""

from __future__ import annotations

import logging
from datetime import datetime
from typing import Any, Dict, List, Optional, Union  # noqa: F401  (as the module binds them)

from quillaren.sdk.structures.nodes import (  # noqa: F401
    Challenge, Finding, Hypothesis, NodeStatus, NodeType, ResearchNode)

logger = logging.getLogger(__name__)

STORE_FINDING_QUERY = """
                    MERGE (f:Finding {id: $id})
                    SET f.statement = $statement,
                        f.confidence = $confidence,
                        f.evidence = $evidence,
                        f.category = $category,
                        f.source = $source,
                        f.explanation = $explanation,
                        f.reasoning = $reasoning,
                        f.tags = $tags,
                        f.source_context = $source_context,
                        f.sources = $sources,
                        f.parent_id = $parent_id,
                        f.parent_type = $parent_type,
                        f.investigation_id = $investigation_id,
                        f.created_at = datetime($created_at),
                        f.updated_at = datetime()

                    WITH f
                    OPTIONAL MATCH (i:Investigation {id: $investigation_id})
                    WHERE $investigation_id IS NOT NULL
                    FOREACH (_ IN CASE WHEN i IS NOT NULL THEN [1] ELSE [] END |
                        MERGE (i)-[:HAS_FINDING]->(f)
                    )

                    WITH f
                    OPTIONAL MATCH (n:ResearchNode {id: $node_id})
                    FOREACH (_ IN CASE WHEN n IS NOT NULL THEN [1] ELSE [] END |
                        MERGE (n)-[:DISCOVERED]->(f)
                    )

                    WITH f
                    OPTIONAL MATCH (parent:Challenge {id: $parent_id})
                    WHERE $parent_type = 'challenge'
                    FOREACH (_ IN CASE WHEN parent IS NOT NULL THEN [1] ELSE [] END |
                        MERGE (parent)-[:HAS_FINDING]->(f)
                    )
                """

STORE_CHALLENGE_QUERY = """
                    MERGE (c:Challenge {id: $id})
                    SET c.statement = $statement,
                        c.challenge_type = $challenge_type,
                        c.priority = $priority,
                        c.status = $status,
                        c.parent_context = $parent_context,
                        c.parent_id = $parent_id,
                        c.parent_type = $parent_type,
                        c.depth = $depth,
                        c.sub_challenges = $sub_challenges,
                        c.resolution_attempts = $resolution_attempts,
                        c.synthesis_history = $synthesis_history,
                        c.latest_synthesis = $latest_synthesis,
                        c.metadata = $metadata,
                        c.investigation_id = $investigation_id,
                        c.created_at = datetime($created_at),
                        c.resolved_at = CASE WHEN $resolved_at IS NOT NULL
                            THEN datetime($resolved_at) ELSE NULL END,
                        c.updated_at = datetime()

                    WITH c
                    OPTIONAL MATCH (i:Investigation {id: $investigation_id})
                    WHERE $investigation_id IS NOT NULL
                    FOREACH (_ IN CASE WHEN i IS NOT NULL THEN [1] ELSE [] END |
                        MERGE (i)-[:HAS_CHALLENGE]->(c)
                    )

                    WITH c
                    OPTIONAL MATCH (n:ResearchNode {id: $node_id})
                    FOREACH (_ IN CASE WHEN n IS NOT NULL THEN [1] ELSE [] END |
                        MERGE (n)-[:IDENTIFIED]->(c)
                    )

                    WITH c
                    OPTIONAL MATCH (parent:Challenge {id: $parent_id})
                    WHERE $parent_type = 'challenge'
                    FOREACH (_ IN CASE WHEN parent IS NOT NULL THEN [1] ELSE [] END |
                        MERGE (parent)-[:HAS_CHILD]->(c)
                    )
                """

STORE_HYPOTHESIS_QUERY = """
                    MERGE (h:Hypothesis {id: $id})
                    SET h.statement = $statement,
                        h.rationale = $rationale,
                        h.test = $test,
                        h.confidence = $confidence,
                        h.parent_id = $parent_id,
                        h.parent_type = $parent_type,
                        h.status = $status,
                        h.investigation_id = $investigation_id,
                        h.created_at = datetime($created_at),
                        h.updated_at = datetime(),
                        h.explanation = $explanation,
                        h.reasoning = $reasoning,
                        h.tags = $tags,
                        h.sources = $sources,
                        h.evidence_text = $evidence_text,
                        h.source_context = $source_context,
                        h.category = $category,
                        h.metadata = $metadata,
                        h.supporting_evidence = $supporting_evidence,
                        h.contradicting_evidence = $contradicting_evidence

                    WITH h
                    OPTIONAL MATCH (i:Investigation {id: $investigation_id})
                    WHERE $investigation_id IS NOT NULL
                    FOREACH (_ IN CASE WHEN i IS NOT NULL THEN [1] ELSE [] END |
                        MERGE (i)-[:HAS_HYPOTHESIS]->(h)
                    )

                    WITH h
                    OPTIONAL MATCH (parent_c:Challenge {id: $parent_id})
                    WHERE $parent_type = 'challenge'
                    FOREACH (_ IN CASE WHEN parent_c IS NOT NULL THEN [1] ELSE [] END |
                        MERGE (parent_c)-[:HAS_HYPOTHESIS]->(h)
                    )

                    WITH h
                    OPTIONAL MATCH (parent_f:Finding {id: $parent_id})
                    WHERE $parent_type = 'finding'
                    FOREACH (_ IN CASE WHEN parent_f IS NOT NULL THEN [1] ELSE [] END |
                        MERGE (parent_f)-[:INSPIRED]->(h)
                    )
                """

STORE_NODE_QUERY = """
                    MERGE (n:ResearchNode {id: $id})
                    SET n.content = $content,
                        n.node_type = $node_type,
                        n.status = $status,
                        n.depth = $depth,
                        n.confidence = $confidence,
                        n.priority = $priority,
                        n.parent_id = $parent_id,
                        n.created_at = datetime($created_at),
                        n.resolved_at = CASE WHEN $resolved_at IS NOT NULL
                            THEN datetime($resolved_at) ELSE NULL END,
                        n.updated_at = datetime()

                    WITH n
                    OPTIONAL MATCH (i:Investigation {id: $investigation_id})
                    FOREACH (_ IN CASE WHEN i IS NOT NULL THEN [1] ELSE [] END |
                        MERGE (i)-[:HAS_NODE]->(n)
                    )

                    WITH n
                    OPTIONAL MATCH (p:ResearchNode {id: $parent_id})
                    FOREACH (_ IN CASE WHEN p IS NOT NULL THEN [1] ELSE [] END |
                        MERGE (p)-[:HAS_CHILD]->(n)
                    )
                """

READ_SYNTHESIS_HISTORY_QUERY = """
                    MATCH (c:Challenge {id: $id})
                    RETURN c.synthesis_history as history
                """

WRITE_SYNTHESIS_QUERY = """
                    MATCH (c:Challenge {id: $id})
                    SET c.synthesis_history = $history,
                        c.latest_synthesis = $latest,
                        c.updated_at = datetime()
                """

READ_METADATA_QUERY = """
                        MATCH (c:Challenge {id: $id})
                        RETURN c.metadata as metadata
                    """

UPDATE_STATUS_WITH_METADATA_QUERY = """
                        MATCH (c:Challenge {id: $id})
                        SET c.status = $status,
                            c.metadata = $metadata,
                            c.resolved_at = CASE WHEN $resolved_at IS NOT NULL
                                THEN datetime($resolved_at) ELSE c.resolved_at END,
                            c.updated_at = datetime()
                    """

UPDATE_STATUS_QUERY = """
                        MATCH (c:Challenge {id: $id})
                        SET c.status = $status,
                            c.resolved_at = CASE WHEN $resolved_at IS NOT NULL
                                THEN datetime($resolved_at) ELSE c.resolved_at END,
                            c.updated_at = datetime()
                    """

READ_RESOLUTION_ATTEMPTS_QUERY = """
                    MATCH (c:Challenge {id: $id})
                    RETURN c.resolution_attempts as attempts
                """

WRITE_RESOLUTION_ATTEMPTS_QUERY = """
                    MATCH (c:Challenge {id: $id})
                    SET c.resolution_attempts = $attempts,
                        c.updated_at = datetime()
                """

INVESTIGATION_FINDINGS_QUERY = """
                        MATCH (i:Investigation {id: $investigation_id})-[:HAS_FINDING]->(f:Finding)
                        WHERE f.confidence >= $min_confidence
                        RETURN f
                        ORDER BY f.confidence DESC
                        LIMIT $limit
                    """

ALL_FINDINGS_QUERY = """
                        MATCH (f:Finding)
                        WHERE f.confidence >= $min_confidence
                        RETURN f
                        ORDER BY f.confidence DESC
                        LIMIT $limit
                    """

ALL_CHALLENGES_BASE = """
                    MATCH (c:Challenge)
                    WHERE 1=1
                """

INVESTIGATION_CHALLENGES_BASE = """
                        MATCH (i:Investigation {id: $investigation_id})-[:HAS_CHALLENGE]->(c:Challenge)
                        WHERE 1=1
                    """

STATUS_FILTER_CLAUSE = " AND c.status = $status"

CHALLENGES_TAIL_CLAUSE = " RETURN c ORDER BY c.created_at DESC LIMIT $limit"

INVESTIGATION_STATISTICS_QUERY = """
                        OPTIONAL MATCH (:Investigation {id: $investigation_id})-[:HAS_FINDING]->(f:Finding)
                        WITH count(DISTINCT f) as findings
                        OPTIONAL MATCH (:Investigation {id: $investigation_id})-[:HAS_CHALLENGE]->(c:Challenge)
                        WITH findings, count(DISTINCT c) as challenges
                        OPTIONAL MATCH (:Investigation {id: $investigation_id})-[:HAS_NODE]->(n:ResearchNode)
                        WITH findings, challenges, count(DISTINCT n) as nodes
                        OPTIONAL MATCH (:Investigation {id: $investigation_id})-[:HAS_HYPOTHESIS]->(h:Hypothesis)
                        RETURN findings, challenges, nodes, count(DISTINCT h) as hypotheses
                    """

GLOBAL_STATISTICS_QUERY = """
                        OPTIONAL MATCH (f:Finding)
                        WITH count(f) as findings
                        OPTIONAL MATCH (c:Challenge)
                        WITH findings, count(c) as challenges
                        OPTIONAL MATCH (n:ResearchNode)
                        WITH findings, challenges, count(n) as nodes
                        OPTIONAL MATCH (h:Hypothesis)
                        RETURN findings, challenges, nodes, count(h) as hypotheses
                    """

STORE_INVESTIGATION_QUERY = """
                MERGE (i:Investigation {id: $id})
                SET i.research_question = $question,
                    i.workspace = COALESCE($workspace, i.workspace, ''),
                    i.status = $status,
                    i.current_iteration = $iteration,
                    i.current_phase = $phase,
                    i.created_at = COALESCE(i.created_at, datetime()),
                    i.last_active = datetime(),
                    i.updated_at = datetime(),
                    i.standard_version = '1.0'
            """

UPDATE_INVESTIGATION_PROGRESS_QUERY = """
                MATCH (i:Investigation {id: $id})
                SET i.current_iteration = $iteration,
                    i.current_phase = $phase,
                    i.status = $status,
                    i.last_active = datetime(),
                    i.updated_at = datetime()
            """

LOAD_INVESTIGATION_QUERY = """
                MATCH (i:Investigation {id: $id})
                RETURN i.research_question as question,
                       i.status as status,
                       i.current_iteration as iteration,
                       i.current_phase as phase,
                       i.workspace as workspace,
                       i.created_at as created_at,
                       i.last_active as last_active
            """

LOAD_FINDINGS_QUERY = """
                MATCH (i:Investigation {id: $id})-[:HAS_FINDING]->(f:Finding)
                RETURN f.id as id, f.statement as statement, f.confidence as confidence,
                       f.evidence as evidence, f.category as category, f.source as source,
                       f.parent_id as parent_id, f.parent_type as parent_type
                ORDER BY f.confidence DESC
            """

LOAD_CHALLENGES_QUERY = """
                MATCH (i:Investigation {id: $id})-[:HAS_CHALLENGE]->(c:Challenge)
                RETURN c.id as id, c.statement as statement, c.challenge_type as challenge_type,
                       c.priority as priority, c.status as status, c.parent_context as parent_context,
                       c.parent_id as parent_id, c.parent_type as parent_type, c.depth as depth
                ORDER BY c.created_at
            """

LOAD_HYPOTHESES_QUERY = """
                MATCH (i:Investigation {id: $id})-[:HAS_HYPOTHESIS]->(h:Hypothesis)
                RETURN h.id as id, h.statement as statement, h.rationale as rationale,
                       h.test as test, h.confidence as confidence, h.status as status,
                       h.parent_id as parent_id, h.parent_type as parent_type
                ORDER BY h.confidence DESC
            """

INVESTIGATION_HYPOTHESES_QUERY = """
                    MATCH (i:Investigation {id: $investigation_id})-[:HAS_HYPOTHESIS]->(h:Hypothesis)
                    RETURN h.id as id, h.statement as statement, h.rationale as rationale,
                           h.test as test, h.confidence as confidence, h.status as status,
                           h.parent_id as parent_id, h.parent_type as parent_type
                    ORDER BY h.confidence DESC
                    LIMIT $limit
                """

ALL_HYPOTHESES_QUERY = """
                    MATCH (h:Hypothesis)
                    RETURN h.id as id, h.statement as statement, h.rationale as rationale,
                           h.test as test, h.confidence as confidence, h.status as status,
                           h.parent_id as parent_id, h.parent_type as parent_type
                    ORDER BY h.confidence DESC
                    LIMIT $limit
                """


class GraphStorage:
    """Neo4j graph storage manager."""

    def __init__(self, driver, investigation_id: Optional[str] = None):
        self.driver = driver
        self.investigation_id = investigation_id

    def store_finding(self, finding: Finding, investigation_id: Optional[str] = None,
                      node_id: Optional[str] = None) -> bool:
        import json

        inv_id = investigation_id or self.investigation_id
        if not inv_id:
            logger.warning(
                f"store_finding called without investigation_id for finding {finding.id}")
        tags_json = json.dumps(finding.tags) if finding.tags else "[]"
        sources_json = json.dumps(finding.sources) if finding.sources else "[]"
        try:
            with self.driver.session() as session:
                session.run(
                    STORE_FINDING_QUERY,
                    id=finding.id,
                    statement=finding.statement,
                    confidence=finding.confidence,
                    evidence=finding.evidence,
                    category=finding.category,
                    source=finding.source,
                    explanation=finding.explanation,
                    reasoning=finding.reasoning,
                    tags=tags_json,
                    source_context=finding.source_context,
                    sources=sources_json,
                    parent_id=finding.parent_id,
                    parent_type=finding.parent_type,
                    created_at=(finding.created_at.isoformat() if finding.created_at
                                else datetime.now().isoformat()),
                    investigation_id=inv_id,
                    node_id=node_id,
                ).consume()
            return True
        except Exception as e:
            logger.error(f"Failed to store finding: {e}")
            return False

    def store_challenge(self, challenge: Challenge, investigation_id: Optional[str] = None,
                        node_id: Optional[str] = None) -> bool:
        import json

        inv_id = investigation_id or self.investigation_id
        if not inv_id:
            logger.warning(
                f"store_challenge called without investigation_id for challenge {challenge.id}")
        try:
            synthesis_history_json = (json.dumps(challenge.synthesis_history)
                                      if challenge.synthesis_history else "[]")
            latest_synthesis_json = (json.dumps(challenge.latest_synthesis)
                                     if challenge.latest_synthesis else None)
            recent_attempts = (challenge.resolution_attempts[-2:]
                               if challenge.resolution_attempts else [])
            resolution_attempts_json = json.dumps(recent_attempts)
            sub_challenges_json = (json.dumps(challenge.sub_challenges)
                                   if challenge.sub_challenges else "[]")
            metadata_json = json.dumps(challenge.metadata) if challenge.metadata else "{}"
            with self.driver.session() as session:
                session.run(
                    STORE_CHALLENGE_QUERY,
                    id=challenge.id,
                    statement=challenge.statement,
                    challenge_type=challenge.challenge_type,
                    priority=challenge.priority,
                    status=challenge.status.value,
                    parent_context=challenge.parent_context,
                    parent_id=challenge.parent_id,
                    parent_type=challenge.parent_type,
                    depth=challenge.depth,
                    sub_challenges=sub_challenges_json,
                    resolution_attempts=resolution_attempts_json,
                    synthesis_history=synthesis_history_json,
                    latest_synthesis=latest_synthesis_json,
                    metadata=metadata_json,
                    created_at=(challenge.created_at.isoformat() if challenge.created_at
                                else datetime.now().isoformat()),
                    resolved_at=(challenge.resolved_at.isoformat() if challenge.resolved_at
                                 else None),
                    investigation_id=inv_id,
                    node_id=node_id,
                ).consume()
            return True
        except Exception as e:
            logger.error(f"Failed to store challenge: {e}")
            return False

    def update_challenge_synthesis(self, challenge_id: str, synthesis_dict: Dict[str, Any]) -> bool:
        import json

        try:
            synthesis_json = json.dumps(synthesis_dict)
            with self.driver.session() as session:
                record = session.run(READ_SYNTHESIS_HISTORY_QUERY, id=challenge_id).single()
                if not record:
                    logger.warning(f"Challenge {challenge_id} not found for synthesis update")
                    return False
                existing_history = record["history"]
                if existing_history:
                    try:
                        history_list = (json.loads(existing_history)
                                        if isinstance(existing_history, str) else existing_history)
                    except (json.JSONDecodeError, TypeError):
                        history_list = []
                else:
                    history_list = []
                history_list.append(synthesis_dict)
                updated_history_json = json.dumps(history_list)
                session.run(WRITE_SYNTHESIS_QUERY, id=challenge_id, history=updated_history_json,
                            latest=synthesis_json).consume()
            return True
        except Exception as e:
            logger.error(f"Failed to update challenge synthesis: {e}")
            return False

    def update_challenge_status(self, challenge_id: str, status: str,
                                metadata_updates: Optional[Dict[str, Any]] = None,
                                resolved_at: Optional[str] = None) -> bool:
        import json

        try:
            with self.driver.session() as session:
                if metadata_updates:
                    record = session.run(READ_METADATA_QUERY, id=challenge_id).single()
                    if not record:
                        logger.warning(f"Challenge {challenge_id} not found for status update")
                        return False
                    existing_metadata = record["metadata"]
                    if existing_metadata:
                        try:
                            metadata_dict = (json.loads(existing_metadata)
                                             if isinstance(existing_metadata, str)
                                             else existing_metadata)
                        except (json.JSONDecodeError, TypeError):
                            metadata_dict = {}
                    else:
                        metadata_dict = {}
                    metadata_dict.update(metadata_updates)
                    metadata_json = json.dumps(metadata_dict)
                    session.run(UPDATE_STATUS_WITH_METADATA_QUERY, id=challenge_id, status=status,
                                metadata=metadata_json, resolved_at=resolved_at).consume()
                else:
                    session.run(UPDATE_STATUS_QUERY, id=challenge_id, status=status,
                                resolved_at=resolved_at).consume()
            return True
        except Exception as e:
            logger.error(f"Failed to update challenge status: {e}")
            return False

    def update_challenge_resolution_attempt(self, challenge_id: str,
                                            attempt_dict: Dict[str, Any]) -> bool:
        import json

        try:
            with self.driver.session() as session:
                record = session.run(READ_RESOLUTION_ATTEMPTS_QUERY, id=challenge_id).single()
                if not record:
                    logger.warning(
                        f"Challenge {challenge_id} not found for resolution attempt update")
                    return False
                existing_attempts = record["attempts"]
                if existing_attempts:
                    try:
                        attempts_list = (json.loads(existing_attempts)
                                         if isinstance(existing_attempts, str)
                                         else existing_attempts)
                    except (json.JSONDecodeError, TypeError):
                        attempts_list = []
                else:
                    attempts_list = []
                attempts_list.append(attempt_dict)
                attempts_list = attempts_list[-2:]
                updated_attempts_json = json.dumps(attempts_list)
                session.run(WRITE_RESOLUTION_ATTEMPTS_QUERY, id=challenge_id,
                            attempts=updated_attempts_json).consume()
            return True
        except Exception as e:
            logger.error(f"Failed to update challenge resolution attempt: {e}")
            return False

    def store_hypothesis(self, hypothesis: Hypothesis,
                         investigation_id: Optional[str] = None) -> bool:
        import json

        inv_id = investigation_id or self.investigation_id
        if not inv_id:
            logger.warning(
                f"store_hypothesis called without investigation_id for hypothesis {hypothesis.id}")
        try:
            tags_json = json.dumps(hypothesis.tags) if hypothesis.tags else None
            sources_json = json.dumps(hypothesis.sources) if hypothesis.sources else None
            metadata_json = json.dumps(hypothesis.metadata) if hypothesis.metadata else None
            supporting_json = (json.dumps(hypothesis.supporting_evidence)
                               if hypothesis.supporting_evidence else None)
            contradicting_json = (json.dumps(hypothesis.contradicting_evidence)
                                  if hypothesis.contradicting_evidence else None)
            with self.driver.session() as session:
                session.run(
                    STORE_HYPOTHESIS_QUERY,
                    id=hypothesis.id,
                    statement=hypothesis.statement,
                    rationale=hypothesis.rationale,
                    test=hypothesis.test,
                    confidence=hypothesis.confidence,
                    parent_id=hypothesis.parent_id,
                    parent_type=hypothesis.parent_type,
                    status=hypothesis.status.value,
                    created_at=(hypothesis.created_at.isoformat() if hypothesis.created_at
                                else datetime.now().isoformat()),
                    investigation_id=inv_id,
                    explanation=hypothesis.explanation,
                    reasoning=hypothesis.reasoning,
                    tags=tags_json,
                    sources=sources_json,
                    evidence_text=hypothesis.evidence_text,
                    source_context=hypothesis.source_context,
                    category=hypothesis.category,
                    metadata=metadata_json,
                    supporting_evidence=supporting_json,
                    contradicting_evidence=contradicting_json,
                ).consume()
            return True
        except Exception as e:
            logger.error(f"Failed to store hypothesis: {e}")
            return False

    def store_node(self, node: ResearchNode, investigation_id: Optional[str] = None) -> bool:
        inv_id = investigation_id or self.investigation_id
        try:
            with self.driver.session() as session:
                session.run(
                    STORE_NODE_QUERY,
                    id=node.id,
                    content=node.content,
                    node_type=node.node_type.value,
                    status=node.status.value,
                    depth=node.depth,
                    confidence=node.confidence,
                    priority=node.priority,
                    parent_id=node.parent_id,
                    created_at=(node.created_at.isoformat() if node.created_at
                                else datetime.now().isoformat()),
                    resolved_at=node.resolved_at.isoformat() if node.resolved_at else None,
                    investigation_id=inv_id,
                ).consume()
            for finding in node.findings:
                self.store_finding(finding, inv_id, node.id)
            for challenge in node.challenges:
                self.store_challenge(challenge, inv_id, node.id)
            for hypothesis in node.hypotheses:
                self.store_hypothesis(hypothesis, inv_id)
            return True
        except Exception as e:
            logger.error(f"Failed to store node: {e}")
            return False

    def get_findings(self, investigation_id: Optional[str] = None, min_confidence: float = 0.0,
                     limit: int = 100) -> List[Finding]:
        inv_id = investigation_id or self.investigation_id
        try:
            with self.driver.session() as session:
                if inv_id:
                    result = session.run(INVESTIGATION_FINDINGS_QUERY, investigation_id=inv_id,
                                         min_confidence=min_confidence, limit=limit)
                else:
                    result = session.run(ALL_FINDINGS_QUERY, min_confidence=min_confidence,
                                         limit=limit)
                findings = []
                for record in result:
                    f = record["f"]
                    findings.append(Finding(
                        id=f["id"],
                        statement=f["statement"],
                        confidence=f["confidence"],
                        evidence=f.get("evidence"),
                        category=f.get("category", "finding"),
                        source=f.get("source"),
                    ))
                return findings
        except Exception as e:
            logger.error(f"Failed to get findings: {e}")
            return []

    def get_challenges(self, investigation_id: Optional[str] = None, status: Optional[str] = None,
                       limit: int = 100) -> List[Challenge]:
        inv_id = investigation_id or self.investigation_id
        try:
            with self.driver.session() as session:
                query = ALL_CHALLENGES_BASE
                params = {"limit": limit}
                if inv_id:
                    query = INVESTIGATION_CHALLENGES_BASE
                    params["investigation_id"] = inv_id
                if status:
                    query += STATUS_FILTER_CLAUSE
                    params["status"] = status
                query += CHALLENGES_TAIL_CLAUSE
                result = session.run(query, **params)
                challenges = []
                for record in result:
                    c = record["c"]
                    challenges.append(Challenge(
                        id=c["id"],
                        statement=c["statement"],
                        challenge_type=c.get("challenge_type", "unknown"),
                        priority=c.get("priority", "medium"),
                        status=NodeStatus(c.get("status", "open")),
                        parent_context=c.get("parent_context"),
                    ))
                return challenges
        except Exception as e:
            logger.error(f"Failed to get challenges: {e}")
            return []

    def get_statistics(self, investigation_id: Optional[str] = None) -> Dict[str, Any]:
        inv_id = investigation_id or self.investigation_id
        try:
            with self.driver.session() as session:
                if inv_id:
                    result = session.run(INVESTIGATION_STATISTICS_QUERY, investigation_id=inv_id)
                else:
                    result = session.run(GLOBAL_STATISTICS_QUERY)
                record = result.single()
                return {
                    "findings": record["findings"],
                    "challenges": record["challenges"],
                    "nodes": record["nodes"],
                    "hypotheses": record["hypotheses"],
                }
        except Exception as e:
            logger.error(f"Failed to get statistics: {e}")
            return {}


def store_finding(driver, finding: Finding, investigation_id: Optional[str] = None) -> bool:
    storage = GraphStorage(driver, investigation_id)
    return storage.store_finding(finding)


def store_node(driver, node: ResearchNode, investigation_id: Optional[str] = None) -> bool:
    storage = GraphStorage(driver, investigation_id)
    return storage.store_node(node)


def store_challenge(driver, challenge: Challenge, investigation_id: Optional[str] = None) -> bool:
    storage = GraphStorage(driver, investigation_id)
    return storage.store_challenge(challenge)


def store_hypothesis(driver, hypothesis: Hypothesis,
                     investigation_id: Optional[str] = None) -> bool:
    storage = GraphStorage(driver, investigation_id)
    return storage.store_hypothesis(hypothesis)


def store_investigation(driver, investigation_id: str, question: str, **metadata) -> bool:
    workspace = metadata.get("workspace", "")
    iteration = metadata.get("iteration", 0)
    phase = metadata.get("phase", "")
    status = metadata.get("status", "active")
    try:
        with driver.session() as session:
            session.run(STORE_INVESTIGATION_QUERY, id=investigation_id, question=question,
                        workspace=workspace, iteration=iteration, phase=phase,
                        status=status).consume()
        return True
    except Exception as e:
        logger.error(f"Failed to store investigation: {e}")
        return False


def update_investigation_progress(driver, investigation_id: str, iteration: int, phase: str,
                                  status: str = "active") -> bool:
    try:
        with driver.session() as session:
            session.run(UPDATE_INVESTIGATION_PROGRESS_QUERY, id=investigation_id,
                        iteration=iteration, phase=phase, status=status).consume()
        return True
    except Exception as e:
        logger.error(f"Failed to update investigation progress: {e}")
        return False


def load_investigation_state(driver, investigation_id: str) -> Optional[Dict[str, Any]]:
    # The row conversions are written out where they are used, so that a row costs no extra
    # Python call.
    try:
        with driver.session() as session:
            record = session.run(LOAD_INVESTIGATION_QUERY, id=investigation_id).single()
            if not record:
                return None
            findings = []
            challenges = []
            hypotheses = []
            state = {
                "id": investigation_id,
                "research_question": record["question"],
                "status": record["status"] or "active",
                "current_iteration": record["iteration"] or 0,
                "current_phase": record["phase"] or "",
                "workspace": record["workspace"] or "",
                "created_at": record["created_at"],
                "last_active": record["last_active"],
                "findings": findings,
                "challenges": challenges,
                "hypotheses": hypotheses,
            }
            for r in session.run(LOAD_FINDINGS_QUERY, id=investigation_id):
                findings.append(Finding(
                    id=r["id"],
                    statement=r["statement"] or "",
                    confidence=0.5 if (confidence := r["confidence"]) is None else confidence,
                    evidence=r["evidence"],
                    category=r["category"] or "finding",
                    source=r["source"],
                    parent_id=r["parent_id"],
                    parent_type=r["parent_type"],
                ))
            for r in session.run(LOAD_CHALLENGES_QUERY, id=investigation_id):
                challenges.append(Challenge(
                    id=r["id"],
                    statement=r["statement"] or "",
                    challenge_type=r["challenge_type"] or "unknown",
                    priority=r["priority"] or "medium",
                    status=NodeStatus(r["status"] or "open"),
                    parent_context=r["parent_context"],
                    parent_id=r["parent_id"],
                    parent_type=r["parent_type"],
                    depth=r["depth"] or 0,
                ))
            for r in session.run(LOAD_HYPOTHESES_QUERY, id=investigation_id):
                hypotheses.append(Hypothesis(
                    id=r["id"],
                    statement=r["statement"] or "",
                    rationale=r["rationale"],
                    test=r["test"],
                    confidence=0.5 if (confidence := r["confidence"]) is None else confidence,
                    status=NodeStatus(r["status"] or "open"),
                    parent_id=r["parent_id"],
                    parent_type=r["parent_type"],
                ))
            return state
    except Exception as e:
        logger.error(f"Failed to load investigation state: {e}")
        return None


def get_hypotheses(driver, investigation_id: Optional[str] = None,
                   limit: int = 100) -> List[Hypothesis]:
    try:
        with driver.session() as session:
            if investigation_id:
                result = session.run(INVESTIGATION_HYPOTHESES_QUERY,
                                     investigation_id=investigation_id, limit=limit)
            else:
                result = session.run(ALL_HYPOTHESES_QUERY, limit=limit)
            hypotheses = []
            for r in result:
                hypotheses.append(Hypothesis(
                    id=r["id"],
                    statement=r["statement"] or "",
                    rationale=r["rationale"],
                    test=r["test"],
                    confidence=0.5 if (confidence := r["confidence"]) is None else confidence,
                    status=NodeStatus(r["status"] or "open"),
                    parent_id=r["parent_id"],
                    parent_type=r["parent_type"],
                ))
            return hypotheses
    except Exception as e:
        logger.error(f"Failed to get hypotheses: {e}")
        return []


def get_findings(driver, investigation_id: Optional[str] = None, **kwargs) -> List[Finding]:
    storage = GraphStorage(driver, investigation_id)
    return storage.get_findings(**kwargs)


def get_challenges(driver, investigation_id: Optional[str] = None, **kwargs) -> List[Challenge]:
    storage = GraphStorage(driver, investigation_id)
    return storage.get_challenges(**kwargs)
