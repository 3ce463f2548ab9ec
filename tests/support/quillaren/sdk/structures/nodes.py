"""A small stand-in for the research-data classes that the application's SDK provides.

Only what `graph` relies on is modelled: the attributes that the stores read, keyword-only
constructors for the objects that the queries build, and the two enumerations.
"""

from __future__ import annotations

from dataclasses import dataclass, field
from datetime import datetime
from enum import Enum
from typing import Any, Dict, List, Optional


class NodeType(Enum):
    ROOT = "root"
    QUESTION = "question"
    EXPLORATION = "exploration"
    SYNTHESIS = "synthesis"


class NodeStatus(Enum):
    OPEN = "open"
    ACTIVE = "active"
    PAUSED = "paused"
    BLOCKED = "blocked"
    RESOLVED = "resolved"
    CLOSED = "closed"


@dataclass(kw_only=True)
class Finding:
    id: str
    statement: str = ""
    confidence: float = 0.5
    evidence: Optional[str] = None
    category: str = "finding"
    source: Optional[str] = None
    explanation: Optional[str] = None
    reasoning: Optional[str] = None
    tags: List[str] = field(default_factory=list)
    source_context: Optional[str] = None
    sources: List[Dict[str, Any]] = field(default_factory=list)
    parent_id: Optional[str] = None
    parent_type: Optional[str] = None
    created_at: Optional[datetime] = None


@dataclass(kw_only=True)
class Challenge:
    id: str
    statement: str = ""
    challenge_type: str = "unknown"
    priority: str = "medium"
    status: NodeStatus = NodeStatus.OPEN
    parent_context: Optional[str] = None
    parent_id: Optional[str] = None
    parent_type: Optional[str] = None
    depth: int = 0
    sub_challenges: List[str] = field(default_factory=list)
    resolution_attempts: List[Dict[str, Any]] = field(default_factory=list)
    synthesis_history: List[Dict[str, Any]] = field(default_factory=list)
    latest_synthesis: Optional[Dict[str, Any]] = None
    metadata: Dict[str, Any] = field(default_factory=dict)
    created_at: Optional[datetime] = None
    resolved_at: Optional[datetime] = None


@dataclass(kw_only=True)
class Hypothesis:
    id: str
    statement: str = ""
    rationale: Optional[str] = None
    test: Optional[str] = None
    confidence: float = 0.5
    parent_id: Optional[str] = None
    parent_type: Optional[str] = None
    status: NodeStatus = NodeStatus.OPEN
    created_at: Optional[datetime] = None
    explanation: Optional[str] = None
    reasoning: Optional[str] = None
    tags: List[str] = field(default_factory=list)
    sources: List[Dict[str, Any]] = field(default_factory=list)
    evidence_text: Optional[str] = None
    source_context: Optional[str] = None
    category: Optional[str] = None
    metadata: Dict[str, Any] = field(default_factory=dict)
    supporting_evidence: List[str] = field(default_factory=list)
    contradicting_evidence: List[str] = field(default_factory=list)


@dataclass(kw_only=True)
class ResearchNode:
    id: str
    content: str = ""
    node_type: NodeType = NodeType.QUESTION
    status: NodeStatus = NodeStatus.OPEN
    depth: int = 0
    confidence: float = 0.0
    priority: float = 0.5
    parent_id: Optional[str] = None
    created_at: Optional[datetime] = None
    resolved_at: Optional[datetime] = None
    findings: List[Finding] = field(default_factory=list)
    challenges: List[Challenge] = field(default_factory=list)
    hypotheses: List[Hypothesis] = field(default_factory=list)
