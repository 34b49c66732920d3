// The adaptive red/blue blend and the colour-difference choice of the interpolation, one line
// each in vector form, compiled for every CPU target and chosen on the running CPU.

// clang-format off
#undef HWY_TARGET_INCLUDE
// Moves red and blue toward one of two candidate estimates by an edge-dependent weight, and in a
// separate kernel picks which values to subtract from red and blue to form colour differences.
// Both kernels use their output lines as input too: the caller must first fill red and blue with
// the candidates for a non-negative measure, and rMinusG and bMinusG with the values to subtract.
// A second run over the same lines would therefore take results for candidates.
#define HWY_TARGET_INCLUDE "simd/interpolation.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>
// clang-format on

#include <algorithm>

#include "simd/columns-inl.h"
#include "simd/edge_gain-inl.h"
#include "simd/wrapping-inl.h"
#include "stages/interpolation_stage.h"

HWY_BEFORE_NAMESPACE();
namespace rawmill {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// The weight counts in 1/32 steps: 0 keeps base and 32, which gainAt returns off the table, lands
// on target. Base 100, target 200 and weight 8 give 100 + 800 / 32 = 125. The result is held to
// the signed 16-bit range.
template <class V>
HWY_INLINE V blendToward(V base, V target, V weight) {
    const hn::DFromV<V> d;
    const V blended = wrapAdd(base, divideTruncating<5>(wrapMul(wrapSub(target, base), weight)));
    return hn::Min(hn::Max(blended, hn::Set(d, -32768)), hn::Set(d, 32767));
}

void AdaptiveRedBlueLine(const AdaptiveBlendInputs& in, int32_t width, int32_t* red,
                         int32_t* blue) {
    forColumns(0, width, [&](auto d, int32_t x) HWY_ATTR {
        const auto e = hn::LoadU(d, in.measure + x);
        const auto magnitude = wrapMagnitude(e);
        // Mode 1 indexes the weights with the bare magnitude; other modes damp it by green first.
        // A magnitude of 80 becomes index 40 at green 0 and 64 * 80 >> 9 = 10 at green 16384.
        const auto index =
            in.blendMode == 1 ? magnitude : dampedStrength(hn::LoadU(d, in.green + x), magnitude);
        const auto weight = gainAt(in.weights, index);
        // The vertical-first planes are the target where the measure is negative.
        const auto vertical = hn::Lt(e, hn::Zero(d));
        // The old content of red and blue is the other candidate, so it has to be loaded before
        // the stores below replace it.
        const auto redTarget =
            hn::IfThenElse(vertical, hn::LoadU(d, in.redFirst + x), hn::LoadU(d, red + x));
        const auto blueTarget =
            hn::IfThenElse(vertical, hn::LoadU(d, in.blueFirst + x), hn::LoadU(d, blue + x));
        hn::StoreU(blendToward(hn::LoadU(d, in.red + x), redTarget, weight), d, red + x);
        hn::StoreU(blendToward(hn::LoadU(d, in.blue + x), blueTarget, weight), d, blue + x);
    });
}

void ColourDifferenceLine(const int32_t* red, const int32_t* blue, const int32_t* green,
                          const int32_t* measure, bool exchange, int32_t threshold, int32_t width,
                          int32_t* rMinusG, int32_t* bMinusG) {
    // Negating in 64 bits matters for INT32_MIN, whose negation does not fit 32 bits and is
    // clamped to INT32_MAX. A threshold of 50 swaps at -51 but not at -50.
    const auto limit = static_cast<int32_t>(
        std::clamp<int64_t>(-static_cast<int64_t>(threshold), INT32_MIN, INT32_MAX));
    // Without the exchange no measure lies below the most negative value: nothing swaps.
    const int32_t swapBelow = exchange ? limit : INT32_MIN;
    forColumns(0, width, [&](auto d, int32_t x) HWY_ATTR {
        const auto r = hn::LoadU(d, red + x);
        const auto b = hn::LoadU(d, blue + x);
        const auto g = hn::LoadU(d, green + x);
        const auto g1 = hn::LoadU(d, rMinusG + x);
        const auto g2 = hn::LoadU(d, bMinusG + x);
        const auto swap = hn::Lt(hn::LoadU(d, measure + x), hn::Set(d, swapBelow));
        // a is tried with red first and z with blue; rz and ba below are the same two values
        // paired the other way round.
        const auto a = hn::IfThenElse(swap, g2, g1);
        const auto z = hn::IfThenElse(swap, g1, g2);
        const auto rg = wrapSub(r, g);
        const auto bg = wrapSub(b, g);
        const auto ra = wrapSub(r, a);
        const auto bz = wrapSub(b, z);
        const auto rz = wrapSub(r, z);
        const auto ba = wrapSub(b, a);
        const auto spread = wrapAdd(wrapMagnitude(rg), wrapMagnitude(bg));
        // The comparison is strict, so a tie with plain green falls through to the later tests.
        const auto own = hn::Lt(wrapAdd(wrapMagnitude(ra), wrapMagnitude(bz)), spread);
        const auto zero = hn::Zero(d);
        // Both crossed differences must have the opposite sign to their green ones; a zero product
        // does not count.
        const auto opposite = hn::And(hn::Lt(wrapMul(rz, rg), zero), hn::Lt(wrapMul(ba, bg), zero));
        const auto crossed = hn::Lt(wrapAdd(wrapMagnitude(rz), wrapMagnitude(ba)), spread);
        // This is the signed minimum, not the smallest magnitude: -3, 2 and 5 give -3.
        const auto leastR = hn::Min(hn::Min(ra, rz), rg);
        const auto leastB = hn::Min(hn::Min(bz, ba), bg);
        // The first test that holds wins. With r 100, b 60, g 80, a 65 and z 95 the spread is 40:
        // own fails at 70, the signs agree, and crossed passes at 10, storing 5 for red and -5 for
        // blue.
        hn::StoreU(hn::IfThenElse(
                       own, ra, hn::IfThenElse(opposite, rg, hn::IfThenElse(crossed, rz, leastR))),
                   d, rMinusG + x);
        // The same masks in the same order keep blue on red's choice; only in the last case does
        // each colour take its own minimum.
        hn::StoreU(hn::IfThenElse(
                       own, bz, hn::IfThenElse(opposite, bg, hn::IfThenElse(crossed, ba, leastB))),
                   d, bMinusG + x);
    });
}

}  // namespace HWY_NAMESPACE
}  // namespace rawmill
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace rawmill {

HWY_EXPORT(AdaptiveRedBlueLine);
HWY_EXPORT(ColourDifferenceLine);

void adaptiveRedBlueLine(const AdaptiveBlendInputs& in, int32_t width, int32_t* red,
                         int32_t* blue) {
    HWY_DYNAMIC_DISPATCH(AdaptiveRedBlueLine)(in, width, red, blue);
}

void colourDifferenceLine(const int32_t* red, const int32_t* blue, const int32_t* green,
                          const int32_t* measure, bool exchange, int32_t threshold, int32_t width,
                          int32_t* rMinusG, int32_t* bMinusG) {
    HWY_DYNAMIC_DISPATCH(ColourDifferenceLine)
    (red, blue, green, measure, exchange, threshold, width, rMinusG, bMinusG);
}

}  // namespace rawmill
#endif
