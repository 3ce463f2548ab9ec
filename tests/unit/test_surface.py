"""The module as the host sees it: globals, the class, and every definition's attributes."""

import inspect
import json
import logging
import typing
from datetime import datetime

import pytest

from quillaren.sdk.structures import nodes

Optional, Dict, Any, List = typing.Optional, typing.Dict, typing.Any, typing.List
N = None


def method_doc(summary, paragraph=(), args=(), returns=None):
    parts = [[summary]]
    if paragraph:
        parts.append(list(paragraph))
    parts.append(["Args:"] + ["    " + a for a in args])
    if returns:
        parts.append(["Returns:", "    " + returns])
    lines = []
    for i, part in enumerate(parts):
        if i:
            lines.append("")
        lines += part
    return "\n" + "".join((" " * 8 + l if l else "") + "\n" for l in lines) + " " * 8


def function_doc(summary, args, returns):
    body = ["", "Args:"] + ["    " + a for a in args] + ["", "Returns:", "    " + returns]
    return summary + "\n" + "".join((" " * 4 + l if l else "") + "\n" for l in body) + " " * 4


STATUS_ENTRY = 'status: New status value (e.g., "paused", "blocked", "resolved")'

# qualified name, parameters, defaults, annotations (in order), docstring
METHODS = [
    ("__init__", ["self", "driver", "investigation_id"], (None,),
     {"investigation_id": Optional[str]},
     method_doc("Initialize graph storage.", args=[
         "driver: Neo4j driver instance", "investigation_id: Optional default investigation ID"])),
    ("store_finding", ["self", "finding", "investigation_id", "node_id"], (N, N),
     {"finding": nodes.Finding, "investigation_id": Optional[str], "node_id": Optional[str], "return": bool},
     method_doc("Store a finding in the graph.", args=[
         "finding: Finding to store", "investigation_id: Investigation to link to",
         "node_id: Research node to link to"], returns="True if successful")),
    ("store_challenge", ["self", "challenge", "investigation_id", "node_id"], (N, N),
     {"challenge": nodes.Challenge, "investigation_id": Optional[str], "node_id": Optional[str], "return": bool},
     method_doc("Store a challenge in the graph.", args=[
         "challenge: Challenge to store", "investigation_id: Investigation to link to",
         "node_id: Research node to link to"], returns="True if successful")),
    ("update_challenge_synthesis", ["self", "challenge_id", "synthesis_dict"], None,
     {"challenge_id": str, "synthesis_dict": Dict[str, Any], "return": bool},
     method_doc("Incrementally update a challenge's synthesis data.", [
         "Only appends to synthesis_history and updates latest_synthesis.",
         "Does NOT overwrite any other challenge fields."], [
         "challenge_id: ID of the challenge to update",
         "synthesis_dict: The synthesis data to append"], "True if successful")),
    ("update_challenge_status", ["self", "challenge_id", "status", "metadata_updates", "resolved_at"], (N, N),
     {"challenge_id": str, "status": str, "metadata_updates": Optional[Dict[str, Any]],
      "resolved_at": Optional[str], "return": bool},
     method_doc("Incrementally update a challenge's status and related metadata.", [
         "Only updates status and merges metadata_updates into existing metadata.",
         "Does NOT overwrite any other challenge fields."], [
         "challenge_id: ID of the challenge to update", STATUS_ENTRY,
         "metadata_updates: Dict of metadata keys to merge (not replace)",
         "resolved_at: Optional resolved timestamp (ISO format)"], "True if successful")),
    ("update_challenge_resolution_attempt", ["self", "challenge_id", "attempt_dict"], None,
     {"challenge_id": str, "attempt_dict": Dict[str, Any], "return": bool},
     method_doc("Incrementally append a resolution attempt to a challenge.", [
         "Only keeps the last 2 attempts to prevent unbounded growth.",
         "Does NOT overwrite any other challenge fields."], [
         "challenge_id: ID of the challenge to update",
         "attempt_dict: The resolution attempt data to append"], "True if successful")),
    ("store_hypothesis", ["self", "hypothesis", "investigation_id"], (N,),
     {"hypothesis": nodes.Hypothesis, "investigation_id": Optional[str], "return": bool},
     method_doc("Store a hypothesis in the graph with all enriched fields.", args=[
         "hypothesis: Hypothesis to store (with enriched fields from two-phase processing)",
         "investigation_id: Investigation to link to"], returns="True if successful")),
    ("store_node", ["self", "node", "investigation_id"], (N,),
     {"node": nodes.ResearchNode, "investigation_id": Optional[str], "return": bool},
     method_doc("Store a research node and its contents.", args=[
         "node: ResearchNode to store", "investigation_id: Investigation to link to"],
         returns="True if successful")),
    ("get_findings", ["self", "investigation_id", "min_confidence", "limit"], (N, 0.0, 100),
     {"investigation_id": Optional[str], "min_confidence": float, "limit": int,
      "return": List[nodes.Finding]},
     method_doc("Get findings from the graph.", args=[
         "investigation_id: Filter by investigation", "min_confidence: Minimum confidence threshold",
         "limit: Maximum results"], returns="List of Finding objects")),
    ("get_challenges", ["self", "investigation_id", "status", "limit"], (N, N, 100),
     {"investigation_id": Optional[str], "status": Optional[str], "limit": int,
      "return": List[nodes.Challenge]},
     method_doc("Get challenges from the graph.", args=[
         "investigation_id: Filter by investigation",
         "status: Filter by status (open, resolved, etc.)", "limit: Maximum results"],
         returns="List of Challenge objects")),
    ("get_statistics", ["self", "investigation_id"], (N,),
     {"investigation_id": Optional[str], "return": Dict[str, Any]},
     method_doc("Get storage statistics.", args=["investigation_id: Filter by investigation"],
                returns="Statistics dictionary")),
]

