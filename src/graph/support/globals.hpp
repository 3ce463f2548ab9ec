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
    // The interpreter gives the exception the name too, for the suggestions of its traceback.
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    if (PyErr_GivenExceptionMatches(value, PyExc_NameError)) {
        (void)PyObject_SetAttrString(value, "name", name);
    }
    PyErr_Restore(type, value, traceback);
    throw PyError{};
}

} // namespace graph
