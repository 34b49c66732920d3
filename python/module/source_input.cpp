/*
 * Turns the Python argument of a call into a SourceInput. sourceInputOf picks the kind: a str is
 * checked as a path and wrapped in a FileInput, an object with the buffer protocol is copied into
 * a BytesInput, and anything else is a TypeError. Path checks and the copy come before the input
 * object is made, so their failures surface as Python exceptions and no half-made input is
 * returned.
 */
#include "source_input.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "atomic_file.h"
#include "file_checks.h"
#include "file_stream.h"
#include "memory_source.h"

namespace py = pybind11;

namespace rawmill_python {

namespace {

// Containers have 32-bit offsets; the tool refuses bigger files the same way.
constexpr size_t kMaxSourceBytes = size_t{UINT32_MAX};

class FileInput final : public SourceInput {
  public:
    explicit FileInput(const std::string& path) : file_(path) {}
    StreamInterface* stream() override { return file_.stream(); }
    const std::string& label() const override { return file_.path(); }
    // Works from the path, not from stream(), so the stream's position is left alone.
    std::vector<rawmill_tool::RawTextRecord> textRecords() const override {
        return rawmill_tool::rawTextRecords(file_.path());
    }
    std::string sourceName() const override { return rawmill_tool::baseName(file_.path()); }

  private:
    rawmill_tool::FileStream file_;
};

class BytesInput final : public SourceInput {
  public:
    explicit BytesInput(std::vector<uint8_t> bytes) : memory_(std::move(bytes)) {}
    StreamInterface* stream() override { return memory_.stream(); }
    const std::string& label() const override { return label_; }
    std::vector<rawmill_tool::RawTextRecord> textRecords() const override {
        return rawmill_tool::rawTextRecords(memory_.bytes().data(), memory_.bytes().size());
    }
    std::string sourceName() const override { return {}; }

  private:
    MemorySource memory_;
    std::string label_ = "<bytes>";
};

[[noreturn]] void raiseOsError(int error, const std::string& path) {
    // PyErr_SetFromErrnoWithFilename takes the error from errno, not from an argument.
    errno = error;
    PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
    throw py::error_already_set();
}

std::unique_ptr<SourceInput> fileInput(const std::string& path) {
    // The errno of a file that cannot be opened makes the usual OSError subclass
    // (FileNotFoundError, PermissionError); the tool's checks refuse the rest.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        raiseOsError(errno, path);
    }
    // The open was only a test: FileInput gets the path, not this descriptor. O_NONBLOCK kept it
    // from waiting for a writer on a FIFO.
    close(fd);
    if (std::string error; !rawmill_tool::checkInputFile(path, error)) {
        throw py::value_error(error);
    }
    return std::make_unique<FileInput>(path);
}

std::unique_ptr<SourceInput> bytesInput(py::handle source) {
    const py::buffer buffer = py::reinterpret_borrow<py::buffer>(source);
    const py::buffer_info view = buffer.request();
    // `size` counts items, not bytes: three uint16 items give 3 * 2 = 6 bytes.
    if (view.size < 0 || size_t(view.size) * size_t(view.itemsize) > kMaxSourceBytes) {
        throw py::value_error("source: a RAW container has at most 4 GiB");
    }
    // PyBuffer_ToContiguous copes with strided views (a memoryview slice).
    std::vector<uint8_t> bytes(size_t(view.size) * size_t(view.itemsize));
    Py_buffer* raw = view.view();
    // 'C' writes the items in row order without gaps: a slice taking every second byte of six
    // arrives as 3 adjacent bytes. A failure has already set the Python error, which
    // error_already_set picks up.
    if (PyBuffer_ToContiguous(bytes.data(), raw, Py_ssize_t(bytes.size()), 'C') != 0) {
        throw py::error_already_set();
    }
    return std::make_unique<BytesInput>(std::move(bytes));
}

}  // namespace

std::unique_ptr<SourceInput> sourceInputOf(py::handle source) {
    if (py::isinstance<py::str>(source)) {
        return fileInput(source.cast<std::string>());
    }
    if (PyObject_CheckBuffer(source.ptr()) != 0) {
        return bytesInput(source);
    }
    // A pathlib.Path is neither a str nor a buffer, so it ends here too.
    throw py::type_error("source takes a path or a bytes-like object, not " +
                         std::string(Py_TYPE(source.ptr())->tp_name));
}

}  // namespace rawmill_python
