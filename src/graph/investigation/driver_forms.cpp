// The driver-level forms: one GraphStorage per call, and the method of the same name. They add no
// handler of their own; whatever the class or its method raises reaches the caller. The store
// forms run the method on a stand-in for the instance while the class is as the module made it
// (StandInStorage); the query forms pass their keywords on, so they make theirs.
#include "operations.hpp"
#include "support/call.hpp"
#include "support/py.hpp"
#include "support/storage.hpp"

namespace graph {

namespace {

// The depth that GraphStorage(driver, investigation_id) reaches, the class call and then its
// __init__, met as they meet it where no instance is made.
void as_deep_as_the_class_call() {
    if (Py_EnterRecursiveCall(" while calling a Python object")) throw PyError{};
    const bool too_deep = Py_EnterRecursiveCall(" while calling a graph function") != 0;
    if (!too_deep) Py_LeaveRecursiveCall();
    Py_LeaveRecursiveCall();
    if (too_deep) throw PyError{};
}

// form(driver, item, investigation_id=None): GraphStorage(driver, investigation_id).method(item),
// the global looked up at this call
template <PyObject* Names::* method> Ref store_form(Call& call) {
    const Names& n = call.names;
    Ref storage_class = call.global(n.GraphStorage);
    if (StandInStorage::stands_for(storage_class.get(), call.state.storage_class,
                                   call.state.storage_version)) {
        as_deep_as_the_class_call();
        StandInStorage storage(storage_class.get(), {n.driver, n.investigation_id}, call.arg(0),
                               call.arg(2));
        return StorageMethod(call, &storage, nullptr, n.*method)({call.arg(1)});
    }
    Ref storage = call_class(call, storage_class, {call.arg(0), call.arg(2)});
    return call_method(call, storage, n.*method, {call.arg(1)});
}

// form(driver, investigation_id=None, **kwargs): storage.method(**kwargs)
template <PyObject* Names::* method> Ref query_form(Call& call) {
    Ref storage =
        call_class(call, call.global(call.names.GraphStorage), {call.arg(0), call.arg(1)});
    return graph::method(call, storage, call.names.*method).call_dict({}, call.var_keywords());
}

} // namespace

const Operation store_finding_form = {store_form<&Names::store_finding>};
const Operation store_node_form = {store_form<&Names::store_node>};
const Operation store_challenge_form = {store_form<&Names::store_challenge>};
const Operation store_hypothesis_form = {store_form<&Names::store_hypothesis>};
const Operation get_findings_form = {query_form<&Names::get_findings>};
const Operation get_challenges_form = {query_form<&Names::get_challenges>};

} // namespace graph
