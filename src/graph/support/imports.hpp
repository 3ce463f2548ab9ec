// Import statements as the interpreter runs them: through `__import__` of the builtins (which a
// host may replace), with the importing code's globals and locals, level 0.
#pragma once

#include "support/ref.hpp"

namespace graph {

/// `import name` (no from-list) or `from name import ...` (a tuple of names); `locals` is the
/// module namespace for the module body and None inside a function, as CPython passes them.
inline Ref import_name(PyObject* builtins, PyObject* name, PyObject* globals, PyObject* locals,
                       PyObject* fromlist) {
    PyObject* import = PyDict_GetItemString(builtins, "__import__");
    if (import == nullptr) {
        PyErr_SetString(PyExc_ImportError, "__import__ not found");
        throw PyError{};
    }
    Ref level = Ref::steal(PyLong_FromLong(0));
    PyObject* args[] = {name, globals, locals, fromlist != nullptr ? fromlist : Py_None,
                        level.get()};
    Ref keep = Ref::borrow(import); // the call may replace builtins.__import__
    return Ref::steal(PyObject_Vectorcall(import, args, 5, nullptr));
}

} // namespace graph
