// load_investigation_state: an investigation's record and linked items, for resuming it.
#include "operations.hpp"
#include "support/not_built.hpp"

namespace graph {

const Operation load_investigation_state_function = {not_built};

} // namespace graph
