// The operation failure handler: `try: ... except Exception as e: logger.error(f"{prefix}{e}")`
// and the operation's neutral value.
#pragma once

#include "support/failure.hpp"
#include "support/log.hpp"

#include <source_location>

namespace graph {

/// Runs `body`; a failure of the Exception family becomes one error line and `neutral()`, any
/// other failure goes on to the caller.
/// The failure carries the operation's traceback entry (at the caller's line, unless an inner
/// step added one) while it is handled and when it goes on.
template <class Body, class Neutral>
Ref handle_failures(const Call& call, const char* prefix, Body&& body, Neutral&& neutral,
                    std::source_location where = std::source_location::current()) {
    try {
        return body();
    } catch (...) {
        set_error_from_cpp();
        call.trace(static_cast<int>(where.line()));
    }
    Failure failure;
    if (!failure.is_exception()) failure.raise();
    {
        Handling handling(failure);
        log_line(call, call.names.error, prefix, [&] { return Ref::borrow(failure.value()); });
    }
    return neutral();
}

inline Ref false_value() { return boolean(false); }

} // namespace graph
