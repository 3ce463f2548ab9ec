// GraphStorage.store_finding: merges one Finding and links it to what already exists.
#include "operations.hpp"
#include "support/handler.hpp"
#include "support/items.hpp"
#include "support/json.hpp"
#include "support/session.hpp"
#include "support/storage.hpp"

namespace graph {

namespace {

// Upserts one Finding with a single Cypher statement, so storing an id again overwrites its
// properties instead of adding a second node. store_finding resolves the investigation id and
// encodes the lists, then opens a session inside the failure handler, reads the other fields and
// writes them all at once. In the statement, OPTIONAL MATCH with a FOREACH over [1] or [] keeps
// the row for f alive, so a missing investigation, node or parent only skips its own link.
constexpr Statement STORE_FINDING_QUERY = {
    R"(
                    MERGE (f:Finding {id: $id})
                    SET f.statement = $statement,
                        f.confidence = $confidence,
                        f.evidence = $evidence,
                        f.category = $category,
                        f.source = $source,
                        f.explanation = $explanation,
                        f.reasoning = $reasoning,
                        f.tags = $tags,
                        f.source_context = $source_context,
                        f.sources = $sources,
                        f.parent_id = $parent_id,
                        f.parent_type = $parent_type,
                        f.investigation_id = $investigation_id,
                        f.created_at = datetime($created_at),
                        f.updated_at = datetime()

                    WITH f
                    OPTIONAL MATCH (i:Investigation {id: $investigation_id})
                    WHERE $investigation_id IS NOT NULL
                    FOREACH (_ IN CASE WHEN i IS NOT NULL THEN [1] ELSE [] END |
                        MERGE (i)-[:HAS_FINDING]->(f)
                    )

                    WITH f
                    OPTIONAL MATCH (n:ResearchNode {id: $node_id})
                    FOREACH (_ IN CASE WHEN n IS NOT NULL THEN [1] ELSE [] END |
                        MERGE (n)-[:DISCOVERED]->(f)
                    )

                    WITH f
                    OPTIONAL MATCH (parent:Challenge {id: $parent_id})
                    WHERE $parent_type = 'challenge'
                    FOREACH (_ IN CASE WHEN parent IS NOT NULL THEN [1] ELSE [] END |
                        MERGE (parent)-[:HAS_FINDING]->(f)
                    )
                )",
    {"id", "statement", "confidence", "evidence", "category", "source", "explanation", "reasoning",
     "tags", "source_context", "sources", "parent_id", "parent_type", "created_at",
     "investigation_id", "node_id"},
};

// The order must match the names unpacked from read_fields in store_finding. Tags, sources and
// created_at are absent because they are converted to text separately.
constexpr Fields FINDING_COLUMNS{&Names::id,          &Names::statement,  &Names::confidence,
                                 &Names::evidence,    &Names::category,   &Names::source,
                                 &Names::explanation, &Names::reasoning,  &Names::source_context,
                                 &Names::parent_id,   &Names::parent_type};

Ref store_finding(Call& call) {
    const Names& n = call.names;
    PyObject* self = call.arg(0);
    PyObject* finding = call.arg(1);
    PyObject* node_id = call.arg(3);

    // Everything up to the encoding runs before the handler: its failures reach the caller.
    Ref json_module = import_json(call);
    // May still be without a value afterwards: the finding is then stored all the same, and the
    // statement adds no HAS_FINDING link from an investigation.
    Ref inv_id = effective_investigation_id(call, self, call.arg(2));
    warn_without_investigation(
        call, inv_id, "store_finding called without investigation_id for finding ", finding);
    // The fallback is the text of an empty list rather than null, since setting a property to null
    // in Cypher removes it from the node.
    Ref tags_json = json_text_or(call, json_module, finding, n.tags, n.empty_list_json);
    Ref sources_json = json_text_or(call, json_module, finding, n.sources, n.empty_list_json);

    return handle_failures(
        call, "Failed to store finding: ",
        [&] {
            with_session(call, storage_attribute(call, self, n.driver), [&](const Ref& session) {
                Method run_method = method(call, session, n.run);
                auto [id, statement, confidence, evidence, category, source, explanation, reasoning,
                      source_context, parent_id, parent_type] =
                    read_fields(call, finding, FINDING_COLUMNS);
                Ref created_at = iso_text_or_now(call, finding, n.created_at);
                // Values pair by position with the statement's parameter names: tags_json is ninth
                // for "tags", inv_id fifteenth for "investigation_id". A change to one list needs
                // the same change in the other.
                write(call, run_method, call.statement(0),
                      {id, statement, confidence, evidence, category, source, explanation,
                       reasoning, tags_json, source_context, sources_json, parent_id, parent_type,
                       created_at, inv_id, node_id});
                return Ref();
            });
            // Says that the write raised nothing, not that any link was made: an absent node or
            // parent goes unreported.
            return boolean(true);
        },
        false_value);
}

} // namespace

const Operation store_finding_method = {store_finding, {&STORE_FINDING_QUERY}};

} // namespace graph
