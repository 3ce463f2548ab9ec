// get_hypotheses: hypotheses of one investigation or of the whole graph.
#include "operations.hpp"
#include "support/not_built.hpp"

namespace graph {

const Operation get_hypotheses_function = {not_built};

} // namespace graph
