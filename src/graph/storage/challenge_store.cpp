// GraphStorage.store_challenge: merges one Challenge and links it to what already exists.
#include "operations.hpp"
#include "support/not_built.hpp"

namespace graph {

const Operation store_challenge_method = {not_built};

} // namespace graph
