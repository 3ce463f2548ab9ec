"""Every definition called with hostile arguments, drivers, results, records and nodes.

Whatever it is given, an operation returns a value of its result kinds with no more log lines
than it may write, or raises one of the failures that were injected (or, from a step before its
failure handler, the host's own error for a value of the wrong kind); never a SystemError, never
a crash. A failure outside the Exception family that is injected inside a session reaches the
caller, after that session's exit has been given it. The values are described by small recipes
that hypothesis draws; each example makes its objects afresh from them.
"""

import copy
import dataclasses
import gc
import sys
from dataclasses import dataclass
from typing import Callable

import pytest
from hypothesis import HealthCheck, Phase, given, settings
from hypothesis import strategies as st

from fake_driver import FakeDriver, FakeResult, FakeSession
from quillaren.sdk.structures.nodes import Challenge, Finding, Hypothesis, ResearchNode
from recording_logger import RecordingLogger


class HostileError(Exception):
    """Injected: a failure of the Exception family."""


class HostileInterrupt(BaseException):
    """Injected: a failure outside the Exception family."""


class Unprintable(HostileError):
    """Injected: a failure whose text cannot be made."""

    def __init__(self, where, trace):
        super().__init__(where)
        self.trace = trace

    def __str__(self):
        self.trace.fire("error", "text of a failure")


FAILURES = {"error": HostileError, "interrupt": HostileInterrupt}
KINDS = ["error", "interrupt"]


class Trace:
    """One example's record: the driver's steps and every failure injected, in order. A fired
    failure is noted with whether a session was open at that moment."""

    def __init__(self, graph):
        self.graph = graph
        self.events = []
        self.open = 0

    def fire(self, kind, where):
        failure = Unprintable(where, self) if kind == "unprintable" else FAILURES[kind](where)
        self.events.append(("fire", self.open > 0, failure))
        raise failure

    def fired(self):
        return [e[2] for e in self.events if e[0] == "fire"]


# -- hostile objects: harmless and duck-typed, except for the one hook that raises --

class Hostile:
    __slots__ = ("_trace", "_kind")
    value = "hostile"

    def __init__(self, trace, kind):
        object.__setattr__(self, "_trace", trace)
        object.__setattr__(self, "_kind", kind)

    def _fire(self, where):
        object.__getattribute__(self, "_trace").fire(object.__getattribute__(self, "_kind"), where)

    def __bool__(self):
        return True

    def __format__(self, format_spec):
        return str(self)

    def __str__(self):
        return "hostile"

    def __repr__(self):
        return "<hostile>"

    def isoformat(self):
        return "2026-01-01T00:00:00"

    def __iter__(self):
        return iter(())

    def __getitem__(self, key):
        return None

    def get(self, *args):
        return None

    def __len__(self):
        return 1

    def __eq__(self, other):
        return self is other

    def __hash__(self):
        return 7


class HostileText(str):
    """A text whose hook raises; json.loads reads `startswith` of the text it decodes."""

    def __new__(cls, trace, kind):
        self = super().__new__(cls, '["hostile"]')
        self._trace, self._kind = trace, kind
        return self


def raising(hook):
    def method(self, *args, **kwargs):
        object.__getattribute__(self, "_trace").fire(object.__getattribute__(self, "_kind"), hook)
    return method


HOOKS = ["attribute", "__bool__", "__format__", "__str__", "__repr__", "isoformat", "__iter__",
         "__getitem__", "get", "__len__", "__eq__", "__hash__"]
TEXT_HOOKS = ["startswith", "__format__", "__str__", "__bool__"]

# A class that defines __eq__ gets no __hash__ of its own: the base's is given back first.
HOSTILE = {hook: type("Hostile" + hook.strip("_").title(), (Hostile,),
                      {"__slots__": (), "__hash__": Hostile.__hash__, hook: raising(hook)})
           for hook in HOOKS if hook != "attribute"}
HOSTILE["attribute"] = type("HostileAttribute", (Hostile,), {
    "__slots__": (),
    "__getattribute__": lambda self, name: Hostile._fire(self, "attribute " + name),
    "__setattr__": lambda self, name, value: Hostile._fire(self, "set " + name),
})
HOSTILE_TEXT = {hook: type("HostileText" + hook.strip("_").title(), (HostileText,),
                           {hook: raising(hook)}) for hook in TEXT_HOOKS}


