// Owned references and the error marker that the operation code is written with.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <utility>

namespace graph {

/// Thrown right after a C API call failed; the Python error indicator holds the failure.
struct PyError {};

/// Owns one strong reference (or none). Assignment takes the new reference before it drops the
/// old one, so a destructor that re-enters Python never sees a dangling pointer.
class Ref {
public:
    Ref() noexcept = default;
    Ref(const Ref& other) noexcept : ptr_(Py_XNewRef(other.ptr_)) {}
    Ref(Ref&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    ~Ref() { Py_XDECREF(ptr_); }

    Ref& operator=(Ref other) noexcept {
        std::swap(ptr_, other.ptr_);
        return *this;
    }

    /// Takes over a new reference; a null pointer means the call that made it failed.
    static Ref steal(PyObject* ptr) {
        if (ptr == nullptr) throw PyError{};
        return Ref(ptr);
    }
    /// Takes a new reference to a borrowed pointer, which must not be null.
    static Ref borrow(PyObject* ptr) noexcept { return Ref(Py_NewRef(ptr)); }
    /// Takes over a new reference that may be null without an error (an optional lookup).
    static Ref maybe(PyObject* ptr) noexcept { return Ref(ptr); }

    PyObject* get() const noexcept { return ptr_; }
    PyObject* release() noexcept { return std::exchange(ptr_, nullptr); }
    explicit operator bool() const noexcept { return ptr_ != nullptr; }

private:
    explicit Ref(PyObject* ptr) noexcept : ptr_(ptr) {}
    PyObject* ptr_ = nullptr;
};

/// Throws PyError when a C API call that returns a status reported failure.
inline void check(int status) {
    if (status < 0) throw PyError{};
}

} // namespace graph
