#include "support/names.hpp"

namespace graph {

namespace {
constexpr const char* capsule_name = "graph.names";

void names_capsule_destructor(PyObject* capsule) {
    delete static_cast<Names*>(PyCapsule_GetPointer(capsule, capsule_name));
}
} // namespace

Names::Names() {
    try {
#define GRAPH_MAKE(member, text) member = Ref::steal(PyUnicode_InternFromString(text)).release();
        GRAPH_NAMES(GRAPH_MAKE)
#undef GRAPH_MAKE
    } catch (...) {
        clear();
        throw;
    }
}

Names::~Names() { clear(); }

void Names::clear() noexcept {
#define GRAPH_DROP(member, text) Py_CLEAR(member);
    GRAPH_NAMES(GRAPH_DROP)
#undef GRAPH_DROP
}

Ref make_names_capsule() {
    auto* names = new Names();
    PyObject* capsule = PyCapsule_New(names, capsule_name, names_capsule_destructor);
    if (capsule == nullptr) delete names;
    return Ref::steal(capsule);
}

const Names& names_of(PyObject* capsule) noexcept {
    return *static_cast<const Names*>(PyCapsule_GetPointer(capsule, capsule_name));
}

} // namespace graph
