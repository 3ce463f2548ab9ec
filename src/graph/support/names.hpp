// Interned texts that the operations use: attribute and parameter names, column aliases and the
// fixed default values. One set is made per module object, as part of its shared state.
#pragma once

#include "support/ref.hpp"

namespace graph {

// Keeps one list of names from which the struct's members, their creation and their release are
// all generated, so the three cannot drift apart. GRAPH_NAMES takes a macro X and applies it to
// each pair of member and text. The struct expands it to declare null pointers, the constructor
// expands it to intern each text, and clear() expands it to drop the references. A new name
// therefore needs one new entry here and nothing elsewhere. GRAPH_NAME covers entries whose text
// equals the member, so GRAPH_NAME(X, session) becomes X(session, "session"); a direct X entry can
// differ, as finding_category does with "finding".
#define GRAPH_NAME(X, name) X(name, #name)

// clang-format off
#define GRAPH_NAMES(X)                                                                         \
    /* driver, session, result, record and node */                                             \
    GRAPH_NAME(X, session) GRAPH_NAME(X, run) GRAPH_NAME(X, single) GRAPH_NAME(X, get)         \
    GRAPH_NAME(X, consume) GRAPH_NAME(X, __enter__) GRAPH_NAME(X, __exit__)                    \
    /* module globals and the standard modules */                                              \
    GRAPH_NAME(X, __name__) GRAPH_NAME(X, __import__) GRAPH_NAME(X, logging)                   \
    GRAPH_NAME(X, __spec__) GRAPH_NAME(X, _initializing) GRAPH_NAME(X, __init__)               \
    GRAPH_NAME(X, getLogger)                                                                   \
    GRAPH_NAME(X, logger) GRAPH_NAME(X, warning) GRAPH_NAME(X, error)                          \
    GRAPH_NAME(X, datetime) GRAPH_NAME(X, now) GRAPH_NAME(X, isoformat)                        \
    GRAPH_NAME(X, json) GRAPH_NAME(X, dumps) GRAPH_NAME(X, loads) GRAPH_NAME(X, JSONDecodeError) \
    GRAPH_NAME(X, GraphStorage) GRAPH_NAME(X, Finding) GRAPH_NAME(X, Challenge)                \
    GRAPH_NAME(X, Hypothesis) GRAPH_NAME(X, NodeStatus)                                        \
    GRAPH_NAME(X, value) GRAPH_NAME(X, append) GRAPH_NAME(X, update)                           \
    /* GraphStorage and its methods as the node store and the driver-level forms call them */  \
    GRAPH_NAME(X, driver) GRAPH_NAME(X, investigation_id)                                      \
    GRAPH_NAME(X, store_finding) GRAPH_NAME(X, store_challenge)                                \
    GRAPH_NAME(X, store_hypothesis) GRAPH_NAME(X, store_node)                                  \
    GRAPH_NAME(X, get_findings) GRAPH_NAME(X, get_challenges)                                  \
    /* research-data attributes and graph properties */                                        \
    GRAPH_NAME(X, id) GRAPH_NAME(X, statement) GRAPH_NAME(X, confidence)                       \
    GRAPH_NAME(X, evidence) GRAPH_NAME(X, category) GRAPH_NAME(X, source)                      \
    GRAPH_NAME(X, explanation) GRAPH_NAME(X, reasoning) GRAPH_NAME(X, tags)                    \
    GRAPH_NAME(X, source_context) GRAPH_NAME(X, sources) GRAPH_NAME(X, parent_id)              \
    GRAPH_NAME(X, parent_type) GRAPH_NAME(X, created_at) GRAPH_NAME(X, resolved_at)            \
    GRAPH_NAME(X, challenge_type) GRAPH_NAME(X, priority) GRAPH_NAME(X, status)                \
    GRAPH_NAME(X, parent_context) GRAPH_NAME(X, depth) GRAPH_NAME(X, sub_challenges)           \
    GRAPH_NAME(X, resolution_attempts) GRAPH_NAME(X, synthesis_history)                        \
    GRAPH_NAME(X, latest_synthesis) GRAPH_NAME(X, metadata)                                    \
    GRAPH_NAME(X, rationale) GRAPH_NAME(X, test) GRAPH_NAME(X, evidence_text)                  \
    GRAPH_NAME(X, supporting_evidence) GRAPH_NAME(X, contradicting_evidence)                   \
    GRAPH_NAME(X, content) GRAPH_NAME(X, node_type)                                            \
    GRAPH_NAME(X, findings) GRAPH_NAME(X, challenges) GRAPH_NAME(X, hypotheses)                \
    GRAPH_NAME(X, nodes)                                                                       \
    /* statement parameters and column aliases */                                              \
    GRAPH_NAME(X, f) GRAPH_NAME(X, c) GRAPH_NAME(X, limit)                                     \
    GRAPH_NAME(X, question) GRAPH_NAME(X, workspace) GRAPH_NAME(X, iteration)                  \
    GRAPH_NAME(X, phase) GRAPH_NAME(X, history) GRAPH_NAME(X, attempts)                        \
    GRAPH_NAME(X, last_active)                                                                 \
    /* the investigation-state dictionary */                                                   \
    GRAPH_NAME(X, research_question) GRAPH_NAME(X, current_iteration)                          \
    GRAPH_NAME(X, current_phase)                                                               \
    /* fixed default values */                                                                 \
    X(empty, "") X(finding_category, "finding") X(unknown, "unknown") X(medium, "medium")      \
    X(open, "open") X(active, "active") X(empty_list_json, "[]") X(empty_dict_json, "{}")
// clang-format on

struct Names {
// The null initializer matters when construction fails: members are filled in list order, so if
// the third text cannot be interned, the first two hold references and the rest are still null,
// which Py_CLEAR skips.
#define GRAPH_DECLARE(member, text) PyObject* member = nullptr;
    // Each entry becomes a plain PyObject* member that owns one reference. Pointers to members
    // such as &Names::id rely on that one type, and a member listed twice would not compile.
    GRAPH_NAMES(GRAPH_DECLARE)
#undef GRAPH_DECLARE

    /// Makes the interned texts; throws PyError on failure.
    Names();
    // Drops the references, so it must run while the interpreter can still release objects.
    // Borrowed uses of a member are valid only until then.
    ~Names();
    // A copy would hold the same pointers without references of its own, and both destructors
    // would then release them.
    Names(const Names&) = delete;
    Names& operator=(const Names&) = delete;

private:
    // Shared by the destructor and the constructor's failure path. It copes with a partly filled
    // set, and leaves each member null, so a second run does nothing.
    void clear() noexcept;
};

} // namespace graph
