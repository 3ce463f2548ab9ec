"""The twenty operations as the benchmark calls them.

`call` is one Python statement, run in a namespace where `graph` is the implementation under test
(the module, or the Python form), `storage` an instance of its GraphStorage on `driver` with the
default investigation id, and the inputs are bound by their names. `floor` names the body in
floor.py. `also` are further calls that the equivalence check runs on both implementations
(other branches: no investigation id, a status filter, no metadata).
"""

from __future__ import annotations

from dataclasses import dataclass


@dataclass(frozen=True)
class Operation:
    name: str
    call: str
    floor: str
    also: tuple = ()


OPERATIONS = [
    Operation("GraphStorage.store_finding", "storage.store_finding(FINDING)", "store_finding",
              ("graph.GraphStorage(driver).store_finding(FINDING, None, 'n1')",)),
    Operation("GraphStorage.store_challenge", "storage.store_challenge(CHALLENGE)",
              "store_challenge", ("graph.GraphStorage(driver).store_challenge(CHALLENGE)",)),
    Operation("GraphStorage.store_hypothesis", "storage.store_hypothesis(HYPOTHESIS)",
              "store_hypothesis", ("graph.GraphStorage(driver, '').store_hypothesis(HYPOTHESIS)",)),
    Operation("GraphStorage.store_node (2 f, 1 c, 1 h)", "storage.store_node(NODE)",
              "store_node", ("graph.GraphStorage(driver).store_node(NODE)",)),
    Operation("GraphStorage.update_challenge_synthesis",
              "storage.update_challenge_synthesis(CHALLENGE_ID, SYNTHESIS)",
              "update_challenge_synthesis"),
    Operation("GraphStorage.update_challenge_status",
              "storage.update_challenge_status(CHALLENGE_ID, NEW_STATUS, METADATA_UPDATES, "
              "RESOLVED_AT)", "update_challenge_status",
              ("storage.update_challenge_status(CHALLENGE_ID, NEW_STATUS)",)),
    Operation("GraphStorage.update_challenge_resolution_attempt",
              "storage.update_challenge_resolution_attempt(CHALLENGE_ID, ATTEMPT)",
              "update_challenge_resolution_attempt"),
    Operation("GraphStorage.get_findings (10 rows)", "storage.get_findings()", "get_findings",
              ("graph.GraphStorage(driver).get_findings(min_confidence=0.5, limit=5)",)),
    Operation("GraphStorage.get_challenges (10 rows)", "storage.get_challenges()",
              "get_challenges",
              ("storage.get_challenges(status='open', limit=5)",
               "graph.GraphStorage(driver).get_challenges(None, 'open')")),
    Operation("GraphStorage.get_statistics", "storage.get_statistics()", "get_statistics",
              ("graph.GraphStorage(driver).get_statistics()",)),
    Operation("store_finding(driver, ...)",
              "graph.store_finding(driver, FINDING, INVESTIGATION_ID)", "store_finding",
              ("graph.store_finding(driver, FINDING)",)),
    Operation("store_challenge(driver, ...)",
              "graph.store_challenge(driver, CHALLENGE, INVESTIGATION_ID)", "store_challenge"),
    Operation("store_hypothesis(driver, ...)",
              "graph.store_hypothesis(driver, HYPOTHESIS, INVESTIGATION_ID)", "store_hypothesis"),
    Operation("store_node(driver, ...)", "graph.store_node(driver, NODE, INVESTIGATION_ID)",
              "store_node"),
    Operation("get_findings(driver, ...)", "graph.get_findings(driver, INVESTIGATION_ID)",
              "get_findings", ("graph.get_findings(driver, limit=3)",)),
    Operation("get_challenges(driver, ...)", "graph.get_challenges(driver, INVESTIGATION_ID)",
              "get_challenges", ("graph.get_challenges(driver, status='active')",)),
    Operation("store_investigation",
              "graph.store_investigation(driver, INVESTIGATION_ID, QUESTION, workspace='ws', "
              "iteration=1, phase='exploration')", "store_investigation",
              ("graph.store_investigation(driver, INVESTIGATION_ID, QUESTION)",)),
    Operation("update_investigation_progress",
              "graph.update_investigation_progress(driver, INVESTIGATION_ID, 2, 'synthesis')",
              "update_investigation_progress"),
    Operation("load_investigation_state (3 x 10 rows)",
              "graph.load_investigation_state(driver, INVESTIGATION_ID)",
              "load_investigation_state", ("graph.load_investigation_state(driver, 'other')",)),
    Operation("get_hypotheses (10 rows)", "graph.get_hypotheses(driver, INVESTIGATION_ID)",
              "get_hypotheses", ("graph.get_hypotheses(driver, limit=2)",)),
]
