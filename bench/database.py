"""The figures on a throwaway Neo4j.

1. Each operation against RAW, its own driver calls (the statements and values that the module
   sent) made by the real driver, against FLOOR, those and the obligatory host calls, and the
   Python form beside them. Calls are timed one by one, the forms alternating call by call;
   graph/RAW, graph/FLOOR and PY/RAW come from the differences of calls made side by side, with
   their standard errors. graph/FLOOR is the module's own part: RAW leaves out the host work that
   every form must do between the driver's calls (JSON, ISO times, the research-data classes),
   which costs more there than on the fast driver.
2. `get_statistics` on 1 000 findings, challenges, research nodes and hypotheses linked to one
   investigation, against four plain count statements on the same data, in one session; the same
   for the whole graph.
"""

from __future__ import annotations

import gc
import json
import statistics
import textwrap
import time

import graph
import inputs
import neo4j
import timing
import variants
from answering import AnsweringDriver
from inputs import CHALLENGE, CHALLENGE_ID, INVESTIGATION_ID, QUESTION
from neo4j_server import start_server
from operations import Operation

# The database's notes on statements (an unknown property name, say) would flood the output.
OPTIONS = dict(auth=None, notifications_min_severity="OFF")
SAMPLE_MS = 90.0
FORMS = ("RAW", "FLOOR", "PY", "graph")
WARM_ROUNDS = 3  # the server keeps getting faster over its first few hundred calls


def function(source, namespace):
    """A function that runs `source` in `namespace`."""
    exec("def _timed():\n" + textwrap.indent(source, "    "), namespace)
    return namespace.pop("_timed")


def synthesis_reset(driver):
    """The synthesis update appends: each call starts from the challenge's stored history."""
    history = json.dumps(CHALLENGE.synthesis_history)

    def reset():
        with driver.session() as session:
            session.run("MATCH (c:Challenge {id: $id}) SET c.synthesis_history = $history",
                        id=CHALLENGE_ID, history=history).consume()

    return reset


def succeeded(result):
    return result is True or (isinstance(result, (list, dict)) and len(result) > 0)


def timed_call(fn, reset):
    if reset is not None:
        reset()
    start = time.perf_counter_ns()
    fn()
    return time.perf_counter_ns() - start


def interleaved(forms, rounds, resets=None):
    """{name: {form: [ns per call]}} for forms = {name: {form: function}}. A round makes,
    for each name in turn, a sample of calls that alternate between its forms, call by call, the
    first form turning; the first calls of a sample, and the first rounds that warm the database,
    are not counted. Garbage collection waits between the samples."""
    resets = resets or {}
    calls = {}
    for name, by_form in forms.items():
        start = time.perf_counter_ns()
        for fn in by_form.values():
            fn()
        each = (time.perf_counter_ns() - start) / len(by_form) / 1e6
        calls[name] = max(3, round(SAMPLE_MS / each / len(by_form)))
    times = {name: {form: [] for form in by_form} for name, by_form in forms.items()}
    for round_ in range(-WARM_ROUNDS, rounds):
        for name, by_form in forms.items():
            order = list(by_form)
            reset = resets.get(name)
            gc.collect()
            gc.disable()
            try:
                for fn in by_form.values():  # the first calls after a pause are slower
                    timed_call(fn, reset)
                for k in range(calls[name]):
                    turn = (round_ + k) % len(order)
                    for form in order[turn:] + order[:turn]:
                        spent = timed_call(by_form[form], reset)
                        if round_ >= 0:
                            times[name][form].append(spent)
            finally:
                gc.enable()
    return times


def medians(times):
    return {name: {form: statistics.median(t) for form, t in by_form.items()}
            for name, by_form in times.items()}


def relative(times, form, base):
    """form / base, from the differences of calls made side by side, and its standard error."""
    difference, error = timing.paired(times[form], times[base])
    scale = statistics.median(times[base])
    return 1 + difference / scale, error / scale


