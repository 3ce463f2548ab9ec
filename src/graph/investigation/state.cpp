// load_investigation_state: an investigation's record and linked items, for resuming it.
#include "investigation/rows.hpp"
#include "operations.hpp"
#include "support/handler.hpp"
#include "support/session.hpp"

namespace graph {

namespace {

// The aliases are the keys read back below, not the stored property names: research_question comes
// back as question and current_iteration as iteration.
constexpr Statement LOAD_INVESTIGATION_QUERY = {
    R"(
                MATCH (i:Investigation {id: $id})
                RETURN i.research_question as question,
                       i.status as status,
                       i.current_iteration as iteration,
                       i.current_phase as phase,
                       i.workspace as workspace,
                       i.created_at as created_at,
                       i.last_active as last_active
            )",
    {"id"},
};

// There is no LIMIT, so every linked finding is loaded.
constexpr Statement LOAD_FINDINGS_QUERY = {
    R"(
                MATCH (i:Investigation {id: $id})-[:HAS_FINDING]->(f:Finding)
                RETURN f.id as id, f.statement as statement, f.confidence as confidence,
                       f.evidence as evidence, f.category as category, f.source as source,
                       f.parent_id as parent_id, f.parent_type as parent_type
                ORDER BY f.confidence DESC
            )",
    {"id"},
};

// Sorted by creation time, oldest first, whereas findings and hypotheses are sorted by descending
// confidence.
constexpr Statement LOAD_CHALLENGES_QUERY = {
    R"(
                MATCH (i:Investigation {id: $id})-[:HAS_CHALLENGE]->(c:Challenge)
                RETURN c.id as id, c.statement as statement, c.challenge_type as challenge_type,
                       c.priority as priority, c.status as status, c.parent_context as parent_context,
                       c.parent_id as parent_id, c.parent_type as parent_type, c.depth as depth
                ORDER BY c.created_at
            )",
    {"id"},
};

constexpr Statement LOAD_HYPOTHESES_QUERY = {
    R"(
                MATCH (i:Investigation {id: $id})-[:HAS_HYPOTHESIS]->(h:Hypothesis)
                RETURN h.id as id, h.statement as statement, h.rationale as rationale,
                       h.test as test, h.confidence as confidence, h.status as status,
                       h.parent_id as parent_id, h.parent_type as parent_type
                ORDER BY h.confidence DESC
            )",
    {"id"},
};

// Positions in the statement list of load_investigation_state_function: challenges is 2 and picks
// the third entry, LOAD_CHALLENGES_QUERY. Both orders must change together. The enum is unscoped
// so that a value converts to an index without a cast.
enum Query : std::size_t { investigation, findings, challenges, hypotheses };

// for r in session.run(query, id=investigation_id): into.append(convert(call, r))
template <class Convert>
void load_into(const Call& call, Arg session, Query query, Arg investigation_id, Arg into,
               Convert&& convert) {
    // The run method is looked up anew for each statement, as the Python loop would do it.
    Ref result =
        run(method(call, session, call.names.run), call.statement(query), {investigation_id});
    // The loop goes through the rows before load_into returns, so one result has been read when
    // the next statement is sent on the same session.
    for_each(result, [&](const Ref& r) { append(into, convert(call, r)); });
}

// Runs up to four statements in one session: the record first, then its findings, challenges and
// hypotheses. All of it happens inside the handler, so a failure in a later statement discards the
// partly filled state instead of returning it.
Ref load_investigation_state(Call& call) {
    const Names& n = call.names;
    PyObject* driver = call.arg(0);
    PyObject* investigation_id = call.arg(1);

    return handle_failures(
        call, "Failed to load investigation state: ",
        [&] {
            return returned_or_none(with_session(call, driver, [&](const Ref& session) {
                Ref result = run(method(call, session, n.run), call.statement(investigation),
                                 {investigation_id});
                Ref record = call_method(call, result, n.single);
                // With no matching investigation there is no record, and the function ends here
                // without sending the other three statements.
                if (!truthy(record)) return none();

                // A Python dict keeps insertion order, so the order of these calls is the order in
                // which a caller sees the keys.
                Ref state = new_dict();
                set_item(state, n.id, investigation_id);
                // Here the alias question gets its longer key back; being read without a fallback,
                // it may be None.
                set_item(state, n.research_question, item(record, n.question));
                set_item(state, n.status, column_or(record, n.status, n.active));
                // A null iteration becomes 0, and a stored 0, being false, is replaced by an equal
                // 0; a stored 3 stays 3.
                set_item(state, n.current_iteration,
                         column_or(record, n.iteration, Ref::steal(PyLong_FromLong(0))));
                set_item(state, n.current_phase, column_or(record, n.phase, n.empty));
                set_item(state, n.workspace, column_or(record, n.workspace, n.empty));
                // The two timestamps are handed on as the driver returns them, with no conversion
                // to text.
                set_item(state, n.created_at, item(record, n.created_at));
                set_item(state, n.last_active, item(record, n.last_active));
                Ref found_findings = new_list();
                Ref found_challenges = new_list();
                Ref found_hypotheses = new_list();
                // The lists go into the state while still empty. The dict refers to the same list
                // objects, so rows appended below show up in it, and a kind without rows stays an
                // empty list, not a missing key.
                set_item(state, n.findings, found_findings);
                set_item(state, n.challenges, found_challenges);
                set_item(state, n.hypotheses, found_hypotheses);

                // The enumerator, the target list and the conversion must name the same kind,
                // since each conversion reads aliases its own statement returns.
                load_into(call, session, findings, investigation_id, found_findings,
                          finding_from_row);
                load_into(call, session, challenges, investigation_id, found_challenges,
                          challenge_from_row);
                load_into(call, session, hypotheses, investigation_id, found_hypotheses,
                          hypothesis_from_row);
                return state;
            }));
        },
        none);
}

} // namespace

// Listed in the order of the Query enumerators, which serve as indexes into this list.
const Operation load_investigation_state_function = {load_investigation_state,
                                                     {&LOAD_INVESTIGATION_QUERY,
                                                      &LOAD_FINDINGS_QUERY, &LOAD_CHALLENGES_QUERY,
                                                      &LOAD_HYPOTHESES_QUERY}};

} // namespace graph
