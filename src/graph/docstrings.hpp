// The docstrings of the module, the class and every definition, exactly as the host shows them.
#pragma once

namespace graph::doc {

// A raw string keeps line breaks and blanks as typed, so this text starts and ends with a newline,
// and re-indenting it for layout would change the docstring itself. inline gives the constant one
// definition across all files that include the header.
inline constexpr const char* module = R"(
Graph Storage
=============

Neo4j storage utilities for research data.
)";

// Quotes and parentheses can stand unescaped because the literal ends only where a closing
// parenthesis is directly followed by a quote. The example has them the other way round, quote
// first, as in its last call. Text that needs the ending pair needs a raw string with a delimiter
// of its own.
inline constexpr const char* graph_storage = R"(
    Neo4j graph storage manager.

    Provides methods for storing and retrieving research data
    in a Neo4j graph database.

    Usage:
        from neo4j import GraphDatabase

        driver = GraphDatabase.driver("bolt://localhost:7687", auth=("neo4j", "<password>"))
        storage = GraphStorage(driver)

        # Store data
        storage.store_finding(finding)
        storage.store_node(research_node)

        # Query data
        findings = storage.get_findings(investigation_id="inv_123")
    )";

// The body is indented by eight blanks, the depth of a method body in a Python class, and the
// blanks before the closing delimiter are part of the text too.
inline constexpr const char* init = R"(
        Initialize graph storage.

        Args:
            driver: Neo4j driver instance
            investigation_id: Optional default investigation ID
        )";

// Belongs to the method, which accepts node_id; the module function of the same name has no such
// parameter and uses store_finding_form instead.
inline constexpr const char* store_finding = R"(
        Store a finding in the graph.

        Args:
            finding: Finding to store
            investigation_id: Investigation to link to
            node_id: Research node to link to

        Returns:
            True if successful
        )";

inline constexpr const char* store_challenge = R"(
        Store a challenge in the graph.

        Args:
            challenge: Challenge to store
            investigation_id: Investigation to link to
            node_id: Research node to link to

        Returns:
            True if successful
        )";

// Both arguments are required: the row in the definitions table gives them no default.
inline constexpr const char* update_challenge_synthesis = R"(
        Incrementally update a challenge's synthesis data.

        Only appends to synthesis_history and updates latest_synthesis.
        Does NOT overwrite any other challenge fields.

        Args:
            challenge_id: ID of the challenge to update
            synthesis_dict: The synthesis data to append

        Returns:
            True if successful
        )";

// The last two arguments default to None in the table, while challenge_id and status must be
// given.
inline constexpr const char* update_challenge_status = R"(
        Incrementally update a challenge's status and related metadata.

        Only updates status and merges metadata_updates into existing metadata.
        Does NOT overwrite any other challenge fields.

        Args:
            challenge_id: ID of the challenge to update
            status: New status value (e.g., "paused", "blocked", "resolved")
            metadata_updates: Dict of metadata keys to merge (not replace)
            resolved_at: Optional resolved timestamp (ISO format)

        Returns:
            True if successful
        )";

inline constexpr const char* update_challenge_resolution_attempt = R"(
        Incrementally append a resolution attempt to a challenge.

        Only keeps the last 2 attempts to prevent unbounded growth.
        Does NOT overwrite any other challenge fields.

        Args:
            challenge_id: ID of the challenge to update
            attempt_dict: The resolution attempt data to append

        Returns:
            True if successful
        )";

// No node_id is listed, unlike for findings and challenges, because the method's row does not
// declare one.
inline constexpr const char* store_hypothesis = R"(
        Store a hypothesis in the graph with all enriched fields.

        Args:
            hypothesis: Hypothesis to store (with enriched fields from two-phase processing)
            investigation_id: Investigation to link to

        Returns:
            True if successful
        )";

inline constexpr const char* store_node = R"(
        Store a research node and its contents.

        Args:
            node: ResearchNode to store
            investigation_id: Investigation to link to

        Returns:
            True if successful
        )";

// The defaults are not spelled out in the text; they stand in the table as None, 0.0 and 100, so a
// changed default has to be made there.
inline constexpr const char* get_findings = R"(
        Get findings from the graph.

        Args:
            investigation_id: Filter by investigation
            min_confidence: Minimum confidence threshold
            limit: Maximum results

        Returns:
            List of Finding objects
        )";

// As for get_findings, the table holds the defaults: None for both filters and 100 for the limit.
inline constexpr const char* get_challenges = R"(
        Get challenges from the graph.

        Args:
            investigation_id: Filter by investigation
            status: Filter by status (open, resolved, etc.)
            limit: Maximum results

        Returns:
            List of Challenge objects
        )";

inline constexpr const char* get_statistics = R"(
        Get storage statistics.

        Args:
            investigation_id: Filter by investigation

        Returns:
            Statistics dictionary
        )";

// The suffix _form keeps these constants apart from those of the methods with the same names,
// since both kinds share this namespace. Being ordinary literals, they carry no leading or
// trailing newline.
inline constexpr const char* store_finding_form = "Store a finding using a driver instance";
inline constexpr const char* store_node_form = "Store a research node using a driver instance";
inline constexpr const char* store_challenge_form = "Store a challenge using a driver instance";
inline constexpr const char* store_hypothesis_form = "Store a hypothesis using a driver instance";
inline constexpr const char* get_findings_form = "Get findings using a driver instance";
inline constexpr const char* get_challenges_form = "Get challenges using a driver instance";

// The summary follows the opening delimiter directly, so this docstring has no blank first line,
// and its body is indented by four blanks, as in a module-level function. The two stars mark the
// ** parameter, which the table names "metadata".
inline constexpr const char* store_investigation = R"(Create or update an investigation.

    Args:
        driver: Neo4j driver instance
        investigation_id: Unique investigation ID
        question: The research question
        **metadata: Additional metadata (workspace, iteration, phase, status, etc.)

    Returns:
        True if successful
    )";

// Only status may be left out, in which case the table supplies "active". The handler passes the
// value to the statement as given, without comparing it to the listed words.
inline constexpr const char* update_investigation_progress =
    R"(Update investigation progress (iteration, phase, status).

    Args:
        driver: Neo4j driver instance
        investigation_id: Investigation ID
        iteration: Current iteration number
        phase: Current phase name
        status: Status (active, paused, completed, failed)

    Returns:
        True if successful
    )";

// None is returned when the first statement yields no record. The keys of the dictionary are set
// in load_investigation_state, so a key added there changes what this text promises.
inline constexpr const char* load_investigation_state = R"(Load investigation state for resuming.

    Args:
        driver: Neo4j driver instance
        investigation_id: Investigation ID to load

    Returns:
        Dictionary with investigation data and progress, or None if not found
    )";

// There is no method of this name in the class table, hence no _form suffix. A false
// investigation_id selects hypotheses of the whole graph, and the limit defaults to 100.
inline constexpr const char* get_hypotheses = R"(Get hypotheses from the graph.

    Args:
        driver: Neo4j driver instance
        investigation_id: Filter by investigation
        limit: Maximum results

    Returns:
        List of Hypothesis objects
    )";

} // namespace graph::doc
