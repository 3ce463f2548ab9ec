"""The module's shortcuts never show: after warm-up calls have taken every shortcut, each change
that the generic path would see takes effect at the next call, as in plain Python."""

import builtins
import dataclasses
import gc
import json
import sys
import types

import pytest

from fake_driver import FakeDriver
from quillaren.sdk.structures.nodes import Finding

WARM_UP = 3


def stored(graph, finding, driver=None):
    """The parameters that store_finding ran with, after warm-up calls on the same finding."""
    for _ in range(WARM_UP):
        graph.GraphStorage(FakeDriver(), "inv").store_finding(finding)
    driver = driver or FakeDriver()
    assert graph.GraphStorage(driver, "inv").store_finding(finding) is True
    return dict(driver.runs[-1][1])


def warmed(graph, make):
    """`make()` after warm-up calls, for changes made between them."""
    for _ in range(WARM_UP):
        make()
    return make


# --- instance attributes ---------------------------------------------------------------

@dataclasses.dataclass(kw_only=True, slots=True)
class SlottedFinding:
    id: str
    statement: str = ""
    confidence: float = 0.5
    evidence: object = None
    category: str = "finding"
    source: object = None
    explanation: object = None
    reasoning: object = None
    tags: list = dataclasses.field(default_factory=list)
    source_context: object = None
    sources: list = dataclasses.field(default_factory=list)
    parent_id: object = None
    parent_type: object = None
    created_at: object = None


class GetattrFinding(Finding):
    def __getattr__(self, name):
        return f"computed {name}"


def test_a_property_added_to_the_class_after_warm_up_wins_over_the_instance(graph, log):
    class Subject(Finding):
        pass

    finding = Subject(id="f", statement="own")
    assert stored(graph, finding)["statement"] == "own"
    Subject.statement = property(lambda self: "from the property")
    assert stored(graph, finding)["statement"] == "from the property"
    del Subject.statement
    assert stored(graph, finding)["statement"] == "own"


def test_a_class_attribute_gaining_set_after_warm_up_becomes_a_data_descriptor(graph, log):
    class Label:
        def __get__(self, instance, owner):
            return "from the descriptor"

    class Subject(Finding):
        pass

    Subject.source = Label()  # no __set__: the instance's value wins
    finding = Subject(id="f", source="own")
    assert stored(graph, finding)["source"] == "own"
    Label.__set__ = lambda self, instance, value: None
    assert stored(graph, finding)["source"] == "from the descriptor"


# A field read in a run of fields, and one read alone: what the item holds, and what a data
# descriptor on its class gives.
FIELD_READS = pytest.mark.parametrize("field, own, described", [
    ("source", "own", "from the descriptor"),
    ("tags", '["own"]', '"from the descriptor"'),
])


def with_class_default(field, default):
    """A finding of a new class that has `default` under `field`, and a value of its own there."""
    class Subject(Finding):
        pass

    setattr(Subject, field, default)
    return Subject(id="f", **{field: ["own"] if field == "tags" else "own"})


@FIELD_READS
def test_a_data_descriptor_losing_set_after_warm_up_gives_way_to_the_instance(graph, log, field,
                                                                             own, described):
    class Label:
        def __get__(self, instance, owner):
            return "from the descriptor"

        def __set__(self, instance, value):
            vars(instance)[field] = value  # kept in the instance, where a read no longer looks

    finding = with_class_default(field, Label())
    assert stored(graph, finding)[field] == described
    del Label.__set__
    assert stored(graph, finding)[field] == own


@FIELD_READS
def test_a_class_attribute_moved_to_a_data_descriptor_class_after_warm_up_wins(graph, log, field,
                                                                              own, described):
    class Label:  # freed below: nothing may still read it
        def __get__(self, instance, owner):
            return "unused"

    class DataLabel:
        def __get__(self, instance, owner):
            return "from the descriptor"

        def __set__(self, instance, value):
            pass

    label = Label()
    finding = with_class_default(field, label)
    assert stored(graph, finding)[field] == own
    label.__class__ = DataLabel  # the finding's class itself is unchanged
    del Label
    gc.collect()
    assert stored(graph, finding)[field] == described


