/*
 * Runs a development for Python, into a numpy array or an encoded file. Both ways parse the option
 * words, open the source, ask the library for the picture's shape and then call develop with a
 * sink that takes the rows. The shape is settled first because the array's size, the writer and
 * the final row count all depend on it. develop holds the shared part: releasing the GIL, watching
 * for a stop and turning each kind of failure into a Python exception.
 */
#include "develop_call.h"

#include <cstring>

#include "develop_options.h"
#include "picture_description.h"
#include "picture_output.h"
#include "result_errors.h"
#include "row_destination.h"
#include "source_input.h"
#include "watched_source.h"

namespace py = pybind11;

namespace rawmill_python {

namespace {

// One call's parsed words, split into what the library takes (options, params) and what only the
// picture's encoding needs.
struct Development {
    RawmillDevelopOptions options = RAWMILL_DEVELOP_OPTIONS_INIT;
    DevelopParams params{};
    int bits = 8;  // asked for, as a picture records it
    bool withProfile = true;
    int jpegQuality = rawmill_tool::kDefaultJpegQuality;
};

// The tool's parser wants an input among the words; the source travels apart.
Development developmentOf(const std::vector<std::string>& optionWords, int threads) {
    std::vector<std::string> words = optionWords;
    words.emplace_back("source");
    // Filled only after words is complete: adding a word could move the strings and leave these
    // pointers dangling.
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    rawmill_tool::DevelopRequest request;
    if (std::string error;
        !rawmill_tool::parseDevelopArguments(int(argv.size()), argv.data(), request, error)) {
        throw py::value_error(error);
    }
    Development d;
    d.options.mode = request.mode;
    d.options.pictureType = request.bits == 16 ? RAWMILL_OUTPUT_RGB16 : RAWMILL_OUTPUT_RGB8;
    d.options.threads = threads;
    d.params = request.params;
    d.bits = request.bits;
    d.withProfile = request.withProfile;
    d.jpegQuality = request.jpegQuality;
    return d;
}

// Asks the library for the size of the developed picture and accepts only tightly packed
// three-sample rows. For 3000 columns of 16-bit samples, rowBytes must be 3000 x 3 x 2 = 18000;
// the array sink copies rows on that assumption.
RawmillShape shapeOf(SourceInput& input, const Development& d) {
    RawmillShape shape{};
    shape.size = sizeof shape;
    int32_t result = 0;
    {
        py::gil_scoped_release released;
        result = rawmill_develop_shape(input.stream(), &d.options, &shape);
    }
    if (result != RAWMILL_RESULT_OK) {
        raiseResult(result, input.label());
    }
    if (shape.samplesPerPixel != 3 || (shape.sampleBytes != 1 && shape.sampleBytes != 2) ||
        uint64_t{shape.columns} * 3 * shape.sampleBytes != shape.rowBytes) {
        throw std::runtime_error(input.label() +
                                 ": the library gave a shape this module cannot "
                                 "hold (" +
                                 std::to_string(shape.rowBytes) + "-byte rows)");
    }
    return shape;
}

// Runs the development with the GIL released; raises what stopped or failed it, with the GIL.
// `before` and `after` run without the GIL around the library's call (the picture writer's
// begin and commit); each returns false with `error` set on failure, which raises
// `failureType`, as does a row the sink refuses.
template <typename Before, typename After>
void develop(SourceInput& input, Development& d, const DevelopArguments& arguments,
             const RawmillShape& shape, const rawmill_tool::RowDestination::Sink& sink,
             PyObject* failureType, Before before, After after) {
    // Built before the GIL is released, since its constructor calls into Python.
    CallWatch watch(arguments.progress, arguments.stop);
    int32_t result = 0;
    uint32_t rows = 0;
    std::string failure;
    bool prepared = false;
    bool finished = false;
    {
        rawmill_tool::RowDestination destination(sink, watch);
        WatchedSource source(input.stream(), watch);
        // Declared last in the block, so it is destroyed first: the GIL is back before source and
        // destination are torn down.
        py::gil_scoped_release released;
        prepared = before(failure);
        // When before fails, the library is not called and result stays 0, so the message in
        // failure is what reports the error.
        if (prepared) {
            result = rawmill_develop(source.stream(), &d.options, &d.params, destination.stream());
            rows = destination.rowsTaken();
            if (!destination.failure().empty()) {
                failure = destination.failure();
            }
            // after runs only when the library succeeded and delivered each expected row, so a
            // short picture is not committed.
            finished = result == RAWMILL_RESULT_OK && rows == shape.rows && after(failure);
        }
    }
    // Comes first, because a stop asked for by a Python exception can also leave a failing result
    // or message behind, and the caller should see the original exception.
    watch.raiseIfInterrupted();
    if (!failure.empty()) {
        // Sets the error in Python, then throws the C++ exception that picks it up, so the caller
        // sees failureType with this text.
        PyErr_SetString(failureType, failure.c_str());
        throw py::error_already_set();
    }
    if (result != RAWMILL_RESULT_OK) {
        raiseResult(result, input.label());
    }
    if (!finished) {
        throw std::runtime_error(input.label() + ": the development delivered " +
                                 std::to_string(rows) + " of " + std::to_string(shape.rows) +
                                 " rows");
    }
}

rawmill_tool::PictureFormat pictureFormatOf(const std::string& format) {
    rawmill_tool::PictureFormat pictureFormat{};
    if (!rawmill_tool::parseFormat(format, pictureFormat)) {
        throw py::value_error("format takes png, tiff, jpeg, ppm or bin, not '" + format + "'");
    }
    return pictureFormat;
}

// As the tool refuses it: JPEG cannot hold what a 16-bit development delivers.
void refuseDeepJpeg(rawmill_tool::PictureFormat format, const Development& d) {
    if (format == rawmill_tool::PictureFormat::Jpeg && d.bits == 16) {
        throw py::value_error("JPEG holds 8-bit samples only; use bits=8, or png or tiff for 16");
    }
}

}  // namespace

void checkDevelopWords(const std::vector<std::string>& words, const std::string& format) {
    // Only the parsing matters here, so the thread count is a placeholder.
    const Development d = developmentOf(words, 0);
    if (!format.empty()) {
        refuseDeepJpeg(pictureFormatOf(format), d);
    }
}

py::array developToArray(py::handle source, const DevelopArguments& arguments) {
    Development d = developmentOf(arguments.words, arguments.threads);
    const std::unique_ptr<SourceInput> input = sourceInputOf(source);
    const RawmillShape shape = shapeOf(*input, d);
    const std::vector<py::ssize_t> dimensions = {py::ssize_t(shape.rows),
                                                 py::ssize_t(shape.columns), 3};
    // The new array's contents are not initialised. If rows are missing, develop raises and the
    // array is not returned.
    py::array picture = shape.sampleBytes == 2 ? py::array(py::dtype::of<uint16_t>(), dimensions)
                                               : py::array(py::dtype::of<uint8_t>(), dimensions);
    auto* base = static_cast<uint8_t*>(picture.mutable_data());
    uint32_t next = 0;
    const rawmill_tool::RowDestination::Sink sink = [&](const uint8_t* row, uint32_t bytes,
                                                        std::string& error) {
        // Guards the copy below: a longer row or one row too many would write past the array's
        // end.
        if (bytes != shape.rowBytes || next >= shape.rows) {
            error = "the development delivered a row of " + std::to_string(bytes) +
                    " bytes as row " + std::to_string(next + 1) + "; expected " +
                    std::to_string(shape.rows) + " rows of " + std::to_string(shape.rowBytes) +
                    " bytes";
            return false;
        }
        // Rows lie one after another without padding. For 3000 columns of 8-bit samples, the row
        // with index 10 starts at byte 10 x 9000 = 90000.
        std::memcpy(base + size_t{next} * shape.rowBytes, row, bytes);
        ++next;
        return true;
    };
    auto nothing = [](std::string&) { return true; };
    develop(*input, d, arguments, shape, sink, PyExc_RuntimeError, nothing, nothing);
    return picture;
}

void developToFile(py::handle source, const std::string& output, const std::string& format,
                   const DevelopArguments& arguments) {
    // The format, the words and their combination are checked before the source is opened, so a
    // wrong argument raises ValueError without touching any file.
    const rawmill_tool::PictureFormat pictureFormat = pictureFormatOf(format);
    Development d = developmentOf(arguments.words, arguments.threads);
    refuseDeepJpeg(pictureFormat, d);
    const std::unique_ptr<SourceInput> input = sourceInputOf(source);
    const RawmillShape shape = shapeOf(*input, d);
    rawmill_tool::Development recorded;
    int32_t result = 0;
    {
        py::gil_scoped_release released;
        result = rawmill_tool::readDevelopment(input->stream(), input->sourceName(), d.options.mode,
                                               d.bits, shape, d.params, recorded);
    }
    if (result != RAWMILL_RESULT_OK) {
        raiseResult(result, input->label());
    }
    rawmill_tool::PictureWriter writer(output, pictureFormat, rawmill_tool::rowShapeOf(shape),
                                       d.jpegQuality);
    // Given to the writer here, before develop calls begin on it.
    rawmill_tool::recordDevelopmentIn(writer, recorded, d.params, d.withProfile);
    const rawmill_tool::RowDestination::Sink sink = [&](const uint8_t* row, uint32_t bytes,
                                                        std::string& error) {
        return writer.addRow(row, bytes, error);
    };
    // begin and commit go in as before and after, so encoding and file work also run without the
    // GIL. Their failures, and a row the writer refuses, raise OSError.
    develop(
        *input, d, arguments, shape, sink, PyExc_OSError,
        [&](std::string& error) { return writer.begin(error); },
        [&](std::string& error) { return writer.commit(error); });
}

}  // namespace rawmill_python
