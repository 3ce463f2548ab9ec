// The session scope: `with driver.session() as session:` as CPython runs it.
#pragma once

#include "support/call.hpp"
#include "support/failure.hpp"
#include "support/py.hpp"

#include <source_location>

namespace graph {

namespace detail {

// Gives the failure to the exit; true when the exit reports it as handled.
inline bool exit_handles(const Method& exit) {
    Failure failure;
    {
        Handling handling(failure);
        Ref handled = exit({failure.type(), failure.value(), failure.traceback()});
        if (truthy(handled)) return true;
    }
    failure.raise();
}

} // namespace detail

/// Opens a session on `driver`, runs `block(session)` in it and closes it on every path.
/// Returns what the block returned, or an empty Ref when the block ran to its end without a
/// value or its failure was reported as handled by the session's exit.
/// A failure leaving the block gets the operation's traceback entry at the caller's line before
/// the session's exit sees it.
template <class Block>
Ref with_session(const Call& call, Arg driver, Block&& block,
                 std::source_location where = std::source_location::current()) {
    const Names& names = call.names;
    Ref manager = call_method(call, driver, names.session);
    Method enter = Method::special(manager.get(), names.__enter__,
                                   "'%.200s' object does not support the context manager protocol",
                                   call.state.methods);
    Method exit = Method::special(
        manager.get(), names.__exit__,
        "'%.200s' object does not support the context manager protocol (missed __exit__ method)",
        call.state.methods);
    Ref session = enter();
    Ref result;
    try {
        result = block(session);
    } catch (...) {
        set_error_from_cpp();
        call.trace(static_cast<int>(where.line()));
        if (detail::exit_handles(exit)) return Ref();
        throw PyError{};
    }
    exit({Py_None, Py_None, Py_None});
    return result;
}

/// A read's value: what its block returned, or None when the session's exit swallowed a failure
/// before the block could return.
inline Ref returned_or_none(Ref returned) { return returned ? returned : none(); }

/// An update's value: what its block returned (False for a missing challenge), otherwise True,
/// also when the session's exit swallowed a failure.
inline Ref returned_or_true(Ref returned) { return returned ? returned : boolean(true); }

/// Runs `statement` with its keyword parameters, given in the statement's order.
inline Ref run(const Method& run_method, BoundStatement statement,
               std::initializer_list<Arg> values = {}) {
    Py_ssize_t expected = statement.kwnames ? PyTuple_GET_SIZE(statement.kwnames) : 0;
    if (static_cast<Py_ssize_t>(values.size()) != expected) {
        PyErr_SetString(PyExc_SystemError, "graph: statement run with the wrong parameters");
        throw PyError{};
    }
    Arguments<24> stack({statement.text});
    stack.append(values);
    return run_method.vectorcall(stack.data(), 1, statement.kwnames);
}

/// Runs a write `statement` and consumes its result inside the session, so that the server's
/// answer to the write (a failed commit too) reaches the operation and not the session's close.
inline void write(const Call& call, const Method& run_method, BoundStatement statement,
                  std::initializer_list<Arg> values) {
    Ref result = run(run_method, statement, values);
    call_method(call, result, call.names.consume);
}

} // namespace graph
