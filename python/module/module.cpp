// rawmill._rawmill: the extension under the Python package `rawmill`, which gives it its
// keyword interface; the functions here take the option words already made.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "call_watch.h"
#include "container_calls.h"
#include "develop_call.h"
#include "file_checks.h"
#include "rawmill/rawmill.h"

namespace py = pybind11;
using namespace pybind11::literals;

namespace rawmill_python {

namespace {

// Packs the options shared by develop and develop_to_file into one value. The parameters come by
// value and are moved on, so the word list is not copied again and the references to the Python
// object and the flag simply change hands.
DevelopArguments argumentsOf(std::vector<std::string> words, int threads, py::object progress,
                             std::shared_ptr<StopFlag> stop) {
    return DevelopArguments{std::move(words), threads, std::move(progress), std::move(stop)};
}

// The tool's refusals before a batch: an output that is an input, two outputs on one file.
void checkDistinct(const std::vector<std::string>& inputs,
                   const std::vector<std::string>& outputs) {
    std::vector<rawmill_tool::NamedFile> in, out;
    for (const std::string& path : inputs) {
        in.push_back({path, "input"});
    }
    for (const std::string& path : outputs) {
        out.push_back({path, "output"});
    }
    // The check fills `error` when it answers false, and that text becomes the message of the
    // ValueError.
    if (std::string error; !rawmill_tool::checkDistinctFiles(in, out, error)) {
        throw py::value_error(error);
    }
}

}  // namespace

}  // namespace rawmill_python

// The name must match the extension's file name, because Python looks for the init function
// PyInit__rawmill. Functions whose signature already suits Python are bound by address; the others
// go through a lambda that adapts arguments or results.
PYBIND11_MODULE(_rawmill, m) {
    using namespace rawmill_python;
    m.doc() = "The extension under the rawmill package; use the package's functions.";
    m.attr("__version__") = rawmill_version();

    // The holder is a shared_ptr because the calls below take the flag as one: a call then keeps
    // its flag alive even if Python drops its last reference meanwhile.
    py::class_<StopFlag, std::shared_ptr<StopFlag>>(
        m, "StopFlag", "Stops the calls it is given, from any thread, at their next row.")
        .def(py::init<>())
        .def("set", &StopFlag::set, "Asks the calls to stop.")
        .def_property_readonly("is_set", &StopFlag::isSet);

    // Through pybind11/stl.h `words` accepts a list or a tuple of str, while a bare str is refused
    // instead of being split into characters. A missing `stop` arrives as a null pointer, a
    // missing `progress` as the None object. `source` is borrowed and lives as long as the call's
    // arguments.
    m.def(
        "develop",
        [](py::handle source, std::vector<std::string> words, int threads, py::object progress,
           std::shared_ptr<StopFlag> stop) {
            return developToArray(source, argumentsOf(std::move(words), threads,
                                                      std::move(progress), std::move(stop)));
        },
        "source"_a, "words"_a, "threads"_a = 0, "progress"_a = py::none(), "stop"_a = nullptr,
        "The picture as a (rows, columns, 3) array; `words` are rawmill develop's options.");
    m.def(
        "develop_to_file",
        [](py::handle source, const std::string& output, const std::string& format,
           std::vector<std::string> words, int threads, py::object progress,
           std::shared_ptr<StopFlag> stop) {
            developToFile(
                source, output, format,
                argumentsOf(std::move(words), threads, std::move(progress), std::move(stop)));
        },
        "source"_a, "output"_a, "format"_a, "words"_a, "threads"_a = 0, "progress"_a = py::none(),
        "stop"_a = nullptr,
        "Develops into the picture file `output` as rawmill develop writes it.");
    m.def("check_develop_words", &checkDevelopWords, "words"_a, "format"_a = "",
          "Raises ValueError for option words rawmill develop refuses, and for a picture format "
          "that cannot hold what they develop.");
    m.def("info", &readInfo, "source"_a, "What rawmill info --json says, as a dict.");
    m.def("decode", &decodePlane, "source"_a, "stage"_a = "borders",
          "The sensor plane as a (height, width) uint16 array.");
    // The code is signed: an int outside the int32 range raises TypeError before the lambda runs.
    // A code written 0x80000000 therefore has to be passed as -2147483648, not as 2147483648.
    m.def(
        "result_name", [](int32_t code) { return std::string(rawmill_result_name(code)); },
        "code"_a, "The library's short name of a result code.");
    m.def(
        "result_explanation",
        [](int32_t code) { return std::string(rawmill_result_explanation(code)); }, "code"_a,
        "One line on what a result code means.");
    m.def("check_distinct_files", &checkDistinct, "inputs"_a, "outputs"_a,
          "Raises ValueError for an output that is an input or two outputs on one file.");
}
