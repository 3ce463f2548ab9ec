"""The driver-level forms: a new GraphStorage per call and its method of the same name."""

import sys
import traceback

import pytest

from conftest import load_fresh_module
from fake_driver import FakeDriver
from quillaren.sdk.structures.nodes import Finding

RESULT = object()


def recording_storage(calls, result=RESULT):
    """A GraphStorage stand-in recording its construction and every method call."""

    class Storage:
        def __init__(self, *args, **kwargs):
            calls.append(("init", self, args, kwargs))

        def __getattr__(self, name):
            def method(*args, **kwargs):
                calls.append((name, self, args, kwargs))
                return result
            return method

    return Storage


STORE_FORMS = ["store_finding", "store_node", "store_challenge", "store_hypothesis"]
QUERY_FORMS = ["get_findings", "get_challenges"]


@pytest.mark.parametrize("name", STORE_FORMS)
@pytest.mark.parametrize("given, inv", [((), None), (("inv",), "inv"), (("",), "")])
def test_store_forms_pass_the_item_alone(graph, monkeypatch, log, name, given, inv):
    calls = []
    monkeypatch.setattr(graph, "GraphStorage", recording_storage(calls))
    driver, item = object(), object()
    assert getattr(graph, name)(driver, item, *given) is RESULT
    [(_, made, init_args, init_kwargs), (method, used, args, kwargs)] = calls
    assert init_args == (driver, inv) and init_args[1] is inv and init_kwargs == {}
    assert (method, args, kwargs) == (name, (item,), {}) and used is made
    assert log.lines == []


@pytest.mark.parametrize("name", QUERY_FORMS)
@pytest.mark.parametrize("given, keywords, inv, passed", [
    ((), {}, None, {}),
    (("inv",), {"limit": 3}, "inv", {"limit": 3}),
    ((), {"investigation_id": "inv", "status": "open", "limit": 1}, "inv",
     {"status": "open", "limit": 1}),
    ((), {"min_confidence": 0.5, "anything": 1}, None, {"min_confidence": 0.5, "anything": 1}),
])
def test_query_forms_pass_their_keywords(graph, monkeypatch, log, name, given, keywords, inv,
                                         passed):
    calls = []
    monkeypatch.setattr(graph, "GraphStorage", recording_storage(calls))
    driver = object()
    assert getattr(graph, name)(driver, *given, **keywords) is RESULT
    [(_, made, init_args, init_kwargs), (method, used, args, kwargs)] = calls
    assert init_args == (driver, inv) and init_kwargs == {}
    assert (method, args, kwargs) == (name, (), passed) and used is made


def test_driver_as_keyword_binds_to_the_form(graph, monkeypatch):
    calls = []
    monkeypatch.setattr(graph, "GraphStorage", recording_storage(calls))
    driver = object()
    graph.get_challenges(driver=driver, limit=2)
    assert calls[0][2] == (driver, None) and calls[1][3] == {"limit": 2}


def test_rebinding_the_global_takes_effect_at_the_next_call(graph, monkeypatch):
    first, second = [], []
    monkeypatch.setattr(graph, "GraphStorage", recording_storage(first, "one"))
    assert graph.store_node(None, "node") == "one"
    assert graph.store_node(None, "node") == "one"
    assert first[0][1] is not first[2][1]  # a new instance per call
    monkeypatch.setattr(graph, "GraphStorage", recording_storage(second, "two"))
    assert graph.get_findings(None) == "two"
    assert len(first) == 4 and len(second) == 2


@pytest.mark.parametrize("name, args", [("store_finding", (None, "x")), ("get_findings", (None,))])
def test_what_the_class_or_method_raises_reaches_the_caller(graph, monkeypatch, log, name, args):
    monkeypatch.delattr(graph, "GraphStorage")
    with pytest.raises(NameError, match="name 'GraphStorage' is not defined"):
        getattr(graph, name)(*args)

    class Bare:
        def __init__(self, driver, investigation_id):
            pass

    monkeypatch.setattr(graph, "GraphStorage", Bare, raising=False)
    with pytest.raises(AttributeError, match=f"'Bare' object has no attribute '{name}'"):
        getattr(graph, name)(*args)

    class Failing(Bare):
        def __getattr__(self, attribute):
            def method(*args, **kwargs):
                raise LookupError("method failed")
            return method

    monkeypatch.setattr(graph, "GraphStorage", Failing)
    with pytest.raises(LookupError, match="method failed"):
        getattr(graph, name)(*args)
    assert log.lines == []