# -- recipes: what hypothesis draws; make() builds the objects for one example --

@dataclass(frozen=True)
class Plain:
    value: object

    def make(self, trace):
        return copy.deepcopy(self.value)


@dataclass(frozen=True)
class Raises:
    hook: str
    kind: str
    text: bool = False  # a text whose hook raises, else any object

    def make(self, trace):
        return (HOSTILE_TEXT if self.text else HOSTILE)[self.hook](trace, self.kind)


@dataclass(frozen=True)
class Unjsonable:
    which: str

    def make(self, trace):
        if self.which == "circular":
            loop = []
            loop.append(loop)
            return loop
        return {"set": lambda: {1}, "tuple key": lambda: {(1, 2): 1}, "bytes": lambda: b"x",
                "object": object}[self.which]()


@dataclass(frozen=True)
class Item:
    cls: type
    changes: tuple  # (field, recipe) pairs

    def make(self, trace):
        item = self.cls(id="x1")
        for name, recipe in self.changes:
            setattr(item, name, recipe.make(trace))
        return item


@dataclass(frozen=True)
class Many:
    recipes: tuple

    def make(self, trace):
        return [recipe.make(trace) for recipe in self.recipes]


@dataclass(frozen=True)
class FreshStorage:
    def make(self, trace):
        return object.__new__(trace.graph.GraphStorage)


@dataclass(frozen=True)
class Storage:
    driver: object
    investigation_id: object

    def make(self, trace):
        return trace.graph.GraphStorage(self.driver.make(trace), self.investigation_id.make(trace))


NODE = {"id": "x", "statement": "s", "confidence": 0.5, "evidence": None, "category": "c",
        "source": None, "parent_id": None, "parent_type": None, "challenge_type": "gap",
        "priority": "high", "status": "open", "parent_context": None, "depth": 1,
        "rationale": None, "test": None}
# Columns for every statement at once: the update reads, the investigation record, the counts,
# the rows of the record-by-alias reads, and the nodes of get_findings and get_challenges.
RECORD = {**NODE, "history": '[{"v": 1}]', "metadata": '{"m": 0}', "attempts": "[1]",
          "question": "q", "iteration": 1, "phase": "p", "workspace": "w", "created_at": None,
          "last_active": None, "findings": 1, "challenges": 2, "nodes": 3, "hypotheses": 4}


@dataclass(frozen=True)
class Record:
    changes: tuple  # (column, recipe); a column "node.<key>" changes the nodes f and c

    def make(self, trace):
        record = dict(RECORD, f=dict(NODE), c=dict(NODE))
        for column, recipe in self.changes:
            if column.startswith("node."):
                for node in (record["f"], record["c"]):
                    node[column[5:]] = recipe.make(trace)
            else:
                record[column] = recipe.make(trace)
        return record


STEPS = ["session", "enter", "run", "single", "iter", "consume", "exit"]


@dataclass(frozen=True)
class Driver:
    fail: object      # None or (step, kind, at): raise at the at-th call of step (every call: None)
    exit: str         # "plain", "suppress", or a kind: the exit's result has a raising __bool__
    results: tuple    # per statement run: a tuple of record recipes, or the result's own recipe

    def make(self, trace):
        return HostileDriver(trace, self)

    def exits_plainly(self):
        """The exit neither suppresses nor replaces a failure by one of the Exception family."""
        replaced = self.fail is not None and self.fail[0] == "exit" and self.fail[1] != "interrupt"
        return self.exit in ("plain", "interrupt") and not replaced


class HostileDriver(FakeDriver):
    """The recording fake driver, failing as its recipe says and sharing the example's trace."""

    def __init__(self, trace, recipe):
        super().__init__(recipe.results)
        self.trace, self.recipe, self.events = trace, recipe, trace.events

    def _maybe_fail(self, step):
        index = self._counts.get(step, 0)
        self._counts[step] = index + 1
        if self.recipe.fail is not None:
            failing, kind, at = self.recipe.fail
            if failing == step and at in (None, index):
                self.trace.fire(kind, step)

    def session(self):
        self._step("session")
        return HostileSession(self)


