#pragma once

// Line-based pipeline framework. Every stage is a Component; the picture is pulled through the
// graph one line at a time from the last component backwards. Each output port keeps a LineRing
// of the most recent lines, exactly as deep as the vertical filters of its consumers need.

#include <cstdint>

#include "rawmill/rawmill.h"

namespace rawmill {

// Ring of recent output lines of one port. Offsets run from -(lines/2) to +(lines/2) around
// `centre`; advancing moves one index, no line is copied.
class LineRing {
  public:
    static constexpr int kNameSize = 256;

    // `port` (0..9) gives the label "ComponentX".
    LineRing(int port, int32_t width);
    virtual ~LineRing();
    LineRing(const LineRing&) = delete;
    LineRing& operator=(const LineRing&) = delete;

    // Gives the ring n zero-filled lines; 0 if it already has storage, 96 for n <= 0, 3 when
    // memory runs out.
    [[nodiscard]] int32_t allocate(int32_t n);

    // Line at `offset` from the centre, or null without storage or outside +-lines/2.
    int32_t* line(int32_t offset) const {
        const int32_t half = lines_ / 2;
        if (storage_ == nullptr || offset < -half || offset > half) {
            return nullptr;
        }
        int32_t slot = centre_ + offset;
        if (slot < 0) {
            slot += lines_;
        } else if (slot >= lines_) {
            slot -= lines_;
        }
        return storage_ + static_cast<int64_t>(slot) * width_;
    }

    // Recycles the oldest line as the newest and returns it (null without storage; the centre
    // moves either way).
    int32_t* advance();

    // Where the line slots start inside a block at `blockAddress`: rounded down to 8 and then 8
    // on, so always 8-byte aligned and 1 to 8 bytes into the block.
    static constexpr uintptr_t storageAddress(uintptr_t blockAddress) {
        return (blockAddress & ~static_cast<uintptr_t>(7)) + 8;
    }

    // Puts offset 0 back in the middle slot.
    void resetCentre() { centre_ = lines_ / 2; }

    const char* name() const { return name_; }
    int32_t width() const { return width_; }
    int32_t centre() const { return centre_; }
    int32_t lines() const { return lines_; }
    int32_t* storage() const { return storage_; }
    const void* block() const { return block_; }

  private:
    char name_[kNameSize];
    int32_t width_;
    int32_t centre_ = 0;
    int32_t* storage_ = nullptr;  // 8-byte aligned, 1 to 8 bytes past `block_`
    int32_t lines_ = 0;
    void* block_ = nullptr;  // owned, zero-filled
};

// Base class of all pipeline stages. A concrete stage sets its kind in its constructor and
// overrides `process`; it reads its inputs' ring lines in place through `inputLine` and writes
// its own through `output(port)->line(offset)`.
class Component {
  public:
    static constexpr int kMaxPorts = 10;
    static constexpr int kMaxInputs = 10;
    static constexpr int kNameSize = 256;

    // `outputCount` rings (1..10) are made without storage; storage comes with `prime`.
    Component(const char* name, int32_t kernelLines, int32_t width, int32_t sampleSize,
              int32_t outputCount);
    virtual ~Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    // Computes the output lines at offsets first..last (relative to currentLine) into every port.
    // Called once per line after priming, with first == last == windowHigh. Everything a stage
    // needs was found and built by `start`: `process` allocates nothing and checks no parameter.
    [[nodiscard]] virtual int32_t process(int32_t firstOffset, int32_t lastOffset) = 0;

    // Moves this component and, first, its inputs one line on. 0 at once when already at
    // `line` (shared producers), 8 when never primed.
    [[nodiscard]] virtual int32_t step(int32_t line);

    // Gives every output ring history + 1 lines (once).
    [[nodiscard]] virtual int32_t allocateOutputs();

