"""Before anything is timed: the forms do what the module does, or the benchmark stops.

On the tests' recording fake driver, with every item attribute read, record and node read and log
line recorded in the same event list, each call of each operation (and its further calls; each on
the benchmark's answers, on sparse ones that bring the defaults into play, and with its first
statement failing) must give the Python form and the module the same events and the same result.
RAW and FLOOR must make the module's driver calls with its values.
"""

from __future__ import annotations

import dataclasses

import graph
import inputs
import python_form
import variants
from answering import AnsweringDriver
from recording import Reads


class EventLogger:
    """The module logger's stand-in: each line lands in the driver's events."""

    def __init__(self, events):
        self.events = events

    def warning(self, *args, **kwargs):
        self.events.append(("warning", args, kwargs))

    def error(self, *args, **kwargs):
        self.events.append(("error", args, kwargs))


def watched_items(events):
    """The inputs wrapped so that every attribute read is recorded, a node's contents too."""
    node = inputs.NODE
    contents = {name: [Reads(item, events) for item in getattr(node, name)]
                for name in ("findings", "challenges", "hypotheses")}
    return dict(FINDING=Reads(inputs.FINDING, events), CHALLENGE=Reads(inputs.CHALLENGE, events),
                HYPOTHESIS=Reads(inputs.HYPOTHESIS, events),
                NODE=Reads(dataclasses.replace(node, **contents), events))


def normalized(events):
    out = []
    for event in events:
        if event[0] == "exit":
            _, kind, value, tb = event
            event = ("exit", kind, None if value is None else str(value), tb is None)
        out.append(event)
    return out


def observe(implementation, call, answers, failing):
    driver = AnsweringDriver(answers, watch=True)
    if failing:
        driver.fail("run", RuntimeError("the database went away"))
    saved = implementation.logger
    implementation.logger = EventLogger(driver.events)
    try:
        result = eval(call, variants.call_namespace(implementation, driver,
                                                    **watched_items(driver.events)))
    finally:
        implementation.logger = saved
    return normalized(driver.events), repr(result)


def first_difference(ours, theirs):
    for index, (a, b) in enumerate(zip(ours, theirs)):
        if a != b:
            return f"event {index}: module {a!r}\n{' ' * 12}other  {b!r}"
    return f"module has {len(ours)} events, the other {len(theirs)}"


CASES = (("", inputs.answers, False), (" on sparse answers", inputs.sparse_answers, False),
         (" with a failing run", inputs.answers, True))


def check_python_form(operation):
    for call in (operation.call, *operation.also):
        for case, answers, failing in CASES:
            module_events, module_result = observe(graph, call, answers(), failing)
            py_events, py_result = observe(python_form, call, answers(), failing)
            where = call + case
            if module_events != py_events:
                raise AssertionError(f"the Python form differs from the module in {where}:\n"
                                     f"    {first_difference(module_events, py_events)}")
            if module_result != py_result:
                raise AssertionError(f"the Python form differs from the module in {where}:\n"
                                     f"    module {module_result}\n    other  {py_result}")


def check_replays(operation, steps):
    """RAW and FLOOR make exactly the module's driver calls, `steps`."""
    for name in ("RAW", "FLOOR"):
        driver = AnsweringDriver(inputs.answers())
        source, namespace = variants.prepare(operation, steps, driver)[name]
        exec(source, dict(namespace))
        if driver.driver_steps() != steps:
            raise AssertionError(f"{name} of {operation.name} differs from the module:\n"
                                 f"    {first_difference(steps, driver.driver_steps())}")


def check(operations):
    """{operation name: the module's driver steps}, once every operation has passed."""
    recorded = {}
    for operation in operations:
        check_python_form(operation)
        steps = variants.recorded_steps(operation, AnsweringDriver(inputs.answers()))
        check_replays(operation, steps)
        recorded[operation.name] = steps
    return recorded
