"""What the integration tests read back from a real graph, with plain Cypher."""


def one(driver, query, **params):
    """The only record of `query`."""
    records, _, _ = driver.execute_query(query, params)
    assert len(records) == 1, records
    return records[0]


def count(driver, query, **params):
    """The first column of the only record of `query`."""
    return one(driver, query, **params)[0]


def properties(driver, label, ident):
    """The properties of the `label` node with this id."""
    return dict(one(driver, f"MATCH (n:{label} {{id: $id}}) RETURN n", id=ident)["n"])


def links(driver):
    """Every relationship as (start id, type, end id), sorted."""
    records, _, _ = driver.execute_query(
        "MATCH (a)-[r]->(b) RETURN a.id AS a, type(r) AS r, b.id AS b ORDER BY a, r, b")
    return [(r["a"], r["r"], r["b"]) for r in records]


def labels(driver):
    """Every node as (first label, id), sorted."""
    records, _, _ = driver.execute_query(
        "MATCH (n) RETURN labels(n)[0] AS label, n.id AS id ORDER BY label, id")
    return [(r["label"], r["id"]) for r in records]
