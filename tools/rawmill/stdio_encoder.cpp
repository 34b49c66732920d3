/*
 * Wraps the descriptor in a buffered stream for the row encoders. The constructor cannot return an
 * error, so opened() reports a failed fdopen and must succeed before put() is used. finish()
 * closes the stream.
 */
#include "stdio_encoder.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace rawmill_tool {

std::string writeFailure(const std::string& path, int error) {
    return "cannot write " + path + ": " + std::strerror(error != 0 ? error : EIO);
}

StdioEncoder::StdioEncoder(const RowShape& shape, int fd, std::string path)
    : shape_(shape), path_(std::move(path)) {
    out_ = fdopen(fd, "wb");
    if (out_ == nullptr) {
        close(fd);
        return;
    }
    // The default buffer of one block would take two write calls for every row.
    buffer_.resize(kWriteBufferBytes);
    std::setvbuf(out_, buffer_.data(), _IOFBF, buffer_.size());
}

StdioEncoder::~StdioEncoder() {
    if (out_ != nullptr) {
        std::fclose(out_);
    }
}

bool StdioEncoder::finish(std::string& error) {
    // Cleared first, because the destructor must not close the stream again even when fclose
    // fails.
    std::FILE* out = std::exchange(out_, nullptr);
    if (out == nullptr || std::fclose(out) != 0) {
        error = writeFailure(path_, errno);
        return false;
    }
    return true;
}

bool StdioEncoder::opened(std::string& error) {
    if (out_ == nullptr) {
        error = writeFailure(path_, errno);
    }
    return out_ != nullptr;
}

bool StdioEncoder::put(const uint8_t* bytes, size_t count, std::string& error) {
    // Success may only mean buffered; a full disk can show up as late as fclose.
    if (std::fwrite(bytes, 1, count, out_) != count) {
        error = writeFailure(path_, errno);
        return false;
    }
    return true;
}

}  // namespace rawmill_tool
