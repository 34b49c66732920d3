#pragma once

// Helpers shared by the tests of the first pipeline stages: a producer component that fills its
// lines from a function of the absolute line, and a guard that restores the development state.

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "buffers/block_allocator.h"
#include "pipeline/component.h"
#include "pipeline/develop_state.h"
#include "rawmill/rawmill.h"

namespace rawmill::testing {

// Stands in for an upstream stage of a given kind. `fill(line, port, out, width)` writes the
// producer's line `line` (absolute) of `port`.
class LineProducer final : public Component {
  public:
    using Fill = std::function<void(int32_t line, int32_t port, int32_t* out, int32_t width)>;

    LineProducer(int32_t kindCode, int32_t width, int32_t ports, Fill fill)
        : Component("producer", 1, width, 4, ports), fill_(std::move(fill)) {
        setKind(kindCode);
    }

    int32_t process(int32_t first, int32_t last) override {
        for (int32_t o = first; o <= last; ++o) {
            for (int32_t port = 0; port < outputCount(); ++port) {
                int32_t* out = ownLine(port, o);
                if (out == nullptr) {
                    return RESULT_MISSING;
                }
                fill_(currentLine() + o, port, out, width());
            }
        }
        return RESULT_OK;
    }

  private:
    Fill fill_;
};

// Saves the library-wide development state and puts it back at the end of a test.
class DevelopStateGuard {
  public:
    DevelopStateGuard() { std::memcpy(&saved_, &developState(), sizeof saved_); }
    ~DevelopStateGuard() { std::memcpy(&developState(), &saved_, sizeof saved_); }
    DevelopStateGuard(const DevelopStateGuard&) = delete;
    DevelopStateGuard& operator=(const DevelopStateGuard&) = delete;

  private:
    DevelopState saved_;
};

// Makes every allocation of the block allocator fail while it lives.
class AllocationFailureScope {
  public:
    AllocationFailureScope() : previous_(setAllocationHook([](size_t) { return false; })) {}
    ~AllocationFailureScope() { setAllocationHook(previous_); }
    AllocationFailureScope(const AllocationFailureScope&) = delete;
    AllocationFailureScope& operator=(const AllocationFailureScope&) = delete;

  private:
    AllocationHook previous_;
};

// The line a consumer sees at `offset` of `port`, copied out.
inline std::vector<int32_t> lineAt(Component& component, int32_t offset, int32_t port = 0) {
    const int32_t* line = component.outputLine(offset, port);
    if (line == nullptr) {
        return {};
    }
    return std::vector<int32_t>(line, line + component.width());
}

}  // namespace rawmill::testing
