// JSON text of item attributes, and the read-back of JSON text that a challenge update stored.
#pragma once

#include "support/call.hpp"
#include "support/failure.hpp"
#include "support/py.hpp"

namespace graph {

/// `import json` inside the operation, on every call.
inline Ref import_json(const Call& call) {
    return import_name(call.module_builtins(), call.names.__import__, call.names.json,
                       call.module_globals(), Py_None, nullptr, &call.state.imports);
}

/// `json.dumps(value)`
inline Ref dumps(const Call& call, Arg json, Arg value) {
    return graph::call(call.module_attribute(json, call.names.dumps), {value});
}

/// `json.dumps(item.name) if item.name else fallback`: the attribute is read again when true.
inline Ref json_text_or(const Call& call, Arg json, Arg item, PyObject* name, Arg fallback) {
    if (!truthy(attr(call, item, name))) return Ref::borrow(fallback.get());
    Ref method = call.module_attribute(json, call.names.dumps);
    Ref value = attr(call, item, name);
    return graph::call(method, {value});
}

/// The stored JSON `value` as the updates use it: decoded when it is text, taken unchanged when
/// it is another true value, and `empty()` when it is false or a text that does not decode.
/// As `try: ... except (json.JSONDecodeError, TypeError): ...` would.
template <class Empty> Ref read_back(const Call& call, Arg json, Arg value, Empty&& empty) {
    if (!truthy(value)) return empty();
    try {
        int is_text =
            PyObject_IsInstance(value.get(), reinterpret_cast<PyObject*>(&PyUnicode_Type));
        check(is_text);
        if (is_text) return graph::call(call.module_attribute(json, call.names.loads), {value});
        return Ref::borrow(value.get());
    } catch (const PyError&) {
    }
    Failure failure;
    {
        Handling handling(failure);
        Ref decode_error = call.module_attribute(json, call.names.JSONDecodeError);
        if (!PyExceptionClass_Check(decode_error.get())) {
            PyErr_SetString(
                PyExc_TypeError,
                "catching classes that do not inherit from BaseException is not allowed");
            throw PyError{};
        }
        if (PyErr_GivenExceptionMatches(failure.type(), decode_error.get()) ||
            PyErr_GivenExceptionMatches(failure.type(), PyExc_TypeError)) {
            return empty();
        }
    }
    failure.raise();
}

} // namespace graph
