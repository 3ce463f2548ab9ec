// The incremental challenge updates: synthesis, status and metadata, resolution attempts. Each
// reads what it changes and writes it back on the same session, with no transaction around the
// two statements.
#include "operations.hpp"
#include "support/handler.hpp"
#include "support/json.hpp"
#include "support/log.hpp"
#include "support/session.hpp"
#include "support/storage.hpp"

namespace graph {

namespace {

// The column alias has to equal the name that the update passes to read_stored, here n.history,
// because the record is read by that key.
constexpr Statement READ_SYNTHESIS_HISTORY_QUERY = {
    R"(
                    MATCH (c:Challenge {id: $id})
                    RETURN c.synthesis_history as history
                )",
    {"id"},
};

// Writes the whole history back along with the newest synthesis on its own, so the latest one can
// be read without decoding the list.
constexpr Statement WRITE_SYNTHESIS_QUERY = {
    R"(
                    MATCH (c:Challenge {id: $id})
                    SET c.synthesis_history = $history,
                        c.latest_synthesis = $latest,
                        c.updated_at = datetime()
                )",
    {"id", "history", "latest"},
};

constexpr Statement READ_METADATA_QUERY = {
    R"(
                        MATCH (c:Challenge {id: $id})
                        RETURN c.metadata as metadata
                    )",
    {"id"},
};

// A null resolved_at keeps the stored time, whereas store_challenge's statement clears it.
// Changing the status alone therefore leaves an earlier resolution time in place.
constexpr Statement UPDATE_STATUS_WITH_METADATA_QUERY = {
    R"(
                        MATCH (c:Challenge {id: $id})
                        SET c.status = $status,
                            c.metadata = $metadata,
                            c.resolved_at = CASE WHEN $resolved_at IS NOT NULL
                                THEN datetime($resolved_at) ELSE c.resolved_at END,
                            c.updated_at = datetime()
                    )",
    {"id", "status", "metadata", "resolved_at"},
};

// The same update without the metadata property, which stays as stored.
constexpr Statement UPDATE_STATUS_QUERY = {
    R"(
                        MATCH (c:Challenge {id: $id})
                        SET c.status = $status,
                            c.resolved_at = CASE WHEN $resolved_at IS NOT NULL
                                THEN datetime($resolved_at) ELSE c.resolved_at END,
                            c.updated_at = datetime()
                    )",
    {"id", "status", "resolved_at"},
};

constexpr Statement READ_RESOLUTION_ATTEMPTS_QUERY = {
    R"(
                    MATCH (c:Challenge {id: $id})
                    RETURN c.resolution_attempts as attempts
                )",
    {"id"},
};

// Replaces the whole JSON text, so the list passed in must already hold the older attempt that is
// to be kept.
constexpr Statement WRITE_RESOLUTION_ATTEMPTS_QUERY = {
    R"(
                    MATCH (c:Challenge {id: $id})
                    SET c.resolution_attempts = $attempts,
                        c.updated_at = datetime()
                )",
    {"id", "attempts"},
};

/// The three updates' read: runs `read` for the challenge and gives the stored JSON under
/// `alias`, read back (an empty `empty()` for nothing stored or text that does not decode).
/// When no challenge has the id it writes the warning "Challenge <id><tail>" and gives an empty
/// Ref, and the update returns False.
template <class Empty>
Ref read_stored(const Call& call, Arg session, Arg json, BoundStatement read,
                PyObject* challenge_id, PyObject* alias, Empty&& empty, const char* tail) {
    const Names& n = call.names;
    // The query's single parameter is the id, as each of the three read statements declares.
    Ref result = run(method(call, session, n.run), read, {challenge_id});
    Ref record = call_method(call, result, n.single);
    // A record with one null column still has one field and counts as true. A challenge with
    // nothing stored thus goes on to read_back, and only an unknown id ends here.
    if (!truthy(record)) {
        log_line(call, n.warning, "Challenge ", [&] { return Ref::borrow(challenge_id); }, tail);
        return Ref();
    }
    Ref existing = item(record, alias);
    return read_back(call, json, existing, empty);
}

// Reads the stored history, appends the new synthesis and writes both the longer list and the
// synthesis itself. A stored [a] and a new b give the history [a, b] and the latest b; the history
// is not cut, unlike the resolution attempts.
Ref update_challenge_synthesis(Call& call) {
    const Names& n = call.names;
    PyObject* self = call.arg(0);
    PyObject* challenge_id = call.arg(1);
    PyObject* synthesis_dict = call.arg(2);

    // Outside the handler, so a failing import reaches the caller and does not become False.
    Ref json = import_json(call);

    return handle_failures(
        call, "Failed to update challenge synthesis: ",
        [&] {
            // Encoded before the session opens, so a synthesis that JSON cannot hold fails without
            // touching the database.
            Ref synthesis_json = dumps(call, json, synthesis_dict);
            // The session's body gives an empty Ref after a write, which becomes True, or an
            // explicit False for an unknown challenge.
            return returned_or_true(with_session(
                call, storage_attribute(call, self, n.driver), [&](const Ref& session) {
                    Ref history_list =
                        read_stored(call, session, json, call.statement(0), challenge_id, n.history,
                                    new_list, " not found for synthesis update");
                    // Tests for an empty Ref, not for an empty Python list. A challenge with no
                    // history yet has a list of length zero and goes on.
                    if (!history_list) return boolean(false);
                    call_method(call, history_list, n.append, {synthesis_dict});
                    Ref updated_history_json = dumps(call, json, history_list);
                    write(call, method(call, session, n.run), call.statement(1),
                          {challenge_id, updated_history_json, synthesis_json});
                    return Ref();
                }));
        },
        false_value);
}

