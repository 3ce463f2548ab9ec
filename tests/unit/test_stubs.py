"""src/graph.pyi against the module: the same definitions with the same signatures."""

import ast
import inspect
import logging
from pathlib import Path

import pytest

STUB = Path(__file__).resolve().parents[2] / "src" / "graph.pyi"


def stub_definitions():
    """(qualified name, function node) of every def in the stub, in its order."""
    found = []
    for node in ast.parse(STUB.read_text()).body:
        if isinstance(node, ast.FunctionDef):
            found.append((node.name, node))
        elif isinstance(node, ast.ClassDef):
            found += [(f"{node.name}.{f.name}", f) for f in node.body if isinstance(f, ast.FunctionDef)]
    return found


STUB_NAMES = [name for name, _ in stub_definitions()]


@pytest.fixture(scope="module")
def stub():
    """The stub's namespace, executed as Python: its annotations and defaults are the real
    objects, so signatures compare as inspect compares them."""
    namespace = {"__name__": "graph_stub"}
    exec(compile(STUB.read_text(), str(STUB), "exec"), namespace)
    return namespace


def lookup(namespace, qualname):
    obj = namespace
    for part in qualname.split("."):
        obj = obj[part] if isinstance(obj, dict) else vars(obj)[part]
    return obj


def runtime_definitions(graph):
    kind = type(graph.store_finding)
    names = [n for n, v in vars(graph).items() if type(v) is kind]
    names += [f"GraphStorage.{n}" for n, v in vars(graph.GraphStorage).items() if type(v) is kind]
    return names


def test_the_stub_has_every_definition_in_the_module_order(graph):
    assert STUB_NAMES[:11] == [n for n in runtime_definitions(graph) if n.startswith("GraphStorage.")]
    assert STUB_NAMES[11:] == [n for n in runtime_definitions(graph) if "." not in n]


@pytest.mark.parametrize("qualname", STUB_NAMES)
def test_signature_matches_the_runtime(graph, stub, qualname):
    runtime = lookup(vars(graph), qualname)
    declared = lookup(stub, qualname)
    assert inspect.signature(runtime) == inspect.signature(declared)
    # Signature equality ignores nothing that matters, but says little when it fails.
    assert runtime.__annotations__ == declared.__annotations__
    assert (runtime.__defaults__, runtime.__kwdefaults__) == (declared.__defaults__, declared.__kwdefaults__)


def test_the_other_names_are_the_modules_own(graph, stub):
    for name in ("Challenge", "Finding", "Hypothesis", "NodeStatus", "NodeType", "ResearchNode"):
        assert stub[name] is getattr(graph, name), name
    assert stub["__annotations__"] == {"logger": logging.Logger}
    assert isinstance(graph.logger, logging.Logger)
    assert lookup(stub, "GraphStorage").__annotations__.keys() == vars(graph.GraphStorage(None)).keys()
