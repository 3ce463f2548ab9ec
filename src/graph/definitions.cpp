/*
 * Holds two static tables that describe the class methods and the module functions, and exposes
 * them as spans. An entry gives, in order, the name, the qualified name, the parameters with their
 * annotations, the defaults, the name of a ** parameter or null, the return annotation or null,
 * the docstring and the operation that does the work. Operations fetch arguments by position, so
 * the parameter order here and the indexes in the handlers must change together.
 */
#include "definitions.hpp"

#include "docstrings.hpp"
#include "operations.hpp"

namespace graph {

namespace {

// Python's None as a default, spelled as in Python so that the rows read like signatures. Defaults
// belong to the last parameters of a row: {None, real_default(0.0), integer_default(100)} on
// get_findings covers investigation_id, min_confidence and limit, and leaves self without one.
constexpr Default None = none_default();

// clang-format off: one definition per entry, laid out as a table.

const Definition methods[] = {
    {"__init__", "GraphStorage.__init__",
     {{"self"}, {"driver"}, {"investigation_id", "Optional[str]"}},
     {None}, nullptr, nullptr, doc::init, graph_storage_init},
    {"store_finding", "GraphStorage.store_finding",
     {{"self"}, {"finding", "Finding"}, {"investigation_id", "Optional[str]"},
      {"node_id", "Optional[str]"}},
     {None, None}, nullptr, "bool", doc::store_finding, store_finding_method},
    {"store_challenge", "GraphStorage.store_challenge",
     {{"self"}, {"challenge", "Challenge"}, {"investigation_id", "Optional[str]"},
      {"node_id", "Optional[str]"}},
     {None, None}, nullptr, "bool", doc::store_challenge, store_challenge_method},
    {"update_challenge_synthesis", "GraphStorage.update_challenge_synthesis",
     {{"self"}, {"challenge_id", "str"}, {"synthesis_dict", "Dict[str, Any]"}},
     {}, nullptr, "bool", doc::update_challenge_synthesis, update_challenge_synthesis_method},
    {"update_challenge_status", "GraphStorage.update_challenge_status",
     {{"self"}, {"challenge_id", "str"}, {"status", "str"},
      {"metadata_updates", "Optional[Dict[str, Any]]"}, {"resolved_at", "Optional[str]"}},
     {None, None}, nullptr, "bool", doc::update_challenge_status, update_challenge_status_method},
    {"update_challenge_resolution_attempt", "GraphStorage.update_challenge_resolution_attempt",
     {{"self"}, {"challenge_id", "str"}, {"attempt_dict", "Dict[str, Any]"}},
     {}, nullptr, "bool", doc::update_challenge_resolution_attempt,
     update_challenge_resolution_attempt_method},
    {"store_hypothesis", "GraphStorage.store_hypothesis",
     {{"self"}, {"hypothesis", "Hypothesis"}, {"investigation_id", "Optional[str]"}},
     {None}, nullptr, "bool", doc::store_hypothesis, store_hypothesis_method},
    {"store_node", "GraphStorage.store_node",
     {{"self"}, {"node", "ResearchNode"}, {"investigation_id", "Optional[str]"}},
     {None}, nullptr, "bool", doc::store_node, store_node_method},
    {"get_findings", "GraphStorage.get_findings",
     {{"self"}, {"investigation_id", "Optional[str]"}, {"min_confidence", "float"},
      {"limit", "int"}},
     {None, real_default(0.0), integer_default(100)}, nullptr, "List[Finding]",
     doc::get_findings, get_findings_method},
    {"get_challenges", "GraphStorage.get_challenges",
     {{"self"}, {"investigation_id", "Optional[str]"}, {"status", "Optional[str]"},
      {"limit", "int"}},
     {None, None, integer_default(100)}, nullptr, "List[Challenge]", doc::get_challenges,
     get_challenges_method},
    {"get_statistics", "GraphStorage.get_statistics",
     {{"self"}, {"investigation_id", "Optional[str]"}},
     {None}, nullptr, "Dict[str, Any]", doc::get_statistics, get_statistics_method},
};

// The four store forms share one template that reads the driver at 0, the item at 1 and the
// investigation at 2, so their rows must keep that shape. The two query forms declare only the
// driver and investigation_id; min_confidence, status or limit arrive through "kwargs" and are
// passed on to the method. In update_investigation_progress the single default falls on status,
// the last of five parameters, so the iteration and the phase must be given.
const Definition functions[] = {
    {"store_finding", "store_finding",
     {{"driver"}, {"finding", "Finding"}, {"investigation_id", "Optional[str]"}},
     {None}, nullptr, "bool", doc::store_finding_form, store_finding_form},
    {"store_node", "store_node",
     {{"driver"}, {"node", "ResearchNode"}, {"investigation_id", "Optional[str]"}},
     {None}, nullptr, "bool", doc::store_node_form, store_node_form},
    {"store_challenge", "store_challenge",
     {{"driver"}, {"challenge", "Challenge"}, {"investigation_id", "Optional[str]"}},
     {None}, nullptr, "bool", doc::store_challenge_form, store_challenge_form},
    {"store_hypothesis", "store_hypothesis",
     {{"driver"}, {"hypothesis", "Hypothesis"}, {"investigation_id", "Optional[str]"}},
     {None}, nullptr, "bool", doc::store_hypothesis_form, store_hypothesis_form},
    {"store_investigation", "store_investigation",
     {{"driver"}, {"investigation_id", "str"}, {"question", "str"}},
     {}, "metadata", "bool", doc::store_investigation, store_investigation_function},
    {"update_investigation_progress", "update_investigation_progress",
     {{"driver"}, {"investigation_id", "str"}, {"iteration", "int"}, {"phase", "str"},
      {"status", "str"}},
     {text_default("active")}, nullptr, "bool", doc::update_investigation_progress,
     update_investigation_progress_function},
    {"load_investigation_state", "load_investigation_state",
     {{"driver"}, {"investigation_id", "str"}},
     {}, nullptr, "Optional[Dict[str, Any]]", doc::load_investigation_state,
     load_investigation_state_function},
    {"get_hypotheses", "get_hypotheses",
     {{"driver"}, {"investigation_id", "Optional[str]"}, {"limit", "int"}},
     {None, integer_default(100)}, nullptr, "List[Hypothesis]", doc::get_hypotheses,
     get_hypotheses_function},
    {"get_findings", "get_findings",
     {{"driver"}, {"investigation_id", "Optional[str]"}},
     {None}, "kwargs", "List[Finding]", doc::get_findings_form, get_findings_form},
    {"get_challenges", "get_challenges",
     {{"driver"}, {"investigation_id", "Optional[str]"}},
     {None}, "kwargs", "List[Challenge]", doc::get_challenges_form, get_challenges_form},
};

// clang-format on

} // namespace

// The extern declaration in definitions.hpp gives this const object external linkage; without that
// include it would be local to this file. The span takes its length from the array, so a new row
// needs no count changed here, and it owns nothing: the array lives as long as the program.
const std::span<const Definition> graph_storage_methods = methods;
// Some names occur in both tables, such as store_finding. The qualified name, the docstring and
// the operation tell the two apart, so a row copied from one table to the other needs all three
// changed.
const std::span<const Definition> module_functions = functions;

} // namespace graph
