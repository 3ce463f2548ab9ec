// What an operation's body is given: its bound arguments, the module it belongs to, and the
// per-module names and statement texts.
#pragma once

#include "support/binder.hpp"
#include "support/function.hpp"
#include "support/globals.hpp"
#include "support/py.hpp"
#include "support/traceback.hpp"

namespace graph {

/// A statement made ready for `run`: its text and the tuple of its keyword-parameter names.
struct BoundStatement {
    PyObject* text;
    PyObject* kwnames; // nullptr when the statement takes no parameter
};

class Call {
public:
    Call(FunctionObject* function, BoundArguments& arguments,
         StandInStorage* stand_in = nullptr) noexcept
        : names(function->state->names), state(*function->state), stand_in(stand_in),
          function_(function), arguments_(arguments) {}

    /// The argument bound to parameter `index`; borrowed.
    PyObject* arg(std::size_t index) const noexcept { return arguments_.slots[index]; }

    /// `kwargs.get(key)` on the ** parameter, for an exact str `key`: the value or nullptr;
    /// borrowed.
    PyObject* var_keyword(PyObject* key) const { return arguments_.var_keywords.find(key); }

    /// The ** parameter's dictionary; borrowed.
    PyObject* var_keywords() const { return arguments_.var_keywords.dict(); }

    /// The module global `name`, looked up now.
    Ref global(PyObject* name) const {
        return state.lookups.global(function_->globals, function_->builtins, name);
    }

    /// `module.name`, read now.
    Ref module_attribute(Arg module, PyObject* name) const {
        return state.lookups.attribute(module.get(), name);
    }

    /// Adds the operation's traceback entry at `line` of its source file to the pending failure.
    void trace(int line) const noexcept { add_traceback_entry(function_, line); }

    /// The keyword-names tuple of `keywords`, made once per module object; borrowed.
    template <std::size_t N> PyObject* keywords(const Fields<N>& fields) const {
        return state.keyword_names(fields.names.data(), N);
    }

    /// `object[-2:]`
    Ref last_two(Arg object) const { return item(object, state.last_two); }

    PyObject* module_globals() const noexcept { return function_->globals; }
    PyObject* module_builtins() const noexcept { return function_->builtins; }

    /// The operation's statement `index`, in the order of its Operation::statements.
    BoundStatement statement(std::size_t index) const noexcept {
        PyObject* pair = PyTuple_GET_ITEM(function_->statements, index);
        PyObject* kwnames = PyTuple_GET_ITEM(pair, 1);
        return {PyTuple_GET_ITEM(pair, 0), kwnames == Py_None ? nullptr : kwnames};
    }

    /// Whether `object` is one of this module object's definitions.
    bool is_definition(PyObject* object) const noexcept {
        return Py_TYPE(object) == Py_TYPE(reinterpret_cast<PyObject*>(function_));
    }

    const Names& names;
    ModuleState& state;
    /// For a GraphStorage method that a driver-level form runs without an instance, what stands
    /// in for it (its `self` argument is then None); otherwise nullptr.
    StandInStorage* const stand_in;

private:
    FunctionObject* function_;
    BoundArguments& arguments_;
};

/// `object.name`, read to be called later.
inline Method method(const Call& call, Arg object, PyObject* name) {
    return Method(object.get(), name, call.state.methods);
}

/// `object.name(args...)`: the attribute is read first, then called.
inline Ref call_method(const Call& call, Arg object, PyObject* name,
                       std::initializer_list<Arg> args = {}) {
    return Method::call(object.get(), name, call.state.methods, args);
}

/// `cls(args...)`
inline Ref call_class(const Call& call, Arg cls, std::initializer_list<Arg> args) {
    Arguments<8> stack(args);
    return call_class(cls.get(), stack.data(), stack.size(), nullptr, call.state.init_slot,
                      call.names.__init__);
}

/// `cls(name=value, ...)`, keywords only: one value for each name of the tuple `kwnames`.
inline Ref call_class_keywords(const Call& call, Arg cls, PyObject* kwnames,
                               std::initializer_list<Arg> values) {
    if (static_cast<Py_ssize_t>(values.size()) != PyTuple_GET_SIZE(kwnames)) too_many_arguments();
    Arguments<16> stack(values);
    return call_class(cls.get(), stack.data(), 0, kwnames, call.state.init_slot,
                      call.names.__init__);
}

/// `object.name`, for the research-data items and the storage instance.
inline Ref attr(const Call& call, Arg object, PyObject* name) {
    return call.state.attributes.read(object.get(), name);
}

/// `object.a, object.b, ...` for the names of `fields`, read in that order.
template <std::size_t N>
std::array<Ref, N> read_fields(const Call& call, Arg object, const Fields<N>& fields) {
    static_assert(N <= FieldCache::max_fields);
    PyObject* names[N];
    for (std::size_t i = 0; i < N; ++i) names[i] = call.names.*(fields.names[i]);
    std::array<Ref, N> values;
    std::size_t done = call.state.fields.read(&fields, object.get(), names, N, values.data());
    for (std::size_t i = done; i < N; ++i) values[i] = attr(call, object, names[i]);
    return values;
}

} // namespace graph