class HostileSession(FakeSession):
    def __enter__(self):
        entered = super().__enter__()
        self._driver.trace.open += 1
        return entered

    def __exit__(self, kind, value, tb):
        trace = self._driver.trace
        trace.open -= 1
        super().__exit__(kind, value, tb)
        mode = self._driver.recipe.exit
        if mode == "suppress":
            return True
        if mode in KINDS:
            return HOSTILE["__bool__"](trace, mode)
        return None

    def run(self, text, **params):
        driver = self._driver
        driver.events.append(("run", text, list(params.items())))
        driver._maybe_fail("run")
        recipe = driver.results.pop(0) if driver.results else ()
        if isinstance(recipe, tuple):
            return FakeResult(driver, [record.make(driver.trace) for record in recipe])
        return recipe.make(driver.trace)


# -- strategies --

SURROGATES = ["\ud800", "x\udfff", "\udc80id", "ok\ud83d"]
PLAIN = [0, 1, -1, "", "x", 2.5, float("nan"), True, [], {}, [{"a": 1}], {"k": "v"}]

VALUE = st.one_of(
    st.just(Plain(None)),
    st.builds(Raises, st.sampled_from(HOOKS), st.sampled_from(KINDS)),
    st.builds(Raises, st.sampled_from(TEXT_HOOKS), st.sampled_from(KINDS), st.just(True)),
    st.sampled_from(SURROGATES).map(Plain),
    st.sampled_from(["set", "circular", "tuple key", "bytes", "object"]).map(Unjsonable),
    st.sampled_from(PLAIN).map(Plain),
)


def mostly(good, bad, odds=4):
    """`good` about `odds` times in `odds` + 1, else `bad`: an example is hostile in a place or
    two, so that it gets past the first steps."""
    return st.sampled_from([good] * odds + [bad]).flatmap(lambda strategy: strategy)


def either(good, odds=4):
    """A good value or a hostile one."""
    return mostly(st.just(Plain(good)), VALUE, odds)


def changes(keys, values=VALUE, max_size=2):
    return st.dictionaries(st.sampled_from(keys), values, min_size=1, max_size=max_size).map(
        lambda d: tuple(sorted(d.items())))


def fields(cls):
    return [f.name for f in dataclasses.fields(cls)]


def item(cls):
    return mostly(st.just(Item(cls, ())),
                  mostly(st.builds(Item, st.just(cls), changes(fields(cls))), VALUE, 3), 1)


def node_item():
    contents = {"findings": Finding, "challenges": Challenge, "hypotheses": Hypothesis}
    lists = [st.lists(item(cls), max_size=2).map(lambda recipes: Many(tuple(recipes)))
             for cls in contents.values()]
    own = mostly(st.just(()), changes([f for f in fields(ResearchNode) if f not in contents]), 2)
    replaced = mostly(st.just(()), changes(list(contents), max_size=1), 3)

    def build(own_changes, replaced_lists, *made):
        return Item(ResearchNode, tuple(zip(contents, made)) + own_changes + replaced_lists)

    return mostly(st.builds(build, own, replaced, *lists), VALUE, 6)


RECORDS = mostly(
    st.just(Record(())),
    mostly(st.builds(Record, changes(list(RECORD) + ["f", "c"] + ["node." + k for k in NODE])),
           VALUE, 3),
    3)
RESULT = mostly(st.lists(RECORDS, min_size=1, max_size=3).map(tuple),
                st.one_of(st.just(()), VALUE), 4)
DRIVER = st.builds(
    Driver,
    # Mostly a step inside the session, at its first call or at every call.
    mostly(st.none(), st.tuples(st.sampled_from(STEPS + ["run", "run", "single", "iter"]),
                                st.sampled_from(KINDS + ["unprintable"]),
                                st.sampled_from([None, 0, 0, 1])), 1),
    mostly(st.just("plain"), st.sampled_from(["suppress"] + KINDS), 3),
    st.tuples(RESULT, RESULT, RESULT, RESULT))
ANY_DRIVER = mostly(DRIVER, VALUE, 6)
IDENT = either("inv")
SELF = mostly(st.builds(Storage, ANY_DRIVER, IDENT), VALUE, 6)


