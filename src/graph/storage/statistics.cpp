// GraphStorage.get_statistics: counts of findings, challenges, research nodes and hypotheses.
#include "operations.hpp"
#include "support/handler.hpp"
#include "support/items.hpp"
#include "support/session.hpp"
#include "support/storage.hpp"

namespace graph {

namespace {

// Each label is counted in a step of its own, so that the rows never multiply: every step takes
// one row and gives one. OPTIONAL MATCH keeps that row when nothing matches (an aggregation with
// grouping keys over no rows gives no row), and counting DISTINCT nodes counts a node linked
// twice, or from two investigations with one id, once.
constexpr Statement INVESTIGATION_STATISTICS_QUERY = {
    R"(
                        OPTIONAL MATCH (:Investigation {id: $investigation_id})-[:HAS_FINDING]->(f:Finding)
                        WITH count(DISTINCT f) as findings
                        OPTIONAL MATCH (:Investigation {id: $investigation_id})-[:HAS_CHALLENGE]->(c:Challenge)
                        WITH findings, count(DISTINCT c) as challenges
                        OPTIONAL MATCH (:Investigation {id: $investigation_id})-[:HAS_NODE]->(n:ResearchNode)
                        WITH findings, challenges, count(DISTINCT n) as nodes
                        OPTIONAL MATCH (:Investigation {id: $investigation_id})-[:HAS_HYPOTHESIS]->(h:Hypothesis)
                        RETURN findings, challenges, nodes, count(DISTINCT h) as hypotheses
                    )",
    {"investigation_id"},
};

constexpr Statement GLOBAL_STATISTICS_QUERY = {
    R"(
                        OPTIONAL MATCH (f:Finding)
                        WITH count(f) as findings
                        OPTIONAL MATCH (c:Challenge)
                        WITH findings, count(c) as challenges
                        OPTIONAL MATCH (n:ResearchNode)
                        WITH findings, challenges, count(n) as nodes
                        OPTIONAL MATCH (h:Hypothesis)
                        RETURN findings, challenges, nodes, count(h) as hypotheses
                    )",
};

Ref get_statistics(Call& call) {
    const Names& n = call.names;
    PyObject* self = call.arg(0);

    Ref inv_id = effective_investigation_id(call, self, call.arg(1));

    return handle_failures(
        call, "Failed to get statistics: ",
        [&] {
            return returned_or_none(with_session(
                call, storage_attribute(call, self, n.driver), [&](const Ref& session) {
                    Ref result;
                    if (truthy(inv_id)) {
                        result = run(method(call, session, n.run), call.statement(0), {inv_id});
                    } else {
                        result = run(method(call, session, n.run), call.statement(1));
                    }
                    // Not tested: a None record fails at the first column, into the handler.
                    Ref record = call_method(call, result, n.single);
                    Ref statistics = new_dict();
                    for (PyObject* column : {n.findings, n.challenges, n.nodes, n.hypotheses}) {
                        set_item(statistics, column, item(record, column));
                    }
                    return statistics;
                }));
        },
        [] { return new_dict(); });
}

} // namespace

const Operation get_statistics_method = {
    get_statistics, {&INVESTIGATION_STATISTICS_QUERY, &GLOBAL_STATISTICS_QUERY}};

} // namespace graph
