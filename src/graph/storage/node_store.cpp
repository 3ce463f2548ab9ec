// GraphStorage.store_node: merges one ResearchNode, then stores its contents.
#include "operations.hpp"
#include "support/not_built.hpp"

namespace graph {

const Operation store_node_method = {not_built};

} // namespace graph
