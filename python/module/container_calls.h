#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <string>

namespace rawmill_python {

// What `rawmill info --json` says about the container, as a dict with the same keys.
pybind11::dict readInfo(pybind11::handle source);

// The sensor plane up to `stage` ("decoded", "black", "borders"), as (height, width) uint16.
pybind11::array decodePlane(pybind11::handle source, const std::string& stage);

}  // namespace rawmill_python
