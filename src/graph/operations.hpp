// Every operation that a definition runs; each lives in its own file beside its statements.
#pragma once

#include "support/definition.hpp"

namespace graph {

// GraphStorage (storage/)
extern const Operation graph_storage_init;
// A const object at namespace scope has internal linkage by default. These extern declarations
// give the definitions external linkage, so a file that defines an operation has to include this
// header.
extern const Operation store_finding_method;
extern const Operation store_challenge_method;
extern const Operation update_challenge_synthesis_method;
// An operation pairs a function with its statements, and the function picks them by index. This
// one has three, so their order in the definition is part of its meaning.
extern const Operation update_challenge_status_method;
extern const Operation update_challenge_resolution_attempt_method;
extern const Operation store_hypothesis_method;
extern const Operation store_node_method;
extern const Operation get_findings_method;
extern const Operation get_challenges_method;
extern const Operation get_statistics_method;

// module functions (investigation/)
extern const Operation store_finding_form;
extern const Operation store_node_form;
extern const Operation store_challenge_form;
extern const Operation store_hypothesis_form;
extern const Operation store_investigation_function;
extern const Operation update_investigation_progress_function;
extern const Operation load_investigation_state_function;
extern const Operation get_hypotheses_function;
extern const Operation get_findings_form;
extern const Operation get_challenges_form;

} // namespace graph
