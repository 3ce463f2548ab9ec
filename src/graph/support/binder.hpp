// Argument binding with the checks, order and TypeError texts of a Python function.
#pragma once

#include "support/ref.hpp"

#include <cstddef>

namespace graph {

struct FunctionObject;

/// The most parameters a definition has, the ** parameter included.
inline constexpr std::size_t max_parameters = 8;

/// The keywords bound to a ** parameter. While they are exact strs and few, they are kept as
/// the call gave them, and a body that only looks some up needs no dictionary; the dictionary
/// is made when asked for, or when a keyword of another kind comes, holding them in call order.
class VarKeywords {
public:
    /// Adds `keyword=value`, both borrowed from the call's arguments.
    void add(PyObject* keyword, PyObject* value);

    /// What the dictionary's get(key) gives for the exact str `key`, or nullptr; borrowed.
    PyObject* find(PyObject* key) const;

    /// The dictionary; borrowed.
    PyObject* dict();

private:
    static constexpr std::size_t capacity = 8;
    struct Kept {
        PyObject* keyword;
        PyObject* value;
    };
    Kept kept_[capacity];
    std::size_t count_ = 0;
    Ref dict_;
};

struct BoundArguments {
    PyObject* slots[max_parameters] = {}; // borrowed; none for the ** parameter
    VarKeywords var_keywords;
    Ref defaults; // keeps __defaults__ alive while the call runs
};

/// Binds a vectorcall's arguments to the parameters of `function`; throws PyError with the
/// TypeError that CPython gives for a Python function of the same signature.
void bind(FunctionObject* function, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
          BoundArguments& bound);

} // namespace graph
