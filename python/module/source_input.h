#pragma once

#include <pybind11/pybind11.h>

#include <memory>
#include <string>
#include <vector>

#include "raw_text_records.h"

#include "rawmill/rawmill.h"

namespace rawmill_python {

// The picture a call reads: a file named by a str path, or a copy of a bytes-like object.
// Made with the GIL held; used without it.
class SourceInput {
  public:
    virtual ~SourceInput() = default;
    virtual StreamInterface* stream() = 0;
    // The path, or "<bytes>": what error messages name.
    virtual const std::string& label() const = 0;
    // The container's text records, read from its bytes as `rawmill info` reads them.
    virtual std::vector<rawmill_tool::RawTextRecord> textRecords() const = 0;
    // The file's name without its folder, as a developed picture records it; empty for bytes.
    virtual std::string sourceName() const = 0;
};

// Raises OSError for a file that cannot be read, ValueError for one that is no RAW container's
// place (a folder, a pipe, over 4 GiB) and TypeError for anything neither a str nor bytes-like.
std::unique_ptr<SourceInput> sourceInputOf(pybind11::handle source);

}  // namespace rawmill_python
