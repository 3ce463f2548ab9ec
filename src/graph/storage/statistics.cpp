// GraphStorage.get_statistics: counts of findings, challenges, research nodes and hypotheses.
#include "operations.hpp"
#include "support/not_built.hpp"

namespace graph {

const Operation get_statistics_method = {not_built};

} // namespace graph
