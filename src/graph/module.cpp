// The module's entry: a multi-phase module definition with one execution step.
#include "module_body.hpp"
#include "support/boundary.hpp"
#include "support/failure.hpp"

#include <cstring>
#include <string>

namespace {

// A failed body leaves no half-made module behind under the module's name; the statement's
// own failure stays the one reported.
void forget_module(PyObject* module) {
    graph::Failure failure;
    PyObject* name = PyModule_GetNameObject(module);
    if (name != nullptr) {
        PyObject* modules = PyImport_GetModuleDict();
        if (PyDict_Contains(modules, name) == 1) PyDict_DelItem(modules, name);
        Py_DECREF(name);
    }
    PyErr_Clear();
    try {
        failure.raise();
    } catch (const graph::PyError&) {
    }
}

int graph_module_exec(PyObject* module) {
    PyObject* done = graph::boundary([&] {
        graph::graph_module_body(module);
        return graph::Ref::borrow(Py_None);
    });
    if (done != nullptr) {
        Py_DECREF(done);
        return 0;
    }
    forget_module(module);
    return -1;
}

PyModuleDef_Slot graph_module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(graph_module_exec)},
    {0, nullptr},
};

PyModuleDef graph_module = {
    PyModuleDef_HEAD_INIT,
    "graph",
    nullptr, // the body sets __doc__
    0,       // no per-module state
    nullptr, // no module-level native functions
    graph_module_slots,
    nullptr,
    nullptr,
    nullptr,
};

// The full dotted name under which the host is loading us, kept for the definition's name.
std::string package_context;

// The definition's name: "graph", or a copy of the host's package context when that differs.
const char* definition_name() noexcept {
    const char* context = _Py_PackageContext;
    if (context == nullptr || std::strcmp(context, "graph") == 0) return "graph";
    try {
        package_context = context;
    } catch (...) {
        return "graph"; // no memory for the copy: the host names the module from its spec anyway
    }
    return package_context.c_str();
}

} // namespace

PyMODINIT_FUNC PyInit_graph(void) {
    graph_module.m_name = definition_name();
    return PyModuleDef_Init(&graph_module);
}