    // Address of the output line at `offset` on `port`, or null (port >= 10, no ring, outside
    // the ring).
    virtual int32_t* outputLine(int32_t offset, int32_t port);

    // Advances every ring one line and increments currentLine; 98 if a ring has no storage.
    [[nodiscard]] virtual int32_t rotateOutputs();

    // Fills the first empty input slot; 7 when all ten are taken (nothing changes then).
    [[nodiscard]] int32_t connect(Component* input);

    // Raises `history` to at least `span` and pushes kernelSpan + history to every input.
    [[nodiscard]] int32_t require(int32_t span);

    // Fixes windows, allocates rings, primes the inputs depth-first in slot order, starts this
    // component (once) and computes the whole window around `line`. Any line may be the first:
    // a graph primed at line n delivers from n on what a graph primed at 0 delivers there.
    [[nodiscard]] int32_t prime(int32_t line);

    // True once `start` has succeeded.
    bool started() const { return started_; }

    int32_t kind() const { return kind_; }
    const char* name() const { return name_; }
    int32_t outputCount() const { return outputCount_; }
    int32_t sampleSize() const { return sampleSize_; }
    int32_t kernelLines() const { return kernelLines_; }
    int32_t kernelSpan() const { return kernelSpan_; }
    int32_t width() const { return width_; }
    int32_t currentLine() const { return currentLine_; }
    int32_t history() const { return history_; }
    int32_t windowLow() const { return windowLow_; }
    int32_t windowHigh() const { return windowHigh_; }
    bool outputsAllocated() const { return outputsAllocated_ != 0; }
    bool windowPrepared() const { return windowPrepared_ != 0; }

    // Input in `slot` (0..9), or null for an empty or invalid slot.
    Component* input(int slot) const {
        return slot >= 0 && slot < kMaxInputs ? inputs_[slot] : nullptr;
    }
    // Ring of `port` (0..9), or null.
    LineRing* output(int port) const {
        return port >= 0 && port < kMaxPorts ? outputs_[port] : nullptr;
    }

  protected:
    // Runs once, from the first `prime`, after the rings have storage and the inputs are primed
    // and before the first `process`: look up the inputs, check the parameters and build the
    // tables here. A failure is returned by `prime`; a later `prime` then tries again.
    [[nodiscard]] virtual int32_t start() { return RESULT_OK; }

    void setKind(int32_t kind) { kind_ = kind; }
    // For stages that step without rotating rings (the source reader).
    void setCurrentLine(int32_t line) { currentLine_ = line; }

    // First input in slot order whose kind is `kind`, or null (the stage then returns 98).
    Component* findInput(int32_t kind) const;

    // Line `offset` of port `port` of the input in `slot`; null when the slot is empty or the
    // line is not there. One virtual call per line.
    const int32_t* inputLine(int slot, int32_t offset, int32_t port) const {
        Component* source = input(slot);
        return source != nullptr ? source->outputLine(offset, port) : nullptr;
    }

    // Own output line to write, or null.
    int32_t* ownLine(int port, int32_t offset) const {
        LineRing* ring = output(port);
        return ring != nullptr ? ring->line(offset) : nullptr;
    }

  private:
    // Centres the window on the history and pushes kernelSpan + history to every input.
    [[nodiscard]] int32_t prepareWindow();

    int32_t kind_ = 0;
    int32_t outputCount_;
    int32_t sampleSize_;
    LineRing* outputs_[kMaxPorts] = {};  // owned
    char name_[kNameSize];
    Component* inputs_[kMaxInputs] = {};  // not owned
    int32_t windowLow_ = 0;
    int32_t windowHigh_ = 0;
    uint16_t outputsAllocated_ = 0;
    uint16_t windowPrepared_ = 0;
    int32_t kernelLines_;
    int32_t width_;
    int32_t currentLine_ = -1;
    int32_t kernelSpan_;
    int32_t history_ = 0;
    bool started_ = false;
};

}  // namespace rawmill
