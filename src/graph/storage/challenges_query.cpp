// GraphStorage.get_challenges: challenges of one investigation or of the whole graph.
#include "operations.hpp"
#include "support/not_built.hpp"

namespace graph {

const Operation get_challenges_method = {not_built};

} // namespace graph
