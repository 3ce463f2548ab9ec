// What the definition objects of one module object share: the interned names, the constants
// that the operations would otherwise make at every call, and the fast paths' lookup cache.
// Each module object makes its own, owned through a capsule by its definitions, so nothing is
// shared between module objects or interpreters.
#pragma once

#include "support/fast_paths.hpp"
#include "support/names.hpp"

#include <array>
#include <utility>

namespace graph {

/// Names that one place of an operation uses together, in order: the attributes it reads from
/// an item one after another, or the keywords of a call that always passes the same ones. The
/// place keeps them as a constant (`constexpr Fields FINDING_COLUMNS{&Names::id, ...}`).
template <std::size_t N> struct Fields {
    std::array<PyObject * Names::*, N> names;
};
template <class... Member> Fields(Member...) -> Fields<sizeof...(Member)>;

class ModuleState {
public:
    ModuleState();
    ~ModuleState();
    ModuleState(const ModuleState&) = delete;
    ModuleState& operator=(const ModuleState&) = delete;

    const Names names;
    const Ref half;     // 0.5
    const Ref last_two; // slice(-2, None, None)
    LookupCache lookups;
    AttributeCache attributes;
    MethodCache methods;
    FieldCache fields;
    /// The __init__ slot of classes that define __init__ in Python terms, from GraphStorage
    /// once the module body made it; until then class calls take the generic path.
    initproc init_slot = nullptr;
    /// GraphStorage as the module body made it, and the version tag it had then: the class
    /// whose instances the driver-level forms may stand in for (borrowed, only compared).
    PyObject* storage_class = nullptr;
    unsigned storage_version = 0;
    ImportCache imports{names.__spec__, names._initializing, attributes};

    /// The tuple of the `count` names at `fields`, made at the first use of that place's
    /// constant; borrowed.
    PyObject* keyword_names(PyObject* Names::* const* fields, std::size_t count);

private:
    std::array<std::pair<const void*, PyObject*>, 8> keyword_tuples_{};
};

/// A capsule that owns a new ModuleState.
Ref make_state_capsule();
/// The ModuleState held by a capsule made by make_state_capsule().
ModuleState& state_of(PyObject* capsule) noexcept;

} // namespace graph