@FIELD_READS
def test_a_module_class_default_given_a_data_descriptor_class_after_warm_up_wins(graph, log, field,
                                                                                own, described):
    # A module is of an immutable type, yet its class may be swapped for a subclass of it.
    class DataModule(types.ModuleType):
        def __get__(self, instance, owner):
            return "from the descriptor"

        def __set__(self, instance, value):
            pass

    default = types.ModuleType("default")
    finding = with_class_default(field, default)
    assert stored(graph, finding)[field] == own
    default.__class__ = DataModule  # the finding's class itself is unchanged
    assert stored(graph, finding)[field] == described


@pytest.mark.parametrize("change, expected", [
    # Deleted from the instance: the dataclass default on the class shows through.
    (lambda finding: delattr(finding, "statement"), ""),
    # The instance's dictionary, once made, holds the attributes.
    (lambda finding: vars(finding).update(statement="via __dict__"), "via __dict__"),
    (lambda finding: setattr(finding, "statement", "set again"), "set again"),
    (lambda finding: setattr(finding, "__dict__", {**vars(finding), "statement": "new dict"}),
     "new dict"),
], ids=["deleted", "dict-made", "set", "dict-replaced"])
def test_instance_changes_after_warm_up_are_read(graph, log, change, expected):
    finding = Finding(id="f", statement="first")
    assert stored(graph, finding)["statement"] == "first"
    change(finding)
    assert stored(graph, finding)["statement"] == expected


def test_instances_without_inline_values_are_read_generically(graph, log):
    assert stored(graph, SlottedFinding(id="f", statement="slotted"))["statement"] == "slotted"
    computed = GetattrFinding(id="g", statement="own")
    assert stored(graph, computed)["statement"] == "own"
    del computed.tags  # no class default: __getattr__ supplies it
    assert stored(graph, computed)["tags"] == '"computed tags"'
    del computed.evidence  # the dataclass default on the class shows through first
    assert stored(graph, computed)["evidence"] is None


def test_a_missing_attribute_after_warm_up_fails_as_the_generic_read(graph, log):
    class Subject(Finding):
        pass

    finding = Subject(id="f")
    stored(graph, finding)
    delattr(finding, "tags")  # no class default: now missing
    Subject.tags = property(lambda self: (_ for _ in ()).throw(AttributeError("no tags")))
    with pytest.raises(AttributeError, match="no tags"):
        graph.GraphStorage(FakeDriver(), "inv").store_finding(finding)


# --- method calls ------------------------------------------------------------------------

class Session:
    def __init__(self, events):
        self.events = events

    def __enter__(self):
        self.events.append("enter")
        return self

    def __exit__(self, *failure):
        self.events.append("exit")

    def run(self, text, **params):
        self.events.append("run")
        return Result(self.events)


class Result:
    def __init__(self, events):
        self.events = events

    def consume(self):
        self.events.append("consume")


class CallableAttribute:
    """A class attribute that is callable but binds to nothing: called without the instance."""

    def __init__(self, events):
        self.events = events

    def __call__(self, *args):
        self.events.append(("plain", len(args)))
        return Session(self.events)


def driver_with(kind):
    events = []

    class Driver:
        pass

    if kind == "method":
        Driver.session = lambda self: Session(events)
    elif kind == "instance":
        pass
    elif kind == "property":
        Driver.session = property(lambda self: lambda: Session(events))
    elif kind == "staticmethod":
        Driver.session = staticmethod(lambda: Session(events))
    elif kind == "classmethod":
        Driver.session = classmethod(lambda cls: Session(events))
    elif kind == "callable":
        Driver.session = CallableAttribute(events)
    elif kind == "getattr":
        Driver.__getattr__ = lambda self, name: (lambda: Session(events))
    driver = Driver()
    if kind == "instance":
        driver.session = lambda: Session(events)
    return driver, events


