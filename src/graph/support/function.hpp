// The definition objects: a heap type, made per module, whose instances behave like Python
// functions (vectorcall, method binding, __defaults__, __annotations__, __signature__, ...).
#pragma once

#include "support/definition.hpp"
#include "support/module_state.hpp"

namespace graph {

struct FunctionObject {
    PyObject_HEAD vectorcallfunc vectorcall;
    const Definition* definition;
    PyObject* name;
    PyObject* qualname;
    PyObject* module; // __module__
    PyObject* doc;
    PyObject* defaults;    // tuple or None
    PyObject* annotations; // dict or None
    PyObject* globals;     // the module's namespace, for late lookup
    PyObject* builtins;
    PyObject* parameter_names; // tuple of str, the positional-or-keyword parameters
    PyObject* statements;      // tuple of (text, kwnames) pairs
    PyObject* state_capsule;   // owns the module object's shared state
    ModuleState* state;        // what that capsule holds
    PyObject* code;            // code object of the operation's traceback entries
    PyObject* kwdefaults;      // dict or None; there are no keyword-only parameters to use it
    PyObject* dict;
    PyObject* weakreflist;
};

/// Calls the definition `function` as its vectorcall does: binds the arguments, runs the body
/// and gives a failure leaving it the operation's traceback entry; `stand_in` for a GraphStorage
/// method that runs without an instance.
Ref call_definition(FunctionObject* function, PyObject* const* args, Py_ssize_t nargs,
                    PyObject* kwnames, StandInStorage* stand_in = nullptr);

/// Makes the definition-object type for one module.
Ref make_function_type(PyObject* module);

/// Makes one definition object of `type`; annotations are given ready-made.
Ref make_function(PyObject* type, const Definition& definition, PyObject* globals,
                  PyObject* state_capsule, PyObject* annotations);

} // namespace graph