@pytest.mark.parametrize("name, text", [
    ("get_findings", "GraphStorage.get_findings() got an unexpected keyword argument 'status'"),
    ("get_challenges",
     "GraphStorage.get_challenges() got an unexpected keyword argument 'min_confidence'"),
])
def test_unknown_keyword_is_refused_before_any_session(graph, fake, log, name, text):
    keyword = "status" if name == "get_findings" else "min_confidence"
    with pytest.raises(TypeError) as raised:
        getattr(graph, name)(fake, "inv", **{keyword: 1})
    assert str(raised.value) == text
    assert fake.events == [] and log.lines == []


@pytest.mark.parametrize("name", QUERY_FORMS)
def test_third_positional_argument_is_refused(graph, fake, log, name):
    with pytest.raises(TypeError) as raised:
        getattr(graph, name)(fake, "inv", 10)
    assert str(raised.value) == f"{name}() takes from 1 to 2 positional arguments but 3 were given"
    assert fake.events == []


# The real class underneath: store_finding stands for the store forms.

@pytest.mark.parametrize("given, inv, warned", [
    ((), None, True), (("",), "", True), (("inv",), "inv", False)])
def test_store_finding_form_uses_the_method(graph, fake, log, given, inv, warned):
    assert graph.store_finding(fake, Finding(id="f1"), *given) is True
    [(_, params)] = fake.runs
    params = dict(params)
    assert params["investigation_id"] == inv and params["node_id"] is None
    warning = [("warning", "store_finding called without investigation_id for finding f1")]
    assert log.lines == (warning if warned else [])


def test_store_finding_form_returns_the_methods_neutral_value(graph, fake, log):
    fake.fail("run", RuntimeError("db down"))
    assert graph.store_finding(fake, Finding(id="f1"), "inv") is False
    assert log.lines == [("error", "Failed to store finding: db down")]


def test_failure_before_the_methods_handler_reaches_the_caller(graph, fake, log):
    with pytest.raises(TypeError, match="not JSON serializable"):
        graph.store_finding(fake, Finding(id="f1", tags={object()}), "inv")
    assert fake.events == []


# The class as the module made it, changed after warm-up or while a call runs: each change
# shows as it would with an instance made at every call. Each test takes a module object of its
# own, whose class nothing else has touched.

def warm(module, driver, name="store_finding", item=None):
    for _ in range(3):
        getattr(module, name)(driver, item or Finding(id="f1"), "inv")


def recorder(calls):
    def store_finding(self, *args):
        calls.append((type(self).__name__, vars(self), args))
        return "recorded"
    return store_finding


def test_a_method_replaced_after_warm_up_is_called_on_a_new_instance(fresh_graph, fake):
    warm(fresh_graph, fake)
    calls = []
    fresh_graph.GraphStorage.store_finding = recorder(calls)
    finding = Finding(id="f2")
    assert fresh_graph.store_finding(fake, finding, "inv") == "recorded"
    assert calls == [("GraphStorage", {"driver": fake, "investigation_id": "inv"}, (finding,))]


def test_a_class_attribute_added_after_warm_up_is_read_by_the_method(fresh_graph, fake):
    warm(fresh_graph, fake)
    other = type(fake)()
    fresh_graph.GraphStorage.driver = property(lambda self: other, lambda self, value: None)
    assert fresh_graph.store_finding(fake, Finding(id="f2"), "inv") is True
    assert len(other.runs) == 1 and len(fake.runs) == 3


