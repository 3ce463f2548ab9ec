// The operation failure handler: `try: ... except Exception as e: logger.error(f"{prefix}{e}")`
// and the operation's neutral value.
#pragma once

#include "support/failure.hpp"
#include "support/log.hpp"

namespace graph {

/// Runs `body`; a failure of the Exception family becomes one error line and `neutral()`, any
/// other failure goes on to the caller.
template <class Body, class Neutral>
Ref handle_failures(const Call& call, const char* prefix, Body&& body, Neutral&& neutral) {
    try {
        return body();
    } catch (...) {
        set_error_from_cpp();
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
