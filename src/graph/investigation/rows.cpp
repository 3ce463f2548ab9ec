// Row conversions shared by load_investigation_state and get_hypotheses.
#include "investigation/rows.hpp"

#include <cassert>

namespace graph {

namespace {

// Makes the fallback for depth, built at each call.
Ref zero() { return Ref::steal(PyLong_FromLong(0)); }

// `record["confidence"]`, or 0.5 when nothing is stored: a stored 0.0 is a confidence too.
Ref stored_confidence(const Call& call, Arg record) {
    Ref value = item(record, call.names.confidence);
    // Compares with None instead of testing truth: 0.0 is false in Python, so an "or" here would
    // turn a stored 0.0 into 0.5.
    return value.get() == Py_None ? Ref::borrow(call.state.half.get()) : value;
}

// NodeStatus(record["status"] or "open"), the global read first.
Ref status_member(const Call& call, Arg record) {
    Ref node_status = call.global(call.names.NodeStatus);
    // A missing or otherwise false status becomes n.open before the conversion, so NodeStatus is
    // not called with None.
    Ref stored = column_or(record, call.names.status, call.names.open);
    return graph::call(node_status, {stored});
}

// Field names pair by position with the values that finding_from_row passes. A column inserted in
// one list and not at the same place in the other would put values under the wrong keywords.
constexpr Fields FINDING_FIELDS{&Names::id,        &Names::statement,  &Names::confidence,
                                &Names::evidence,  &Names::category,   &Names::source,
                                &Names::parent_id, &Names::parent_type};

constexpr Fields CHALLENGE_FIELDS{&Names::id,        &Names::statement,   &Names::challenge_type,
                                  &Names::priority,  &Names::status,      &Names::parent_context,
                                  &Names::parent_id, &Names::parent_type, &Names::depth};

constexpr Fields HYPOTHESIS_FIELDS{&Names::id,        &Names::statement,  &Names::rationale,
                                   &Names::test,      &Names::confidence, &Names::status,
                                   &Names::parent_id, &Names::parent_type};

} // namespace

// The class is looked up before any column is read, and the columns are read in keyword order, as
// Python evaluates such a call. Evidence, source and the parent columns have no fallback, so None
// goes through to the constructor.
Ref finding_from_row(const Call& call, Arg r) {
    const Names& n = call.names;
    Ref cls = call.global(n.Finding);
    Ref id = item(r, n.id);
    Ref statement = column_or(r, n.statement, n.empty);
    Ref confidence = stored_confidence(call, r);
    Ref evidence = item(r, n.evidence);
    Ref category = column_or(r, n.category, n.finding_category);
    Ref source = item(r, n.source);
    Ref parent_id = item(r, n.parent_id);
    Ref parent_type = item(r, n.parent_type);
    return call_class_keywords(
        call, cls, call.keywords(FINDING_FIELDS),
        {id, statement, confidence, evidence, category, source, parent_id, parent_type});
}

Ref challenge_from_row(const Call& call, Arg r) {
    const Names& n = call.names;
    Ref cls = call.global(n.Challenge);
    Ref id = item(r, n.id);
    Ref statement = column_or(r, n.statement, n.empty);
    Ref challenge_type = column_or(r, n.challenge_type, n.unknown);
    Ref priority = column_or(r, n.priority, n.medium);
    // status_member stands between priority and parent_context to keep that order, so its lookup
    // and call of NodeStatus happen before the later columns are read.
    Ref status = status_member(call, r);
    Ref parent_context = item(r, n.parent_context);
    Ref parent_id = item(r, n.parent_id);
    Ref parent_type = item(r, n.parent_type);
    // The truth test does no harm for depth: a stored 0 is false and gets replaced by another 0,
    // while None also becomes 0.
    Ref depth = column_or(r, n.depth, zero());
    return call_class_keywords(call, cls, call.keywords(CHALLENGE_FIELDS),
                               {id, statement, challenge_type, priority, status, parent_context,
                                parent_id, parent_type, depth});
}

// Serves rows from load_investigation_state and from get_hypotheses, so the statements in both
// places must return all eight aliases. Rationale and test have no fallback and may be None,
// unlike the statement.
Ref hypothesis_from_row(const Call& call, Arg r) {
    const Names& n = call.names;
    Ref cls = call.global(n.Hypothesis);
    Ref id = item(r, n.id);
    Ref statement = column_or(r, n.statement, n.empty);
    Ref rationale = item(r, n.rationale);
    Ref test = item(r, n.test);
    Ref confidence = stored_confidence(call, r);
    Ref status = status_member(call, r);
    Ref parent_id = item(r, n.parent_id);
    Ref parent_type = item(r, n.parent_type);
    return call_class_keywords(
        call, cls, call.keywords(HYPOTHESIS_FIELDS),
        {id, statement, rationale, test, confidence, status, parent_id, parent_type});
}

} // namespace graph
