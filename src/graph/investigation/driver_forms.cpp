// The driver-level forms: one GraphStorage per call, and the method of the same name. They add no
// handler of their own; whatever the class or its method raises reaches the caller.
#include "operations.hpp"
#include "support/call.hpp"
#include "support/py.hpp"

namespace graph {

namespace {

// GraphStorage(driver, investigation_id), the global looked up at this call.
Ref new_storage(const Call& call, Arg driver, Arg investigation_id) {
    Ref storage_class = call.global(call.names.GraphStorage);
    return call_class(call, storage_class, {driver, investigation_id});
}

// form(driver, item, investigation_id=None): storage.method(item)
template <PyObject* Names::* method> Ref store_form(Call& call) {
    Ref storage = new_storage(call, call.arg(0), call.arg(2));
    return call_method(call, storage, call.names.*method, {call.arg(1)});
}

// form(driver, investigation_id=None, **kwargs): storage.method(**kwargs)
template <PyObject* Names::* method> Ref query_form(Call& call) {
    Ref storage = new_storage(call, call.arg(0), call.arg(1));
    return graph::method(call, storage, call.names.*method).call_dict({}, call.arg(2));
}

} // namespace

const Operation store_finding_form = {store_form<&Names::store_finding>};
const Operation store_node_form = {store_form<&Names::store_node>};
const Operation store_challenge_form = {store_form<&Names::store_challenge>};
const Operation store_hypothesis_form = {store_form<&Names::store_hypothesis>};
const Operation get_findings_form = {query_form<&Names::get_findings>};
const Operation get_challenges_form = {query_form<&Names::get_challenges>};

} // namespace graph
