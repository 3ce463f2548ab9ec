// GraphStorage.store_challenge: merges one Challenge and links it to what already exists.
#include "operations.hpp"
#include "support/handler.hpp"
#include "support/items.hpp"
#include "support/json.hpp"
#include "support/session.hpp"
#include "support/storage.hpp"

namespace graph {

namespace {

// MERGE matches on id alone, so storing the same challenge again overwrites its properties and
// adds no second node. Each OPTIONAL MATCH keeps the row when nothing is found, and FOREACH over
// [1] or [] then makes the link or skips it, so a missing investigation, node or parent does not
// stop the challenge from being stored. The names after the text are in the order in which
// store_challenge passes its values.
constexpr Statement STORE_CHALLENGE_QUERY = {
    R"(
                    MERGE (c:Challenge {id: $id})
                    SET c.statement = $statement,
                        c.challenge_type = $challenge_type,
                        c.priority = $priority,
                        c.status = $status,
                        c.parent_context = $parent_context,
                        c.parent_id = $parent_id,
                        c.parent_type = $parent_type,
                        c.depth = $depth,
                        c.sub_challenges = $sub_challenges,
                        c.resolution_attempts = $resolution_attempts,
                        c.synthesis_history = $synthesis_history,
                        c.latest_synthesis = $latest_synthesis,
                        c.metadata = $metadata,
                        c.investigation_id = $investigation_id,
                        c.created_at = datetime($created_at),
                        c.resolved_at = CASE WHEN $resolved_at IS NOT NULL
                            THEN datetime($resolved_at) ELSE NULL END,
                        c.updated_at = datetime()

                    WITH c
                    OPTIONAL MATCH (i:Investigation {id: $investigation_id})
                    WHERE $investigation_id IS NOT NULL
                    FOREACH (_ IN CASE WHEN i IS NOT NULL THEN [1] ELSE [] END |
                        MERGE (i)-[:HAS_CHALLENGE]->(c)
                    )

                    WITH c
                    OPTIONAL MATCH (n:ResearchNode {id: $node_id})
                    FOREACH (_ IN CASE WHEN n IS NOT NULL THEN [1] ELSE [] END |
                        MERGE (n)-[:IDENTIFIED]->(c)
                    )

                    WITH c
                    OPTIONAL MATCH (parent:Challenge {id: $parent_id})
                    WHERE $parent_type = 'challenge'
                    FOREACH (_ IN CASE WHEN parent IS NOT NULL THEN [1] ELSE [] END |
                        MERGE (parent)-[:HAS_CHILD]->(c)
                    )
                )",
    {"id", "statement", "challenge_type", "priority", "status", "parent_context", "parent_id",
     "parent_type", "depth", "sub_challenges", "resolution_attempts", "synthesis_history",
     "latest_synthesis", "metadata", "created_at", "resolved_at", "investigation_id", "node_id"},
};

/// `challenge.resolution_attempts[-2:] if challenge.resolution_attempts else []`
Ref recent_attempts_of(const Call& call, Arg challenge) {
    // The attribute is read once for the test and again for the slice, as the expression does.
    // None or an empty list gives a new list, and attempts [a, b, c] give [b, c].
    if (!truthy(attr(call, challenge, call.names.resolution_attempts))) return new_list();
    return call.last_two(attr(call, challenge, call.names.resolution_attempts));
}

// Read on either side of `challenge.status.value`, which may run Python code.
constexpr Fields CHALLENGE_HEAD{&Names::id, &Names::statement, &Names::challenge_type,
                                &Names::priority, &Names::status};
// The members' order is the order in which the structured bindings in store_challenge unpack them,
// so the two change together.
constexpr Fields CHALLENGE_TAIL{&Names::parent_context, &Names::parent_id, &Names::parent_type,
                                &Names::depth};

// Encodes the nested fields as JSON, opens a session and runs one merge that writes node and links
// together. The result is True once the write has gone through, whether or not a link was made,
// and False when the handled part fails.
Ref store_challenge(Call& call) {
    const Names& n = call.names;
    PyObject* self = call.arg(0);
    PyObject* challenge = call.arg(1);
    // Used only for the IDENTIFIED link; a null id matches no ResearchNode, so None simply leaves
    // that link out.
    PyObject* node_id = call.arg(3);

    // This and the next two steps stand outside handle_failures, so an exception from them reaches
    // the caller and is not turned into False.
    Ref json = import_json(call);
    Ref inv_id = effective_investigation_id(call, self, call.arg(2));
    warn_without_investigation(
        call, inv_id, "store_challenge called without investigation_id for challenge ", challenge);

    return handle_failures(
        call, "Failed to store challenge: ",
        [&] {
            // Encoded inside the handler, before the session; each fallback is part of the
            // stored format (a null latest_synthesis leaves the property off the node).
            Ref synthesis_history_json =
                json_text_or(call, json, challenge, n.synthesis_history, n.empty_list_json);
            Ref latest_synthesis_json =
                json_text_or(call, json, challenge, n.latest_synthesis, Py_None);
            // Only the last two attempts are stored, the same bound that
            // update_challenge_resolution_attempt keeps.
            Ref recent_attempts = recent_attempts_of(call, challenge);
            Ref resolution_attempts_json = dumps(call, json, recent_attempts);
            Ref sub_challenges_json =
                json_text_or(call, json, challenge, n.sub_challenges, n.empty_list_json);
            Ref metadata_json = json_text_or(call, json, challenge, n.metadata, n.empty_dict_json);

            with_session(call, storage_attribute(call, self, n.driver), [&](const Ref& session) {
                // session.run is looked up before the challenge's fields are read, the order in
                // which Python evaluates a call. A field that cannot be read therefore fails with
                // the session already open.
                Method run_method = method(call, session, n.run);
                auto [id, statement, challenge_type, priority, status_member] =
                    read_fields(call, challenge, CHALLENGE_HEAD);
                Ref status = attr(call, status_member, n.value);
                auto [parent_context, parent_id, parent_type, depth] =
                    read_fields(call, challenge, CHALLENGE_TAIL);
                Ref created_at = iso_text_or_now(call, challenge, n.created_at);
                // None passes through as null, and the statement's CASE then sets resolved_at to
                // null. Storing an unresolved challenge again thus clears an earlier time.
                Ref resolved_at = iso_text_or_none(call, challenge, n.resolved_at);
                // Values are matched to the statement's names by position, eighteen of each.
                // Swapping two here would store them under each other's property without an error.
                write(call, run_method, call.statement(0),
                      {id, statement, challenge_type, priority, status, parent_context, parent_id,
                       parent_type, depth, sub_challenges_json, resolution_attempts_json,
                       synthesis_history_json, latest_synthesis_json, metadata_json, created_at,
                       resolved_at, inv_id, node_id});
                // The session's body has nothing to hand back; the True below is the method's
                // result.
                return Ref();
            });
            return boolean(true);
        },
        false_value);
}

} // namespace

// The only statement, so the function reaches it as call.statement(0).
const Operation store_challenge_method = {store_challenge, {&STORE_CHALLENGE_QUERY}};

} // namespace graph
