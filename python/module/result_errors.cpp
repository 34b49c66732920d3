/*
 * Turns a failing result code into a Python exception: raiseResult picks the exception type from
 * bits of the code, and describeResult words the message for the library's own error class.
 */
#include "result_errors.h"

#include <pybind11/pybind11.h>

#include <cerrno>
#include <cstdio>

#include "file_stream.h"
#include "rawmill/rawmill.h"

namespace py = pybind11;

namespace rawmill_python {

std::string describeResult(int32_t code) {
    char hex[16];
    // The cast prints a negative code by its bit pattern: -1 becomes 0xFFFFFFFF.
    std::snprintf(hex, sizeof hex, "0x%X", static_cast<uint32_t>(code));
    return std::string(rawmill_result_name(code)) + " (" + hex +
           "): " + rawmill_result_explanation(code);
}

void raiseResult(int32_t code, const std::string& label) {
    if ((code & 0x7F000000) == rawmill_tool::kFileStreamFailure) {
        // The Python call below reads errno, so the low 16 bits go there first; ENOENT gives
        // FileNotFoundError.
        errno = code & 0xFFFF;
        PyErr_SetFromErrnoWithFilename(PyExc_OSError, label.c_str());
        throw py::error_already_set();
    }
    const py::object error = py::module_::import("rawmill._errors").attr("Error");
    PyErr_SetObject(
        error.ptr(),
        error(label + ": " + describeResult(code), code, rawmill_result_name(code)).ptr());
    throw py::error_already_set();
}

}  // namespace rawmill_python
