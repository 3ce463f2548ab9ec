// A raised Python failure taken out of the error indicator, and the "being handled" state that
// code running for it sees, as inside an except block.
#pragma once

#include "support/ref.hpp"

namespace graph {

/// Takes the pending failure out of the error indicator, normalized, with its traceback.
class Failure {
public:
    Failure() noexcept {
        PyObject *type, *value, *traceback;
        if (!PyErr_Occurred()) {
            // A failure reported without an error set is a bug of ours; never hand on NULL.
            PyErr_SetString(PyExc_SystemError, "graph: failure without an exception set");
        }
        PyErr_Fetch(&type, &value, &traceback);
        PyErr_NormalizeException(&type, &value, &traceback);
        if (traceback != nullptr) PyException_SetTraceback(value, traceback);
        type_ = Ref::maybe(type);
        value_ = Ref::maybe(value);
        traceback_ = Ref::maybe(traceback);
    }

    PyObject* type() const noexcept { return type_.get(); }
    PyObject* value() const noexcept { return value_.get(); }
    PyObject* traceback() const noexcept { return traceback_ ? traceback_.get() : Py_None; }
    bool is_exception() const noexcept {
        return PyErr_GivenExceptionMatches(type_.get(), PyExc_Exception) != 0;
    }

    /// Puts the failure back into the error indicator and throws it on.
    [[noreturn]] void raise() {
        PyErr_Restore(type_.release(), value_.release(), traceback_.release());
        throw PyError{};
    }

private:
    Ref type_, value_, traceback_;
};

/// While it lives, `failure` is the exception being handled (sys.exception()), so a failure
/// raised meanwhile gets it as its __context__. Like an except block (PUSH_EXC_INFO and
/// POP_EXCEPT in CPython 3.11), it saves and restores the innermost exception state itself.
class Handling {
public:
    explicit Handling(const Failure& failure) noexcept
        : state_(PyThreadState_Get()->exc_info), saved_(state_->exc_value) {
        state_->exc_value = Py_NewRef(failure.value());
    }
    ~Handling() { Py_XSETREF(state_->exc_value, saved_); }
    Handling(const Handling&) = delete;
    Handling& operator=(const Handling&) = delete;

private:
    _PyErr_StackItem* state_;
    PyObject* saved_; // owned: the reference the state held before
};

/// Turns a C++ failure other than PyError into the Python error it stands for.
inline void set_error_from_cpp() noexcept {
    try {
        throw;
    } catch (const PyError&) {
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (...) {
        PyErr_SetString(PyExc_SystemError, "graph: unexpected C++ exception");
    }
}

} // namespace graph