@pytest.mark.parametrize("kind", ["method", "instance", "property", "staticmethod",
                                  "classmethod", "callable", "getattr"])
def test_session_is_called_as_the_attribute_binds(graph, log, kind):
    driver, events = driver_with(kind)
    assert graph.update_investigation_progress(driver, "inv", 1, "p") is True
    expected = ["enter", "run", "consume", "exit"]
    assert [e for e in events if e != ("plain", 0)] == expected
    assert (("plain", 0) in events) == (kind == "callable")
    assert log.lines == []


def test_methods_replaced_after_warm_up_are_called(graph, log):
    events = []

    class Driver:
        def session(self):
            return Session(events)

    driver = Driver()
    call = warmed(graph, lambda: graph.update_investigation_progress(driver, "inv", 1, "p"))
    Driver.session = lambda self: (_ for _ in ()).throw(RuntimeError("replaced"))
    assert call() is False
    assert log.lines[-1] == ("error", "Failed to update investigation progress: replaced")
    driver.session = lambda: Session(events)  # the instance shadows the class
    events.clear()
    assert call() is True
    assert events == ["enter", "run", "consume", "exit"]


def test_an_instance_attribute_stored_under_an_equal_name_shadows_the_method(graph, log):
    events = []

    class Driver:
        def session(self):
            raise AssertionError("the instance's attribute comes first")

    driver = Driver()
    call = warmed(graph, lambda: graph.update_investigation_progress(Driver(), "inv", 1, "p"))
    # object.__setattr__ keeps the name object it is given: the shared keys get an equal one
    object.__setattr__(driver, "".join(["sess", "ion"]), lambda: Session(events))
    for _ in range(2):
        assert graph.update_investigation_progress(driver, "inv", 1, "p") is True
    assert events == ["enter", "run", "consume", "exit"] * 2
    assert call() is False  # the other instances still find the method


@pytest.mark.parametrize("exit_kind", ["staticmethod", "callable", "builtin"])
def test_special_methods_that_do_not_bind_are_called_without_the_manager(graph, log, exit_kind):
    seen = []

    class Manager(Session):
        pass

    if exit_kind == "staticmethod":
        Manager.__exit__ = staticmethod(lambda *failure: seen.append(len(failure)))
    elif exit_kind == "callable":
        Manager.__exit__ = type("Exit", (), {"__call__": lambda self, *f: seen.append(len(f))})()
    else:
        Manager.__exit__ = print  # a builtin: called with the three Nones, prints "None None None"

    class Driver:
        def session(self):
            return Manager([])

    assert graph.update_investigation_progress(Driver(), "inv", 1, "p") is True
    assert seen == ([] if exit_kind == "builtin" else [3])


@pytest.mark.parametrize("change", ["replaced", "deleted-from-subclass", "base-replaced"])
def test_special_methods_changed_after_warm_up_are_used(graph, log, change):
    events = []

    class Base(Session):
        pass

    class Manager(Base):
        def __exit__(self, *failure):
            events.append("own exit")

    class Driver:
        def session(self):
            return Manager(events)

    progress = warmed(graph, lambda: graph.update_investigation_progress(Driver(), "inv", 1, "p"))
    if change == "replaced":
        Manager.__exit__ = lambda self, *failure: events.append("new exit")
        expected = "new exit"
    elif change == "deleted-from-subclass":
        del Manager.__exit__
        expected = "exit"  # Session's, through the bases
    else:
        del Manager.__exit__
        progress()
        Base.__exit__ = lambda self, *failure: events.append("base exit")
        expected = "base exit"
    events.clear()
    assert progress() is True
    assert events == ["enter", "run", "consume", expected]


