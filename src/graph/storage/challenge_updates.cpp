// The incremental challenge updates: synthesis, status and metadata, resolution attempts.
#include "operations.hpp"
#include "support/not_built.hpp"

namespace graph {

const Operation update_challenge_synthesis_method = {not_built};
const Operation update_challenge_status_method = {not_built};
const Operation update_challenge_resolution_attempt_method = {not_built};

} // namespace graph
