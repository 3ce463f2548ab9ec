/*
 * Interns the texts one by one; a throwing constructor never reaches the destructor, so the catch
 * block drops those already made.
 */
#include "support/names.hpp"

namespace graph {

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

} // namespace graph
