// The one place where C++ exceptions turn back into a NULL return with a Python error set.
#pragma once

#include "support/ref.hpp"

#include <new>

namespace graph {

/// Runs `body` for an entry point that CPython calls; no C++ exception crosses into CPython.
template <class Body> PyObject* boundary(Body&& body) noexcept {
    try {
        return body().release();
    } catch (const PyError&) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    } catch (...) {
        PyErr_SetString(PyExc_SystemError, "graph: unexpected C++ exception");
        return nullptr;
    }
}

} // namespace graph
