#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "rawmill/rawmill.h"

namespace rawmill_tool {

// Failures of a file stream carry this mark over the system's error number, so that they never
// collide with the library's own result codes.
inline constexpr int32_t kFileStreamFailure = 0x7E000000;

// A caller's stream over a file: open mode 1 reads an existing file, 3 creates or truncates it,
// 2 opens it for update (creating it when absent).
class FileStream {
  public:
    explicit FileStream(std::string path);
    ~FileStream();
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    StreamInterface* stream() { return &stream_; }
    const std::string& path() const { return path_; }

  private:
    static void open(void* context, uint32_t mode, int32_t* result);
    static void close(void* context, int32_t* result);
    static void read(void* context, void* buffer, uint32_t* count, int32_t* result);
    static void write(void* context, const void* buffer, uint32_t* count, int32_t* result);
    static uint32_t seek(void* context, uint32_t origin, int32_t offset, int32_t* result);
    static uint32_t tell(void* context, int32_t* result);

    std::string path_;
    std::FILE* file_ = nullptr;
    StreamInterface stream_{};
};

}  // namespace rawmill_tool
