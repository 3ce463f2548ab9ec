// GraphStorage.get_findings: findings of one investigation or of the whole graph.
#include "operations.hpp"
#include "support/handler.hpp"
#include "support/items.hpp"
#include "support/session.hpp"
#include "support/storage.hpp"

namespace graph {

namespace {

// Reads findings at or above a minimum confidence, highest first and capped by a limit, and turns
// them into a list of Finding objects. get_findings picks one of the two statements by the
// investigation id; both return the column f, so one loop converts the rows of either. The first
// statement follows HAS_FINDING links, not the investigation_id property, so a finding stored
// while its investigation did not exist stays out of it.
constexpr Statement INVESTIGATION_FINDINGS_QUERY = {
    R"(
                        MATCH (i:Investigation {id: $investigation_id})-[:HAS_FINDING]->(f:Finding)
                        WHERE f.confidence >= $min_confidence
                        RETURN f
                        ORDER BY f.confidence DESC
                        LIMIT $limit
                    )",
    {"investigation_id", "min_confidence", "limit"},
};

// In both statements a finding without a confidence compares as null and is dropped, even when the
// minimum is 0.
constexpr Statement ALL_FINDINGS_QUERY = {
    R"(
                        MATCH (f:Finding)
                        WHERE f.confidence >= $min_confidence
                        RETURN f
                        ORDER BY f.confidence DESC
                        LIMIT $limit
                    )",
    {"min_confidence", "limit"},
};

// Keyword names for the Finding constructor, paired by position with the six values passed in
// get_findings.
constexpr Fields FINDING_FIELDS{&Names::id,       &Names::statement, &Names::confidence,
                                &Names::evidence, &Names::category,  &Names::source};

Ref get_findings(Call& call) {
    const Names& n = call.names;
    PyObject* self = call.arg(0);
    PyObject* min_confidence = call.arg(2);
    PyObject* limit = call.arg(3);

    // Resolved outside the handler, so a failure here reaches the caller instead of becoming an
    // empty list.
    Ref inv_id = effective_investigation_id(call, self, call.arg(1));

    return handle_failures(
        call, "Failed to get findings: ",
        [&] {
            return returned_or_none(with_session(
                call, storage_attribute(call, self, n.driver), [&](const Ref& session) {
                    Ref result;
                    // Any falsy id, None included, widens the search to the whole graph.
                    if (truthy(inv_id)) {
                        result = run(method(call, session, n.run), call.statement(0),
                                     {inv_id, min_confidence, limit});
                    } else {
                        result = run(method(call, session, n.run), call.statement(1),
                                     {min_confidence, limit});
                    }
                    // Filled while the session is still open, because the result is read through
                    // it; the finished list no longer depends on it.
                    Ref findings = new_list();
                    for_each(result, [&](const Ref& record) {
                        Ref f = item(record, n.f);
                        Ref finding_class = call.global(n.Finding);
                        Ref id = item(f, n.id);
                        Ref statement = item(f, n.statement);
                        Ref confidence = item(f, n.confidence);
                        // Evidence, category and source may be absent from a node, as Neo4j stores
                        // no null properties: get gives None for evidence and source, and
                        // n.finding_category for the category.
                        Ref evidence = call_method(call, f, n.get, {n.evidence});
                        Ref category =
                            call_method(call, f, n.get, {n.category, n.finding_category});
                        Ref source = call_method(call, f, n.get, {n.source});
                        append(findings,
                               call_class_keywords(
                                   call, finding_class, call.keywords(FINDING_FIELDS),
                                   {id, statement, confidence, evidence, category, source}));
                    });
                    return findings;
                }));
        },
        [] { return new_list(); });
}

} // namespace

// The order fixes the indexes used above: statement 0 takes an investigation id, statement 1 does
// not.
const Operation get_findings_method = {get_findings,
                                       {&INVESTIGATION_FINDINGS_QUERY, &ALL_FINDINGS_QUERY}};

} // namespace graph
