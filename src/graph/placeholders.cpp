// Operations that are not written yet raise NotImplementedError naming themselves.
#include "operations.hpp"
#include "support/call.hpp"

namespace graph {

namespace {
// Sets the Python exception first and then throws, because PyError carries no details itself and
// only unwinds to the caller. It does not return, so a call cannot mistake a placeholder for an
// operation that gave a result.
Ref not_built(Call& call) {
    PyErr_Format(PyExc_NotImplementedError, "%U is not implemented yet", call.qualname());
    throw PyError{};
}
} // namespace

const Operation store_challenge_method = {not_built};
const Operation update_challenge_synthesis_method = {not_built};
const Operation update_challenge_status_method = {not_built};
const Operation update_challenge_resolution_attempt_method = {not_built};
const Operation store_hypothesis_method = {not_built};
const Operation store_node_method = {not_built};
const Operation get_findings_method = {not_built};
const Operation get_challenges_method = {not_built};
// No statements are listed, since not_built never asks the call for one. An operation that runs
// queries lists them after its function.
const Operation get_statistics_method = {not_built};
const Operation store_finding_form = {not_built};
const Operation store_node_form = {not_built};
const Operation store_challenge_form = {not_built};
const Operation store_hypothesis_form = {not_built};
const Operation load_investigation_state_function = {not_built};
const Operation get_hypotheses_function = {not_built};
const Operation get_findings_form = {not_built};
const Operation get_challenges_form = {not_built};

} // namespace graph
