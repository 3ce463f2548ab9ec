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

} // namespace

PyMODINIT_FUNC PyInit_graph(void) {
    if (_Py_PackageContext != nullptr && std::strcmp(_Py_PackageContext, "graph") != 0) {
        package_context = _Py_PackageContext;
        graph_module.m_name = package_context.c_str();
    }
    return PyModuleDef_Init(&graph_module);
}
