#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <memory>
#include <string>
#include <vector>

#include "call_watch.h"

namespace rawmill_python {

// What a development from Python is given: the option words of `rawmill develop` (parsed by
// the tool's own parser), a thread count (0: all cores), a progress function or None and an
// optional stop flag. Both calls release the GIL while the library reads and develops.
struct DevelopArguments {
    std::vector<std::string> words;
    int threads = 0;
    pybind11::object progress;
    std::shared_ptr<StopFlag> stop;
};

// Raises ValueError for words the tool's parser refuses, and for a `format` (empty: none) that
// cannot hold what they develop, before a batch starts.
void checkDevelopWords(const std::vector<std::string>& words, const std::string& format);

// The picture as a (rows, columns, 3) uint8 or uint16 array of the delivered rows.
pybind11::array developToArray(pybind11::handle source, const DevelopArguments& arguments);

// The picture encoded into `output` by the tool's encoders (format "png", "tiff", "jpeg", "ppm" or
// "bin"): written under a temporary name beside it and renamed into place only when complete.
void developToFile(pybind11::handle source, const std::string& output, const std::string& format,
                   const DevelopArguments& arguments);

}  // namespace rawmill_python
