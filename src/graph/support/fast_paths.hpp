// Shortcuts through the interpreter's generic paths, each beside the path it stands for and
// mostly the interpreter's own (its specialised LOAD_METHOD, LOAD_GLOBAL, LOAD_ATTR and
// STORE_ATTR, its import fast path). A shortcut gives exactly what the generic path would give
// at that moment, or steps aside for it: its guards are what the generic path's outcome
// depends on (method descriptors, type and dictionary version tags, the original __import__,
// the slots of a class). Everything that depends on the interpreter's version lives in this
// file and its .cpp.
#pragma once

#include "support/ref.hpp"

#include <array>
#include <cstdint>
#include <initializer_list>

namespace graph {

class Arg;
class MethodCache;

namespace detail {

// The instance's values array, or nullptr once its dictionary was made: 3.11 keeps the pointer
// four words before the object, below the garbage collector's header. Only read for types
// known to have a managed dictionary.
inline PyObject** instance_values(PyObject* object) noexcept {
#if PY_VERSION_HEX >= 0x030B0000 && PY_VERSION_HEX < 0x030C0000
    return *(reinterpret_cast<PyObject***>(object) - 4);
#else
    (void)object;
    return nullptr;
#endif
}

#if PY_VERSION_HEX >= 0x030B0000 && PY_VERSION_HEX < 0x030C0000
inline constexpr bool layout_known = true;
#else
inline constexpr bool layout_known = false;
#endif

// The shared keys of a type's instances, as 3.11 lays them out (Objects/dictobject.c): the
// header, the hash index of 2**dk_log2_index_bytes bytes, then (key, value) entries in
// insertion order, whose positions are the positions in each instance's values array.
struct SharedKeys {
    Py_ssize_t dk_refcnt;
    std::uint8_t dk_log2_size;
    std::uint8_t dk_log2_index_bytes;
    std::uint8_t dk_kind;
    std::uint32_t dk_version;
    Py_ssize_t dk_usable;
    Py_ssize_t dk_nentries;
    char dk_indices[1];
};
inline constexpr std::uint8_t split_keys = 2; // DICT_KEYS_SPLIT

// The shared keys of a heap type whose instances keep inline values, or nullptr.
inline const SharedKeys* shared_keys(PyTypeObject* type) noexcept {
    if (!layout_known) return nullptr;
    auto* keys = reinterpret_cast<const SharedKeys*>(
        reinterpret_cast<PyHeapTypeObject*>(type)->ht_cached_keys);
    return keys != nullptr && keys->dk_kind == split_keys ? keys : nullptr;
}

// The dictionary of an exact module (nullptr once the collector cleared it): 3.11's
// PyModule_GetDict without the call.
inline PyObject* module_dict(PyObject* module) noexcept {
#if PY_VERSION_HEX >= 0x030B0000 && PY_VERSION_HEX < 0x030C0000
    struct ModuleLayout {
        PyObject_HEAD PyObject* md_dict;
    };
    return reinterpret_cast<ModuleLayout*>(module)->md_dict;
#else
    return PyModule_GetDict(module);
#endif
}

// Whether the class attribute `shadow` (nullptr: none) comes before an instance's own value, as
// a data descriptor does; its type may gain or lose a __set__, so this is asked at each use.
inline bool is_data_descriptor(PyObject* shadow) noexcept {
    return shadow != nullptr && Py_TYPE(shadow)->tp_descr_set != nullptr;
}

// Every change to a dictionary gives it a new tag, unique in the process (3.11's
// ma_version_tag), so an unchanged tag means an unchanged dictionary.
inline std::uint64_t version_of(PyObject* dict) noexcept {
    return reinterpret_cast<PyDictObject*>(dict)->ma_version_tag;
}

// The slot of a (type, name) pair in a cache of 2**bits slots, by Fibonacci hashing: the
// pointers' low bits are alike, the product's high bits are not.
inline std::size_t cache_slot(PyTypeObject* type, PyObject* name, unsigned bits) noexcept {
    auto mix = reinterpret_cast<std::uintptr_t>(type) * 31 + reinterpret_cast<std::uintptr_t>(name);
    return static_cast<std::size_t>((mix * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}

/// Entries found by their (type, name) pair, two to a slot: a new pair displaces the older of
/// the two, so two pairs that hash alike do not keep evicting each other.
template <class Entry, unsigned Bits> class PairTable {
public:
    const Entry* find(PyTypeObject* type, PyObject* name) const noexcept {
        const Entry* pair = &entries_[2 * cache_slot(type, name, Bits)];
        if (pair[0].type == type && pair[0].name == name) return &pair[0];
        if (pair[1].type == type && pair[1].name == name) return &pair[1];
        return nullptr;
    }

    void remember(const Entry& entry) noexcept {
        Entry* pair = &entries_[2 * cache_slot(entry.type, entry.name, Bits)];
        if (pair[1].type == entry.type && pair[1].name == entry.name) {
            pair[1] = entry;
            return;
        }
        if (!(pair[0].type == entry.type && pair[0].name == entry.name)) pair[1] = pair[0];
        pair[0] = entry;
    }

private:
    std::array<Entry, std::size_t{2} << Bits> entries_{};
};

} // namespace detail

/// PyObject_Vectorcall(callable, args, nargsf, kwnames); a Python function through its own
/// vectorcall at once, as the interpreter's CALL enters one, without the check of the result
/// against the error indicator that PyObject_Vectorcall makes for C functions (a Python
/// function's result always agrees with it).
inline PyObject* object_vectorcall(PyObject* callable, PyObject* const* args, std::size_t nargsf,
                                   PyObject* kwnames) {
    if (PyFunction_Check(callable)) {
        return reinterpret_cast<PyFunctionObject*>(callable)->vectorcall(callable, args, nargsf,
                                                                         kwnames);
    }
    return PyObject_Vectorcall(callable, args, nargsf, kwnames);
}

/// PyObject_IsTrue(object): for the exact built-in types that the items hold (None, bool, str,
/// list, tuple, dict) the answer of the type's own slot, without the call; -1 with an error set
/// when the generic test fails.
inline int object_is_true(PyObject* object) {
    if (object == Py_True) return 1;
    if (object == Py_False || object == Py_None) return 0;
    if (PyUnicode_CheckExact(object)) return PyUnicode_GET_LENGTH(object) != 0;
    if (PyList_CheckExact(object) || PyTuple_CheckExact(object)) return Py_SIZE(object) != 0;
    if (PyDict_CheckExact(object)) return PyDict_GET_SIZE(object) != 0;
    return PyObject_IsTrue(object);
}

/// `object.name` read to be called, as LOAD_METHOD reads it: a function found on the type that
/// binds as a method (and is not shadowed by the instance) is kept unbound and called with
/// `object` in the first argument slot; anything else is the attribute itself, bound as usual.
class Method {
public:
    /// With `cache` remembering what the lookup found for `object`'s type.
    Method(PyObject* object, PyObject* name, MethodCache& cache);

    /// The special method `name` of `object`'s type, as the with statement looks it up (never
    /// on the instance, with `cache` remembering it for the type) and bound at once, a function
    /// kept unbound instead; TypeError `missing` (formatted with the type's name) when the type
    /// has none.
    static Method special(PyObject* object, PyObject* name, const char* missing,
                          MethodCache& cache);

    /// The call with positional `args`.
    Ref operator()(std::initializer_list<Arg> args = {}) const;

    /// `object.name(args)`: looked up as by the constructor, then called at once.
    static Ref call(PyObject* object, PyObject* name, MethodCache& cache,
                    std::initializer_list<Arg> args);

    /// The call with `nargs` positional arguments and then one value per name in `kwnames`, at
    /// `args`; `args[-1]` must be free for the receiver (PY_VECTORCALL_ARGUMENTS_OFFSET).
    Ref vectorcall(PyObject** args, std::size_t nargs, PyObject* kwnames) const;

    /// The call with positional `args` and the items of the dictionary `keywords` (or nullptr)
    /// by keyword, as `f(*args, **keywords)`.
    Ref call_dict(std::initializer_list<Arg> args, PyObject* keywords) const;

private:
    Method() = default;
    Method(PyObject* object, PyObject* name); // the generic lookup
    static Method looked_up(PyObject* object, PyObject* name, MethodCache& cache);

    Ref callable_;
    Ref self_; // empty when callable_ is already bound
};

/// Lookups remembered by the dictionary version tags that guard them, as LOAD_GLOBAL and
/// LOAD_ATTR_MODULE remember theirs. One per module object; a few names each.
class LookupCache {
public:
    /// The module global `name` now: `globals`, then `builtins`; NameError when in neither.
    Ref global(PyObject* globals, PyObject* builtins, PyObject* name) {
        const Entry* entry = entries_.find(nullptr, name);
        if (entry != nullptr && entry->dict == globals && entry->fallback == builtins &&
            entry->version == detail::version_of(globals) &&
            entry->fallback_version == detail::version_of(builtins)) {
            return Ref::borrow(entry->value);
        }
        return global_slow(globals, builtins, name);
    }

    /// `module.name`.
    Ref attribute(PyObject* module, PyObject* name) {
        PyObject* dict = PyModule_CheckExact(module) ? detail::module_dict(module) : nullptr;
        const Entry* entry = dict != nullptr ? entries_.find(nullptr, name) : nullptr;
        // An entry without a fallback is a module attribute's, not a global's found there.
        if (entry != nullptr && entry->dict == dict && entry->fallback == nullptr &&
            entry->version == detail::version_of(dict)) {
            return Ref::borrow(entry->value);
        }
        return attribute_slow(module, dict, name);
    }

private:
    struct Entry {
        PyTypeObject* type = nullptr; // unused: entries are found by name alone
        PyObject* name = nullptr;     // interned, owned by the module object's names
        PyObject* dict = nullptr;
        std::uint64_t version = 0;
        PyObject* fallback = nullptr; // the builtins, for a global
        std::uint64_t fallback_version = 0;
        PyObject* value = nullptr; // borrowed: the dictionaries hold it while the tags match
    };
    Ref global_slow(PyObject* globals, PyObject* builtins, PyObject* name);
    Ref attribute_slow(PyObject* module, PyObject* dict, PyObject* name);

    detail::PairTable<Entry, 3> entries_;
};

/// Method lookups remembered by type version, as LOAD_METHOD_NO_DICT and
/// LOAD_METHOD_WITH_VALUES remember them: a function of the type that binds as a method, for
/// instances that have no dictionary, or whose values do not hold the name (the type's shared
/// keys have not grown since the name was found missing from them). One per module object.
class MethodCache {
public:
    /// The function that `object.name` calls with `object` in the first argument slot, when
    /// the cache vouches for it; otherwise nullptr. Borrowed.
    PyObject* unbound(PyObject* object, PyObject* name) const noexcept {
        PyTypeObject* type = Py_TYPE(object);
        const Entry* entry = entries_.find(type, name);
        if (entry == nullptr || entry->version != type->tp_version_tag) return nullptr;
        if (entry->keys == nullptr) return entry->function;
        const detail::SharedKeys* keys = detail::shared_keys(type);
        if (keys == entry->keys && keys->dk_nentries == entry->keys_entries &&
            detail::instance_values(object) != nullptr) {
            return entry->function;
        }
        return nullptr;
    }

    /// Remembers what `object.name` finds, when the cache can vouch for it later.
    void learn(PyObject* object, PyObject* name) noexcept;

    /// `name` looked up on `type` and its bases alone (_PyType_Lookup), as special methods are:
    /// what the type's version tag vouches for. Borrowed; nullptr when none has it.
    PyObject* on_type(PyTypeObject* type, PyObject* name) noexcept {
        const TypeEntry* entry = type_entries_.find(type, name);
        if (entry != nullptr && entry->version == type->tp_version_tag) return entry->found;
        return on_type_slow(type, name);
    }

private:
    struct Entry {
        PyTypeObject* type = nullptr;
        unsigned version = 0;
        PyObject* name = nullptr;
        PyObject* function = nullptr; // held by the type while the version matches
        // The shared keys of instances that keep inline values and their entry count when the
        // name was found missing from them; nullptr for instances without a dictionary.
        const detail::SharedKeys* keys = nullptr;
        Py_ssize_t keys_entries = 0;
    };

    struct TypeEntry {
        PyTypeObject* type = nullptr;
        PyObject* name = nullptr;
        PyObject* found = nullptr; // held by the type while the version matches
        unsigned version = 0;
    };
    PyObject* on_type_slow(PyTypeObject* type, PyObject* name) noexcept;

    detail::PairTable<Entry, 7> entries_;
    detail::PairTable<TypeEntry, 4> type_entries_;
};

inline Method::Method(PyObject* object, PyObject* name, MethodCache& cache) {
    if (PyObject* function = cache.unbound(object, name)) {
        callable_ = Ref::borrow(function);
        self_ = Ref::borrow(object);
    } else {
        *this = looked_up(object, name, cache);
    }
}

/// Attribute reads of instances whose attributes live in the values array of their managed
/// dictionary, remembered by type version as LOAD_ATTR_INSTANCE_VALUE remembers them: the slot
/// of a name in the type's shared keys, valid while the type's version tag is unchanged, the
/// instance's values were never turned into a dictionary, and the slot holds a value. Anything
/// else (slots, properties, __getattr__, a deleted attribute, another interpreter version) is
/// the generic read. One per module object.
class AttributeCache {
public:
    /// `object.name`.
    Ref read(PyObject* object, PyObject* name) {
        if (const Entry* entry = current(object, name)) {
            if (entry->index < 0) {
                if (detail::is_data_descriptor(entry->shadow)) return generic_read(object, name);
            } else if (PyObject* value = in_values(*entry, object)) {
                return Ref::borrow(value);
            }
        }
        return read_and_learn(object, name);
    }

    /// `object.name = value`, as STORE_ATTR_INSTANCE_VALUE stores it where the cache vouches
    /// for the slot, else by the generic path.
    void write(PyObject* object, PyObject* name, PyObject* value);

    /// `object.name` when the cache vouches for it, else nullptr (and the cache learns the
    /// pair); never runs Python code. Borrowed.
    PyObject* peek(PyObject* object, PyObject* name) noexcept {
        if (const Entry* entry = current(object, name)) {
            if (entry->index >= 0) return in_values(*entry, object);
            if (detail::is_data_descriptor(entry->shadow)) return nullptr;
        }
        learn_if_plain(object, name);
        return nullptr;
    }

private:
    struct Entry {
        PyTypeObject* type = nullptr;
        unsigned version = 0;
        PyObject* name = nullptr;
        // The class attribute of that name, if any, held by the type while the version matches;
        // its type is read at each use, as an object's class may be changed.
        PyObject* shadow = nullptr;
        // The slot in the values, or -1 where `shadow` is a data descriptor, which the generic
        // read asks without the cache learning the pair again at every read (an enum's `value`).
        Py_ssize_t index = 0;
    };
    // A learned entry's version is a valid tag, never 0; a type whose attributes change gets a
    // new one.
    const Entry* current(PyObject* object, PyObject* name) const noexcept {
        PyTypeObject* type = Py_TYPE(object);
        const Entry* entry = entries_.find(type, name);
        return entry != nullptr && entry->version == type->tp_version_tag ? entry : nullptr;
    }
    // The value in the entry's slot while no data descriptor comes first, else nullptr.
    static PyObject* in_values(const Entry& entry, PyObject* object) noexcept {
        PyObject** values = detail::instance_values(object);
        return values != nullptr && !detail::is_data_descriptor(entry.shadow) ? values[entry.index]
                                                                              : nullptr;
    }
    static Ref generic_read(PyObject* object, PyObject* name);
    Ref read_and_learn(PyObject* object, PyObject* name);
    void learn_if_plain(PyObject* object, PyObject* name) noexcept;
    void learn(PyTypeObject* type, PyObject* name) noexcept;

    detail::PairTable<Entry, 8> entries_;
};

/// Runs of attribute reads from one item at one place of an operation (`item.a`, `item.b`, ...),
/// remembered per place by type version as one entry for the whole run: where the type's
/// shared keys hold each name. The reads are those of the attribute cache, made together. One
/// per module object.
class FieldCache {
public:
    static constexpr std::size_t max_fields = 16;

    /// Reads `object.<names[i]>` into `out[i]`, in order, for as many leading names as the
    /// entry of `site` vouches for, and returns how many; never runs Python code. The caller
    /// reads the rest, one by one.
    std::size_t read(const void* site, PyObject* object, PyObject* const* names, std::size_t count,
                     Ref* out) noexcept;

private:
    struct Entry {
        const void* site = nullptr;
        PyTypeObject* type = nullptr;
        unsigned version = 0;
        std::size_t known = 0; // the leading names that the entry holds
        std::array<std::uint8_t, max_fields> index{};
        std::array<PyObject*, max_fields> shadow{}; // class attributes, as AttributeCache's
    };
    void learn(Entry& entry, PyTypeObject* type, PyObject* const* names,
               std::size_t count) noexcept;

    std::array<Entry, 8> entries_{};
};

/// `cls(...)` for a plain class, made in the steps of type.__call__ (object.__new__, then the
/// type's __init__ with the instance in the first argument slot) without the argument tuple
/// and keyword dictionary that type.__call__ builds and __init__ takes apart again. Plain: its
/// metaclass is `type`, its __new__ is object's and its __init__ a Python-level one (the slot
/// that `init_slot` names, taken from a class that defines __init__). Anything else, or
/// `init_slot` unknown, is the generic call. Arguments as Method::vectorcall takes them.
Ref call_class(PyObject* cls, PyObject** args, std::size_t nargs, PyObject* kwnames,
               initproc init_slot, PyObject* init_name);

/// The instance `GraphStorage(driver, investigation_id)` of a driver-level form, which nothing
/// but the method called on it can see. While the class is the one the module made, with the
/// version tag it had then (its __new__, __init__, methods and attribute rules all the module's
/// own, so a fresh instance holds just the two values under their names), the method runs on the
/// two values and no instance is made. Should the class change while the call runs, the instance
/// is made at that moment, holding what the module's __init__ had stored, and from then on every
/// read goes to it as to any instance.
class StandInStorage {
public:
    struct Names {
        PyObject* driver;
        PyObject* investigation_id;
    };

    /// The version tag of the class the module has just made, given now by a lookup of `name`
    /// (0 where it gets none); any change to the class takes it away.
    static unsigned version_as_made(PyObject* cls, PyObject* name) noexcept;

    /// Whether `cls` is `made`, the module's class, with the `version` it had when made. `made`
    /// is only compared: an object now at its address is that class only if it is a type with
    /// that tag, as tags are never given twice.
    static bool stands_for(PyObject* cls, PyObject* made, unsigned version) noexcept {
        return cls == made && version != 0 && PyType_Check(cls) &&
               reinterpret_cast<PyTypeObject*>(cls)->tp_version_tag == version;
    }

    /// For `cls(driver, investigation_id)`, where stands_for(cls, ...) holds; all borrowed, and
    /// held by the form for the call.
    StandInStorage(PyObject* cls, Names names, PyObject* driver,
                   PyObject* investigation_id) noexcept
        : type_(reinterpret_cast<PyTypeObject*>(cls)), version_(type_->tp_version_tag),
          names_(names), driver_(driver), investigation_id_(investigation_id) {}

    /// Where the class changed after the last read, the instance is made and let go now, as the
    /// form's own would end (the class may have gained a __del__).
    ~StandInStorage();
    StandInStorage(const StandInStorage&) = delete;
    StandInStorage& operator=(const StandInStorage&) = delete;

    /// `instance.name`, for the names the methods read from their instance.
    Ref attribute(PyObject* name, AttributeCache& cache);

    /// The function that `instance.name(...)` calls with the instance first, while no instance
    /// is made and the class is unchanged; else nullptr. Borrowed: the class holds it.
    PyObject* unbound_method(PyObject* name) const noexcept {
        return unchanged() ? _PyType_Lookup(type_, name) : nullptr;
    }

    /// The instance, made now if it was not yet.
    PyObject* instance();

private:
    bool unchanged() const noexcept { return !made_ && type_->tp_version_tag == version_; }

    PyTypeObject* type_;
    unsigned version_;
    Names names_;
    PyObject* driver_;
    PyObject* investigation_id_;
    Ref made_;
};

/// `import name` of a loaded top-level module while the builtins' `__import__` is the
/// original, as the import machinery answers it from sys.modules, with the lookups on the way
/// remembered by the version tags of the dictionaries they read. One per module object; it
/// remembers one name (the operations import only `json`).
class ImportCache {
public:
    ImportCache(PyObject* spec_key, PyObject* initializing_key, AttributeCache& attributes)
        : spec_key_(spec_key), initializing_key_(initializing_key), attributes_(attributes) {}

    /// sys.modules[name] when `__import__` of `builtins` is the original, the name has no dot,
    /// and that entry is a module whose __spec__._initializing is False; otherwise empty (and
    /// the import machinery decides, waiting for a module that another thread initializes).
    Ref loaded(PyObject* builtins, PyObject* import_key, PyObject* name);

private:
    bool import_is_original(PyObject* builtins, PyObject* import_key);

    PyObject* spec_key_;         // "__spec__"
    PyObject* initializing_key_; // "_initializing"
    AttributeCache& attributes_;
    // Each borrowed, and valid while the tag of the dictionary it came from is unchanged.
    PyObject* builtins_ = nullptr;
    std::uint64_t builtins_version_ = 0;
    bool original_ = false;
    PyObject* modules_ = nullptr;
    std::uint64_t modules_version_ = 0;
    PyObject* name_ = nullptr;
    PyObject* module_ = nullptr;
    PyObject* module_dict_ = nullptr;
    std::uint64_t module_dict_version_ = 0;
    PyObject* spec_ = nullptr;
};

/// `import name` as IMPORT_NAME runs it: through `__import__` of `builtins` (which a host may
/// replace), with `globals`, `locals`, `fromlist` (None for a plain import) and level 0. While
/// that is the original builtin it goes to the import machinery directly, as the interpreter
/// does, skipping the builtin's argument parsing; with `cache`, a plain import of a loaded
/// module is taken from sys.modules as that machinery would take it.
Ref import_name(PyObject* builtins, PyObject* import_key, PyObject* name, PyObject* globals,
                PyObject* locals, PyObject* fromlist, ImportCache* cache = nullptr);

} // namespace graph
