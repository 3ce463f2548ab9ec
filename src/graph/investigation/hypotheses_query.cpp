// get_hypotheses: hypotheses of one investigation or of the whole graph.
#include "investigation/rows.hpp"
#include "operations.hpp"
#include "support/handler.hpp"
#include "support/session.hpp"

namespace graph {

namespace {

// The aliases are the keys hypothesis_from_row reads, so a renamed or dropped column breaks the
// conversion. Rows are sorted before LIMIT cuts them. The parameter names below the text pair by
// position with the values given to run.
constexpr Statement INVESTIGATION_HYPOTHESES_QUERY = {
    R"(
                    MATCH (i:Investigation {id: $investigation_id})-[:HAS_HYPOTHESIS]->(h:Hypothesis)
                    RETURN h.id as id, h.statement as statement, h.rationale as rationale,
                           h.test as test, h.confidence as confidence, h.status as status,
                           h.parent_id as parent_id, h.parent_type as parent_type
                    ORDER BY h.confidence DESC
                    LIMIT $limit
                )",
    {"investigation_id", "limit"},
};

// Returns the same eight aliases as the statement above, so that one conversion serves both; it
// takes only the limit.
constexpr Statement ALL_HYPOTHESES_QUERY = {
    R"(
                    MATCH (h:Hypothesis)
                    RETURN h.id as id, h.statement as statement, h.rationale as rationale,
                           h.test as test, h.confidence as confidence, h.status as status,
                           h.parent_id as parent_id, h.parent_type as parent_type
                    ORDER BY h.confidence DESC
                    LIMIT $limit
                )",
    {"limit"},
};

Ref get_hypotheses(Call& call) {
    const Names& n = call.names;
    PyObject* driver = call.arg(0);
    PyObject* investigation_id = call.arg(1);
    PyObject* limit = call.arg(2);

    return handle_failures(
        call, "Failed to get hypotheses: ",
        [&] {
            return returned_or_none(with_session(call, driver, [&](const Ref& session) {
                // Only this function's own argument decides: there is no instance to fall back on.
                Ref result;
                // The test is for truth, not for None: an empty string also selects the whole
                // graph. The indexes 0 and 1 follow the order of the statements in
                // get_hypotheses_function.
                if (truthy(investigation_id)) {
                    result = run(method(call, session, n.run), call.statement(0),
                                 {investigation_id, limit});
                } else {
                    result = run(method(call, session, n.run), call.statement(1), {limit});
                }
                Ref hypotheses = new_list();
                // Rows are converted while the session is still open, because a Neo4j result is
                // tied to the session that produced it.
                for_each(result,
                         [&](const Ref& r) { append(hypotheses, hypothesis_from_row(call, r)); });
                return hypotheses;
            }));
        },
        new_list);
}

} // namespace

// Swapping these two would send the wrong statement for each branch and mismatch its values.
const Operation get_hypotheses_function = {
    get_hypotheses, {&INVESTIGATION_HYPOTHESES_QUERY, &ALL_HYPOTHESES_QUERY}};

} // namespace graph
