// Coring and level tables of the aperture-correction stages.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "buffers/block_array.h"
#include "pipeline/component.h"
#include "pipeline/develop_state.h"
#include "pipeline/wrapping_arith.h"

namespace rawmill {

// Seven input lines centred on the output line: h[0] is offset -3, h[6] offset +3.
using SevenLines = const int32_t* const (&)[7];

inline constexpr int kCoringEntries = 16384;
inline constexpr int kCoringBlockWords = 8;

// Fills `table` (kCoringEntries values) from a coring block b0..b7: b0 strength, b1 first slope,
// b2 first knee, b3 second slope, b4 level at the first knee, b5 second knee, b6 third slope,
// b7 level at the second knee (knees and levels in units of 32 entries).
void buildCoringTable(const int16_t* block, int16_t* table) noexcept;

// Cores one line: the magnitude of in[x]/divisor, reduced by the threshold strength*map[x]/8,
// indexes the table; the result keeps the sign of the detail. `out` may be `in`.
void coreLine(const int32_t* in, const int32_t* map, int32_t* out, int width, const int16_t* table,
              int32_t strength, int32_t divisor) noexcept;

// The plain form of coreLine, one branch per sign; the reference for the faster form.
void coreLineReference(const int32_t* in, const int32_t* map, int32_t* out, int width,
                       const int16_t* table, int32_t strength, int32_t divisor) noexcept;

inline constexpr int kApertureLevelEntries = 1024;

// Fills `table` (kApertureLevelEntries values) from the level block t0..t8.
void buildApertureLevelTable(const int16_t* t, int16_t* table) noexcept;

// A coring table and the strength it was built with; owns its entries.
class CoringTable {
  public:
    // Builds the table from a coring block: RESULT_OK, or RESULT_NO_MEMORY.
    [[nodiscard]] int32_t build(const int16_t* block);
    const int16_t* entries() const { return entries_.get(); }
    int16_t strength() const { return strength_; }

  private:
    BlockArray<int16_t> entries_;
    int16_t strength_ = -1;
};

// Base of the four aperture-correction stages: the enabled flag (1 after construction; the
// assembly clears it when sharpening is off) and a one-line scratch buffer.
class ApertureStage : public Component {
  public:
    void setEnabled(bool enabled) { enabled_ = enabled ? 1 : 0; }
    bool enabled() const { return enabled_ != 0; }

  protected:
    ApertureStage(const char* name, int32_t kernelLines, int32_t width, int32_t ports, int32_t kind,
                  const DevelopState& state);

    // True when the stage contributes nothing: switched off, or standard processing.
    bool switchedOff() const;

    // The scratch line, for `start`: RESULT_OK, or RESULT_NO_MEMORY.
    [[nodiscard]] int32_t allocateScratch();
    int32_t* scratch() const { return scratch_.get(); }

    const DevelopState& state_;  // of the development this stage belongs to

  private:
    uint8_t enabled_ = 1;
    BlockArray<int32_t> scratch_;
};

// The seven lines of `port` of `input` around `offset`; false when one is missing.
bool gatherSevenLines(Component& input, int32_t offset, int32_t port, const int32_t* (&lines)[7]);

}  // namespace rawmill
