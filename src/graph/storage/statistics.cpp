// GraphStorage.get_statistics: counts of findings, challenges, research nodes and hypotheses.
#include "operations.hpp"
#include "support/handler.hpp"
#include "support/items.hpp"
#include "support/session.hpp"

namespace graph {

namespace {

// The OPTIONAL MATCH rows multiply; counting DISTINCT nodes makes each one count once.
constexpr Statement INVESTIGATION_STATISTICS_QUERY = {
    R"(
                        MATCH (i:Investigation {id: $investigation_id})
                        OPTIONAL MATCH (i)-[:HAS_FINDING]->(f:Finding)
                        OPTIONAL MATCH (i)-[:HAS_CHALLENGE]->(c:Challenge)
                        OPTIONAL MATCH (i)-[:HAS_NODE]->(n:ResearchNode)
                        OPTIONAL MATCH (i)-[:HAS_HYPOTHESIS]->(h:Hypothesis)
                        RETURN
                            count(DISTINCT f) as findings,
                            count(DISTINCT c) as challenges,
                            count(DISTINCT n) as nodes,
                            count(DISTINCT h) as hypotheses
                    )",
    {"investigation_id"},
};

constexpr Statement GLOBAL_STATISTICS_QUERY = {
    R"(
                        OPTIONAL MATCH (f:Finding)
                        OPTIONAL MATCH (c:Challenge)
                        OPTIONAL MATCH (n:ResearchNode)
                        OPTIONAL MATCH (h:Hypothesis)
                        RETURN
                            count(DISTINCT f) as findings,
                            count(DISTINCT c) as challenges,
                            count(DISTINCT n) as nodes,
                            count(DISTINCT h) as hypotheses
                    )",
};

Ref get_statistics(Call& call) {
    const Names& n = call.names;
    PyObject* self = call.arg(0);

    Ref inv_id = effective_investigation_id(call, self, call.arg(1));

    return handle_failures(
        call, "Failed to get statistics: ",
        [&] {
            return returned_or_none(
                with_session(call, attr(self, n.driver), [&](const Ref& session) {
                    Ref result;
                    if (truthy(inv_id)) {
                        result = run(attr(session, n.run), call.statement(0), {inv_id});
                    } else {
                        result = run(attr(session, n.run), call.statement(1));
                    }
                    // Not tested: a None record fails at the first column, into the handler.
                    Ref record = call_method(result, n.single);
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
