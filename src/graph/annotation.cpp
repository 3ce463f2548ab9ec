/*
 * Evaluates an annotation while reading it, by recursive descent, with no tree in between.
 * evaluate_annotation makes one Parser per call; its steps share rest_, the text still unread, and
 * consume it from the front, so they must run in source order. name yields a built-in type or a
 * global, and expression subscripts it with whatever the brackets hold, calling itself for nested
 * ones. Malformed text sets SystemError and throws PyError.
 */
#include "annotation.hpp"

#include "support/globals.hpp"

#include <cctype>
#include <string_view>

namespace graph {

namespace {

class Parser {
public:
    Parser(const char* source, PyObject* globals, PyObject* builtins)
        : rest_(source), globals_(globals), builtins_(builtins) {}

    /// The whole source as one expression.
    Ref parse() {
        Ref value = expression();
        skip_blanks();
        if (!rest_.empty()) malformed();
        return value;
    }

private:
    // expression := name ( "[" expression ( "," expression )* "]" )?
    Ref expression() {
        Ref value = name();
        if (!take('[')) return value;
        Ref arguments = Ref::steal(PyList_New(0));
        do {
            check(PyList_Append(arguments.get(), expression().get()));
        } while (take(','));
        if (!take(']')) malformed();
        // One argument is the key itself, several become a tuple, as in Python: Optional[str] is
        // subscripted with str, Dict[str, Any] with (str, Any). The list item is a borrowed
        // reference, the tuple a new one.
        Ref key = PyList_GET_SIZE(arguments.get()) == 1
                      ? Ref::borrow(PyList_GET_ITEM(arguments.get(), 0))
                      : Ref::steal(PyList_AsTuple(arguments.get()));
        return Ref::steal(PyObject_GetItem(value.get(), key.get()));
    }

    Ref name() {
        skip_blanks();
        std::size_t length = 0;
        // The cast matters: isalnum is undefined for a negative char.
        while (length < rest_.size() &&
               (std::isalnum(static_cast<unsigned char>(rest_[length])) || rest_[length] == '_')) {
            ++length;
        }
        if (length == 0) malformed();
        std::string_view word = rest_.substr(0, length);
        rest_.remove_prefix(length);
        // These four words are settled here, so a module global called str is not consulted.
        if (PyObject* type = builtin_type(word)) return Ref::borrow(type);
        Ref key =
            Ref::steal(PyUnicode_FromStringAndSize(word.data(), static_cast<Py_ssize_t>(length)));
        return lookup_global(globals_, builtins_, key.get());
    }

    static PyObject* builtin_type(std::string_view word) {
        if (word == "str") return reinterpret_cast<PyObject*>(&PyUnicode_Type);
        if (word == "int") return reinterpret_cast<PyObject*>(&PyLong_Type);
        if (word == "float") return reinterpret_cast<PyObject*>(&PyFloat_Type);
        if (word == "bool") return reinterpret_cast<PyObject*>(&PyBool_Type);
        return nullptr;
    }

    // The sources are the definitions table's own; a malformed one is a bug of ours.
    [[noreturn]] void malformed() {
        // Printing with %s needs a terminated string: rest_ only ever loses its front, so its data
        // still runs to the end of source.
        PyErr_Format(PyExc_SystemError, "graph: malformed annotation at '%s'", rest_.data());
        throw PyError{};
    }

    bool take(char expected) {
        skip_blanks();
        if (rest_.empty() || rest_.front() != expected) return false;
        rest_.remove_prefix(1);
        return true;
    }

    void skip_blanks() {
        while (!rest_.empty() && rest_.front() == ' ') rest_.remove_prefix(1);
    }

    std::string_view rest_;
    PyObject* globals_;
    PyObject* builtins_;
};

} // namespace

Ref evaluate_annotation(const char* source, PyObject* globals, PyObject* builtins) {
    return Parser(source, globals, builtins).parse();
}

} // namespace graph