def test_an_exit_that_does_not_apply_to_the_manager_fails_before_the_session_opens(graph, log):
    events = []

    class Manager(Session):
        __exit__ = str.upper  # binding it to a Manager fails, as the with statement binds it

    class Driver:
        def session(self):
            return Manager(events)

    assert graph.update_investigation_progress(Driver(), "inv", 1, "p") is False
    assert events == []
    assert log.lines[-1] == ("error", "Failed to update investigation progress: descriptor "
                             "'upper' for 'str' objects doesn't apply to a 'Manager' object")


# --- globals and module attributes -------------------------------------------------------

def test_globals_changed_after_warm_up_are_used(graph, log, monkeypatch):
    row = {"f": {"id": "x", "statement": "s", "confidence": 0.5}}
    driver = FakeDriver()

    def findings():
        driver.results = [[row]]
        return graph.GraphStorage(driver, "inv").get_findings()

    assert type(warmed(graph, findings)()[0]) is Finding

    class Other(Finding):
        pass

    monkeypatch.setattr(graph, "Finding", Other)
    assert type(findings()[0]) is Other
    monkeypatch.delattr(graph, "Finding")
    monkeypatch.setattr(builtins, "Finding", Finding, raising=False)
    assert type(findings()[0]) is Finding
    monkeypatch.delattr(builtins, "Finding")
    assert findings() == []
    assert log.lines[-1] == ("error", "Failed to get findings: name 'Finding' is not defined")


def test_a_global_gone_after_warm_up_raises_the_name_error_python_raises(graph, log, monkeypatch):
    driver = FakeDriver()
    warmed(graph, lambda: graph.store_finding(driver, Finding(id="f"), "inv"))()
    monkeypatch.delattr(graph, "GraphStorage")
    with pytest.raises(NameError, match="^name 'GraphStorage' is not defined$") as failure:
        graph.store_finding(driver, Finding(id="f"), "inv")
    assert failure.value.name == "GraphStorage"  # what the suggestions are made from


class DictSubclassModule(types.ModuleType):
    pass


@pytest.mark.parametrize("replacement", ["patched", "module-subclass", "object", "getattr"])
def test_json_changes_after_warm_up_are_used(graph, log, monkeypatch, replacement):
    finding = Finding(id="f", tags=["t"])
    stored(graph, finding)
    if replacement == "patched":
        monkeypatch.setattr(json, "dumps", lambda value: "patched")
    elif replacement == "module-subclass":
        module = DictSubclassModule("json")
        module.dumps = lambda value: "subclass"
        monkeypatch.setitem(sys.modules, "json", module)
    elif replacement == "object":
        monkeypatch.setitem(sys.modules, "json", types.SimpleNamespace(dumps=lambda v: "object"))
    else:
        module = types.ModuleType("json")
        module.__getattr__ = lambda name: (lambda value: f"getattr {name}")
        monkeypatch.setitem(sys.modules, "json", module)
    expected = {"patched": "patched", "module-subclass": "subclass", "object": "object",
                "getattr": "getattr dumps"}[replacement]
    assert stored(graph, finding)["tags"] == expected


def test_import_replaced_after_warm_up_is_called_as_the_interpreter_calls_it(graph, log,
                                                                            monkeypatch):
    finding = Finding(id="f")
    stored(graph, finding)
    calls = []
    original = builtins.__import__

    def recording(name, *args):
        calls.append((name, *args))
        return original(name, *args)

    monkeypatch.setattr(builtins, "__import__", recording)
    graph.GraphStorage(FakeDriver(), "inv").store_finding(finding)
    assert calls == [("json", vars(graph), None, None, 0)]

    monkeypatch.setattr(builtins, "__import__", original)
    storage = graph.GraphStorage(FakeDriver(), "inv")
    del builtins.__import__
    try:
        with pytest.raises(ImportError, match="__import__ not found"):
            storage.store_finding(finding)
    finally:
        builtins.__import__ = original
    assert stored(graph, finding)["id"] == "f"


