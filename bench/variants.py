"""The four forms of each operation that the benchmark times, as (source, namespace) pairs.

    RAW    the driver calls that the module made, replayed (replay.py)
    FLOOR  RAW and the obligatory host calls (floor.py)
    PY     the Python form (python_form.py)
    graph  the module

Each source is timed inline, as the statement of a timeit loop, so no variant pays for a call
that is not its own.
"""

from __future__ import annotations

import ast
import inspect
import textwrap

import floor
import graph
import inputs
import python_form
import replay

VARIANTS = ("RAW", "FLOOR", "PY", "graph")

INPUTS = ("FINDING", "CHALLENGE", "HYPOTHESIS", "NODE", "SYNTHESIS", "METADATA_UPDATES",
          "ATTEMPT", "RESOLVED_AT", "CHALLENGE_ID", "NEW_STATUS", "INVESTIGATION_ID", "QUESTION")


def call_namespace(implementation, driver, **items):
    """Where an operation's `call` runs: `graph` is `implementation`."""
    namespace = {name: getattr(inputs, name) for name in INPUTS}
    namespace.update(items)
    namespace.update(graph=implementation, driver=driver,
                     storage=implementation.GraphStorage(driver, inputs.INVESTIGATION_ID))
    return namespace


def body_source(function):
    """The statements of `function`, without its docstring."""
    tree = ast.parse(textwrap.dedent(inspect.getsource(function)))
    body = tree.body[0].body
    if isinstance(body[0], ast.Expr) and isinstance(body[0].value, ast.Constant):
        body = body[1:]
    return "\n".join(ast.unparse(statement) for statement in body)


def recorded_steps(operation, driver):
    """The module's driver steps for one call of `operation` on the recording `driver`."""
    eval(operation.call, call_namespace(graph, driver))
    return driver.driver_steps()


def prepare(operation, steps, driver):
    """{variant: (source, namespace)} for `operation` on `driver`, RAW replaying `steps`."""
    raw_namespace = {}
    raw_source = replay.replay_source(steps, raw_namespace)
    raw_namespace["driver"] = driver
    floor_namespace = dict(vars(floor), driver=driver)
    return {
        "RAW": (raw_source, raw_namespace),
        "FLOOR": (body_source(getattr(floor, operation.floor)), floor_namespace),
        "PY": (operation.call, call_namespace(python_form, driver)),
        "graph": (operation.call, call_namespace(graph, driver)),
    }


def on_driver(variant, driver):
    """The same (source, namespace) with another driver in place."""
    source, namespace = variant
    namespace = dict(namespace, driver=driver)
    if "storage" in namespace:
        namespace["storage"] = namespace["graph"].GraphStorage(driver, inputs.INVESTIGATION_ID)
    return source, namespace
