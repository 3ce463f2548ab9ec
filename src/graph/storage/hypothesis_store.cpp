// GraphStorage.store_hypothesis: merges one Hypothesis and links it to what already exists.
#include "operations.hpp"
#include "support/not_built.hpp"

namespace graph {

const Operation store_hypothesis_method = {not_built};

} // namespace graph
