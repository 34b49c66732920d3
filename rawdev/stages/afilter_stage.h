#pragma once
// A-Filter: the directional detail signal, the difference between a directional green estimate
// and the smooth luminance, weighted by a gain that rises with the edge strength.

#include <cstdint>
#include "buffers/block_array.h"
#include "pipeline/component.h"
#include "pipeline/develop_state.h"

namespace rawmill {

inline constexpr int32_t kDirectionGainSize = 256;

// Builds the gain ramp (32 = unity) from the low 8 bits of the gain-shift word and the gain
// start. Returns RESULT_OK, or RESULT_BAD_PARAMETER when the shift (mod 32) is 9 or more: the ramp
// would have no slope.
[[nodiscard]] int32_t buildDirectionGain(int32_t gainShiftWord, int32_t gainStart, int32_t* table);

struct AFilterInputs {
    const int32_t* direction;   // VHDiffStage port 0: negative selects the vertical estimate
    const int32_t* vertical;    // VerLpf2Stage port 0
    const int32_t* smooth;      // HorLpfStage port 0
    const int32_t* horizontal;  // AFilterHokanLpfStage port 0
    const int32_t* green;       // InterpolationStage port 4
};

// `undamped` is the damping switch at 1: the edge strength is not reduced in bright areas. In
// vector form for the running CPU; `directionGain` holds kDirectionGainSize entries.
void aFilterLine(const AFilterInputs& in, int32_t* out, const int32_t* directionGain, bool undamped,
                 int32_t width);

// The plain form of aFilterLine, one column at a time; the reference for the fast form.
void aFilterLineReference(const AFilterInputs& in, int32_t* out, const int32_t* directionGain,
                          bool undamped, int32_t width);

class AFilterStage : public Component {
  public:
    AFilterStage(const char* name, int32_t width, int32_t height, const DevelopState& state);
    [[nodiscard]] int32_t process(int32_t firstOffset, int32_t lastOffset) override;

    // The built table, or null before a successful start.
    const int32_t* directionGain() const { return directionGain_.get(); }

  protected:
    [[nodiscard]] int32_t start() override;

  private:
    const DevelopState& state_;  // of the development this stage belongs to
    // The five producers in the order of kInputKinds.
    Component* producers_[5] = {};
    BlockArray<int32_t> directionGain_;
    bool undamped_ = false;
};

}  // namespace rawmill