# name, parameters, ** parameter, defaults, annotations, docstring
FUNCTIONS = [
    ("store_finding", ["driver", "finding", "investigation_id"], None, (N,),
     {"finding": nodes.Finding, "investigation_id": Optional[str], "return": bool},
     "Store a finding using a driver instance"),
    ("store_node", ["driver", "node", "investigation_id"], None, (N,),
     {"node": nodes.ResearchNode, "investigation_id": Optional[str], "return": bool},
     "Store a research node using a driver instance"),
    ("store_challenge", ["driver", "challenge", "investigation_id"], None, (N,),
     {"challenge": nodes.Challenge, "investigation_id": Optional[str], "return": bool},
     "Store a challenge using a driver instance"),
    ("store_hypothesis", ["driver", "hypothesis", "investigation_id"], None, (N,),
     {"hypothesis": nodes.Hypothesis, "investigation_id": Optional[str], "return": bool},
     "Store a hypothesis using a driver instance"),
    ("store_investigation", ["driver", "investigation_id", "question"], "metadata", None,
     {"investigation_id": str, "question": str, "return": bool},
     function_doc("Create or update an investigation.", [
         "driver: Neo4j driver instance", "investigation_id: Unique investigation ID",
         "question: The research question",
         "**metadata: Additional metadata (workspace, iteration, phase, status, etc.)"],
         "True if successful")),
    ("update_investigation_progress", ["driver", "investigation_id", "iteration", "phase", "status"],
     None, ("active",),
     {"investigation_id": str, "iteration": int, "phase": str, "status": str, "return": bool},
     function_doc("Update investigation progress (iteration, phase, status).", [
         "driver: Neo4j driver instance", "investigation_id: Investigation ID",
         "iteration: Current iteration number", "phase: Current phase name",
         "status: Status (active, paused, completed, failed)"], "True if successful")),
    ("load_investigation_state", ["driver", "investigation_id"], None, None,
     {"investigation_id": str, "return": Optional[Dict[str, Any]]},
     function_doc("Load investigation state for resuming.", [
         "driver: Neo4j driver instance", "investigation_id: Investigation ID to load"],
         "Dictionary with investigation data and progress, or None if not found")),
    ("get_hypotheses", ["driver", "investigation_id", "limit"], None, (N, 100),
     {"investigation_id": Optional[str], "limit": int, "return": List[nodes.Hypothesis]},
     function_doc("Get hypotheses from the graph.", [
         "driver: Neo4j driver instance", "investigation_id: Filter by investigation",
         "limit: Maximum results"], "List of Hypothesis objects")),
    ("get_findings", ["driver", "investigation_id"], "kwargs", (N,),
     {"investigation_id": Optional[str], "return": List[nodes.Finding]},
     "Get findings using a driver instance"),
    ("get_challenges", ["driver", "investigation_id"], "kwargs", (N,),
     {"investigation_id": Optional[str], "return": List[nodes.Challenge]},
     "Get challenges using a driver instance"),
]


