#pragma once

// The two-phase horizontal filters of the demosaic stages: one formula in the even columns,
// another in the odd ones, each reading up to two columns either side. Each formula is
// scale * sum / 2^shift, truncated toward zero, over one of four sums of the line `o` around x.
// The stages' inputs keep every sum and product inside int32; beyond that they wrap.

#include <cstdint>

namespace rawmill {

enum class TapSum : uint8_t {
    kSameColour,  // o[x-2] + 6 o[x] + o[x+2]
    kNeighbours,  // o[x-1] + o[x+1]
    kOwn,         // 2 o[x]
    kGreen,       // o[x-1] + 2 o[x] + o[x+1]
};

struct Tap {
    TapSum sum;
    int32_t scale;
    int32_t shift;
};

struct TwoPhaseTaps {
    Tap even;
    Tap odd;
};

enum class TwoPhaseFilter : uint8_t {
    kHorizontalRed,      // interpolation pass 2, values in even columns
    kHorizontalBlue,     // interpolation pass 2, values in odd columns
    kVerticalFirstRed,   // interpolation pass 3
    kVerticalFirstBlue,  // interpolation pass 3
    kSmoothEven,         // interpolation pass 4
    kSmoothOdd,          // interpolation pass 4
    kSmoothGreen,        // interpolation pass 4
    kSpreadEven,         // HokanVHProc
    kSpreadOdd,          // HokanVHProc
};
inline constexpr int kTwoPhaseFilterCount = 9;

inline constexpr TwoPhaseTaps kTwoPhaseTaps[kTwoPhaseFilterCount] = {
    {{TapSum::kSameColour, 1, 2}, {TapSum::kNeighbours, 1, 0}},
    {{TapSum::kNeighbours, 1, 0}, {TapSum::kSameColour, 1, 2}},
    {{TapSum::kOwn, 1, 2}, {TapSum::kNeighbours, 1, 2}},
    {{TapSum::kNeighbours, 1, 2}, {TapSum::kOwn, 1, 2}},
    {{TapSum::kSameColour, 1, 4}, {TapSum::kNeighbours, 4, 4}},
    {{TapSum::kNeighbours, 4, 4}, {TapSum::kSameColour, 1, 4}},
    {{TapSum::kGreen, 1, 1}, {TapSum::kGreen, 1, 1}},
    {{TapSum::kOwn, 1, 0}, {TapSum::kNeighbours, 1, 0}},
    {{TapSum::kNeighbours, 1, 0}, {TapSum::kOwn, 1, 0}},
};

// out[x] for x in [begin, end) of the line `o`, which `out` must not overlap; the caller keeps the
// range far enough from the line's ends for the taps. In vector form for the running CPU; the
// ...Reference form is the plain one, one column at a time, and gives the same bits.
void twoPhaseColumns(TwoPhaseFilter filter, const int32_t* o, int32_t begin, int32_t end,
                     int32_t* out);
void twoPhaseColumnsReference(TwoPhaseFilter filter, const int32_t* o, int32_t begin, int32_t end,
                              int32_t* out);

}  // namespace rawmill
