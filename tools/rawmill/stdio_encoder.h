#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "row_encoder.h"

namespace rawmill_tool {

std::string writeFailure(const std::string& path, int error);

// The formats written through stdio over the temporary file's descriptor.
class StdioEncoder : public RowEncoder {
  public:
    StdioEncoder(const RowShape& shape, int fd, std::string path);
    ~StdioEncoder() override;
    bool finish(std::string& error) override;

  protected:
    bool opened(std::string& error);
    bool put(const uint8_t* bytes, size_t count, std::string& error);

    RowShape shape_;
    std::string path_;
    std::vector<char> buffer_;  // the stream's buffer, set once the file is open
    std::FILE* out_ = nullptr;
    std::vector<uint8_t> swapped_;

  private:
    static constexpr size_t kWriteBufferBytes = size_t{1} << 20;
};

}  // namespace rawmill_tool
