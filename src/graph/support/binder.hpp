// Argument binding with the checks, order and TypeError texts of a Python function.
#pragma once

#include "support/ref.hpp"

#include <cstddef>

namespace graph {

struct FunctionObject;

/// The most parameters a definition has, the ** parameter included.
inline constexpr std::size_t max_parameters = 8;

struct BoundArguments {
    PyObject* slots[max_parameters] = {}; // borrowed; the ** dictionary is the last slot
    Ref var_keyword;                      // owns the ** dictionary
    Ref defaults;                         // keeps __defaults__ alive while the call runs
};

/// Binds a vectorcall's arguments to the parameters of `function`; throws PyError with the
/// TypeError that CPython gives for a Python function of the same signature.
void bind(FunctionObject* function, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
          BoundArguments& bound);

} // namespace graph