# -- the definitions --

STORE_LINES = {
    "finding": ("Failed to store finding: ",
                "store_finding called without investigation_id for finding "),
    "challenge": ("Failed to store challenge: ",
                  "store_challenge called without investigation_id for challenge "),
    "hypothesis": ("Failed to store hypothesis: ",
                   "store_hypothesis called without investigation_id for hypothesis "),
}
NODE_LINES = ("Failed to store node: ",) + sum(STORE_LINES.values(), ())


@dataclass
class Definition:
    name: str
    args: dict               # parameter name -> strategy of its recipe
    call: Callable           # (graph, made arguments) -> result
    kinds: tuple             # result types
    prefix: str = None       # its own error line, None for the constructor
    neutral: object = None
    lines: tuple = ()        # every line it may write, by prefix
    before: tuple = ()       # the host errors that its steps before the handler may raise

    def __repr__(self):
        return self.name


def method(name):
    return lambda g, a: getattr(g.GraphStorage, name)(a.pop("self"), **a)


def function(name):
    return lambda g, a: getattr(g, name)(a.pop("driver"), **a)


def store(kind, cls, form=False):
    error, warning = STORE_LINES[kind]
    before = (AttributeError, TypeError, ValueError) if kind == "finding" else (AttributeError,)
    name = "store_" + kind
    if form:
        return Definition(name, dict(driver=ANY_DRIVER, **{kind: item(cls)},
                                     investigation_id=IDENT),
                          function(name), (bool,), error, False, (error, warning), before)
    extra = {"node_id": IDENT} if kind != "hypothesis" else {}
    return Definition("GraphStorage." + name,
                      dict(self=SELF, **{kind: item(cls)}, investigation_id=IDENT, **extra),
                      method(name), (bool,), error, False, (error, warning), before)


def update(name, prefix, **extra):
    return Definition("GraphStorage." + name, dict(self=SELF, challenge_id=IDENT, **extra),
                      method(name), (bool,), prefix, False, (prefix, "Challenge "))


DEFINITIONS = [
    Definition("GraphStorage.__init__",
               dict(self=mostly(st.just(FreshStorage()), VALUE), driver=ANY_DRIVER,
                    investigation_id=IDENT),
               method("__init__"), (type(None),), before=(AttributeError,)),
    store("finding", Finding),
    store("challenge", Challenge),
    update("update_challenge_synthesis", "Failed to update challenge synthesis: ",
           synthesis_dict=either({"s": 1})),
    update("update_challenge_status", "Failed to update challenge status: ",
           status=either("resolved"), metadata_updates=either({"m": 1}),
           resolved_at=either(None)),
    update("update_challenge_resolution_attempt",
           "Failed to update challenge resolution attempt: ", attempt_dict=either({"a": 1})),
    store("hypothesis", Hypothesis),
    Definition("GraphStorage.store_node",
               dict(self=SELF, node=node_item(), investigation_id=IDENT),
               method("store_node"), (bool,), NODE_LINES[0], False, NODE_LINES,
               (AttributeError,)),
    Definition("GraphStorage.get_findings",
               dict(self=SELF, investigation_id=IDENT, min_confidence=either(0.0),
                    limit=either(100)),
               method("get_findings"), (list, type(None)), "Failed to get findings: ", [],
               ("Failed to get findings: ",), (AttributeError,)),
    Definition("GraphStorage.get_challenges",
               dict(self=SELF, investigation_id=IDENT, status=either("open"),
                    limit=either(100)),
               method("get_challenges"), (list, type(None)), "Failed to get challenges: ", [],
               ("Failed to get challenges: ",), (AttributeError,)),
    Definition("GraphStorage.get_statistics", dict(self=SELF, investigation_id=IDENT),
               method("get_statistics"), (dict, type(None)), "Failed to get statistics: ", {},
               ("Failed to get statistics: ",), (AttributeError,)),
    store("finding", Finding, form=True),
    Definition("store_node", dict(driver=ANY_DRIVER, node=node_item(), investigation_id=IDENT),
               function("store_node"), (bool,), NODE_LINES[0], False, NODE_LINES,
               (AttributeError,)),
    store("challenge", Challenge, form=True),
    store("hypothesis", Hypothesis, form=True),
    Definition("store_investigation",
               dict(driver=ANY_DRIVER, investigation_id=IDENT, question=either("why?"),
                    metadata=mostly(st.just(()), changes(
                        ["workspace", "iteration", "phase", "status", "other"], max_size=3), 1)),
               lambda g, a: g.store_investigation(
                   a["driver"], a["investigation_id"], a["question"], **a["metadata"]),
               (bool,), "Failed to store investigation: ", False,
               ("Failed to store investigation: ",)),
    Definition("update_investigation_progress",
               dict(driver=ANY_DRIVER, investigation_id=IDENT, iteration=either(2),
                    phase=either("explore"), status=either("active")),
               function("update_investigation_progress"), (bool,),
               "Failed to update investigation progress: ", False,
               ("Failed to update investigation progress: ",)),
    Definition("load_investigation_state", dict(driver=ANY_DRIVER, investigation_id=IDENT),
               function("load_investigation_state"), (dict, type(None)),
               "Failed to load investigation state: ", None,
               ("Failed to load investigation state: ",)),
    Definition("get_hypotheses",
               dict(driver=ANY_DRIVER, investigation_id=IDENT, limit=either(100)),
               function("get_hypotheses"), (list, type(None)), "Failed to get hypotheses: ", [],
               ("Failed to get hypotheses: ",)),
    Definition("get_findings",
               dict(driver=ANY_DRIVER, investigation_id=IDENT,
                    kwargs=mostly(st.just(()), changes(["min_confidence", "limit"]), 1)),
               lambda g, a: g.get_findings(a["driver"], a["investigation_id"], **a["kwargs"]),
               (list, type(None)), "Failed to get findings: ", [], ("Failed to get findings: ",),
               (AttributeError,)),
    Definition("get_challenges",
               dict(driver=ANY_DRIVER, investigation_id=IDENT,
                    kwargs=mostly(st.just(()), changes(["status", "limit"]), 1)),
               lambda g, a: g.get_challenges(a["driver"], a["investigation_id"], **a["kwargs"]),
               (list, type(None)), "Failed to get challenges: ", [],
               ("Failed to get challenges: ",), (AttributeError,)),
]


