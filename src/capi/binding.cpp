// binding.cpp - argument binding with the system's messages for wrong calls.
//
// Functions with one parameter take exactly one positional argument, those
// without parameters take none; both refuse keywords before they count.
// Functions with several parameters take them by position or by name:
// positional arguments first, then every parameter still missing is looked
// up among the keywords in parameter order (a missing required one is
// reported with the count of the parameters before it), and only then are
// leftover keywords examined for the precise complaint.
#include "binding.h"

namespace capi {
namespace {

Py_ssize_t keyword_count(PyObject *kwargs) { return kwargs ? PyDict_Size(kwargs) : 0; }

int raise_count_error(const FunctionDef &def, Py_ssize_t given) {
    const Py_ssize_t min = def.nrequired, max = def.nparams;
    const char *qualifier = given < min ? "at least" : "at most";
    const Py_ssize_t expected = given < min ? min : max;
    if (min == max)
        qualifier = "exactly";
    PyErr_Format(PyExc_TypeError, "%.200s() takes %.8s %zd positional argument%.1s (%zd given)", def.name,
                 qualifier, expected, expected == 1 ? "" : "s", given);
    return -1;
}

int raise_no_keywords(const FunctionDef &def) {
    PyErr_Format(PyExc_TypeError, "%.200s() takes no keyword arguments", def.name);
    return -1;
}

// Index of the parameter in [from, to) named by the str `key`, or -1.
int find_parameter(const FunctionDef &def, PyObject *key, int from, int to) {
    for (int i = from; i < to; ++i) {
        if (PyUnicode_CompareWithASCIIString(key, def.names[i]) == 0)
            return i;
    }
    return -1;
}

// Called when some keywords named no parameter that was still open: finds
// the first such keyword, in the order the caller gave them.
int raise_for_leftover_keyword(const FunctionDef &def, Py_ssize_t npos, PyObject *kwargs) {
    Py_ssize_t pos = 0;
    PyObject *key = nullptr, *value = nullptr;
    while (PyDict_Next(kwargs, &pos, &key, &value)) {
        if (!PyUnicode_Check(key)) {
            PyErr_Format(PyExc_TypeError, "%.200s() keywords must be strings", def.name);
            return -1;
        }
        if (find_parameter(def, key, static_cast<int>(npos), def.nparams) >= 0)
            continue;
        if (find_parameter(def, key, 0, static_cast<int>(npos)) >= 0)
            PyErr_Format(PyExc_TypeError, "%s() got multiple values for keyword argument '%U'", def.name, key);
        else
            PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", def.name, key);
        return -1;
    }
    // Unreachable for a well-formed dict; keep the contract of returning an error.
    PyErr_Format(PyExc_TypeError, "%.200s() got an unexpected keyword argument", def.name);
    return -1;
}

PyObject *keyword_value(PyObject *kwargs, const char *name) {
    // The keys are compared by value: a caller's key need not be interned.
    Py_ssize_t pos = 0;
    PyObject *key = nullptr, *value = nullptr;
    while (PyDict_Next(kwargs, &pos, &key, &value)) {
        if (PyUnicode_Check(key) && PyUnicode_CompareWithASCIIString(key, name) == 0)
            return value;
    }
    return nullptr;
}

int bind_several(const FunctionDef &def, PyObject *defaults, PyObject *args, PyObject *kwargs, PyObject **out) {
    const Py_ssize_t npos = PyTuple_GET_SIZE(args);
    const Py_ssize_t nkw = keyword_count(kwargs);
    if (npos > def.nparams || (nkw == 0 && npos < def.nrequired))
        return raise_count_error(def, npos);
    for (Py_ssize_t i = 0; i < def.nparams; ++i)
        out[i] = i < npos ? PyTuple_GET_ITEM(args, i) : nullptr;
    if (nkw > 0) {
        Py_ssize_t left = nkw;
        for (Py_ssize_t i = npos; i < def.nparams; ++i) {
            if (left == 0 && i >= def.nrequired)
                break;
            PyObject *value = left > 0 ? keyword_value(kwargs, def.names[i]) : nullptr;
            if (value) {
                out[i] = value;
                --left;
            } else if (i < def.nrequired) {
                return raise_count_error(def, i);
            }
        }
        if (left > 0)
            return raise_for_leftover_keyword(def, npos, kwargs);
    }
    for (Py_ssize_t i = def.nrequired; i < def.nparams; ++i) {
        if (!out[i])
            out[i] = PyTuple_GET_ITEM(defaults, i - def.nrequired);
    }
    return 0;
}

int check_text_parameters(const FunctionDef &def, PyObject *const *argv) {
    if (!def.text_mask)
        return 0;
    for (int i = 0; i < def.nparams; ++i) {
        if (!(def.text_mask & (1u << i)))
            continue;
        PyObject *value = argv[i];
        if (Py_TYPE(value) != &PyUnicode_Type && value != Py_None) {
            raise_text_type_error(def.names[i], value);
            return -1;
        }
    }
    return 0;
}

} // namespace

void raise_text_type_error(const char *param, PyObject *given) {
    PyErr_Format(PyExc_TypeError, "Argument '%.200s' has incorrect type (expected %.200s, got %.200s)", param,
                 PyUnicode_Type.tp_name, Py_TYPE(given)->tp_name);
}

int bind_arguments(const FunctionDef &def, PyObject *defaults, PyObject *args, PyObject *kwargs, PyObject **out) {
    const Py_ssize_t npos = PyTuple_GET_SIZE(args);
    if (def.nparams <= 1) {
        if (keyword_count(kwargs) > 0)
            return raise_no_keywords(def);
        if (npos != def.nparams) {
            if (def.nparams == 0)
                PyErr_Format(PyExc_TypeError, "%.200s() takes no arguments (%zd given)", def.name, npos);
            else
                PyErr_Format(PyExc_TypeError, "%.200s() takes exactly one argument (%zd given)", def.name, npos);
            return -1;
        }
        if (npos == 1)
            out[0] = PyTuple_GET_ITEM(args, 0);
    } else if (bind_several(def, defaults, args, kwargs, out) < 0) {
        return -1;
    }
    return check_text_parameters(def, out);
}

} // namespace capi
