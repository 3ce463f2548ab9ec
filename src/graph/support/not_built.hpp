// A body for an operation that is not written yet: NotImplementedError naming it.
#pragma once

#include "support/call.hpp"

namespace graph {

inline Ref not_built(Call& call) {
    PyErr_Format(PyExc_NotImplementedError, "%U is not implemented yet", call.qualname());
    throw PyError{};
}

} // namespace graph