def operation_figures(driver, prepared, rounds):
    forms = {}
    for name, by_variant in prepared.items():
        source, namespace = variants.on_driver(by_variant["graph"], driver)
        result = eval(source, namespace)
        if not succeeded(result):
            raise AssertionError(f"{name} did not succeed on the database: {result!r}")
        forms[name] = {variant: function(*variants.on_driver(by_variant[variant], driver))
                       for variant in FORMS}
    resets = {"GraphStorage.update_challenge_synthesis": synthesis_reset(driver)}
    times = interleaved(forms, rounds, resets)

    width = max(map(len, prepared))
    print(f"\nNeo4j: microseconds per call, medians over {rounds} interleaved rounds; PY for "
          "comparison.")
    print(f"{'operation':{width}s} {'RAW':>7s} {'FLOOR':>7s} {'PY':>7s} {'graph':>7s}  "
          f"{'graph/RAW':>12s} {'graph/FLOOR':>12s} {'PY/RAW':>12s}")
    for name, m in medians(times).items():
        shown = [relative(times[name], form, base)
                 for form, base in (("graph", "RAW"), ("graph", "FLOOR"), ("PY", "RAW"))]
        print(f"{name:{width}s} {m['RAW'] / 1e3:7.0f} {m['FLOOR'] / 1e3:7.0f} "
              f"{m['PY'] / 1e3:7.0f} {m['graph'] / 1e3:7.0f}  "
              + " ".join(f"{value:6.3f} ±{error:.3f}" for value, error in shown))


STATISTICS_ID = "statistics"
ITEMS = 1000
KINDS = (("Finding", "HAS_FINDING"), ("Challenge", "HAS_CHALLENGE"),
         ("ResearchNode", "HAS_NODE"), ("Hypothesis", "HAS_HYPOTHESIS"))
LINKED_COUNTS = [f"MATCH (:Investigation {{id: $investigation_id}})-[:{link}]->(x:{label}) "
                 "RETURN count(x) AS n" for label, link in KINDS]
GLOBAL_COUNTS = [f"MATCH (x:{label}) RETURN count(x) AS n" for label, _ in KINDS]


def load_items(driver):
    graph.store_investigation(driver, STATISTICS_ID, "How do the counts scale?")
    with driver.session() as session:
        for label, link in KINDS:
            session.run(f"MATCH (i:Investigation {{id: $investigation_id}}) "
                        f"UNWIND range(1, $items) AS k "
                        f"MERGE (x:{label} {{id: $prefix + toString(k)}}) "
                        f"MERGE (i)-[:{link}]->(x)",
                        investigation_id=STATISTICS_ID, items=ITEMS,
                        prefix=f"statistics-{label}-").consume()


def counts(driver, texts, **params):
    with driver.session() as session:
        return [session.run(text, **params).single()["n"] for text in texts]


def replayed(driver, call):
    """The module's own statement for `call`, made by the real driver."""
    operation = Operation(call, call, "get_statistics")
    steps = variants.recorded_steps(operation, AnsweringDriver(inputs.answers()))
    return function(*variants.on_driver(variants.prepare(operation, steps, driver)["RAW"],
                                        driver))


def statistics_figures(driver, rounds):
    load_items(driver)
    linked = graph.GraphStorage(driver, STATISTICS_ID)
    whole = graph.GraphStorage(driver)
    if linked.get_statistics() != dict.fromkeys(("findings", "challenges", "nodes", "hypotheses"),
                                                 ITEMS):
        raise AssertionError(f"unexpected statistics: {linked.get_statistics()}")
    if counts(driver, LINKED_COUNTS, investigation_id=STATISTICS_ID) != [ITEMS] * 4:
        raise AssertionError("unexpected plain counts")
    forms = {
        "one investigation": {
            "graph": linked.get_statistics,
            "its statement": replayed(driver, f"graph.GraphStorage(driver, {STATISTICS_ID!r})"
                                              ".get_statistics()"),
            "four counts": lambda: counts(driver, LINKED_COUNTS, investigation_id=STATISTICS_ID),
        },
        "whole graph": {
            "graph": whole.get_statistics,
            "its statement": replayed(driver, "graph.GraphStorage(driver).get_statistics()"),
            "four counts": lambda: counts(driver, GLOBAL_COUNTS),
        },
    }
    by_name = medians(interleaved(forms, rounds))
    print(f"\nget_statistics on {ITEMS} items of each kind: milliseconds per call, medians over "
          f"{rounds} rounds.")
    print(f"{'':18s} {'graph':>8s} {'its statement':>14s} {'four counts':>12s} "
          f"{'graph/four counts':>18s}")
    for name, m in by_name.items():
        print(f"{name:18s} {m['graph'] / 1e6:8.2f} {m['its statement'] / 1e6:14.2f} "
              f"{m['four counts'] / 1e6:12.2f} {m['graph'] / m['four counts']:18.2f}")
    print("(goal: graph within 2x of the four counts)")


def run(prepared, rounds):
    print("\nStarting a throwaway Neo4j ...", flush=True)
    with start_server() as server, neo4j.GraphDatabase.driver(server.uri, **OPTIONS) as driver:
        graph.store_investigation(driver, INVESTIGATION_ID, QUESTION)
        operation_figures(driver, prepared, rounds)
        statistics_figures(driver, rounds)
