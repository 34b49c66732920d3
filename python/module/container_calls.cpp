/*
 * Answers two questions about a container without developing it: what its header facts are, as a
 * dict, and what its sensor plane holds, as a numpy array. Both open the source through
 * sourceInputOf and read the facts with infoOf; decodePlane needs them first to size its array.
 * The library runs with the GIL released, and its failures are raised as Python errors once the
 * GIL is back.
 */
#include "container_calls.h"

#include <climits>
#include <cstdio>
#include <vector>

#include "rawmill/rawmill.h"
#include "result_errors.h"
#include "source_input.h"

namespace py = pybind11;

namespace rawmill_python {

namespace {

RawmillInfo infoOf(SourceInput& input) {
    RawmillInfo info{};
    info.size = sizeof info;
    int32_t result = 0;
    {
        py::gil_scoped_release released;
        result = rawmill_read_info(input.stream(), &info);
    }
    // Raised outside the block above, because setting a Python error needs the GIL that the
    // block's end takes back.
    if (result != RAWMILL_RESULT_OK) {
        raiseResult(result, input.label());
    }
    return info;
}

uint32_t decodeStage(const std::string& stage) {
    if (stage == "decoded") {
        return RAWMILL_DECODE_SAMPLES;
    }
    if (stage == "black") {
        return RAWMILL_DECODE_BLACK;
    }
    if (stage == "borders") {
        return RAWMILL_DECODE_BORDERS;
    }
    throw py::value_error("stage takes decoded, black or borders, not '" + stage + "'");
}

}  // namespace

py::dict readInfo(py::handle source) {
    const std::unique_ptr<SourceInput> input = sourceInputOf(source);
    const RawmillInfo info = infoOf(*input);
    py::dict window;
    window["firstColumn"] = info.firstColumn;
    window["firstLine"] = info.firstRow;
    window["lastColumn"] = info.lastColumn;
    window["lastLine"] = info.lastRow;
    py::dict records;
    // Bounded twice: by the count the library reports and by RAWMILL_RECORD_COUNT, so a larger
    // count cannot index past the arrays.
    for (uint32_t i = 0; i < info.recordCount && i < RAWMILL_RECORD_COUNT; ++i) {
        char tag[8];
        std::snprintf(tag, sizeof tag, "0x%04X", info.recordTags[i]);
        records[tag] = info.recordPresent[i] != 0;
    }
    py::dict texts;
    for (const rawmill_tool::RawTextRecord& record : input->textRecords()) {
        char tag[8];
        std::snprintf(tag, sizeof tag, "0x%04X", record.tag);
        const std::string shown = rawmill_tool::shownText(record.text);
        // The text is the camera's, in no declared encoding: bytes that are no UTF-8 show as
        // U+FFFD.
        texts[tag] = py::bytes(shown).attr("decode")("utf-8", "replace");
    }
    py::dict facts;
    facts["byteOrder"] = info.bigEndian != 0 ? "MM" : "II";
    facts["sensorWidth"] = info.sensorWidth;
    facts["sensorHeight"] = info.sensorHeight;
    facts["outputWindow"] = window;
    facts["sensitivityCode"] = info.sensitivityCode;
    facts["whiteBalanceSetting"] = info.whiteBalanceSetting;
    facts["tableSet"] = info.tableSet;
    facts["colourSpaceWord"] = info.colourSpaceWord;
    facts["textRecords"] = texts;
    facts["records"] = records;
    return facts;
}

py::array decodePlane(py::handle source, const std::string& stage) {
    // Parsed before the source is opened, so an unknown stage raises ValueError without any
    // reading.
    const uint32_t decode = decodeStage(stage);
    const std::unique_ptr<SourceInput> input = sourceInputOf(source);
    const RawmillInfo info = infoOf(*input);
    // Counted in samples and widened before multiplying. At two bytes each, 5000 x 4000 needs
    // 40,000,000 bytes and passes the check below, while 40000 x 30000 needs 2,400,000,000 and is
    // refused.
    const uint64_t capacity = uint64_t{info.sensorWidth} * info.sensorHeight;
    // The plane a work buffer can address, as for a development; checked before reserving it.
    if (capacity == 0 || 2 * capacity > uint64_t{INT32_MAX}) {
        raiseResult(RAWMILL_RESULT_BAD_FORMAT, input->label());
    }
    py::array_t<uint16_t> plane({py::ssize_t(info.sensorHeight), py::ssize_t(info.sensorWidth)});
    // Taken while the GIL is held; the decoding below then writes through the plain pointer and
    // touches no Python object.
    uint16_t* samples = plane.mutable_data();
    int32_t result = 0;
    {
        py::gil_scoped_release released;
        result = rawmill_decode(input->stream(), decode, samples, capacity);
    }
    if (result != RAWMILL_RESULT_OK) {
        raiseResult(result, input->label());
    }
    return plane;
}

}  // namespace rawmill_python