// Takes one of two paths: with metadata it reads, merges and writes, and without it a single
// statement sets the status. The resolved_at argument goes to the statement unconverted, so it
// must be None or something that Cypher's datetime() accepts.
Ref update_challenge_status(Call& call) {
    const Names& n = call.names;
    PyObject* self = call.arg(0);
    PyObject* challenge_id = call.arg(1);
    PyObject* status = call.arg(2);
    PyObject* metadata_updates = call.arg(3);
    PyObject* resolved_at = call.arg(4);

    // Loaded on every call, also when no metadata is merged.
    Ref json = import_json(call);

    return handle_failures(
        call, "Failed to update challenge status: ",
        [&] {
            return returned_or_true(with_session(
                call, storage_attribute(call, self, n.driver), [&](const Ref& session) {
                    // None and an empty dictionary both take this path, since neither would change
                    // the stored metadata.
                    if (!truthy(metadata_updates)) {
                        // Without metadata nothing is read, so a missing challenge goes unnoticed.
                        write(call, method(call, session, n.run), call.statement(2),
                              {challenge_id, status, resolved_at});
                        // The empty Ref becomes True, also when the statement matched no node.
                        return Ref();
                    }
                    Ref metadata_dict =
                        read_stored(call, session, json, call.statement(0), challenge_id,
                                    n.metadata, new_dict, " not found for status update");
                    if (!metadata_dict) return boolean(false);
                    // dict.update() merges the top level only. Stored {"a": 1, "b": 2} with
                    // updates {"b": 3} gives {"a": 1, "b": 3}, and a nested dictionary is replaced
                    // whole.
                    call_method(call, metadata_dict, n.update, {metadata_updates});
                    Ref metadata_json = dumps(call, json, metadata_dict);
                    // The values follow the statement's own order of names, in which metadata
                    // stands before resolved_at.
                    write(call, method(call, session, n.run), call.statement(1),
                          {challenge_id, status, metadata_json, resolved_at});
                    return Ref();
                }));
        },
        false_value);
}

// Keeps a window of at most two attempts on the node. A stored [a, b] and a new c are written back
// as [b, c], and a first attempt a is written as [a].
Ref update_challenge_resolution_attempt(Call& call) {
    const Names& n = call.names;
    PyObject* self = call.arg(0);
    PyObject* challenge_id = call.arg(1);
    PyObject* attempt_dict = call.arg(2);

    Ref json = import_json(call);

    return handle_failures(
        call, "Failed to update challenge resolution attempt: ",
        [&] {
            return returned_or_true(with_session(
                call, storage_attribute(call, self, n.driver), [&](const Ref& session) {
                    Ref attempts_list = read_stored(call, session, json, call.statement(0),
                                                    challenge_id, n.attempts, new_list,
                                                    " not found for resolution attempt update");
                    if (!attempts_list) return boolean(false);
                    // Changes the decoded list in place; nothing is stored until the write below.
                    call_method(call, attempts_list, n.append, {attempt_dict});
                    // Cut after the append: the previous last attempt and the new one.
                    attempts_list = call.last_two(attempts_list);
                    // Encoded inside the session, after the read, because the text depends on what
                    // was stored.
                    Ref updated_attempts_json = dumps(call, json, attempts_list);
                    write(call, method(call, session, n.run), call.statement(1),
                          {challenge_id, updated_attempts_json});
                    return Ref();
                }));
        },
        false_value);
}

} // namespace

// The function finds its statements by position: 0 reads and 1 writes.
const Operation update_challenge_synthesis_method = {
    update_challenge_synthesis, {&READ_SYNTHESIS_HISTORY_QUERY, &WRITE_SYNTHESIS_QUERY}};
// Statement 1 serves the path with metadata and 2 the path without it. Reordering the list would
// send values to a statement that declares other names.
const Operation update_challenge_status_method = {
    update_challenge_status,
    {&READ_METADATA_QUERY, &UPDATE_STATUS_WITH_METADATA_QUERY, &UPDATE_STATUS_QUERY}};
const Operation update_challenge_resolution_attempt_method = {
    update_challenge_resolution_attempt,
    {&READ_RESOLUTION_ATTEMPTS_QUERY, &WRITE_RESOLUTION_ATTEMPTS_QUERY}};

} // namespace graph
