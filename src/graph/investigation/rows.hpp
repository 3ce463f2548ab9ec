// The finding, challenge and hypothesis rows of the statements that return one alias per column,
// made into new research-data objects. A false column value takes the default, not only a
// missing one (`r["category"] or "finding"`); the confidence alone keeps a stored 0.0.
#pragma once

#include "support/call.hpp"
#include "support/py.hpp"

namespace graph {

/// `record[alias] or fallback`
inline Ref column_or(Arg record, PyObject* alias, Arg fallback) {
    Ref value = item(record, alias);
    return truthy(value) ? value : Ref::borrow(fallback.get());
}

/// Finding(id=, statement=, confidence=, evidence=, category=, source=, parent_id=, parent_type=)
Ref finding_from_row(const Call& call, Arg record);

/// Challenge(id=, statement=, challenge_type=, priority=, status=NodeStatus(...),
/// parent_context=, parent_id=, parent_type=, depth=)
Ref challenge_from_row(const Call& call, Arg record);

/// Hypothesis(id=, statement=, rationale=, test=, confidence=, status=NodeStatus(...),
/// parent_id=, parent_type=)
Ref hypothesis_from_row(const Call& call, Arg record);

} // namespace graph
