/*
 * Fills a new module's namespace statement by statement, as a Python module body would: docstring,
 * imports, logger, the GraphStorage class, then the module functions. The order matters, because
 * annotations are evaluated against the same globals that the imports have filled, and the class
 * has to exist before its facts go into the shared state. One state capsule and one function type
 * serve the methods and the module functions alike. A failing step sets a Python exception and
 * leaves as PyError, so later statements do not run and names already bound stay in the
 * dictionary.
 */
#include "module_body.hpp"

#include "annotation.hpp"
#include "definitions.hpp"
#include "docstrings.hpp"
#include "support/function.hpp"
#include "support/globals.hpp"
#include "support/py.hpp"

#include <initializer_list>

namespace graph {

namespace {

// The interned string is a new reference that the returned Ref owns.
Ref name_text(const char* name) { return Ref::steal(PyUnicode_InternFromString(name)); }

// At module level the locals are the module's namespace.
Ref import_module(PyObject* globals, const char* name, PyObject* fromlist = nullptr) {
    PyObject* builtins = PyEval_GetBuiltins();
    Ref import_key = name_text("__import__");
    // The temporary Ref holding the name lives until the whole call expression ends, so its raw
    // pointer stays valid throughout the import.
    return import_name(builtins, import_key.get(), name_text(name).get(), globals, globals,
                       fromlist);
}

// module.__spec__._initializing, as _PyModuleSpec_IsInitializing() reads it; failures are false.
bool initializing(PyObject* module) {
    Ref spec = Ref::maybe(PyObject_GetAttrString(module, "__spec__"));
    // Without a spec there is no second lookup, and the empty Ref makes the answer false.
    Ref flag = spec ? Ref::maybe(PyObject_GetAttrString(spec.get(), "_initializing")) : Ref();
    int result = flag ? PyObject_IsTrue(flag.get()) : 0;
    // One clear covers a failure in any of the three steps; PyObject_IsTrue() gives -1 on error,
    // which the comparison below also turns into false.
    PyErr_Clear();
    return result > 0;
}

// One name of a from-import, as CPython 3.11's import_from() takes it (Python/ceval.c).
Ref import_from(PyObject* module, PyObject* name) {
    PyObject* value = nullptr;
    // A missing attribute leaves value null with no exception set, so only other errors stop here.
    check(_PyObject_LookupAttr(module, name, &value));
    if (value != nullptr) return Ref::steal(value);

    // A submodule that a circular import has not bound yet.
    Ref package = Ref::maybe(PyObject_GetAttrString(module, "__name__"));
    // The %U formats below need a real string, so a __name__ of another type counts as no name.
    if (!package || !PyUnicode_Check(package.get())) package = Ref();
    if (package) {
        // For a module named "a.b" and the name "c" this looks up "a.b.c" in sys.modules.
        Ref full_name = Ref::steal(PyUnicode_FromFormat("%U.%U", package.get(), name));
        if (PyObject* found = PyImport_GetModule(full_name.get())) return Ref::steal(found);
        // A null result with no exception only means that the submodule is not loaded, and the
        // ImportError below follows.
        if (PyErr_Occurred()) throw PyError{};
    }
    // A failed __name__ lookup may still be pending here and must not leak into the calls that
    // build the message.
    PyErr_Clear();
    Ref shown = package ? package : Ref::steal(PyUnicode_FromString("<unknown module name>"));
    Ref path = Ref::maybe(PyModule_GetFilenameObject(module));
    if (!path || !PyUnicode_Check(path.get())) {
        // A module without a file name has set its own exception, which gives way to the
        // ImportError.
        PyErr_Clear();
        Ref message = Ref::steal(PyUnicode_FromFormat(
            "cannot import name %R from %R (unknown location)", name, shown.get()));
        // An empty package goes in as null, which Python stores as None; the placeholder text
        // appears in the message alone.
        PyErr_SetImportError(message.get(), package.get(), nullptr);
        throw PyError{};
    }
    const char* format = initializing(module)
                             ? "cannot import name %R from partially initialized module %R "
                               "(most likely due to a circular import) (%S)"
                             : "cannot import name %R from %R (%S)";
    Ref message = Ref::steal(PyUnicode_FromFormat(format, name, shown.get(), path.get()));
    PyErr_SetImportError(message.get(), package.get(), path.get());
    throw PyError{};
}

// from <module> import <names...>, each bound to the global of the same name in order.
void from_import(PyObject* globals, const char* module_name,
                 std::initializer_list<const char*> names) {
    Ref fromlist = Ref::steal(PyTuple_New(static_cast<Py_ssize_t>(names.size())));
    Py_ssize_t i = 0;
    // PyTuple_SET_ITEM takes over the reference, hence release(); the tuple then keeps the names
    // alive for the loop below.
    for (const char* name : names) PyTuple_SET_ITEM(fromlist.get(), i++, name_text(name).release());
    // With a non-empty fromlist __import__ returns the last module of a dotted path, not its top
    // package, and that is where the names are looked up.
    Ref module = import_module(globals, module_name, fromlist.get());
    for (Py_ssize_t k = 0; k < i; ++k) {
        PyObject* name = PyTuple_GET_ITEM(fromlist.get(), k);
        // The dictionary takes its own reference, so the temporary may go at once. If the third
        // name fails, the first two stay bound.
        check(PyDict_SetItem(globals, name, import_from(module.get(), name).get()));
    }
}

// Builds the __annotations__ dictionary in declaration order with "return" last; parameters
// without an annotation get no key. A definition f(self, a: X) -> Y gives {"a": X, "return": Y}.
Ref make_annotations(const Definition& definition, PyObject* globals, PyObject* builtins) {
    Ref annotations = Ref::steal(PyDict_New());
    for (const Parameter& parameter : definition.parameters) {
        if (parameter.annotation == nullptr) continue;
        Ref value = evaluate_annotation(parameter.annotation, globals, builtins);
        check(PyDict_SetItemString(annotations.get(), parameter.name, value.get()));
    }
    if (definition.returns != nullptr) {
        Ref value = evaluate_annotation(definition.returns, globals, builtins);
        check(PyDict_SetItemString(annotations.get(), "return", value.get()));
    }
    return annotations;
}

} // namespace

void graph_module_body(PyObject* module) {
    PyObject* globals = PyModule_GetDict(module);
    PyObject* builtins = PyEval_GetBuiltins();
    Ref state = make_state_capsule();
    // This reference points into the capsule's state, so the capsule has to outlive each use of n.
    const Names& n = state_of(state.get()).names;
    Ref function_type = make_function_type(module);
    auto make = [&](const Definition& definition) {
        Ref annotations = make_annotations(definition, globals, builtins);
        return make_function(function_type.get(), definition, globals, state.get(),
                             annotations.get());
    };

    // """Graph Storage ..."""
    check(PyObject_SetAttrString(module, "__doc__", text(doc::module).get()));
    // import logging
    check(PyDict_SetItem(globals, n.logging, import_module(globals, "logging").get()));
    // from datetime import datetime
    from_import(globals, "datetime", {"datetime"});
    // from typing import Optional, Dict, Any, List, Union
    from_import(globals, "typing", {"Optional", "Dict", "Any", "List", "Union"});
    // from quillaren.sdk.structures.nodes import ResearchNode, Finding, Challenge, ...
    from_import(globals, "quillaren.sdk.structures.nodes",
                {"ResearchNode", "Finding", "Challenge", "Hypothesis", "NodeType", "NodeStatus"});
    // logger = logging.getLogger(__name__)
    Ref get_logger = attr(lookup_global(globals, builtins, n.logging), n.getLogger);
    // __name__ is read from the namespace because the module may be loaded under a dotted name;
    // the logger and the class's __module__ then follow it.
    Ref logger = call(get_logger, {lookup_global(globals, builtins, n.__name__)});
    check(PyDict_SetItem(globals, n.logger, logger.get()));

    // class GraphStorage: ...
    Ref namespace_ = Ref::steal(PyDict_New());
    // Set explicitly, since type() would otherwise take __module__ from the globals of whichever
    // Python frame is running the import.
    check(PyDict_SetItemString(namespace_.get(), "__module__",
                               lookup_global(globals, builtins, n.__name__).get()));
    check(PyDict_SetItemString(namespace_.get(), "__doc__", text(doc::graph_storage).get()));
    check(PyDict_SetItemString(namespace_.get(), "__qualname__", text("GraphStorage").get()));
    for (const Definition& method : graph_storage_methods) {
        check(PyDict_SetItemString(namespace_.get(), method.name, make(method).get()));
    }
    // With no bases given, type() derives the class from object.
    Ref bases = Ref::steal(PyTuple_New(0));
    Ref graph_storage =
        call(reinterpret_cast<PyObject*>(&PyType_Type), {text("GraphStorage"), bases, namespace_});
    check(PyDict_SetItem(globals, n.GraphStorage, graph_storage.get()));
    // These fields can be filled only after type() has built the class and settled its tp_init
    // slot. The functions made below receive this same capsule.
    ModuleState& shared = state_of(state.get());
    shared.init_slot = reinterpret_cast<PyTypeObject*>(graph_storage.get())->tp_init;
    shared.storage_class = graph_storage.get();
    shared.storage_version = StandInStorage::version_as_made(graph_storage.get(), n.__init__);

    // def store_finding(driver, ...): ... and the other module functions
    for (const Definition& function : module_functions) {
        check(PyDict_SetItemString(globals, function.name, make(function).get()));
    }
}

} // namespace graph
