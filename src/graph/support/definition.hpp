// How a definition (a method of GraphStorage or a module function) is described: everything the
// host sees of it, and the operation that its calls run.
#pragma once

#include "support/ref.hpp"

#include <initializer_list>
#include <source_location>
#include <string_view>

namespace graph {

class Call;

/// A fixed statement text and the names of the keyword parameters it is run with, in order.
struct Statement {
    std::string_view text;
    std::initializer_list<const char*> parameters = {};
};

/// What a definition's calls run, with the statement texts it needs (made once per module).
/// `where` is the operation's source file and line, for its entries in tracebacks.
struct Operation {
    Ref (*body)(Call&);
    std::initializer_list<const Statement*> statements = {};
    std::source_location where = std::source_location::current();
};

/// A default value, made into an object when the definition is made.
struct Default {
    enum class Kind { none, integer, real, text } kind;
    long integer = 0;
    double real = 0.0;
    const char* text = nullptr;
};
constexpr Default none_default() { return {Default::Kind::none}; }
constexpr Default integer_default(long value) { return {Default::Kind::integer, value}; }
constexpr Default real_default(double value) { return {Default::Kind::real, 0, value}; }
constexpr Default text_default(const char* value) { return {Default::Kind::text, 0, 0.0, value}; }

/// A parameter that may be passed by position or by keyword, with its annotation written as in
/// Python source ("Optional[Dict[str, Any]]"), or none.
struct Parameter {
    const char* name;
    const char* annotation = nullptr;
};

struct Definition {
    const char* name;
    const char* qualname;
    std::initializer_list<Parameter> parameters;
    std::initializer_list<Default> defaults; // for the last parameters, as in __defaults__
    const char* var_keyword;                 // name of the ** parameter, or nullptr
    const char* returns;                     // return annotation, or nullptr
    const char* doc;
    const Operation& operation;
};

} // namespace graph
