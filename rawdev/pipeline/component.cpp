/*
 * Runs a graph of line-producing stages, each keeping its recent output in rings. Once the stages
 * are connected, `prime` on the last one passes the needed line depths upstream, allocates the
 * rings and fills every window, inputs first. Each `step` then moves the graph one line on and
 * computes one new line per stage. A stage shared by several consumers recognises the current line
 * and does its work only once.
 */
#include "pipeline/component.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "rawmill/rawmill.h"

namespace rawmill {

namespace {

void copyName(char* destination, int size, const char* source) {
    std::snprintf(destination, static_cast<size_t>(size), "%s", source != nullptr ? source : "");
}

}  // namespace

LineRing::LineRing(int port, int32_t width) : width_(width) {
    std::snprintf(name_, sizeof name_, "Component%d", port);
}

LineRing::~LineRing() {
    std::free(block_);
}

int32_t LineRing::allocate(int32_t n) {
    // A ring never grows: a later call with a larger n keeps the first depth, so the depths must
    // be settled before this runs.
    if (storage_ != nullptr) {
        return RESULT_OK;
    }
    if (n <= 0) {
        return RESULT_BAD_PARAMETER;
    }
    const int64_t elements = static_cast<int64_t>(std::max<int32_t>(width_, 0)) * n;
    // The 8 spare bytes cover the alignment shift: a block at address 16 has its lines start at
    // 24, the full 8 bytes in.
    const uint64_t bytes = static_cast<uint64_t>(elements) * 4u + 8u;
    if (bytes > SIZE_MAX / 2) {
        return RESULT_NO_MEMORY;
    }
    void* block = std::calloc(1, static_cast<size_t>(bytes));
    if (block == nullptr) {
        return RESULT_NO_MEMORY;
    }
    // Only the distance is taken from the integer addresses; `block_` keeps the original pointer,
    // which is the one `free` needs.
    const uintptr_t address = reinterpret_cast<uintptr_t>(block);
    const uintptr_t aligned = storageAddress(address);
    block_ = block;
    storage_ =
        static_cast<int32_t*>(static_cast<void*>(static_cast<char*>(block) + (aligned - address)));
    lines_ = n;
    centre_ = n / 2;
    return RESULT_OK;
}

// With 5 lines and centre 2, offset -2 is slot 0. Once the centre is 3, offset +2 wraps from 5 to
// slot 0, so the returned line is now the newest and still holds old samples until overwritten.
int32_t* LineRing::advance() {
    int32_t* oldest = line(-(lines_ / 2));
    ++centre_;
    if (centre_ >= lines_) {
        centre_ = 0;
    }
    return oldest;
}

Component::Component(const char* name, int32_t kernelLines, int32_t width, int32_t sampleSize,
                     int32_t outputCount)
    : outputCount_(outputCount),
      sampleSize_(sampleSize),
      kernelLines_(kernelLines),
      width_(width),
      kernelSpan_(std::max<int32_t>(kernelLines - 1, 0)) {
    copyName(name_, kNameSize, name);
    for (int port = 0; port < kMaxPorts && port < outputCount; ++port) {
        outputs_[port] = new LineRing(port, width);
    }
}

Component::~Component() {
    for (LineRing*& ring : outputs_) {
        delete ring;
        ring = nullptr;
    }
}

int32_t Component::connect(Component* input) {
    for (Component*& slot : inputs_) {
        if (slot == nullptr) {
            slot = input;
            return RESULT_OK;
        }
    }
    return RESULT_BAD_MODE;
}

// Taking the maximum lets the most demanding consumer of a shared stage decide its depth. A
// consumer with history 0 and a 5-line kernel asks for 4, giving this stage a window of -2..2; if
// its own kernel has 3 lines, it asks its inputs for 2 + 4 = 6.
int32_t Component::require(int32_t span) {
    history_ = std::max(history_, span);
    return prepareWindow();
}

int32_t Component::prepareWindow() {
    windowPrepared_ = 1;
    windowLow_ = -(history_ / 2);
    windowHigh_ = history_ / 2;
    for (Component* source : inputs_) {
        if (source != nullptr) {
            if (const int32_t result = source->require(kernelSpan_ + history_);
                result != RESULT_OK) {
                return result;
            }
        }
    }
    return RESULT_OK;
}

int32_t Component::prime(int32_t line) {
    if (currentLine_ == line) {
        return RESULT_OK;
    }
    // A stage that feeds another already had its window prepared through `require`; this case
    // serves the last stage, and it sets the depths upstream before the inputs allocate their
    // rings below.
    if (windowPrepared_ == 0) {
        if (const int32_t result = prepareWindow(); result != RESULT_OK) {
            return result;
        }
    }
    if (outputsAllocated_ == 0) {
        if (const int32_t result = allocateOutputs(); result != RESULT_OK) {
            return result;
        }
    }
    for (Component* source : inputs_) {
        if (source != nullptr) {
            if (const int32_t result = source->prime(line); result != RESULT_OK) {
                return result;
            }
        }
    }
    // Earlier steps may have left the centre in another slot; a new window starts from the middle
    // again.
    for (LineRing* ring : outputs_) {
        if (ring != nullptr) {
            ring->resetCentre();
        }
    }
    if (!started_) {
        if (const int32_t result = start(); result != RESULT_OK) {
            return result;
        }
        started_ = true;
    }
    currentLine_ = line;
    return process(windowLow_, windowHigh_);
}

// `line` is only compared, never jumped to: the stage moves exactly one line, so callers must pass
// consecutive numbers.
int32_t Component::step(int32_t line) {
    if (currentLine_ == line) {
        return RESULT_OK;
    }
    if (currentLine_ == -1) {
        return RESULT_NOT_PRIMED;
    }
    for (Component* source : inputs_) {
        if (source != nullptr) {
            if (const int32_t result = source->step(line); result != RESULT_OK) {
                return result;
            }
        }
    }
    // Rotation comes before `process` because it increments `currentLine_`, to which the offsets
    // relate, and frees the slot for the new line.
    if (const int32_t result = rotateOutputs(); result != RESULT_OK) {
        return result;
    }
    return process(windowHigh_, windowHigh_);
}

int32_t Component::allocateOutputs() {
    if (outputsAllocated_ != 0) {
        return RESULT_OK;
    }
    int32_t first = RESULT_OK;
    for (LineRing* ring : outputs_) {
        if (ring != nullptr) {
            // One line more than the history covers both ends of the window: history 4 needs
            // offsets -2..2, which is 5 lines.
            const int32_t result = ring->allocate(history_ + 1);
            if (first == RESULT_OK) {
                first = result;
            }
        }
    }
    outputsAllocated_ = 1;
    return first;
}

int32_t* Component::outputLine(int32_t offset, int32_t port) {
    LineRing* ring = output(port);
    return ring != nullptr ? ring->line(offset) : nullptr;
}

int32_t Component::rotateOutputs() {
    for (LineRing* ring : outputs_) {
        if (ring != nullptr && ring->advance() == nullptr) {
            return RESULT_MISSING;
        }
    }
    ++currentLine_;
    return RESULT_OK;
}

Component* Component::findInput(int32_t wanted) const {
    for (Component* source : inputs_) {
        if (source != nullptr && source->kind() == wanted) {
            return source;
        }
    }
    return nullptr;
}

}  // namespace rawmill
