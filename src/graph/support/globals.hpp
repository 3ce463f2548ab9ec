// Late lookup of module globals: the module's namespace first, then the builtins, at each use.
#pragma once

#include "support/ref.hpp"

namespace graph {

/// The value of global `name` now; NameError when it is in neither namespace.
inline Ref lookup_global(PyObject* globals, PyObject* builtins, PyObject* name) {
    if (PyObject* value = PyDict_GetItemWithError(globals, name)) return Ref::borrow(value);
    if (PyErr_Occurred()) throw PyError{};
    if (PyObject* value = PyDict_GetItemWithError(builtins, name)) return Ref::borrow(value);
    if (PyErr_Occurred()) throw PyError{};
    PyErr_Format(PyExc_NameError, "name '%U' is not defined", name);
    throw PyError{};
}

} // namespace graph
