// The driver-level forms: one GraphStorage per call, and the method of the same name.
#include "operations.hpp"
#include "support/not_built.hpp"

namespace graph {

const Operation store_finding_form = {not_built};
const Operation store_node_form = {not_built};
const Operation store_challenge_form = {not_built};
const Operation store_hypothesis_form = {not_built};
const Operation get_findings_form = {not_built};
const Operation get_challenges_form = {not_built};

} // namespace graph
