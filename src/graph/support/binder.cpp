// Mirrors initialize_locals() of CPython 3.11 (Python/ceval.c) for functions whose parameters
// are all positional-or-keyword, with an optional ** parameter: keywords first, in call order,
// then too many positionals, then missing ones, then the defaults.
#include "support/binder.hpp"

#include "support/function.hpp"

namespace graph {

namespace {

// Spreads the arguments of a call over one slot per parameter and raises a TypeError where they do
// not fit. bind handles purely positional calls on a short path; otherwise it places positionals,
// matches keywords, checks the counts and fills in defaults. Until that last step an empty slot
// means "not given", which the duplicate and missing checks rely on. Slots hold borrowed pointers,
// so the defaults tuple is kept alive alongside them. Keywords that name no parameter go to
// VarKeywords, which keeps a small array and builds a dictionary only when needed.
[[noreturn]] void too_many_positional(FunctionObject* function, Py_ssize_t count,
                                      Py_ssize_t defcount, Py_ssize_t given) {
    if (defcount != 0) {
        PyErr_Format(
            PyExc_TypeError, "%U() takes from %zd to %zd positional arguments but %zd %s given",
            function->qualname, count - defcount, count, given, given == 1 ? "was" : "were");
    } else {
        PyErr_Format(PyExc_TypeError, "%U() takes %zd positional argument%s but %zd %s given",
                     function->qualname, count, count == 1 ? "" : "s", given,
                     given == 1 ? "was" : "were");
    }
    throw PyError{};
}

// "'a'", "'a' and 'b'" or "'a', 'b', and 'c'", as format_missing() writes them.
Ref missing_names_text(PyObject* names) {
    // At least one name is required: bind reports missing arguments only after it has found an
    // empty slot.
    Py_ssize_t count = PyList_GET_SIZE(names);
    if (count == 1) return Ref::borrow(PyList_GET_ITEM(names, 0));
    if (count == 2) {
        return Ref::steal(PyUnicode_FromFormat("%U and %U", PyList_GET_ITEM(names, 0),
                                               PyList_GET_ITEM(names, 1)));
    }
    // For 'a', 'b' and 'c' the tail is ", 'b', and 'c'" and the head holds only 'a', so joining
    // and appending gives "'a', 'b', and 'c'".
    Ref tail = Ref::steal(PyUnicode_FromFormat(", %U, and %U", PyList_GET_ITEM(names, count - 2),
                                               PyList_GET_ITEM(names, count - 1)));
    Ref head = Ref::steal(PyList_GetSlice(names, 0, count - 2));
    Ref separator = Ref::steal(PyUnicode_FromString(", "));
    Ref joined = Ref::steal(PyUnicode_Join(separator.get(), head.get()));
    return Ref::steal(PyUnicode_Concat(joined.get(), tail.get()));
}

// Collects each empty required slot, not just the one that bind stopped at, so that a single
// message names them all.
[[noreturn]] void missing_arguments(FunctionObject* function, const BoundArguments& bound,
                                    Py_ssize_t required) {
    Ref names = Ref::steal(PyList_New(0));
    for (Py_ssize_t i = 0; i < required; ++i) {
        if (bound.slots[i] != nullptr) continue;
        Ref repr = Ref::steal(PyObject_Repr(PyTuple_GET_ITEM(function->parameter_names, i)));
        check(PyList_Append(names.get(), repr.get()));
    }
    Py_ssize_t count = PyList_GET_SIZE(names.get());
    Ref text = missing_names_text(names.get());
    PyErr_Format(PyExc_TypeError, "%U() missing %zd required positional argument%s: %U",
                 function->qualname, count, count == 1 ? "" : "s", text.get());
    throw PyError{};
}

// The index of the parameter called `keyword`, or -1: identity first, then equality. The
// parameter names are interned, so an interned exact str that is none of them equals none of
// them either, and the comparisons would only confirm it.
Py_ssize_t parameter_index(PyObject* parameter_names, PyObject* keyword) {
    Py_ssize_t count = PyTuple_GET_SIZE(parameter_names);
    for (Py_ssize_t i = 0; i < count; ++i) {
        if (PyTuple_GET_ITEM(parameter_names, i) == keyword) return i;
    }
    if (PyUnicode_CheckExact(keyword) && PyUnicode_CHECK_INTERNED(keyword)) return -1;
    for (Py_ssize_t i = 0; i < count; ++i) {
        // Reached by a str subclass or a string that is not interned. A subclass may run its own
        // comparison, so this call can fail.
        int equal = PyObject_RichCompareBool(keyword, PyTuple_GET_ITEM(parameter_names, i), Py_EQ);
        check(equal);
        if (equal) return i;
    }
    return -1;
}

} // namespace

// Expects `bound` freshly made, with all slots empty. Keyword values follow the positionals in
// `args`, so the value of keyword k is args[nargs + k].
void bind(FunctionObject* function, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
          BoundArguments& bound) {
    const Py_ssize_t count = PyTuple_GET_SIZE(function->parameter_names);
    const bool has_var_keyword = function->definition->var_keyword != nullptr;

    // The common call: positional arguments only, the rest from the defaults; nothing that
    // the checks below could object to.
    if (kwnames == nullptr && nargs <= count) {
        PyObject* defaults = function->defaults;
        const Py_ssize_t defcount = PyTuple_Check(defaults) ? PyTuple_GET_SIZE(defaults) : 0;
        // With 4 parameters and 2 defaults, 2 positionals are enough; given 3, slot 3 takes
        // default 3 - (4 - 2) = 1, the last one. With only 1 the call falls through to the code
        // below, which reports the missing argument.
        if (nargs >= count - defcount) {
            for (Py_ssize_t i = 0; i < nargs; ++i) bound.slots[i] = args[i];
            if (nargs < count) {
                // The function's __defaults__ can be replaced while the call runs, and the slots
                // only borrow from the tuple.
                bound.defaults = Ref::borrow(defaults);
                for (Py_ssize_t i = nargs; i < count; ++i) {
                    bound.slots[i] = PyTuple_GET_ITEM(defaults, i - (count - defcount));
                }
            }
            return;
        }
    }
    // Surplus positionals are left out of the fixed array here and reported only after the
    // keywords, whose errors come first.
    for (Py_ssize_t i = 0; i < nargs && i < count; ++i) bound.slots[i] = args[i];

    const Py_ssize_t kwcount = kwnames == nullptr ? 0 : PyTuple_GET_SIZE(kwnames);
    for (Py_ssize_t k = 0; k < kwcount; ++k) {
        PyObject* keyword = PyTuple_GET_ITEM(kwnames, k);
        PyObject* value = args[nargs + k];
        if (!PyUnicode_Check(keyword)) {
            PyErr_Format(PyExc_TypeError, "%U() keywords must be strings", function->qualname);
            throw PyError{};
        }
        Py_ssize_t index = parameter_index(function->parameter_names, keyword);
        if (index < 0) {
            if (has_var_keyword) {
                bound.var_keywords.add(keyword, value);
                continue;
            }
            PyErr_Format(PyExc_TypeError, "%U() got an unexpected keyword argument '%S'",
                         function->qualname, keyword);
            throw PyError{};
        }
        // Filled by a positional or an earlier keyword, as in f(1, a=2) where a is the first
        // parameter. Defaults are not in place yet, so they cannot be taken for a duplicate.
        if (bound.slots[index] != nullptr) {
            PyErr_Format(PyExc_TypeError, "%U() got multiple values for argument '%S'",
                         function->qualname, keyword);
            throw PyError{};
        }
        bound.slots[index] = value;
    }

    // Taken after the keyword comparisons, which may run Python code that assigns a new
    // __defaults__.
    bound.defaults = Ref::borrow(function->defaults);
    const Py_ssize_t defcount =
        PyTuple_Check(function->defaults) ? PyTuple_GET_SIZE(function->defaults) : 0;
    if (nargs > count) too_many_positional(function, count, defcount, nargs);

    const Py_ssize_t required = count - defcount;
    // Slots below nargs are filled already, so the search for a gap starts there.
    for (Py_ssize_t i = nargs; i < required; ++i) {
        if (bound.slots[i] == nullptr) missing_arguments(function, bound, required);
    }
    // `required` is negative when there are more defaults than parameters. With 2 parameters and 3
    // defaults it is -1, so slot 0 takes default 1 and slot 1 default 2: the defaults align at the
    // end.
    for (Py_ssize_t i = required < 0 ? 0 : required; i < count; ++i) {
        if (bound.slots[i] == nullptr) {
            bound.slots[i] = PyTuple_GET_ITEM(function->defaults, i - required);
        }
    }
}

void VarKeywords::add(PyObject* keyword, PyObject* value) {
    // A ninth keyword or a str subclass moves everything to the dictionary, and later keywords
    // then go straight there. Equal keywords may sit side by side in the array.
    if (!dict_ && count_ < capacity && PyUnicode_CheckExact(keyword)) {
        kept_[count_++] = {keyword, value};
        return;
    }
    check(PyDict_SetItem(dict(), keyword, value));
}

// Exact strs hash and compare as the dictionary would compare them, without running code; the
// last of equal keywords is the one a dictionary keeps.
PyObject* VarKeywords::find(PyObject* key) const {
    // Once the dictionary exists it alone is complete, as later keywords are not added to the
    // array. A null without an error set means the key is absent.
    if (dict_) {
        PyObject* value = PyDict_GetItemWithError(dict_.get(), key);
        if (value == nullptr && PyErr_Occurred()) throw PyError{};
        return value;
    }
    // Runs from the last entry down to index 0, and not at all when count_ is 0.
    for (std::size_t i = count_; i-- > 0;) {
        PyObject* keyword = kept_[i].keyword;
        if (keyword == key || (PyUnicode_GET_LENGTH(keyword) == PyUnicode_GET_LENGTH(key) &&
                               PyUnicode_Compare(keyword, key) == 0)) {
            return kept_[i].value;
        }
    }
    return nullptr;
}

// Inserting in call order lets a later equal keyword replace the value, which agrees with the
// backward search in find.
PyObject* VarKeywords::dict() {
    if (!dict_) {
        dict_ = Ref::steal(PyDict_New());
        for (std::size_t i = 0; i < count_; ++i) {
            check(PyDict_SetItem(dict_.get(), kept_[i].keyword, kept_[i].value));
        }
    }
    return dict_.get();
}

} // namespace graph
