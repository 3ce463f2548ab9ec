// GraphStorage.get_challenges: challenges of one investigation or of the whole graph.
#include "operations.hpp"
#include "support/handler.hpp"
#include "support/items.hpp"
#include "support/session.hpp"
#include "support/storage.hpp"

namespace graph {

namespace {

// The statement is assembled from these at run time: a base, the optional status clause, the
// tail. Both clauses continue the base's last line after its trailing blanks.
constexpr Statement ALL_CHALLENGES_BASE = {
    R"(
                    MATCH (c:Challenge)
                    WHERE 1=1
                )",
};

// Starts from the investigation, so only challenges with a HAS_CHALLENGE link from it are found.
// The condition 1=1 is always true and gives the status clause a WHERE to extend with AND.
constexpr Statement INVESTIGATION_CHALLENGES_BASE = {
    R"(
                        MATCH (i:Investigation {id: $investigation_id})-[:HAS_CHALLENGE]->(c:Challenge)
                        WHERE 1=1
                    )",
};

// The leading blank keeps the clause apart from the text before it.
constexpr Statement STATUS_FILTER_CLAUSE = {" AND c.status = $status"};

// Newest first, so the limit drops the oldest challenges.
constexpr Statement CHALLENGES_TAIL_CLAUSE = {" RETURN c ORDER BY c.created_at DESC LIMIT $limit"};

// The values index the operation's statement list, so they must stay in the order of the list at
// the end of the file.
enum Fragment : std::size_t { all_base, investigation_base, status_filter, tail };

// The call keeps its own reference to the text; borrow() takes another for the returned Ref.
Ref fragment(const Call& call, Fragment which) { return Ref::borrow(call.statement(which).text); }

// Concatenation gives a new string and leaves the fragments as they were for the next call.
Ref joined(Arg head, Arg more) { return Ref::steal(PyUnicode_Concat(head.get(), more.get())); }

// These keywords pair by position with the values given to the Challenge constructor below.
constexpr Fields CHALLENGE_FIELDS{&Names::id,       &Names::statement, &Names::challenge_type,
                                  &Names::priority, &Names::status,    &Names::parent_context};

// Assembles the query from the filters in use, runs it and builds a Challenge from each record. A
// failure inside the handler gives an empty list, just as a search without matches does.
Ref get_challenges(Call& call) {
    const Names& n = call.names;
    PyObject* self = call.arg(0);
    PyObject* status = call.arg(2);
    PyObject* limit = call.arg(3);

    Ref inv_id = effective_investigation_id(call, self, call.arg(1));

    return handle_failures(
        call, "Failed to get challenges: ",
        [&] {
            return returned_or_none(with_session(
                call, storage_attribute(call, self, n.driver), [&](const Ref& session) {
                    Ref query = fragment(call, all_base);
                    Ref params = new_dict();
                    set_item(params, n.limit, limit);
                    if (truthy(inv_id)) {
                        // Replaces the base chosen above, so this has to come before the status
                        // clause is joined on.
                        query = fragment(call, investigation_base);
                        set_item(params, n.investigation_id, inv_id);
                    }
                    if (truthy(status)) {
                        query = joined(query, fragment(call, status_filter));
                        // Each parameter is added along with the fragment that uses it, so the
                        // query and its parameters stay in step. With only a status, params holds
                        // limit and status.
                        set_item(params, n.status, status);
                    }
                    query = joined(query, fragment(call, tail));

                    // The only statement run with a parameter dictionary: session.run(query,
                    // **params)
                    Method run_method = method(call, session, n.run);
                    Ref result = run_method.call_dict({query}, params.get());

                    // The list is filled inside the session's body, because records are fetched
                    // through the open session.
                    Ref challenges = new_list();
                    for_each(result, [&](const Ref& record) {
                        Ref c = item(record, n.c);
                        Ref challenge_class = call.global(n.Challenge);
                        // id and statement are read without a fallback, while type, priority and
                        // status have defaults for nodes that lack them.
                        Ref id = item(c, n.id);
                        Ref statement = item(c, n.statement);
                        Ref challenge_type =
                            call_method(call, c, n.get, {n.challenge_type, n.unknown});
                        Ref priority = call_method(call, c, n.get, {n.priority, n.medium});
                        Ref node_status = call.global(n.NodeStatus);
                        Ref stored_status = call_method(call, c, n.get, {n.status, n.open});
                        // Turns the stored text back into a NodeStatus. If a value is refused, the
                        // exception leaves the loop and the handler returns an empty list, not the
                        // challenges built so far.
                        Ref member = graph::call(node_status, {stored_status});
                        Ref parent_context = call_method(call, c, n.get, {n.parent_context});
                        append(challenges, call_class_keywords(call, challenge_class,
                                                               call.keywords(CHALLENGE_FIELDS),
                                                               {id, statement, challenge_type,
                                                                priority, member, parent_context}));
                    });
                    return challenges;
                }));
        },
        [] { return new_list(); });
}

} // namespace

// The order here is the order of Fragment: both bases, the status clause, the tail.
const Operation get_challenges_method = {get_challenges,
                                         {&ALL_CHALLENGES_BASE, &INVESTIGATION_CHALLENGES_BASE,
                                          &STATUS_FILTER_CLAUSE, &CHALLENGES_TAIL_CLAUSE}};

} // namespace graph