def make(recipes, trace):
    made = {}
    for name, recipe in recipes.items():
        if isinstance(recipe, tuple):  # keyword arguments gathered by ** parameters
            made[name] = {key: value.make(trace) for key, value in recipe}
        else:
            made[name] = recipe.make(trace)
    return made


def drivers(recipes):
    """The driver recipes of an example, wherever they stand."""
    found = [s for s in recipes.values() if isinstance(s, Driver)]
    return found + [s.driver for s in recipes.values()
                    if isinstance(s, Storage) and isinstance(s.driver, Driver)]


def call(graph, definition, recipes):
    """Runs one example; gives (trace, lines, result, raised)."""
    trace, logger = Trace(graph), RecordingLogger()
    made = make(recipes, trace)
    saved, graph.logger = graph.logger, logger
    result = raised = None
    try:
        result = definition.call(graph, made)
    except BaseException as failure:
        raised = failure
    finally:
        graph.logger = saved
    return trace, logger.lines, result, raised


def chain(failure):
    seen = []
    while failure is not None and failure not in seen:
        seen.append(failure)
        failure = failure.__context__
    return seen


def check(definition, recipes, trace, lines, result, raised):
    assert not any(isinstance(f, SystemError) for f in chain(raised)), chain(raised)
    fired = trace.fired()
    own = [line for level, line in lines if level == "error"
           and definition.prefix and line.startswith(definition.prefix)]
    for level, line in lines:
        assert line.startswith(definition.lines), (level, line)

    if raised is not None:
        if isinstance(raised, (HostileError, HostileInterrupt)):
            assert any(raised is f for f in fired), "raised a failure that was never injected"
            if raised.args == ("text of a failure",):  # met while writing the error line
                assert isinstance(raised.__context__, Unprintable)
        else:
            # The host's own error, from a step before the handler: no session was opened.
            assert isinstance(raised, definition.before), repr(raised)
            assert not [e for e in trace.events if e[0] == "session"], repr(raised)
        assert own == [], "an error line and a failure that reached the caller"
    else:
        assert isinstance(result, definition.kinds), type(result)
        if definition.prefix != NODE_LINES[0]:  # a node's contents write lines of their own
            assert len(own) <= 1 and len([l for l in lines if l[0] == "warning"]) <= 1, lines
        if own:
            assert type(result) is type(definition.neutral) and result == definition.neutral
        if result is False:
            assert own or (lines and lines[-1][1].startswith("Challenge ")), lines
        if result is True:
            assert own == []

    interrupts = [f for f in fired if isinstance(f, HostileInterrupt)]
    if interrupts and all(d.exits_plainly() for d in drivers(recipes)):
        assert isinstance(raised, HostileInterrupt), "an interrupt did not reach the caller"
        first = interrupts[0]
        index = next(i for i, e in enumerate(trace.events) if e[0] == "fire" and e[2] is first)
        if trace.events[index][1]:  # fired inside a session: that session's exit had it
            assert any(e[0] == "exit" and e[2] is first for e in trace.events[index:])


