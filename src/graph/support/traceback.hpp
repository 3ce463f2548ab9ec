// Traceback entries for failures that leave an operation, as leaving a Python frame adds them
// (PyTraceBack_Here in ceval.c). Only the failure path pays for them.
#pragma once

#include "support/function.hpp"

#include <frameobject.h>

namespace graph {

/// Adds the entry of `function` at `line` to the pending failure's traceback, unless the entry
/// on top is already one of this function's. Never replaces the pending failure.
inline void add_traceback_entry(FunctionObject* function, int line) noexcept {
    if (function->globals == nullptr || !PyErr_Occurred()) return;
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    if (traceback != nullptr && PyTraceBack_Check(traceback)) {
        PyCodeObject* top =
            PyFrame_GetCode(reinterpret_cast<PyTracebackObject*>(traceback)->tb_frame);
        bool ours = reinterpret_cast<PyObject*>(top) == function->code;
        Py_DECREF(top);
        if (ours) {
            PyErr_Restore(type, value, traceback);
            return;
        }
    }
    PyFrameObject* frame =
        PyFrame_New(PyThreadState_Get(), reinterpret_cast<PyCodeObject*>(function->code),
                    function->globals, nullptr);
    if (frame == nullptr) {
        PyErr_Clear();
        PyErr_Restore(type, value, traceback);
        return;
    }
    PyErr_Restore(type, value, traceback);
    if (PyTraceBack_Here(frame) == 0) {
        // The frame runs no instruction, so its line is the code's first; the entry names the step.
        PyErr_Fetch(&type, &value, &traceback);
        reinterpret_cast<PyTracebackObject*>(traceback)->tb_lineno = line;
        PyErr_Restore(type, value, traceback);
    }
    Py_DECREF(frame);
}

} // namespace graph
