// A stand-in upstream stage for stage tests: any kind and port count, lines filled by a function
// of (absolute line, port, column).
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "pipeline/component.h"

namespace rawmill::testing {

using LineFill = std::function<int32_t(int32_t line, int32_t port, int32_t column)>;

class LineSourceFake final : public Component {
  public:
    LineSourceFake(int32_t kind, int32_t width, int32_t ports, LineFill fill)
        : Component("fake", 1, width, 4, ports), fill_(std::move(fill)) {
        setKind(kind);
    }

    int32_t process(int32_t firstOffset, int32_t lastOffset) override {
        for (int32_t o = firstOffset; o <= lastOffset; ++o) {
            for (int32_t port = 0; port < outputCount(); ++port) {
                int32_t* line = output(port)->line(o);
                for (int32_t x = 0; x < width(); ++x) {
                    line[x] = fill_(currentLine() + o, port, x);
                }
            }
        }
        return 0;
    }

  private:
    LineFill fill_;
};

inline LineFill constantFill(int32_t value) {
    return [value](int32_t, int32_t, int32_t) { return value; };
}

}  // namespace rawmill::testing
