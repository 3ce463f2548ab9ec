// What the store and query methods read from their instance and items the same way: the
// effective investigation id, the missing-investigation warning and the ISO times.
#pragma once

#include "support/log.hpp"
#include "support/storage.hpp"

namespace graph {

/// `investigation_id or self.investigation_id`
inline Ref effective_investigation_id(const Call& call, Arg self, Arg investigation_id) {
    if (truthy(investigation_id)) return Ref::borrow(investigation_id.get());
    return storage_attribute(call, self, call.names.investigation_id);
}

/// When `inv_id` is false: `logger.warning(f"{prefix}{item.id}")`.
inline void warn_without_investigation(const Call& call, Arg inv_id, const char* prefix, Arg item) {
    if (truthy(inv_id)) return;
    log_line(call, call.names.warning, prefix, [&] { return attr(call, item, call.names.id); });
}

/// `item.name.isoformat() if item.name else datetime.now().isoformat()`
inline Ref iso_text_or_now(const Call& call, Arg item, PyObject* name) {
    const Names& names = call.names;
    if (truthy(attr(call, item, name)))
        return call_method(call, attr(call, item, name), names.isoformat);
    Ref now = call_method(call, call.global(names.datetime), names.now);
    return call_method(call, now, names.isoformat);
}

/// `item.name.isoformat() if item.name else None`
inline Ref iso_text_or_none(const Call& call, Arg item, PyObject* name) {
    if (truthy(attr(call, item, name)))
        return call_method(call, attr(call, item, name), call.names.isoformat);
    return none();
}

/// `item.name.value`
inline Ref member_value(const Call& call, Arg item, PyObject* name) {
    return attr(call, attr(call, item, name), call.names.value);
}

} // namespace graph
