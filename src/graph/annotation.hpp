// Annotations written as in Python source ("Optional[Dict[str, Any]]"), evaluated when their
// definition is made: str, int, float and bool are the built-in types, every other name is a
// module global looked up at that moment, and X[a, b] subscripts X.
#pragma once

#include "support/ref.hpp"

namespace graph {

Ref evaluate_annotation(const char* source, PyObject* globals, PyObject* builtins);

} // namespace graph
