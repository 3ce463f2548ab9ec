"""Many threads storing through one driver at once."""

from concurrent.futures import ThreadPoolExecutor

from quillaren.sdk.structures.nodes import Finding


def test_threads_store_at_once(graph, driver, log):
    graph.store_investigation(driver, "inv", "q")
    storage = graph.GraphStorage(driver, "inv")

    def store(worker):
        results = []
        for i in range(20):
            results.append(storage.store_finding(Finding(id=f"f{worker}-{i}", confidence=i / 20)))
            results.append(graph.update_investigation_progress(driver, "inv", i, f"w{worker}"))
        return results

    with ThreadPoolExecutor(max_workers=8) as pool:
        outcomes = [r for rs in pool.map(store, range(8)) for r in rs]
    assert all(outcomes) and log.lines == []
    records, _, _ = driver.execute_query(
        "MATCH (:Investigation {id: 'inv'})-[:HAS_FINDING]->(f:Finding) RETURN count(f) AS n")
    assert records[0]["n"] == 160