def test_an_init_replaced_after_warm_up_is_called(fresh_graph, fake):
    warm(fresh_graph, fake)
    made = []
    original = fresh_graph.GraphStorage.__init__

    def init(self, driver, investigation_id=None):
        made.append(investigation_id)
        original(self, driver, "from init")

    fresh_graph.GraphStorage.__init__ = init
    assert fresh_graph.store_finding(fake, Finding(id="f2"), "inv") is True
    assert made == ["inv"] and dict(fake.runs[-1][1])["investigation_id"] == "from init"


def test_a_class_changed_while_a_node_is_stored_gives_the_children_a_real_instance(fresh_graph):
    from quillaren.sdk.structures.nodes import ResearchNode

    node = ResearchNode(id="n1", content="c", findings=[Finding(id="f1"), Finding(id="f2")])
    calls = []

    class Patching(FakeDriver):
        def session(self, *args, **kwargs):
            if not self.runs:  # the node's own session: its children come after it
                fresh_graph.GraphStorage.store_finding = recorder(calls)
            return super().session(*args, **kwargs)

    driver = Patching()
    warm(fresh_graph, FakeDriver(), "store_node", node)
    assert fresh_graph.store_node(driver, node, "inv") is True
    state = {"driver": driver, "investigation_id": "inv"}
    assert calls == [("GraphStorage", state, (finding, "inv", "n1")) for finding in node.findings]


@pytest.mark.parametrize("changed", [False, True], ids=["as-made", "changed"])
def test_an_escaping_failure_has_the_forms_entry_and_the_methods(fresh_graph, fake, changed):
    warm(fresh_graph, fake)
    if changed:
        fresh_graph.GraphStorage.extra = 1
    interrupt = KeyboardInterrupt()
    fake.fail("session", interrupt)
    with pytest.raises(KeyboardInterrupt):
        fresh_graph.store_finding(fake, Finding(id="f2"), "inv")
    functions = [frame.f_code.co_name for frame, _ in traceback.walk_tb(interrupt.__traceback__)]
    assert functions[1:3] == ["store_finding", "GraphStorage.store_finding"]


def test_a_finalizer_given_to_the_class_while_a_call_runs_sees_the_instance_end(fresh_graph):
    ended = []

    class Patching(FakeDriver):
        def session(self, *args, **kwargs):  # the method reads nothing more from its instance
            fresh_graph.GraphStorage.__del__ = lambda storage: ended.append(dict(vars(storage)))
            return super().session(*args, **kwargs)

    driver = Patching()
    assert fresh_graph.store_finding(driver, Finding(id="f1"), "inv") is True
    assert ended == [{"driver": driver, "investigation_id": "inv"}]


def test_a_class_made_abstract_while_a_node_is_stored_keeps_the_instance_it_had(fresh_graph):
    from quillaren.sdk.structures.nodes import ResearchNode

    node = ResearchNode(id="n1", content="c", findings=[Finding(id="f1")])

    class Patching(FakeDriver):
        def session(self, *args, **kwargs):
            if not self.runs:  # made before the class changed, the instance stays usable
                fresh_graph.GraphStorage.__abstractmethods__ = frozenset({"missing"})
            return super().session(*args, **kwargs)

    driver = Patching()
    assert fresh_graph.store_node(driver, node, "inv") is True
    assert len(driver.runs) == 2


def depth():
    frame, count = sys._getframe(), 0
    while frame is not None:
        frame, count = frame.f_back, count + 1
    return count


def test_the_recursion_limit_is_met_where_an_instance_made_at_each_call_meets_it():
    # The class call and its __init__ count towards the limit, as with the class changed.
    as_made, changed = load_fresh_module(), load_fresh_module()
    changed.GraphStorage.extra = 1
    finding = Finding(id="f1")

    def outcome(module, levels):
        def at(level):
            return at(level - 1) if level else module.store_finding(FakeDriver(), finding, "inv")
        try:
            return at(levels)
        except RecursionError as error:
            return str(error)

    limit = sys.getrecursionlimit()
    sys.setrecursionlimit(depth() + 40)
    try:
        seen = [(outcome(as_made, levels), outcome(changed, levels)) for levels in range(40)]
    finally:
        sys.setrecursionlimit(limit)
    assert [left for left, _ in seen] == [right for _, right in seen]