def examples(count):
    # Derandomized: the same examples on every run and in CI; no database written.
    return settings(max_examples=count, deadline=None, database=None, derandomize=True,
                    suppress_health_check=[HealthCheck.function_scoped_fixture,
                                           HealthCheck.too_slow])


@pytest.mark.parametrize("definition", DEFINITIONS, ids=repr)
@examples(15)
@given(data=st.data())
def test_hostile_arguments(graph, definition, data):
    recipes = data.draw(st.fixed_dictionaries(definition.args), label="arguments")
    check(definition, recipes, *call(graph, definition, recipes))


# Drivers that raise an interrupt inside the session, at a step or from a record or node.
INTERRUPTING = st.builds(
    Driver,
    mostly(st.tuples(st.sampled_from(["run", "single", "iter"]), st.just("interrupt"),
                     st.sampled_from([None, None, 0, 1])), st.none(), 2),
    st.just("plain"),
    st.tuples(*[st.lists(mostly(st.just(Record(())), st.builds(Record, changes(
        list(RECORD) + ["f", "c"] + ["node." + k for k in NODE],
        st.builds(Raises, st.sampled_from(HOOKS), st.just("interrupt")), max_size=1)), 1),
        min_size=1, max_size=2).map(tuple)] * 4))


@pytest.mark.parametrize("definition", [d for d in DEFINITIONS if d.prefix], ids=repr)
@examples(10)
@given(data=st.data())
def test_interrupt_inside_a_session_reaches_the_caller(graph, definition, data):
    strategies = dict(definition.args)
    if "self" in strategies:
        strategies["self"] = st.builds(Storage, INTERRUPTING, IDENT)
    else:
        strategies["driver"] = INTERRUPTING
    recipes = data.draw(st.fixed_dictionaries(strategies), label="arguments")
    check(definition, recipes, *call(graph, definition, recipes))


def test_all_definitions_are_driven(graph):
    names = {d.name for d in DEFINITIONS}
    methods = {"GraphStorage." + n for n in vars(graph.GraphStorage)
               if not n.startswith("__") or n == "__init__"}
    functions = {n for n in dir(graph) if type(getattr(graph, n)) is type(graph.store_node)}
    assert names == methods | functions and len(names) == 21


def fixed_sample(per_definition=6):
    """A fixed draw of examples of every definition, the same on every run."""
    sample = []
    for definition in DEFINITIONS:
        @settings(max_examples=per_definition, database=None, derandomize=True,
                  phases=[Phase.generate],
                  suppress_health_check=[HealthCheck.too_slow, HealthCheck.filter_too_much,
                                         HealthCheck.data_too_large])
        @given(st.fixed_dictionaries(definition.args))
        def collect(recipes):
            sample.append((definition, recipes))

        collect()
    return sample


def test_no_reference_leaks_on_hostile_paths(graph):
    sample = fixed_sample()
    assert len({d.name for d, _ in sample}) == 21

    def run(times):
        for _ in range(times):
            for definition, recipes in sample:
                call(graph, definition, recipes)
        gc.collect()

    run(20)
    before = sys.getallocatedblocks()
    run(200)
    # A reference kept on any one path would add a block per call: 200 at least.
    assert sys.getallocatedblocks() - before < 50
