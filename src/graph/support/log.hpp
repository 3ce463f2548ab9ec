// Log lines through the module global `logger`: fixed parts joined with the value's text, as an
// f-string joins them (format(value, "")), given as the one positional argument.
#pragma once

#include "support/call.hpp"
#include "support/py.hpp"

namespace graph {

/// `logger.<level>(f"{head}{value()}{tail}")`, with the steps in that order: the global, its
/// method, then the value.
template <class Value>
void log_line(const Call& call, PyObject* level, const char* head, Value&& value,
              const char* tail = "") {
    Ref logger = call.global(call.names.logger);
    Method method = graph::method(call, logger, level);
    Ref shown = value();
    Ref formatted = Ref::steal(PyObject_Format(shown.get(), call.names.empty));
    Ref line = Ref::steal(PyUnicode_FromFormat("%s%U%s", head, formatted.get(), tail));
    method({line});
}

} // namespace graph
