// The table of every definition the module holds, in the order the module body makes them.
#pragma once

#include "support/definition.hpp"

#include <span>

namespace graph {

/// The eleven methods of GraphStorage, in the order of the class namespace.
extern const std::span<const Definition> graph_storage_methods;
/// The ten module functions, in the order they are bound.
extern const std::span<const Definition> module_functions;

} // namespace graph