def test_a_json_module_still_initializing_is_waited_for(graph, log, monkeypatch):
    import importlib._bootstrap as bootstrap

    finding = Finding(id="f")
    stored(graph, finding)
    waited = []
    original = bootstrap._lock_unlock_module
    monkeypatch.setattr(bootstrap, "_lock_unlock_module",
                        lambda name: (waited.append(name), original(name))[1])
    monkeypatch.setattr(json.__spec__, "_initializing", True)
    graph.GraphStorage(FakeDriver(), "inv").store_finding(finding)
    assert waited == ["json"]


def test_a_json_module_given_another_class_after_warm_up_is_read_through_it(graph, log,
                                                                           monkeypatch):
    import importlib.machinery

    spec = importlib.machinery.ModuleSpec("json", None)
    spec._initializing = False  # imported, as the import machinery leaves a spec
    module = types.ModuleType("json")
    vars(module).update(vars(json), __spec__=spec)
    monkeypatch.setitem(sys.modules, "json", module)
    finding = Finding(id="f")
    stored(graph, finding)
    seen = []

    class Watched(types.ModuleType):
        @property
        def __spec__(self):
            seen.append("__spec__")
            return vars(self)["__spec__"]

    module.__class__ = Watched  # sys.modules and the module's dictionary are unchanged
    graph.GraphStorage(FakeDriver(), "inv").store_finding(finding)
    assert seen == ["__spec__"]


def test_json_missing_from_sys_modules_is_imported_again(graph, log, monkeypatch):
    finding = Finding(id="f", tags=["t"])
    stored(graph, finding)
    monkeypatch.delitem(sys.modules, "json")
    assert stored(graph, finding)["tags"] == '["t"]'
    assert sys.modules["json"] is not json


# --- attribute stores -------------------------------------------------------------------

def test_the_constructor_stores_as_python_would_after_warm_up(fresh_graph, monkeypatch):
    # A module object of its own: the class changes below.
    for _ in range(WARM_UP):
        fresh_graph.GraphStorage("warm", "up")
    storage = fresh_graph.GraphStorage("d", "i")
    assert list(vars(storage).items()) == [("driver", "d"), ("investigation_id", "i")]
    fresh_graph.GraphStorage.__init__(storage, "d2", "i2")  # stored again: same order, new values
    assert list(vars(storage).items()) == [("driver", "d2"), ("investigation_id", "i2")]

    seen = []
    monkeypatch.setattr(fresh_graph.GraphStorage, "driver",
                        property(lambda self: "read", lambda self, value: seen.append(value)),
                        raising=False)
    storage = fresh_graph.GraphStorage("d3", "i3")
    assert seen == ["d3"] and vars(storage) == {"investigation_id": "i3"}


def test_the_constructor_stores_into_objects_without_inline_values(graph):
    class Wide:  # large enough to sit alone in its allocation: a read below it shows
        __slots__ = tuple(f"s{i}" for i in range(80)) + ("driver", "investigation_id")

    for _ in range(WARM_UP):
        graph.GraphStorage("warm", "up")
    wide = Wide()
    graph.GraphStorage.__init__(wide, "d", "i")
    assert (wide.driver, wide.investigation_id) == ("d", "i")


def test_a_subclass_setattr_sees_every_store(graph):
    class Watched(graph.GraphStorage):
        def __setattr__(self, name, value):
            self.__dict__.setdefault("stored", []).append(name)
            object.__setattr__(self, name, value)

    for _ in range(WARM_UP):
        graph.GraphStorage("warm", "up")
    assert Watched("d").stored == ["driver", "investigation_id"]


# --- class calls --------------------------------------------------------------------------

ROW = {"f": {"id": "x", "statement": "s", "confidence": 0.5}}


