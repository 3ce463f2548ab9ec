/*
 * Ties a ModuleState's lifetime to a capsule: the definitions hold the capsule, state_of reads the
 * pointer back under the same name, and the destructor deletes the state with the last reference.
 */
#include "support/module_state.hpp"

namespace graph {

namespace {

constexpr const char* capsule_name = "graph.state";

void state_capsule_destructor(PyObject* capsule) {
    delete static_cast<ModuleState*>(PyCapsule_GetPointer(capsule, capsule_name));
}

Ref make_last_two() {
    Ref start = Ref::steal(PyLong_FromLong(-2));
    return Ref::steal(PySlice_New(start.get(), nullptr, nullptr));
}

} // namespace

ModuleState::ModuleState() : half(Ref::steal(PyFloat_FromDouble(0.5))), last_two(make_last_two()) {}

ModuleState::~ModuleState() {
    // Unused slots hold a null tuple, hence the X form.
    for (auto& [keywords, tuple] : keyword_tuples_) Py_XDECREF(tuple);
}

PyObject* ModuleState::keyword_names(PyObject* Names::* const* fields, std::size_t count) {
    for (auto& [site, tuple] : keyword_tuples_) {
        // Slots are matched by the address of the constant, not its contents, and fill from the
        // front, so the first null site ends the search.
        if (site == fields) return tuple;
        if (site != nullptr) continue;
        Ref made = Ref::steal(PyTuple_New(static_cast<Py_ssize_t>(count)));
        for (std::size_t i = 0; i < count; ++i) {
            PyTuple_SET_ITEM(made.get(), static_cast<Py_ssize_t>(i), Py_NewRef(names.*fields[i]));
        }
        // The slot is claimed only once the tuple is complete; a failure above leaves it free.
        site = fields;
        tuple = made.release();
        return tuple;
    }
    // More call sites than slots is a bug of ours, reported rather than papered over.
    PyErr_SetString(PyExc_SystemError, "graph: too many keyword call sites");
    throw PyError{};
}

Ref make_state_capsule() {
    auto* state = new ModuleState();
    PyObject* capsule = PyCapsule_New(state, capsule_name, state_capsule_destructor);
    if (capsule == nullptr) delete state;
    return Ref::steal(capsule);
}

ModuleState& state_of(PyObject* capsule) noexcept {
    return *static_cast<ModuleState*>(PyCapsule_GetPointer(capsule, capsule_name));
}

} // namespace graph