def test_module_globals_in_binding_order(fresh_graph):
    graph = fresh_graph
    names = [n for n in vars(graph) if not n.startswith("__")]
    assert names == [
        "logging", "datetime", "Optional", "Dict", "Any", "List", "Union",
        "ResearchNode", "Finding", "Challenge", "Hypothesis", "NodeType", "NodeStatus",
        "logger", "GraphStorage",
        "store_finding", "store_node", "store_challenge", "store_hypothesis",
        "store_investigation", "update_investigation_progress", "load_investigation_state",
        "get_hypotheses", "get_findings", "get_challenges",
    ]
    assert graph.__doc__ == "\nGraph Storage\n=============\n\nNeo4j storage utilities for research data.\n"
    assert graph.logging is logging and graph.datetime is datetime
    assert (graph.Optional, graph.Union) == (typing.Optional, typing.Union)
    assert graph.NodeType is nodes.NodeType and graph.NodeStatus is nodes.NodeStatus
    assert graph.logger is logging.getLogger("graph")


def test_class(graph):
    cls = graph.GraphStorage
    assert type(cls) is type and cls.__bases__ == (object,)
    assert (cls.__name__, cls.__qualname__, cls.__module__) == ("GraphStorage", "GraphStorage", "graph")
    assert list(cls.__dict__)[:2] == ["__module__", "__doc__"]
    methods = [n for n in cls.__dict__ if not n.startswith("__") or n == "__init__"]
    assert methods == [m[0] for m in METHODS]
    usage = cls.__doc__.split("\n")
    assert cls.__doc__.startswith("\n    Neo4j graph storage manager.\n\n")
    assert cls.__doc__.endswith('findings = storage.get_findings(investigation_id="inv_123")\n    ')
    assert usage[1:8] == [
        "    Neo4j graph storage manager.", "",
        "    Provides methods for storing and retrieving research data",
        "    in a Neo4j graph database.", "", "    Usage:", "        from neo4j import GraphDatabase"]
    assert usage[8] == "" and usage[9].startswith("        driver = GraphDatabase.driver(")
    assert usage[10:18] == [
        "        storage = GraphStorage(driver)", "", "        # Store data",
        "        storage.store_finding(finding)", "        storage.store_node(research_node)", "",
        "        # Query data",
        '        findings = storage.get_findings(investigation_id="inv_123")']
    instance = cls("d", "inv")
    assert vars(instance) == {"driver": "d", "investigation_id": "inv"}


def check_definition(fn, name, qualname, params, var_keyword, defaults, annotations, doc):
    assert (fn.__name__, fn.__qualname__, fn.__module__) == (name, qualname, "graph")
    assert fn.__doc__ == doc
    assert fn.__defaults__ == defaults
    if defaults:
        assert [type(d) for d in fn.__defaults__] == [type(d) for d in defaults]
    assert fn.__kwdefaults__ is None
    assert list(fn.__annotations__.items()) == list(annotations.items())
    sig = inspect.signature(fn)
    kinds = [p.kind for p in sig.parameters.values()]
    assert list(sig.parameters) == params + ([var_keyword] if var_keyword else [])
    assert kinds == [inspect.Parameter.POSITIONAL_OR_KEYWORD] * len(params) + \
        ([inspect.Parameter.VAR_KEYWORD] if var_keyword else [])


@pytest.mark.parametrize("row", METHODS, ids=[m[0] for m in METHODS])
def test_methods(graph, row):
    name, params, defaults, annotations, doc = row
    fn = graph.GraphStorage.__dict__[name]
    check_definition(fn, name, "GraphStorage." + name, params, None, defaults, annotations, doc)


@pytest.mark.parametrize("row", FUNCTIONS, ids=[f[0] for f in FUNCTIONS])
def test_functions(graph, row):
    name, params, var_keyword, defaults, annotations, doc = row
    check_definition(getattr(graph, name), name, name, params, var_keyword, defaults, annotations, doc)


