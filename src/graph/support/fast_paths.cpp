#include "support/fast_paths.hpp"

#include "support/globals.hpp"
#include "support/py.hpp"

#include <cstring>

namespace graph {

// --- method calls with `self` in the argument slot ---

Method::Method(PyObject* object, PyObject* name) {
    PyObject* found = nullptr;
    // 1: an unbound method of the type, for `object`; 0: the attribute itself, or an error.
    int unbound = _PyObject_GetMethod(object, name, &found);
    callable_ = Ref::steal(found);
    if (unbound) self_ = Ref::borrow(object);
}

Method Method::looked_up(PyObject* object, PyObject* name, MethodCache& cache) {
    cache.learn(object, name);
    return Method(object, name);
}

Method Method::special(PyObject* object, PyObject* name, const char* missing, MethodCache& cache) {
    PyTypeObject* type = Py_TYPE(object);
    PyObject* found = cache.on_type(type, name);
    if (found == nullptr) {
        PyErr_Format(PyExc_TypeError, missing, type->tp_name);
        throw PyError{};
    }
    Method special;
    special.callable_ = Ref::borrow(found);
    // The with statement binds what it finds, so binding fails there, before anything is called,
    // for a method descriptor of another type; only a function is sure to bind.
    if (PyFunction_Check(found)) {
        special.self_ = Ref::borrow(object);
    } else if (descrgetfunc get = Py_TYPE(found)->tp_descr_get) {
        special.callable_ = Ref::steal(get(found, object, reinterpret_cast<PyObject*>(type)));
    }
    return special;
}

Ref Method::vectorcall(PyObject** args, std::size_t nargs, PyObject* kwnames) const {
    if (self_) {
        args[-1] = self_.get();
        return Ref::steal(object_vectorcall(callable_.get(), args - 1, nargs + 1, kwnames));
    }
    return Ref::steal(
        object_vectorcall(callable_.get(), args, nargs | PY_VECTORCALL_ARGUMENTS_OFFSET, kwnames));
}

Ref Method::operator()(std::initializer_list<Arg> args) const {
    Arguments<8> stack(args);
    return vectorcall(stack.data(), stack.size(), nullptr);
}

Ref Method::call(PyObject* object, PyObject* name, MethodCache& cache,
                 std::initializer_list<Arg> args) {
    Arguments<8> stack(args);
    PyObject* function = cache.unbound(object, name);
    if (function == nullptr)
        return looked_up(object, name, cache).vectorcall(stack.data(), stack.size(), nullptr);
    // Held for the call, as the interpreter's stack holds it: the call may take it off the type.
    Ref held = Ref::borrow(function);
    PyObject** first = stack.data() - 1;
    *first = object;
    return Ref::steal(object_vectorcall(function, first, stack.size() + 1, nullptr));
}

Ref Method::call_dict(std::initializer_list<Arg> args, PyObject* keywords) const {
    Arguments<8> stack(args);
    PyObject** first = stack.data();
    std::size_t count = stack.size();
    if (self_) {
        *--first = self_.get();
        ++count;
    }
    return Ref::steal(PyObject_VectorcallDict(callable_.get(), first, count, keywords));
}

// --- lookups guarded by dictionary version tags ---

Ref LookupCache::global_slow(PyObject* globals, PyObject* builtins, PyObject* name) {
    if (!PyDict_CheckExact(globals) || !PyDict_CheckExact(builtins)) {
        return lookup_global(globals, builtins, name);
    }
    // The tags are read before the lookup: a key's __eq__ that changes either dictionary while
    // it runs leaves an entry that can never match.
    const std::uint64_t version = detail::version_of(globals);
    const std::uint64_t fallback_version = detail::version_of(builtins);
    Ref value = lookup_global(globals, builtins, name);
    entries_.remember({nullptr, name, globals, version, builtins, fallback_version, value.get()});
    return value;
}

// Nothing can be added to the module type itself, so an exact module's attribute is the one in
// its dictionary whenever the generic read found that one.
Ref LookupCache::attribute_slow(PyObject* module, PyObject* dict, PyObject* name) {
    if (dict == nullptr || !PyDict_CheckExact(dict)) return attr(module, name);
    const std::uint64_t version = detail::version_of(dict);
    Ref value = attr(module, name);
    if (detail::version_of(dict) == version && PyDict_GetItemWithError(dict, name) == value.get()) {
        entries_.remember({nullptr, name, dict, version, nullptr, 0, value.get()});
    }
    if (PyErr_Occurred()) throw PyError{};
    return value;
}

// --- instance attributes in the values array of a managed dictionary ---

namespace {

struct KeyEntry {
    PyObject* key;
    PyObject* value;
};

// Where `name` sits in the type's shared keys, or -1. Keys are only ever appended there, so a
// position once found stays that name's. Found by equality, as the interpreter finds it: a key
// may be an equal string that is not the interned name (object.__setattr__ keeps the one given).
Py_ssize_t shared_key_index(PyTypeObject* type, PyObject* name) noexcept {
    const detail::SharedKeys* keys = detail::shared_keys(type);
    if (keys == nullptr) return -1;
    const auto* entries = reinterpret_cast<const KeyEntry*>(
        keys->dk_indices + (std::size_t{1} << keys->dk_log2_index_bytes));
    for (Py_ssize_t i = 0; i < keys->dk_nentries; ++i) {
        // The keys are exact strings, so the comparison runs no Python code and cannot fail.
        if (entries[i].key == name || PyUnicode_Compare(entries[i].key, name) == 0) return i;
    }
    return -1;
}

// A plain heap type: generic attribute reads, a managed dictionary, a valid version tag.
bool has_instance_values(PyTypeObject* type) noexcept {
    return detail::layout_known && type->tp_getattro == PyObject_GenericGetAttr &&
           PyType_HasFeature(type, Py_TPFLAGS_HEAPTYPE) &&
           PyType_HasFeature(type, Py_TPFLAGS_MANAGED_DICT) &&
           PyType_HasFeature(type, Py_TPFLAGS_VALID_VERSION_TAG);
}

// Where instances of `type` keep `name` in their values, or -1 when that is not where a read
// finds it: a data descriptor on the type comes first, as in the generic read. `shadow` is the
// class attribute of that name, which the caches check again at each use; nullptr when there
// is none, or when it is of an immutable type without __set__ (a default such as "" or None),
// whose class can neither gain one nor be swapped for another. A module is the exception: its
// class may be swapped for a subclass of the module type, which may have a __set__.
Py_ssize_t instance_slot(PyTypeObject* type, PyObject* name, PyObject*& shadow) noexcept {
    shadow = _PyType_Lookup(type, name);
    if (shadow == nullptr) return shared_key_index(type, name);
    if (detail::is_data_descriptor(shadow)) return -1;
    if (PyType_HasFeature(Py_TYPE(shadow), Py_TPFLAGS_IMMUTABLETYPE) && !PyModule_Check(shadow))
        shadow = nullptr;
    return shared_key_index(type, name);
}

} // namespace

Ref AttributeCache::generic_read(PyObject* object, PyObject* name) { return attr(object, name); }

Ref AttributeCache::read_and_learn(PyObject* object, PyObject* name) {
    learn_if_plain(object, name);
    return attr(object, name);
}

void AttributeCache::learn_if_plain(PyObject* object, PyObject* name) noexcept {
    PyTypeObject* type = Py_TYPE(object);
    if (has_instance_values(type)) learn(type, name);
}

// read() checks the class attribute again at each use: its own type may gain or lose a __set__,
// or the attribute another class, without this type changing.
void AttributeCache::learn(PyTypeObject* type, PyObject* name) noexcept {
    PyObject* shadow = nullptr;
    Py_ssize_t index = instance_slot(type, name, shadow);
    if (index < 0 && !detail::is_data_descriptor(shadow)) return;
    if (!PyType_HasFeature(type, Py_TPFLAGS_VALID_VERSION_TAG)) return;
    entries_.remember({type, type->tp_version_tag, name, shadow, index});
}

namespace {

// Puts `value` into slot `index` of an instance's values, keeping the order in which its
// attributes were first set as 3.11 keeps it (_PyDictValues_AddToInsertionOrder): a count in
// the byte before last below the values, the slots in the bytes before that, the room for them
// in the last byte. False, with nothing changed, where that room would not do.
bool store_in_values(PyObject** values, Py_ssize_t index, PyObject* value) noexcept {
    PyObject* old = values[index];
    if (old == nullptr) {
        auto* prefix = reinterpret_cast<std::uint8_t*>(values);
        const int size = prefix[-2];
        if (size + 2 >= prefix[-1]) return false;
        values[index] = Py_NewRef(value);
        prefix[-3 - size] = static_cast<std::uint8_t>(index);
        prefix[-2] = static_cast<std::uint8_t>(size + 1);
        return true;
    }
    values[index] = Py_NewRef(value);
    Py_DECREF(old);
    return true;
}

} // namespace

void AttributeCache::write(PyObject* object, PyObject* name, PyObject* value) {
    PyTypeObject* type = Py_TYPE(object);
    if (detail::layout_known && type->tp_setattro == PyObject_GenericSetAttr) {
        const Entry* entry = entries_.find(type, name);
        if (entry == nullptr || entry->version != type->tp_version_tag) {
            learn_if_plain(object, name);
            entry = entries_.find(type, name);
        }
        // The values array is only there for the types the cache learned.
        if (entry != nullptr && entry->version == type->tp_version_tag && entry->index >= 0) {
            PyObject** values = detail::instance_values(object);
            if (values != nullptr && !detail::is_data_descriptor(entry->shadow) &&
                store_in_values(values, entry->index, value)) {
                return;
            }
        }
    }
    check(PyObject_SetAttr(object, name, value));
}

// --- runs of attribute reads ---

std::size_t FieldCache::read(const void* site, PyObject* object, PyObject* const* names,
                             std::size_t count, Ref* out) noexcept {
    Entry* entry = nullptr;
    for (Entry& candidate : entries_) {
        if (candidate.site == site || candidate.site == nullptr) {
            entry = &candidate;
            break;
        }
    }
    PyTypeObject* type = Py_TYPE(object);
    if (entry == nullptr || count > max_fields || !has_instance_values(type)) return 0;
    if (entry->site != site || entry->type != type || entry->version != type->tp_version_tag) {
        learn(*entry, type, names, count);
        entry->site = site;
    }
    PyObject** values = detail::instance_values(object);
    if (entry->type != type || values == nullptr) return 0;
    for (std::size_t i = 0; i < entry->known; ++i) {
        PyObject* value = values[entry->index[i]];
        if (value == nullptr || detail::is_data_descriptor(entry->shadow[i])) return i;
        out[i] = Ref::borrow(value);
    }
    return entry->known;
}

// As AttributeCache::learn, name by name, up to the first that it cannot vouch for.
void FieldCache::learn(Entry& entry, PyTypeObject* type, PyObject* const* names,
                       std::size_t count) noexcept {
    entry.type = nullptr;
    entry.known = 0;
    for (std::size_t i = 0; i < count; ++i) {
        Py_ssize_t index = instance_slot(type, names[i], entry.shadow[i]);
        if (index < 0) break;
        entry.index[i] = static_cast<std::uint8_t>(index);
        entry.known = i + 1;
    }
    if (!PyType_HasFeature(type, Py_TPFLAGS_VALID_VERSION_TAG)) return;
    entry.type = type;
    entry.version = type->tp_version_tag;
}

// --- method lookups ---

namespace {

// Instances of `type` have no dictionary at all: nothing can shadow the type's attributes.
bool has_no_dict(PyTypeObject* type) noexcept {
    return type->tp_dictoffset == 0 && !PyType_HasFeature(type, Py_TPFLAGS_MANAGED_DICT);
}

} // namespace

// What _PyObject_GetMethod would find, kept when it is a method of the type that no instance
// of it can shadow as things stand.
void MethodCache::learn(PyObject* object, PyObject* name) noexcept {
    PyTypeObject* type = Py_TYPE(object);
    if (type->tp_getattro != PyObject_GenericGetAttr) return;
    PyObject* function = _PyType_Lookup(type, name);
    if (function == nullptr ||
        !PyType_HasFeature(Py_TYPE(function), Py_TPFLAGS_METHOD_DESCRIPTOR) ||
        !PyType_HasFeature(type, Py_TPFLAGS_VALID_VERSION_TAG)) {
        return;
    }
    const detail::SharedKeys* keys = nullptr;
    if (!has_no_dict(type)) {
        if (!has_instance_values(type) || detail::instance_values(object) == nullptr ||
            shared_key_index(type, name) >= 0) {
            return;
        }
        keys = detail::shared_keys(type);
        if (keys == nullptr) return;
    }
    entries_.remember(
        {type, type->tp_version_tag, name, function, keys, keys ? keys->dk_nentries : 0});
}

// A valid tag is never 0, and the lookup gives the type one where it can.
PyObject* MethodCache::on_type_slow(PyTypeObject* type, PyObject* name) noexcept {
    PyObject* found = _PyType_Lookup(type, name);
    if (PyType_HasFeature(type, Py_TPFLAGS_VALID_VERSION_TAG)) {
        type_entries_.remember({type, name, found, type->tp_version_tag});
    }
    return found;
}

// --- calls of plain classes ---

namespace {

// __init__ of `object`'s type called with `object` first, as slot_tp_init calls it.
Ref call_init(PyObject* object, PyObject** args, std::size_t nargs, PyObject* kwnames,
              PyObject* init_name) {
    PyObject* found = _PyType_Lookup(Py_TYPE(object), init_name);
    if (found == nullptr) {
        PyErr_SetObject(PyExc_AttributeError, init_name);
        throw PyError{};
    }
    Ref init = Ref::borrow(found);
    if (PyType_HasFeature(Py_TYPE(found), Py_TPFLAGS_METHOD_DESCRIPTOR)) {
        args[-1] = object;
        return Ref::steal(object_vectorcall(found, args - 1, nargs + 1, kwnames));
    }
    if (descrgetfunc get = Py_TYPE(found)->tp_descr_get) {
        init = Ref::steal(get(found, object, reinterpret_cast<PyObject*>(Py_TYPE(object))));
    }
    return Ref::steal(
        object_vectorcall(init.get(), args, nargs | PY_VECTORCALL_ARGUMENTS_OFFSET, kwnames));
}

} // namespace

Ref call_class(PyObject* cls, PyObject** args, std::size_t nargs, PyObject* kwnames,
               initproc init_slot, PyObject* init_name) {
    auto* type = reinterpret_cast<PyTypeObject*>(cls);
    if (init_slot == nullptr || Py_TYPE(cls) != &PyType_Type ||
        type->tp_new != PyBaseObject_Type.tp_new || type->tp_init != init_slot) {
        return Ref::steal(
            object_vectorcall(cls, args, nargs | PY_VECTORCALL_ARGUMENTS_OFFSET, kwnames));
    }
    // The generic call enters here too (_PyObject_MakeTpCall), so the recursion limit is met
    // at the same depth.
    if (Py_EnterRecursiveCall(" while calling a Python object")) throw PyError{};
    struct Leave {
        ~Leave() { Py_LeaveRecursiveCall(); }
    } leave;
    // object.__new__ checks its arguments only to refuse them where __init__ would not take
    // them; here __init__ takes them, so it is given none.
    Ref empty = Ref::steal(PyTuple_New(0));
    Ref object = Ref::steal(type->tp_new(type, empty.get(), nullptr));
    Ref result = call_init(object.get(), args, nargs, kwnames, init_name);
    if (result.get() != Py_None) {
        PyErr_Format(PyExc_TypeError, "__init__() should return None, not '%.200s'",
                     Py_TYPE(result.get())->tp_name);
        throw PyError{};
    }
    return object;
}

// --- the storage instance of a driver-level form ---

unsigned StandInStorage::version_as_made(PyObject* cls, PyObject* name) noexcept {
    auto* type = reinterpret_cast<PyTypeObject*>(cls);
    _PyType_Lookup(type, name); // a lookup gives the type its tag
    return PyType_HasFeature(type, Py_TPFLAGS_VALID_VERSION_TAG) ? type->tp_version_tag : 0;
}

Ref StandInStorage::attribute(PyObject* name, AttributeCache& cache) {
    if (unchanged()) {
        if (name == names_.driver) return Ref::borrow(driver_);
        if (name == names_.investigation_id) return Ref::borrow(investigation_id_);
    }
    return cache.read(instance(), name);
}

// object.__new__ and the stores of the module's __init__, which ran when the form began: the
// allocation whose checks passed then (the class may have been made abstract since), and the
// values straight into the instance's dictionary, whatever the class has gained since.
PyObject* StandInStorage::instance() {
    if (!made_) {
        Ref made = Ref::steal(type_->tp_alloc(type_, 0));
        Ref dict = Ref::steal(PyObject_GenericGetDict(made.get(), nullptr));
        check(PyDict_SetItem(dict.get(), names_.driver, driver_));
        check(PyDict_SetItem(dict.get(), names_.investigation_id, investigation_id_));
        made_ = std::move(made);
    }
    return made_.get();
}

StandInStorage::~StandInStorage() {
    if (made_ || type_->tp_version_tag == version_) return;
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    try {
        instance();
    } catch (const PyError&) {
        PyErr_Clear();
    }
    made_ = Ref(); // its end may run Python code, with the pending failure put aside
    PyErr_Restore(type, value, traceback);
}

// --- the import machinery, while __import__ is the original ---

namespace {

// The builtin `__import__` of an interpreter: a built-in function of that name whose module
// is the builtins module. No other object can be one: built-in functions cannot be made from
// Python, and the builtins module makes this one at start-up.
bool is_original_import(PyObject* import) {
    if (!PyCFunction_CheckExact(import)) return false;
    auto* function = reinterpret_cast<PyCFunctionObject*>(import);
    if (std::strcmp(function->m_ml->ml_name, "__import__") != 0) return false;
    PyObject* module = function->m_self;
    if (module == nullptr || !PyModule_CheckExact(module)) return false;
    PyModuleDef* definition = PyModule_GetDef(module);
    return definition != nullptr && definition->m_name != nullptr &&
           std::strcmp(definition->m_name, "builtins") == 0;
}

} // namespace

bool ImportCache::import_is_original(PyObject* builtins, PyObject* import_key) {
    if (builtins != builtins_ || detail::version_of(builtins) != builtins_version_) {
        const std::uint64_t version = detail::version_of(builtins);
        PyObject* import = PyDict_GetItemWithError(builtins, import_key);
        if (import == nullptr) {
            if (PyErr_Occurred()) throw PyError{};
            return false; // the generic path raises the ImportError
        }
        original_ = is_original_import(import);
        builtins_ = builtins;
        builtins_version_ = version;
    }
    return original_;
}

// What PyImport_ImportModuleLevelObject gives for `import name` (level 0, no from-list, no dot
// in the name) when sys.modules holds a module for the name whose __spec__._initializing is
// False: that module, with nothing else done.
Ref ImportCache::loaded(PyObject* builtins, PyObject* import_key, PyObject* name) {
    if (!PyDict_CheckExact(builtins) || !import_is_original(builtins, import_key)) return Ref();
    PyObject* modules = PyImport_GetModuleDict();
    if (modules == nullptr || !PyDict_CheckExact(modules)) return Ref();
    if (modules != modules_ || detail::version_of(modules) != modules_version_ || name != name_) {
        modules_ = nullptr; // forgotten until all of it is known again
        if (PyUnicode_FindChar(name, '.', 0, PyUnicode_GET_LENGTH(name), 1) != -1) return Ref();
        const std::uint64_t version = detail::version_of(modules);
        PyObject* module = PyDict_GetItemWithError(modules, name);
        if (module == nullptr || !PyModule_CheckExact(module)) {
            if (PyErr_Occurred()) throw PyError{};
            return Ref();
        }
        modules_ = modules;
        modules_version_ = version;
        name_ = name;
        module_ = module;
        module_dict_ = nullptr;
    }
    // A module's class may change without sys.modules: another class reads __spec__ its own way.
    if (!PyModule_CheckExact(module_)) return Ref();
    PyObject* dict = detail::module_dict(module_);
    if (dict == nullptr) return Ref();
    if (dict != module_dict_ || detail::version_of(dict) != module_dict_version_) {
        module_dict_ = nullptr;
        const std::uint64_t version = detail::version_of(dict);
        PyObject* spec = PyDict_GetItemWithError(dict, spec_key_);
        if (spec == nullptr) {
            if (PyErr_Occurred()) throw PyError{};
            return Ref();
        }
        module_dict_ = dict;
        module_dict_version_ = version;
        spec_ = spec;
    }
    // Read at every import: a spec's attributes change without its module's dictionary.
    if (attributes_.peek(spec_, initializing_key_) != Py_False) return Ref();
    return Ref::borrow(module_);
}

Ref import_name(PyObject* builtins, PyObject* import_key, PyObject* name, PyObject* globals,
                PyObject* locals, PyObject* fromlist, ImportCache* cache) {
    if (fromlist == nullptr) fromlist = Py_None;
    if (cache != nullptr && fromlist == Py_None) {
        if (Ref module = cache->loaded(builtins, import_key, name)) return module;
    }
    PyObject* import = PyDict_GetItemWithError(builtins, import_key);
    if (import == nullptr) {
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_ImportError, "__import__ not found");
        throw PyError{};
    }
    if (is_original_import(import)) {
        return Ref::steal(PyImport_ImportModuleLevelObject(name, globals, locals, fromlist, 0));
    }
    Ref keep = Ref::borrow(import); // the call may replace builtins.__import__
    Ref level = Ref::steal(PyLong_FromLong(0));
    PyObject* args[] = {name, globals, locals, fromlist, level.get()};
    return Ref::steal(object_vectorcall(import, args, 5, nullptr));
}

} // namespace graph
