// The few object operations that the operation code is written with; each throws PyError on
// failure, so an operation reads as straight-line code.
#pragma once

#include "support/fast_paths.hpp"
#include "support/ref.hpp"

#include <initializer_list>
#include <iterator>
#include <string_view>

namespace graph {

/// A borrowed argument, from an owned reference or a plain pointer.
class Arg {
public:
    Arg(const Ref& ref) noexcept : ptr_(ref.get()) {}
    Arg(PyObject* ptr) noexcept : ptr_(ptr) {}
    PyObject* get() const noexcept { return ptr_; }

private:
    PyObject* ptr_;
};

inline Ref attr(Arg object, PyObject* name) {
    return Ref::steal(PyObject_GetAttr(object.get(), name));
}

inline bool truthy(Arg object) {
    int result = object_is_true(object.get());
    check(result);
    return result != 0;
}

/// Too many arguments for one of the fixed stacks below: a bug of ours, reported, not overrun.
[[noreturn]] inline void too_many_arguments() {
    PyErr_SetString(PyExc_SystemError, "graph: too many arguments for one call");
    throw PyError{};
}

/// Borrowed arguments laid out for a vectorcall, with the slot before the first left free for
/// a receiver (PY_VECTORCALL_ARGUMENTS_OFFSET).
template <std::size_t Capacity> class Arguments {
public:
    explicit Arguments(std::initializer_list<Arg> args = {}) { append(args); }

    void append(std::initializer_list<Arg> args) {
        const std::size_t count = args.size();
        if (count > Capacity - count_) too_many_arguments();
        PyObject** out = slots_ + 1 + count_;
        for (std::size_t i = 0; i < count; ++i) out[i] = args.begin()[i].get();
        count_ += count;
    }

    PyObject** data() noexcept { return slots_ + 1; }
    std::size_t size() const noexcept { return count_; }

private:
    PyObject* slots_[Capacity + 1];
    std::size_t count_ = 0;
};

inline Ref call(Arg callable, std::initializer_list<Arg> args = {}) {
    Arguments<8> stack(args);
    return Ref::steal(object_vectorcall(callable.get(), stack.data(),
                                        stack.size() | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
}

inline Ref text(std::string_view value) {
    return Ref::steal(
        PyUnicode_FromStringAndSize(value.data(), static_cast<Py_ssize_t>(value.size())));
}

inline Ref none() { return Ref::borrow(Py_None); }
inline Ref boolean(bool value) { return Ref::borrow(value ? Py_True : Py_False); }
inline Ref new_list() { return Ref::steal(PyList_New(0)); }
inline Ref new_dict() { return Ref::steal(PyDict_New()); }

inline void append(Arg list, Arg item) { check(PyList_Append(list.get(), item.get())); }
inline void set_item(Arg dict, PyObject* key, Arg value) {
    check(PyDict_SetItem(dict.get(), key, value.get()));
}
inline Ref item(Arg object, Arg key) {
    return Ref::steal(PyObject_GetItem(object.get(), key.get()));
}

/// The next item of `iterator`, or an empty Ref at its end.
inline Ref next(Arg iterator) {
    PyObject* item = PyIter_Next(iterator.get());
    if (item == nullptr && PyErr_Occurred()) throw PyError{};
    return Ref::maybe(item);
}

/// Calls `each` with every item of `iterable`, in order.
template <class Each> void for_each(Arg iterable, Each&& each) {
    Ref iterator = Ref::steal(PyObject_GetIter(iterable.get()));
    while (Ref item = next(iterator)) each(item);
}

} // namespace graph
