// What the GraphStorage methods read from their instance and call on it: `self.driver`,
// `self.investigation_id`, `self.store_finding(...)`, whether `self` is an instance or what a
// driver-level form has in its place.
#pragma once

#include "support/call.hpp"
#include "support/function.hpp"

#include <optional>

namespace graph {

/// `self.name`
inline Ref storage_attribute(const Call& call, Arg self, PyObject* name) {
    if (call.stand_in != nullptr) return call.stand_in->attribute(name, call.state.attributes);
    return attr(call, self, name);
}

/// `self.name`, read to be called later: on an instance, a method as any; on a stand-in, the
/// module's definition run on it, or the method of the instance made for it.
class StorageMethod {
public:
    StorageMethod(const Call& call, StandInStorage* stand_in, Arg self, PyObject* name)
        : stand_in_(stand_in) {
        if (stand_in == nullptr) {
            method_.emplace(self.get(), name, call.state.methods);
        } else if (PyObject* function = stand_in->unbound_method(name);
                   function != nullptr && call.is_definition(function)) {
            definition_ = Ref::borrow(function);
        } else {
            method_.emplace(stand_in->instance(), name, call.state.methods);
        }
    }

    /// The call with positional `args`.
    Ref operator()(std::initializer_list<Arg> args) const {
        if (method_) return (*method_)(args);
        Arguments<8> stack({Py_None});
        stack.append(args);
        return call_definition(reinterpret_cast<FunctionObject*>(definition_.get()), stack.data(),
                               static_cast<Py_ssize_t>(stack.size()), nullptr, stand_in_);
    }

private:
    StandInStorage* stand_in_;
    std::optional<Method> method_;
    Ref definition_;
};

/// `self.name`, read to be called later, in a GraphStorage method.
inline StorageMethod storage_method(const Call& call, Arg self, PyObject* name) {
    return StorageMethod(call, call.stand_in, self, name);
}

} // namespace graph
