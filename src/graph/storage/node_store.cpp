// GraphStorage.store_node: merges one ResearchNode, then stores its contents.
#include "operations.hpp"
#include "support/handler.hpp"
#include "support/items.hpp"
#include "support/session.hpp"
#include "support/storage.hpp"

namespace graph {

namespace {

// Upserts one ResearchNode, links it to its investigation and parent node where those exist, and
// then stores the findings, challenges and hypotheses it carries. The node's own write comes first
// because the children's statements look it up by id. Each child goes through the storage object's
// own store method with the investigation id resolved here. These are separate writes, so a
// failure among the children leaves the node and the earlier children in the graph.
constexpr Statement STORE_NODE_QUERY = {
    R"(
                    MERGE (n:ResearchNode {id: $id})
                    SET n.content = $content,
                        n.node_type = $node_type,
                        n.status = $status,
                        n.depth = $depth,
                        n.confidence = $confidence,
                        n.priority = $priority,
                        n.parent_id = $parent_id,
                        n.created_at = datetime($created_at),
                        n.resolved_at = CASE WHEN $resolved_at IS NOT NULL
                            THEN datetime($resolved_at) ELSE NULL END,
                        n.updated_at = datetime()

                    WITH n
                    OPTIONAL MATCH (i:Investigation {id: $investigation_id})
                    FOREACH (_ IN CASE WHEN i IS NOT NULL THEN [1] ELSE [] END |
                        MERGE (i)-[:HAS_NODE]->(n)
                    )

                    WITH n
                    OPTIONAL MATCH (p:ResearchNode {id: $parent_id})
                    FOREACH (_ IN CASE WHEN p IS NOT NULL THEN [1] ELSE [] END |
                        MERGE (p)-[:HAS_CHILD]->(n)
                    )
                )",
    {"id", "content", "node_type", "status", "depth", "confidence", "priority", "parent_id",
     "created_at", "resolved_at", "investigation_id"},
};

// Read on either side of the members' `.value`, which may run Python code.
constexpr Fields NODE_HEAD{&Names::id, &Names::content, &Names::node_type};
// Unpacked by position in store_node, once the type and status values have been taken.
constexpr Fields NODE_TAIL{&Names::depth, &Names::confidence, &Names::priority, &Names::parent_id};

// True means that nothing raised up to the end, not that each child was stored: a store method
// that handles its own failure returns false, and that result is dropped.
Ref store_node(Call& call) {
    const Names& n = call.names;
    PyObject* self = call.arg(0);
    PyObject* node = call.arg(1);

    // The children warn for themselves; the node itself stores silently without an id.
    Ref inv_id = effective_investigation_id(call, self, call.arg(2));

    return handle_failures(
        call, "Failed to store node: ",
        [&] {
            with_session(call, storage_attribute(call, self, n.driver), [&](const Ref& session) {
                Method run_method = method(call, session, n.run);
                auto [id, content, node_type_member] = read_fields(call, node, NODE_HEAD);
                Ref node_type = attr(call, node_type_member, n.value);
                Ref status = member_value(call, node, n.status);
                auto [depth, confidence, priority, parent_id] = read_fields(call, node, NODE_TAIL);
                Ref created_at = iso_text_or_now(call, node, n.created_at);
                // None is a normal value here: the CASE in the statement turns it into NULL, which
                // also clears the resolved_at of a node stored earlier as resolved.
                Ref resolved_at = iso_text_or_none(call, node, n.resolved_at);
                // Eleven values in the order of the statement's parameter names, with inv_id last.
                write(call, run_method, call.statement(0),
                      {id, content, node_type, status, depth, confidence, priority, parent_id,
                       created_at, resolved_at, inv_id});
                return Ref();
            });

            // Each item in a session of its own, after the node's has closed, so that the
            // items' statements find the node. The children's results are not ours to report.
            for_each(attr(call, node, n.findings), [&](const Ref& finding) {
                StorageMethod store = storage_method(call, self, n.store_finding);
                // An exception that escapes a child, such as one from store_finding's JSON
                // encoding ahead of its handler, lands in this method's handler. The remaining
                // children are then skipped and the result is false.
                store({finding, inv_id, attr(call, node, n.id)});
            });
            for_each(attr(call, node, n.challenges), [&](const Ref& challenge) {
                StorageMethod store = storage_method(call, self, n.store_challenge);
                store({challenge, inv_id, attr(call, node, n.id)});
            });
            // Only two arguments, since store_hypothesis takes no node id; a hypothesis is tied to
            // its investigation and its parent, not to this node.
            for_each(attr(call, node, n.hypotheses), [&](const Ref& hypothesis) {
                StorageMethod store = storage_method(call, self, n.store_hypothesis);
                store({hypothesis, inv_id});
            });
            return boolean(true);
        },
        false_value);
}

} // namespace

const Operation store_node_method = {store_node, {&STORE_NODE_QUERY}};

} // namespace graph
