// store_investigation and update_investigation_progress: the Investigation node itself.
#include "operations.hpp"
#include "support/handler.hpp"
#include "support/session.hpp"

namespace graph {

namespace {

// MERGE finds the node by id or creates it, so storing the same id twice leaves one node. On the
// second run COALESCE keeps the first created_at, while last_active and updated_at move on. The
// name list sets the order of the values in the call, which differs from the order of the SET
// lines.
constexpr Statement STORE_INVESTIGATION_QUERY = {
    R"(
                MERGE (i:Investigation {id: $id})
                SET i.research_question = $question,
                    i.workspace = COALESCE($workspace, i.workspace, ''),
                    i.status = $status,
                    i.current_iteration = $iteration,
                    i.current_phase = $phase,
                    i.created_at = COALESCE(i.created_at, datetime()),
                    i.last_active = datetime(),
                    i.updated_at = datetime(),
                    i.standard_version = '1.0'
            )",
    {"id", "question", "workspace", "iteration", "phase", "status"},
};

// MATCH, not MERGE: an unknown id matches nothing, so no node is created and nothing is written.
constexpr Statement UPDATE_INVESTIGATION_PROGRESS_QUERY = {
    R"(
                MATCH (i:Investigation {id: $id})
                SET i.current_iteration = $iteration,
                    i.current_phase = $phase,
                    i.status = $status,
                    i.last_active = datetime(),
                    i.updated_at = datetime()
            )",
    {"id", "iteration", "phase", "status"},
};

// metadata.get(key, fallback), on the ** parameter.
Ref entry_or(const Call& call, PyObject* key, Arg fallback) {
    // Null means the key is absent. A key passed as None is present and stays None, as with
    // dict.get: workspace=None reaches the statement as null, and its COALESCE then falls back to
    // the stored workspace.
    PyObject* value = call.var_keyword(key);
    return Ref::borrow(value != nullptr ? value : fallback.get());
}

Ref store_investigation(Call& call) {
    const Names& n = call.names;
    PyObject* driver = call.arg(0);
    PyObject* investigation_id = call.arg(1);
    PyObject* question = call.arg(2);

    // These four lookups run before handle_failures is entered, so an error raised here is not one
    // it sees.
    Ref workspace = entry_or(call, n.workspace, n.empty);
    Ref iteration = entry_or(call, n.iteration, Ref::steal(PyLong_FromLong(0)));
    Ref phase = entry_or(call, n.phase, n.empty);
    Ref status = entry_or(call, n.status, n.active);

    return handle_failures(
        call, "Failed to store investigation: ",
        [&] {
            with_session(call, driver, [&](const Ref& session) {
                Method run_method = method(call, session, n.run);
                write(call, run_method, call.statement(0),
                      {investigation_id, question, workspace, iteration, phase, status});
                // The callback has to return a Ref but has nothing to hand on, and the caller
                // drops it.
                return Ref();
            });
            // Reached only if with_session returns normally, so an exception from the write skips
            // it.
            return boolean(true);
        },
        false_value);
}

Ref update_investigation_progress(Call& call) {
    PyObject* driver = call.arg(0);
    return handle_failures(
        call, "Failed to update investigation progress: ",
        [&] {
            with_session(call, driver, [&](const Ref& session) {
                Method run_method = method(call, session, call.names.run);
                // Arguments 1 to 4 are the id, iteration, phase and status, the order of both the
                // table row and the statement's parameter names.
                write(call, run_method, call.statement(0),
                      {call.arg(1), call.arg(2), call.arg(3), call.arg(4)});
                return Ref();
            });
            return boolean(true);
        },
        false_value);
}

} // namespace

const Operation store_investigation_function = {store_investigation, {&STORE_INVESTIGATION_QUERY}};
const Operation update_investigation_progress_function = {update_investigation_progress,
                                                          {&UPDATE_INVESTIGATION_PROGRESS_QUERY}};

} // namespace graph
