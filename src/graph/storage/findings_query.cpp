// GraphStorage.get_findings: findings of one investigation or of the whole graph.
#include "operations.hpp"
#include "support/not_built.hpp"

namespace graph {

const Operation get_findings_method = {not_built};

} // namespace graph