def found(graph, driver=None):
    """get_findings on one row, after warm-up calls."""
    driver = driver or FakeDriver()
    for _ in range(WARM_UP):
        driver.results = [[ROW]]
        graph.GraphStorage(driver, "inv").get_findings()
    driver.results = [[ROW]]
    return graph.GraphStorage(driver, "inv").get_findings()


class Counted(Finding):
    made = []

    def __new__(cls, *args, **kwargs):
        Counted.made.append(kwargs["id"])
        return super().__new__(cls)


class Meta(type):
    def __call__(cls, **kwargs):
        return ("made by the metaclass", kwargs["id"])


class ByMeta(Finding, metaclass=Meta):
    pass


class NonNone(Finding):
    def __init__(self, **kwargs):
        super().__init__(**kwargs)
        return "not None"  # noqa: PLE0101


class StaticInit(Finding):
    @staticmethod
    def __init__(*args, **kwargs):
        StaticInit.seen = (len(args), sorted(kwargs))


@pytest.mark.parametrize("cls, check", [
    (Counted, lambda result, log: Counted.made[-1] == "x" and type(result[0]) is Counted),
    (ByMeta, lambda result, log: result == [("made by the metaclass", "x")]),
    (NonNone, lambda result, log: result == [] and log.lines[-1] == (
        "error", "Failed to get findings: __init__() should return None, not 'str'")),
    (StaticInit, lambda result, log: StaticInit.seen == (0, ["category", "confidence", "evidence",
                                                            "id", "source", "statement"])),
], ids=["own-new", "metaclass-call", "init-returns", "static-init"])
def test_classes_made_otherwise_are_called_as_python_calls_them(graph, log, monkeypatch, cls,
                                                                check):
    found(graph)
    monkeypatch.setattr(graph, "Finding", cls)
    assert check(found(graph), log)


def test_an_init_replaced_after_warm_up_is_called(graph, log, monkeypatch):
    class Subject(Finding):
        pass

    monkeypatch.setattr(graph, "Finding", Subject)
    assert found(graph)[0].statement == "s"
    calls = []

    def init(self, **kwargs):
        calls.append(kwargs["id"])
        Finding.__init__(self, **kwargs)

    Subject.__init__ = init
    assert found(graph)[0].statement == "s" and calls == ["x"] * (WARM_UP + 1)
    del Subject.__init__  # Finding's own again
    assert found(graph)[0].id == "x" and len(calls) == WARM_UP + 1


def test_the_storage_class_of_the_driver_forms_is_called_as_python_calls_it(graph, log,
                                                                             monkeypatch):
    made = []

    class Storage(graph.GraphStorage):
        def __new__(cls, driver, investigation_id=None):
            made.append(investigation_id)
            return super().__new__(cls)

    driver = FakeDriver()
    for _ in range(WARM_UP):
        graph.store_finding(driver, Finding(id="f"), "inv")
    monkeypatch.setattr(graph, "GraphStorage", Storage)
    assert graph.store_finding(driver, Finding(id="f"), "inv") is True
    assert made == ["inv"]


# --- truth tests ---------------------------------------------------------------------------

class FalseList(list):
    def __bool__(self):
        return False


class EmptyDict(dict):
    def __len__(self):
        return 0


class TrueText(str):
    def __bool__(self):
        return True


@pytest.mark.parametrize("tags, expected", [
    (["a"], '["a"]'), ([], None), ("", None), ((), None), ({}, None), (None, None),
    (FalseList(["a"]), None), (EmptyDict(a=1), None), (TrueText(""), '""'),
], ids=["list", "empty-list", "empty-text", "empty-tuple", "empty-dict", "none",
        "list-subclass", "dict-subclass", "text-subclass"])
def test_truth_tests_ask_subclasses_their_own_answer(graph, fake, log, tags, expected):
    from quillaren.sdk.structures.nodes import Hypothesis

    assert graph.GraphStorage(fake, "inv").store_hypothesis(Hypothesis(id="h", tags=tags))
    assert dict(fake.runs[-1][1])["tags"] == expected
