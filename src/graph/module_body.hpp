// The module body: the statements that fill a new module's namespace, in order.
#pragma once

#include "support/ref.hpp"

namespace graph {

/// Runs the module body on `module`; throws PyError when a statement fails.
void graph_module_body(PyObject* module);

} // namespace graph