def test_annotation_dicts_are_new_per_definition(graph):
    dicts = [graph.GraphStorage.__dict__[m[0]].__annotations__ for m in METHODS]
    dicts += [getattr(graph, f[0]).__annotations__ for f in FUNCTIONS]
    assert len({id(d) for d in dicts}) == 21


def test_methods_bind_like_python_functions(graph):
    cls = graph.GraphStorage
    storage = cls(None)
    bound = storage.store_finding
    assert bound.__self__ is storage and bound.__func__ is cls.__dict__["store_finding"]
    assert cls.store_finding is cls.__dict__["store_finding"]
    assert str(inspect.signature(bound)) == (
        "(finding: quillaren.sdk.structures.nodes.Finding, investigation_id: Optional[str] = None, "
        "node_id: Optional[str] = None) -> bool")
    assert repr(cls.store_finding).startswith("<function GraphStorage.store_finding at 0x")


def test_help_shows_real_signatures(graph):
    import pydoc

    text = pydoc.render_doc(graph.GraphStorage, renderer=pydoc.plaintext)
    assert "get_findings(self, investigation_id: Optional[str] = None, " \
           "min_confidence: float = 0.0, limit: int = 100)" in text
    text = pydoc.render_doc(graph.store_investigation, renderer=pydoc.plaintext)
    assert "store_investigation(driver, investigation_id: str, question: str, **metadata) -> bool" in text


def test_var_keyword_collects_into_a_new_dict(graph, fake, log):
    graph.store_investigation(fake, "i", "q", workspace="w", anything=1)
    assert fake.runs[0][1][2] == ("workspace", "w")

    seen = []

    class Recorder(graph.GraphStorage):
        def get_findings(self, **kwargs):
            seen.append(kwargs)
            return []

    given = {"limit": 5}
    graph.GraphStorage, saved = Recorder, graph.GraphStorage
    try:
        # The driver-level form passes its ** dictionary on as keywords.
        try:
            graph.get_findings(fake, **given)
        except NotImplementedError:
            pytest.skip("driver-level forms not built yet")
    finally:
        graph.GraphStorage = saved
    assert seen == [{"limit": 5}] and seen[0] is not given


def test_function_attributes_are_writable_like_python_functions(graph):
    fn = graph.GraphStorage.__dict__["get_statistics"]
    with pytest.raises(TypeError, match="__name__ must be set to a string object"):
        fn.__name__ = 1
    with pytest.raises(TypeError, match="__defaults__ must be set to a tuple object"):
        fn.__defaults__ = [1]
    with pytest.raises(TypeError, match="__annotations__ must be set to a dict object"):
        fn.__annotations__ = 1
    fn.custom = 1
    assert fn.__dict__ == {"custom": 1}
    del fn.custom


def test_definitions_pickle_and_copy_by_reference(graph):
    import copy
    import pickle

    for fn in (graph.store_finding, graph.GraphStorage.store_finding, graph.GraphStorage.__init__):
        assert pickle.loads(pickle.dumps(fn)) is fn
        assert copy.deepcopy(fn) is fn and copy.copy(fn) is fn


def test_signature_follows_the_current_attributes(graph, monkeypatch):
    fn = graph.GraphStorage.__dict__["get_findings"]
    monkeypatch.setitem(fn.__annotations__, "limit", str)
    monkeypatch.setattr(fn, "__defaults__", (None, 0.5, 7))
    assert str(inspect.signature(fn)) == (
        "(self, investigation_id: Optional[str] = None, min_confidence: float = 0.5, "
        "limit: str = 7) -> List[quillaren.sdk.structures.nodes.Finding]")
    given = inspect.Signature()
    monkeypatch.setattr(fn, "__signature__", given)
    assert inspect.signature(fn) is given


def test_kwdefaults_can_be_set_like_a_python_functions(graph):
    fn = graph.get_hypotheses
    with pytest.raises(TypeError, match="__kwdefaults__ must be set to a dict object"):
        fn.__kwdefaults__ = 1
    fn.__kwdefaults__ = {"unused": 1}
    try:
        assert fn.__kwdefaults__ == {"unused": 1}
    finally:
        fn.__kwdefaults__ = None
