// GraphStorage.store_hypothesis: merges one Hypothesis and links it to what already exists.
#include "operations.hpp"
#include "support/handler.hpp"
#include "support/items.hpp"
#include "support/json.hpp"
#include "support/session.hpp"
#include "support/storage.hpp"

namespace graph {

namespace {

// Upserts one Hypothesis and links it to its investigation and to the challenge or finding it came
// from. store_hypothesis encodes five fields as JSON, opens a session, reads the rest of the
// object in two groups and sends everything in one write. Both parent steps run for each
// hypothesis, but $parent_type can satisfy only one WHERE. With parent_type 'finding', the
// challenge step loops over [] and the finding step merges INSPIRED if that finding exists. An
// absent parent leaves the hypothesis stored with its parent_id but without the link.
constexpr Statement STORE_HYPOTHESIS_QUERY = {
    R"(
                    MERGE (h:Hypothesis {id: $id})
                    SET h.statement = $statement,
                        h.rationale = $rationale,
                        h.test = $test,
                        h.confidence = $confidence,
                        h.parent_id = $parent_id,
                        h.parent_type = $parent_type,
                        h.status = $status,
                        h.investigation_id = $investigation_id,
                        h.created_at = datetime($created_at),
                        h.updated_at = datetime(),
                        h.explanation = $explanation,
                        h.reasoning = $reasoning,
                        h.tags = $tags,
                        h.sources = $sources,
                        h.evidence_text = $evidence_text,
                        h.source_context = $source_context,
                        h.category = $category,
                        h.metadata = $metadata,
                        h.supporting_evidence = $supporting_evidence,
                        h.contradicting_evidence = $contradicting_evidence

                    WITH h
                    OPTIONAL MATCH (i:Investigation {id: $investigation_id})
                    WHERE $investigation_id IS NOT NULL
                    FOREACH (_ IN CASE WHEN i IS NOT NULL THEN [1] ELSE [] END |
                        MERGE (i)-[:HAS_HYPOTHESIS]->(h)
                    )

                    WITH h
                    OPTIONAL MATCH (parent_c:Challenge {id: $parent_id})
                    WHERE $parent_type = 'challenge'
                    FOREACH (_ IN CASE WHEN parent_c IS NOT NULL THEN [1] ELSE [] END |
                        MERGE (parent_c)-[:HAS_HYPOTHESIS]->(h)
                    )

                    WITH h
                    OPTIONAL MATCH (parent_f:Finding {id: $parent_id})
                    WHERE $parent_type = 'finding'
                    FOREACH (_ IN CASE WHEN parent_f IS NOT NULL THEN [1] ELSE [] END |
                        MERGE (parent_f)-[:INSPIRED]->(h)
                    )
                )",
    {"id",         "statement",        "rationale",           "test",
     "confidence", "parent_id",        "parent_type",         "status",
     "created_at", "investigation_id", "explanation",         "reasoning",
     "tags",       "sources",          "evidence_text",       "source_context",
     "category",   "metadata",         "supporting_evidence", "contradicting_evidence"},
};

// Read on either side of `.status.value` and `.created_at.isoformat()`, which may run Python
// code.
constexpr Fields HYPOTHESIS_HEAD{&Names::id,          &Names::statement,  &Names::rationale,
                                 &Names::test,        &Names::confidence, &Names::parent_id,
                                 &Names::parent_type, &Names::status};
// Unpacked by position in store_hypothesis, after the status and the creation time have been read;
// moving a name between the two groups changes when its attribute is read.
constexpr Fields HYPOTHESIS_TAIL{&Names::explanation, &Names::reasoning, &Names::evidence_text,
                                 &Names::source_context, &Names::category};

// Gives True once the write has gone through and the false value when the handler takes a failure.
// There is no node id argument, so no link to a ResearchNode is made here.
Ref store_hypothesis(Call& call) {
    const Names& n = call.names;
    PyObject* self = call.arg(0);
    PyObject* hypothesis = call.arg(1);

    // The import and the id lookup stay outside the handler, so their failures reach the caller,
    // while a failure in the encoding below is handled.
    Ref json = import_json(call);
    Ref inv_id = effective_investigation_id(call, self, call.arg(2));
    warn_without_investigation(call, inv_id,
                               "store_hypothesis called without investigation_id for hypothesis ",
                               hypothesis);

    return handle_failures(
        call, "Failed to store hypothesis: ",
        [&] {
            // Unlike the finding store, these encode inside the handler and fall back to null,
            // which leaves the property off the node.
            Ref tags_json = json_text_or(call, json, hypothesis, n.tags, Py_None);
            // On a hypothesis that is already in the graph, a null also removes the value an
            // earlier store left there. All five encodings come before the session, so a failure
            // in one of them ends the call with nothing written.
            Ref sources_json = json_text_or(call, json, hypothesis, n.sources, Py_None);
            Ref metadata_json = json_text_or(call, json, hypothesis, n.metadata, Py_None);
            Ref supporting_json =
                json_text_or(call, json, hypothesis, n.supporting_evidence, Py_None);
            Ref contradicting_json =
                json_text_or(call, json, hypothesis, n.contradicting_evidence, Py_None);

            with_session(call, storage_attribute(call, self, n.driver), [&](const Ref& session) {
                Method run_method = method(call, session, n.run);
                // The eighth name is the status object itself, not the text that goes into the
                // graph.
                auto [id, statement, rationale, test, confidence, parent_id, parent_type,
                      status_member] = read_fields(call, hypothesis, HYPOTHESIS_HEAD);
                // The graph gets the member's value. A plain str has no such attribute, so a
                // status given as one ends in the handler before the write.
                Ref status = attr(call, status_member, n.value);
                // Text, because the statement passes it to datetime(), which parses an ISO string.
                Ref created_at = iso_text_or_now(call, hypothesis, n.created_at);
                auto [explanation, reasoning, evidence_text, source_context, category] =
                    read_fields(call, hypothesis, HYPOTHESIS_TAIL);
                // Laid out in the same rows of four as the parameter names, so the two can be
                // compared by eye: status closes the second row in both, and inv_id is tenth, for
                // "investigation_id". Swapping two values would store them under each other's
                // property without an error from the pairing.
                write(call, run_method, call.statement(0),
                      {id,         statement,     rationale,       test,
                       confidence, parent_id,     parent_type,     status,
                       created_at, inv_id,        explanation,     reasoning,
                       tags_json,  sources_json,  evidence_text,   source_context,
                       category,   metadata_json, supporting_json, contradicting_json});
                return Ref();
            });
            return boolean(true);
        },
        false_value);
}

} // namespace

// The single statement here is what call.statement(0) refers to.
const Operation store_hypothesis_method = {store_hypothesis, {&STORE_HYPOTHESIS_QUERY}};

} // namespace graph
