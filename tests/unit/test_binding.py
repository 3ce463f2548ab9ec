"""Argument errors: the same TypeError texts as a plain Python function of the same signature."""

import inspect
import itertools

import pytest


def python_twin(fn, method):
    """A plain `def` with the signature of `fn`, named and qualified the same way."""
    sig = inspect.signature(fn)
    params = []
    for p in sig.parameters.values():
        if p.kind is p.VAR_KEYWORD:
            params.append("**" + p.name)
        elif p.default is p.empty:
            params.append(p.name)
        else:
            params.append(f"{p.name}={p.default!r}")
    source = f"def {fn.__name__}({', '.join(params)}): pass\n"
    if method:
        source = "class GraphStorage:\n    " + source
    namespace = {}
    exec(source, namespace)
    if method:
        return getattr(namespace["GraphStorage"], fn.__name__)
    return namespace[fn.__name__]


def call_shapes(fn):
    names = list(inspect.signature(fn).parameters)
    shapes = [((), {})]
    for count in range(1, len(names) + 3):
        shapes.append((tuple(range(count)), {}))
    shapes.append(((1,), {"zz": 1}))
    shapes.append(((1,), {names[0]: 1}))
    shapes.append(((), {names[-1]: 1}))
    shapes.append(((1, 2, 3, 4, 5, 6, 7), {names[0]: 1}))
    shapes.append(((), {"zz": 1, names[0]: 2}))
    for a, b in itertools.combinations(names, 2):
        shapes.append(((), {b: 1, a: 2}))
    return shapes


def outcome(callable_, args, kwargs):
    try:
        callable_(*args, **kwargs)
    except TypeError as e:
        return str(e)
    except Exception:
        return "ran"
    return "ran"


def definitions(graph):
    cls = graph.GraphStorage
    methods = [v for k, v in cls.__dict__.items() if k == "__init__" or not k.startswith("__")]
    functions = [getattr(graph, n) for n in (
        "store_finding", "store_node", "store_challenge", "store_hypothesis", "store_investigation",
        "update_investigation_progress", "load_investigation_state", "get_hypotheses",
        "get_findings", "get_challenges")]
    return [(m, True) for m in methods] + [(f, False) for f in functions]


def test_argument_errors_match_python_functions(graph, fake, log, monkeypatch):
    # Calls that bind must not reach a database: give them a fake driver and a stub class.
    for fn, method in definitions(graph):
        twin = python_twin(fn, method)
        for args, kwargs in call_shapes(fn):
            args = tuple(fake if a == 0 else a for a in args)
            expected = outcome(twin, args, kwargs)
            got = outcome(fn, args, kwargs)
            if expected == "ran":
                assert not got.startswith(fn.__qualname__ + "()"), (fn.__qualname__, args, kwargs, got)
            else:
                assert got == expected, (fn.__qualname__, args, kwargs)


def test_bound_method_counts_self(graph):
    storage = graph.GraphStorage(None)
    with pytest.raises(TypeError) as e:
        storage.get_statistics(1, 2)
    assert str(e.value) == "GraphStorage.get_statistics() takes from 1 to 2 positional arguments but 3 were given"
    with pytest.raises(TypeError) as e:
        graph.GraphStorage.update_challenge_synthesis()
    assert str(e.value) == ("GraphStorage.update_challenge_synthesis() missing 3 required positional "
                            "arguments: 'self', 'challenge_id', and 'synthesis_dict'")
    with pytest.raises(TypeError) as e:
        graph.GraphStorage()
    assert str(e.value) == "GraphStorage.__init__() missing 1 required positional argument: 'driver'"


def test_keywords_must_be_strings(graph):
    with pytest.raises(TypeError, match="keywords must be strings"):
        graph.store_investigation(None, "i", "q", **{1: 2})


class Loose(str):
    """A keyword name whose own __eq__ is asked, as a Python function's binding asks it."""

    asked = []

    def __eq__(self, other):
        Loose.asked.append(str(other))
        return str.__eq__(self, other)

    __hash__ = str.__hash__


def test_keywords_bind_by_equality_when_not_the_same_object(graph, fake, log):
    spelled = "".join(["investigation", "_id"])  # equal to the parameter name, not interned
    assert graph.update_investigation_progress(fake, **{spelled: "inv"}, iteration=1,
                                               phase="p") is True
    assert dict(fake.runs[0][1])["id"] == "inv"

    Loose.asked = []
    metadata = {Loose("workspace"): "w"}
    assert graph.store_investigation(fake, "inv", "q", **metadata) is True
    # Each parameter is asked while binding, then the entry is asked again by metadata.get().
    assert Loose.asked == ["driver", "investigation_id", "question", "workspace"]
    assert dict(fake.runs[1][1])["workspace"] == "w"
