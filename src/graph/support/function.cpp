// The definition-object type, modelled on Objects/funcobject.c and functools.partial (3.11).
#include "support/function.hpp"

#include "support/boundary.hpp"
#include "support/call.hpp"
#include "support/failure.hpp"

#include <cstddef>
#include <structmember.h>

namespace graph {

namespace {

// Implements the callable Python type behind each C++ definition, so that it is called, bound,
// inspected and pickled like a Python function. make_function_type creates the type, and
// make_function fills an object of it from a static definition plus the module's globals and state
// capsule. A call enters through function_vectorcall, which hands over to call_definition to bind
// the arguments and run the operation's body. Failures travel as C++ exceptions inside and become
// Python errors at the slots. Name, qualname, defaults, kwdefaults and annotations are never null
// before deallocation, so their getters skip the check.
FunctionObject* as_function(PyObject* self) { return reinterpret_cast<FunctionObject*>(self); }

} // namespace

// The path shared by the vectorcall slot and by C++ callers that pass a stand_in, which is handed
// to the Call untouched. Failure is reported by throwing PyError with the Python error set, so a C
// caller needs boundary around it.
Ref call_definition(FunctionObject* function, PyObject* const* args, Py_ssize_t nargs,
                    PyObject* kwnames, StandInStorage* stand_in) {
    if (function->globals == nullptr) {
        // Only a finalizer running during garbage collection can see a cleared function.
        PyErr_Format(PyExc_SystemError, "%U() called after it was cleared", function->qualname);
        throw PyError{};
    }
    BoundArguments bound;
    // Binding happens before the recursion count is raised and outside the try, so an exception
    // from it needs no matching leave and gets no traceback entry for the operation, as when a
    // Python call fails before its frame starts.
    bind(function, args, nargs, kwnames, bound);
    if (Py_EnterRecursiveCall(" while calling a graph function")) throw PyError{};
    // Declared only after the enter succeeded, because a failed enter must not be matched by a
    // leave. Being declared before `call`, it is destroyed after it, so whatever the Call releases
    // still counts as inside this call.
    struct Leave {
        ~Leave() { Py_LeaveRecursiveCall(); }
    } leave;
    const Operation& operation = function->definition->operation;
    Call call(function, bound, stand_in);
    try {
        return operation.body(call);
    } catch (...) {
        // A failure leaving the body gets the operation's entry, as a Python frame would.
        set_error_from_cpp();
        // A traceback entry can only be added to a Python error that is already set, so the
        // conversion comes first. The throw below then replaces whatever C++ type was caught, and
        // callers see PyError alone.
        call.trace(static_cast<int>(operation.where.line()));
        throw PyError{};
    }
}

namespace {

PyObject* function_vectorcall(PyObject* self, PyObject* const* args, size_t nargsf,
                              PyObject* kwnames) {
    // The interpreter calls this slot as plain C, so no C++ exception may pass through it;
    // boundary ends it here.
    return boundary([&] {
        // nargsf may carry the PY_VECTORCALL_ARGUMENTS_OFFSET flag in its top bit.
        // PyVectorcall_NARGS strips it, so 2 with the flag set still counts as 2 positional
        // arguments.
        return call_definition(as_function(self), args, PyVectorcall_NARGS(nargsf), kwnames);
    });
}

// As a Python function: the function itself from the class, a bound method from an instance.
PyObject* function_descr_get(PyObject* self, PyObject* instance, PyObject*) {
    if (instance == nullptr || instance == Py_None) return Py_NewRef(self);
    // Must stay equivalent to passing `instance` as the first argument: the type sets
    // Py_TPFLAGS_METHOD_DESCRIPTOR, which lets the interpreter skip this slot and make that call
    // directly.
    return PyMethod_New(self, instance);
}

PyObject* function_repr(PyObject* self) {
    return PyUnicode_FromFormat("<function %U at %p>", as_function(self)->qualname, self);
}

// Reports each owned reference to the collector, the type included, since instances of a heap type
// own one to it. A new owned field must be added here, or cycles through it are never found.
// `state` is a plain pointer into what the capsule keeps, so it is not visited.
int function_traverse(PyObject* self, visitproc visit, void* arg) {
    FunctionObject* function = as_function(self);
    Py_VISIT(Py_TYPE(self));
    Py_VISIT(function->name);
    Py_VISIT(function->qualname);
    Py_VISIT(function->module);
    Py_VISIT(function->doc);
    Py_VISIT(function->defaults);
    Py_VISIT(function->annotations);
    Py_VISIT(function->globals);
    Py_VISIT(function->builtins);
    Py_VISIT(function->parameter_names);
    Py_VISIT(function->statements);
    Py_VISIT(function->state_capsule);
    Py_VISIT(function->code);
    Py_VISIT(function->kwdefaults);
    Py_VISIT(function->dict);
    return 0;
}

// Breaks reference cycles. As CPython's func_clear(), it leaves the object usable: name and
// qualname become "" (they may be str subclasses in a cycle), defaults and annotations None.
int function_clear(PyObject* self) {
    // Runs from the collector and again from function_dealloc, so it must tolerate repetition.
    // Parameter names, statements, capsule and code are left alone: the object may still be
    // reached afterwards, and `state` is read here while the capsule keeps it alive.
    FunctionObject* function = as_function(self);
    PyObject* empty = function->state->names.empty;
    // Py_SETREF stores the new value before it releases the old one, whose destructor may run
    // Python code that reads this very field.
    Py_SETREF(function->name, Py_NewRef(empty));
    Py_SETREF(function->qualname, Py_NewRef(empty));
    Py_SETREF(function->defaults, Py_NewRef(Py_None));
    Py_SETREF(function->annotations, Py_NewRef(Py_None));
    Py_SETREF(function->kwdefaults, Py_NewRef(Py_None));
    Py_CLEAR(function->module);
    Py_CLEAR(function->doc);
    // Null globals are the mark of a cleared function, which call_definition tests before it binds
    // anything.
    Py_CLEAR(function->globals);
    Py_CLEAR(function->builtins);
    Py_CLEAR(function->dict);
    return 0;
}

void function_dealloc(PyObject* self) {
    // Kept in a local because `self` is gone after tp_free, while the reference the instance holds
    // on its type has still to be dropped.
    PyTypeObject* type = Py_TYPE(self);
    // Untracked first, so that a collection started by one of the releases below cannot traverse a
    // half-dismantled object.
    PyObject_GC_UnTrack(self);
    FunctionObject* function = as_function(self);
    if (function->weakreflist != nullptr) PyObject_ClearWeakRefs(self);
    // Has to run before the capsule is released, because it takes the empty string from the module
    // state. It leaves "" and None in five fields, and the clears that follow release those
    // placeholders.
    function_clear(self);
    Py_CLEAR(function->name);
    Py_CLEAR(function->qualname);
    Py_CLEAR(function->defaults);
    Py_CLEAR(function->annotations);
    Py_CLEAR(function->kwdefaults);
    Py_CLEAR(function->parameter_names);
    Py_CLEAR(function->statements);
    Py_CLEAR(function->state_capsule);
    Py_CLEAR(function->code);
    // The memory goes before the type does: tp_free is read from the type, which this instance may
    // be the last to keep alive.
    type->tp_free(self);
    Py_DECREF(type);
}

// --- attributes, with the setters' rules and texts of Python functions ---

int set_text(PyObject** field, PyObject* value, const char* message) {
    // A null value means `del`, refused with the same message as a wrong type. Subclasses of str
    // are accepted.
    if (value == nullptr || !PyUnicode_Check(value)) {
        PyErr_SetString(PyExc_TypeError, message);
        return -1;
    }
    Py_XSETREF(*field, Py_NewRef(value));
    return 0;
}

PyObject* get_name(PyObject* self, void*) { return Py_NewRef(as_function(self)->name); }
int set_name(PyObject* self, PyObject* value, void*) {
    return set_text(&as_function(self)->name, value, "__name__ must be set to a string object");
}

PyObject* get_qualname(PyObject* self, void*) { return Py_NewRef(as_function(self)->qualname); }
int set_qualname(PyObject* self, PyObject* value, void*) {
    return set_text(&as_function(self)->qualname, value,
                    "__qualname__ must be set to a string object");
}

PyObject* get_defaults(PyObject* self, void*) { return Py_NewRef(as_function(self)->defaults); }
int set_defaults(PyObject* self, PyObject* value, void*) {
    // Deleting the attribute stores None instead of null, which keeps the getter's plain Py_NewRef
    // valid.
    if (value == nullptr) value = Py_None;
    if (value != Py_None && !PyTuple_Check(value)) {
        PyErr_SetString(PyExc_TypeError, "__defaults__ must be set to a tuple object");
        return -1;
    }
    Py_XSETREF(as_function(self)->defaults, Py_NewRef(value));
    return 0;
}

PyObject* get_kwdefaults(PyObject* self, void*) { return Py_NewRef(as_function(self)->kwdefaults); }
int set_kwdefaults(PyObject* self, PyObject* value, void*) {
    if (value == nullptr) value = Py_None;
    if (value != Py_None && !PyDict_Check(value)) {
        PyErr_SetString(PyExc_TypeError, "__kwdefaults__ must be set to a dict object");
        return -1;
    }
    Py_XSETREF(as_function(self)->kwdefaults, Py_NewRef(value));
    return 0;
}

PyObject* get_annotations(PyObject* self, void*) {
    FunctionObject* function = as_function(self);
    // None stands for "no dictionary yet". The new one is stored, not just returned, so that
    // `f.__annotations__["x"] = int` persists and a second read gives the same object.
    if (function->annotations == Py_None) {
        PyObject* annotations = PyDict_New();
        if (annotations == nullptr) return nullptr;
        Py_SETREF(function->annotations, annotations);
    }
    return Py_NewRef(function->annotations);
}
int set_annotations(PyObject* self, PyObject* value, void*) {
    if (value == nullptr) value = Py_None;
    if (value != Py_None && !PyDict_Check(value)) {
        PyErr_SetString(PyExc_TypeError, "__annotations__ must be set to a dict object");
        return -1;
    }
    Py_XSETREF(as_function(self)->annotations, Py_NewRef(value));
    return 0;
}

// inspect.Signature of the definition, `self` included for methods (inspect drops it from a
// bound method itself). Made at each use from the current __defaults__ and __annotations__, as
// inspect does for a Python function.
Ref make_signature(FunctionObject* function) {
    // Imported at use, so a process that never asks for a signature does not load inspect through
    // here.
    Ref inspect = Ref::steal(PyImport_ImportModule("inspect"));
    Ref parameter = Ref::steal(PyObject_GetAttrString(inspect.get(), "Parameter"));
    Ref empty = Ref::steal(PyObject_GetAttrString(parameter.get(), "empty"));
    Ref positional = Ref::steal(PyObject_GetAttrString(parameter.get(), "POSITIONAL_OR_KEYWORD"));
    Ref var_keyword = Ref::steal(PyObject_GetAttrString(parameter.get(), "VAR_KEYWORD"));
    // Owned: the calls below run Python code, which may replace either attribute.
    Ref annotations_ref = Ref::borrow(function->annotations);
    Ref defaults_ref = Ref::borrow(function->defaults);
    PyObject* annotations = annotations_ref.get();
    PyObject* defaults = defaults_ref.get();
    auto annotation_of = [&](PyObject* key) {
        if (PyDict_Check(annotations)) {
            // The result is borrowed from the dictionary, so it is turned into an owned reference
            // at once. A null result may mean absent or failed, and only the error indicator tells
            // them apart.
            if (PyObject* found = PyDict_GetItemWithError(annotations, key))
                return Ref::borrow(found);
            if (PyErr_Occurred()) throw PyError{};
        }
        return empty;
    };
    // Calls Parameter(name, kind, default=..., annotation=...), whose last two are keyword-only.
    // Without a fallback `default` is left out, so Parameter marks it empty itself; a default of
    // None is a real value and is passed.
    auto make_parameter = [&](PyObject* name, PyObject* kind, PyObject* fallback) {
        Ref kwargs = Ref::steal(PyDict_New());
        if (fallback != nullptr) check(PyDict_SetItemString(kwargs.get(), "default", fallback));
        check(PyDict_SetItemString(kwargs.get(), "annotation", annotation_of(name).get()));
        Ref args = Ref::steal(PyTuple_Pack(2, name, kind));
        return Ref::steal(PyObject_Call(parameter.get(), args.get(), kwargs.get()));
    };

    Ref parameters = Ref::steal(PyList_New(0));
    PyObject* names = function->parameter_names;
    const Py_ssize_t count = PyTuple_GET_SIZE(names);
    // __defaults__ is None or a tuple, and None counts as zero defaults.
    const Py_ssize_t defcount = PyTuple_Check(defaults) ? PyTuple_GET_SIZE(defaults) : 0;
    for (Py_ssize_t i = 0; i < count; ++i) {
        // Defaults belong to the last parameters. With 3 parameters and 1 default, i = 0, 1, 2
        // gives d = -2, -1, 0, so only the third has one. With 2 parameters and an assigned tuple
        // of 3, d is 1 and 2, and the first default goes unused.
        Py_ssize_t d = i - (count - defcount);
        PyObject* fallback = d >= 0 ? PyTuple_GET_ITEM(defaults, d) : nullptr;
        Ref made = make_parameter(PyTuple_GET_ITEM(names, i), positional.get(), fallback);
        check(PyList_Append(parameters.get(), made.get()));
    }
    // Added last, as Signature rejects a parameter that follows the `**` one. It never has a
    // default.
    if (const char* var_keyword_name = function->definition->var_keyword) {
        Ref name = Ref::steal(PyUnicode_FromString(var_keyword_name));
        Ref made = make_parameter(name.get(), var_keyword.get(), nullptr);
        check(PyList_Append(parameters.get(), made.get()));
    }
    // Annotations keep the return type under the key "return", which cannot clash with a parameter
    // because it is a keyword.
    Ref return_key = Ref::steal(PyUnicode_FromString("return"));
    Ref kwargs = Ref::steal(PyDict_New());
    check(PyDict_SetItemString(kwargs.get(), "return_annotation",
                               annotation_of(return_key.get()).get()));
    Ref signature_type = Ref::steal(PyObject_GetAttrString(inspect.get(), "Signature"));
    Ref args = Ref::steal(PyTuple_Pack(1, parameters.get()));
    return Ref::steal(PyObject_Call(signature_type.get(), args.get(), kwargs.get()));
}

// An assigned __signature__ lives in the instance dictionary, as it would on a Python function.
PyObject* get_signature(PyObject* self, void*) {
    return boundary([&] {
        FunctionObject* function = as_function(self);
        if (function->dict != nullptr) {
            if (PyObject* given = PyDict_GetItemString(function->dict, "__signature__")) {
                return Ref::borrow(given);
            }
        }
        return make_signature(function);
    });
}
int set_signature(PyObject* self, PyObject* value, void*) {
    PyObject** dict = &as_function(self)->dict;
    // The instance dictionary is made on first need, here or by the generic __dict__ accessors.
    if (*dict == nullptr && (*dict = PyDict_New()) == nullptr) return -1;
    if (value == nullptr) return PyDict_DelItemString(*dict, "__signature__");
    return PyDict_SetItemString(*dict, "__signature__", value);
}

// Pickled by reference, as a Python function: the qualified name within __module__.
PyObject* function_reduce(PyObject* self, PyObject*) {
    // pickle takes a string from __reduce__ as the name of a global and stores no state. It is the
    // current __qualname__, so assigning that attribute changes what unpickling looks up.
    return Py_NewRef(as_function(self)->qualname);
}

PyMethodDef function_methods[] = {
    {"__reduce__", function_reduce, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef function_getset[] = {
    {"__name__", get_name, set_name, nullptr, nullptr},
    {"__qualname__", get_qualname, set_qualname, nullptr, nullptr},
    {"__defaults__", get_defaults, set_defaults, nullptr, nullptr},
    {"__kwdefaults__", get_kwdefaults, set_kwdefaults, nullptr, nullptr},
    {"__annotations__", get_annotations, set_annotations, nullptr, nullptr},
    {"__signature__", get_signature, set_signature, nullptr, nullptr},
    {"__dict__", PyObject_GenericGetDict, PyObject_GenericSetDict, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The three offset entries are read by the type's creation from a spec, which takes the
// vectorcall, dictionary and weak reference offsets from them. T_OBJECT reads a null field as
// None, so __module__ and __doc__ still answer after a clear.
PyMemberDef function_members[] = {
    {"__module__", T_OBJECT, offsetof(FunctionObject, module), 0, nullptr},
    {"__doc__", T_OBJECT, offsetof(FunctionObject, doc), 0, nullptr},
    {"__vectorcalloffset__", T_PYSSIZET, offsetof(FunctionObject, vectorcall), READONLY, nullptr},
    {"__dictoffset__", T_PYSSIZET, offsetof(FunctionObject, dict), READONLY, nullptr},
    {"__weaklistoffset__", T_PYSSIZET, offsetof(FunctionObject, weakreflist), READONLY, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};

// PyVectorcall_Call goes through the object's own vectorcall pointer, so tp_call and a direct
// vectorcall end in the same function.
PyType_Slot function_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(function_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void*>(function_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(function_clear)},
    {Py_tp_repr, reinterpret_cast<void*>(function_repr)},
    {Py_tp_call, reinterpret_cast<void*>(PyVectorcall_Call)},
    {Py_tp_descr_get, reinterpret_cast<void*>(function_descr_get)},
    {Py_tp_getset, function_getset},
    {Py_tp_methods, function_methods},
    {Py_tp_members, function_members},
    {0, nullptr},
};

// Python code can neither instantiate the type nor, without Py_TPFLAGS_BASETYPE, subclass it.
// Objects therefore come from make_function, and the slots may rely on the fields it sets.
PyType_Spec function_type_spec = {
    "graph.function",
    sizeof(FunctionObject),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_HAVE_VECTORCALL |
        Py_TPFLAGS_METHOD_DESCRIPTOR | Py_TPFLAGS_DISALLOW_INSTANTIATION | Py_TPFLAGS_IMMUTABLETYPE,
    function_slots,
};

Ref make_default(const Default& value) {
    switch (value.kind) {
    case Default::Kind::integer:
        return Ref::steal(PyLong_FromLong(value.integer));
    case Default::Kind::real:
        return Ref::steal(PyFloat_FromDouble(value.real));
    case Default::Kind::text:
        return Ref::steal(PyUnicode_FromString(value.text));
    case Default::Kind::none:
        break;
    }
    return Ref::borrow(Py_None);
}

// The slots start out null and PyTuple_SET_ITEM steals what it is given, hence the release() at
// its uses. If an exception interrupts the filling, the tuple is freed correctly with the
// remaining slots null.
Ref make_tuple(std::size_t size) { return Ref::steal(PyTuple_New(static_cast<Py_ssize_t>(size))); }

// Gives one (text, names) pair per statement in the operation's order, so a statement's position
// is its index. One with parameters a and b becomes (text, ("a", "b")); one without has None in
// place of an empty tuple.
Ref make_statements(const Operation& operation) {
    Ref statements = make_tuple(operation.statements.size());
    Py_ssize_t i = 0;
    for (const Statement* statement : operation.statements) {
        Ref text = Ref::steal(PyUnicode_FromStringAndSize(
            statement->text.data(), static_cast<Py_ssize_t>(statement->text.size())));
        Ref kwnames = Ref::borrow(Py_None);
        if (statement->parameters.size() != 0) {
            kwnames = make_tuple(statement->parameters.size());
            Py_ssize_t k = 0;
            for (const char* parameter : statement->parameters) {
                PyTuple_SET_ITEM(kwnames.get(), k++,
                                 Ref::steal(PyUnicode_InternFromString(parameter)).release());
            }
        }
        PyTuple_SET_ITEM(statements.get(), i++,
                         Ref::steal(PyTuple_Pack(2, text.get(), kwnames.get())).release());
    }
    return statements;
}

} // namespace

Ref make_function_type(PyObject* module) {
    return Ref::steal(PyType_FromModuleAndSpec(module, &function_type_spec, nullptr));
}

Ref make_function(PyObject* type, const Definition& definition, PyObject* globals,
                  PyObject* state_capsule, PyObject* annotations) {
    // PyEval_GetBuiltins returns a borrowed reference to the builtins in force now; the function
    // keeps its own reference for its lifetime.
    Ref builtins = Ref::borrow(PyEval_GetBuiltins());
    ModuleState& state = state_of(state_capsule);
    Ref module_name = lookup_global(globals, builtins.get(), state.names.__name__);

    Ref parameter_names = make_tuple(definition.parameters.size());
    Py_ssize_t i = 0;
    for (const Parameter& parameter : definition.parameters) {
        PyTuple_SET_ITEM(parameter_names.get(), i++,
                         Ref::steal(PyUnicode_InternFromString(parameter.name)).release());
    }
    Ref defaults = Ref::borrow(Py_None);
    if (definition.defaults.size() != 0) {
        defaults = make_tuple(definition.defaults.size());
        Py_ssize_t d = 0;
        for (const Default& value : definition.defaults) {
            PyTuple_SET_ITEM(defaults.get(), d++, make_default(value).release());
        }
    }
    Ref name = Ref::steal(PyUnicode_FromString(definition.name));
    Ref qualname = Ref::steal(PyUnicode_FromString(definition.qualname));
    Ref doc = Ref::steal(PyUnicode_FromString(definition.doc));
    Ref statements = make_statements(definition.operation);
    // As a compiled Python module's functions have: the source file, the name, a line.
    const std::source_location& where = definition.operation.where;
    Ref code = Ref::steal(reinterpret_cast<PyObject*>(
        PyCode_NewEmpty(where.file_name(), definition.qualname, static_cast<int>(where.line()))));

    // Everything that can throw was done above, with Refs owning the results. PyObject_GC_New
    // leaves the fields uninitialized, so a failure between here and the last assignment would
    // make the deallocator release garbage.
    auto* function = PyObject_GC_New(FunctionObject, reinterpret_cast<PyTypeObject*>(type));
    if (function == nullptr) throw PyError{};
    function->vectorcall = function_vectorcall;
    // Stored by address, not copied: the definition must outlive every function made from it.
    function->definition = &definition;
    function->name = name.release();
    function->qualname = qualname.release();
    function->module = module_name.release();
    function->doc = doc.release();
    function->defaults = defaults.release();
    function->annotations = Py_NewRef(annotations);
    function->globals = Py_NewRef(globals);
    function->builtins = builtins.release();
    function->parameter_names = parameter_names.release();
    function->statements = statements.release();
    // Owning the capsule is what keeps the raw `state` pointer below valid.
    function->state_capsule = Py_NewRef(state_capsule);
    function->state = &state;
    function->code = code.release();
    function->kwdefaults = Py_NewRef(Py_None);
    function->dict = nullptr;
    function->weakreflist = nullptr;
    // Tracked last, because from here on a collection may traverse the object and read all its
    // fields.
    PyObject_GC_Track(function);
    return Ref::steal(reinterpret_cast<PyObject*>(function));
}

} // namespace graph
