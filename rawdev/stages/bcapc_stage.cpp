/*
 * Derives a threshold for each pixel from brightness and local detail. Seven input lines give a
 * vertical detail line, a horizontal filter runs over that, and the local mean of the result
 * decides whether the threshold from the level table is reduced. Port 1 serves twice: it first
 * holds the vertical detail and then receives the finished map. The start step finds the two
 * producers and builds the table; when the stage is switched off, both start and process return at
 * once.
 */
#include "stages/bcapc_stage.h"

#include "pipeline/develop_state.h"
#include "pipeline/stage_kinds.h"
#include "rawmill/rawmill.h"

namespace rawmill {

void bcapcVerticalLineReference(SevenLines h, int32_t* out, int width) noexcept {
    const int32_t *m3 = h[0], *m2 = h[1], *m1 = h[2], *c = h[3], *p1 = h[4], *p2 = h[5], *p3 = h[6];
    for (int x = 0; x < width; ++x) {
        const int32_t centre = wrapSub(wrapSub(wrapMul(2, c[x]), m2[x]), p2[x]);
        const int32_t near = wrapAdd(wrapMul(2, centre), wrapAdd(p1[x], m1[x]));
        // The weights are 4 at the centre, +1 at distance 1, -2 at distance 2 and -1 at distance
        // 3. They sum to 0, so a flat area gives 0; a lone centre value of 80 gives 320 >> 3 = 40.
        out[x] = wrapSub(near, wrapAdd(m3[x], p3[x])) >> 3;
    }
}

namespace {

// Edge columns take a one-sided difference; on lines narrower than 4 the far tap is limited to
// the line.
void horizontalEdges(const int32_t* p, int32_t* out, int width) {
    auto at = [p, width](int i) { return p[clampInt(i, 0, width - 1)]; };
    for (int x : {0, 1}) {
        if (x < width) {
            out[x] = wrapSub(at(x), at(x + 2));
        }
    }
    for (int x : {width - 2, width - 1}) {
        // The left columns are already done by the loop above; on widths below 4 this test keeps
        // them from being written twice and rejects negative columns.
        if (x >= 2) {
            out[x] = wrapSub(at(x), at(x - 2));
        }
    }
}

}  // namespace

void bcapcHorizontalLineReference(const int32_t* p, int32_t* out, int width) noexcept {
    for (int x = 2; x < width - 2; ++x) {
        // This division rounds toward zero, unlike the shift in the vertical step, so a vector
        // form must not replace it with a bare shift.
        out[x] = wrapSub(wrapSub(wrapMul(2, p[x]), p[x + 2]), p[x - 2]) / 2;
    }
    horizontalEdges(p, out, width);
}

void bcapcHorizontalLine(const int32_t* p, int32_t* out, int width) noexcept {
    bcapcHorizontalInterior(p, out, width);
    horizontalEdges(p, out, width);
}

namespace {

// The normal window is x - 1 to x + 2. Near the ends it is moved or reweighted to stay on the
// line, with weights that still sum to 4; clamping covers lines shorter than the window.
int32_t localMean(const int32_t* d, int x, int width) {
    auto at = [d, width](int i) { return d[clampInt(i, 0, width - 1)]; };
    if (x == 0) {
        return wrapAdd(wrapAdd(at(0), wrapMul(2, at(1))), at(2)) / 4;
    }
    if (x == width - 1) {
        return wrapAdd(wrapAdd(at(x - 2), wrapMul(2, at(x - 1))), at(x)) / 4;
    }
    if (x == width - 2) {
        return wrapAdd(wrapAdd(at(x - 2), at(x - 1)), wrapAdd(at(x), at(x + 1))) / 4;
    }
    return wrapAdd(wrapAdd(at(x - 1), at(x)), wrapAdd(at(x + 1), at(x + 2))) / 4;
}

int32_t threshold(int32_t e, int32_t mean, int32_t k, const ThresholdLimits& limits) {
    const int32_t detailLimit = wrapMul(limits.detailFactor, e) >> 3;
    // With e = 40 and a detail factor of 16 the limit is 80. A mean of 90 exceeds it, so a
    // reduction of 4 returns 160 >> 3 = 20, provided k is within the level limit. The mean keeps
    // its sign.
    if (mean > detailLimit && k <= limits.levelLimit) {
        return wrapMul(limits.reduction, e) >> 3;
    }
    return e;
}

// Luminance below 0 or from 65536 up would leave the table; such pixels take its ends.
int32_t levelIndex(int32_t luma) {
    return clampInt(luma >> 6, 0, kApertureLevelEntries - 1);
}

// Columns 0, W-2 and W-1, whose local mean reaches past the line.
void thresholdEdges(const int32_t* luma, const int32_t* detail, const int16_t* levelTable,
                    const ThresholdLimits& limits, int32_t* out, int width) {
    for (int x : {0, width - 2, width - 1}) {
        if (x >= 0 && x < width) {
            const int32_t k = levelIndex(luma[x]);
            out[x] = threshold(levelTable[k], localMean(detail, x, width), k, limits);
        }
    }
}

}  // namespace

void bcapcThresholdLineReference(const int32_t* luma, const int32_t* detail,
                                 const int16_t* levelTable, const ThresholdLimits& limits,
                                 int32_t* out, int width) noexcept {
    for (int x = 1; x < width - 2; ++x) {
        const int32_t k = levelIndex(luma[x]);
        const int32_t mean =
            wrapAdd(wrapAdd(detail[x - 1], detail[x]), wrapAdd(detail[x + 1], detail[x + 2])) / 4;
        out[x] = threshold(levelTable[k], mean, k, limits);
    }
    thresholdEdges(luma, detail, levelTable, limits, out, width);
}

// The edge pass reads luma and detail after the inner columns are written, so out must not overlap
// either.
void bcapcThresholdLine(const int32_t* luma, const int32_t* detail, const int16_t* levelTable,
                        const ThresholdLimits& limits, int32_t* out, int width) noexcept {
    bcapcThresholdInterior(luma, detail, levelTable, limits, out, width);
    thresholdEdges(luma, detail, levelTable, limits, out, width);
}

BCApcStage::BCApcStage(const char* name, int32_t width, int32_t /*height*/,
                       const DevelopState& state)
    : ApertureStage(name, 7, width, 2, kind::kBCApc, state) {}

int32_t BCApcStage::start() {
    if (switchedOff()) {
        return RESULT_OK;
    }
    // Nothing is looked up or allocated on the switched-off path, which is why process repeats the
    // same test before using these pointers.
    green_ = findInput(kind::kHPaiNotchLpf);
    chroma_ = findInput(kind::kChromaSuppress);
    if (green_ == nullptr || chroma_ == nullptr) {
        return RESULT_BAD_PARAMETER;
    }
    const int16_t* words = state_.apertureParams;
    apertureLevelTable_ = allocateBlockArray<int16_t>(kApertureLevelEntries);
    if (!apertureLevelTable_) {
        return RESULT_NO_MEMORY;
    }
    // The level block takes words 75 to 83; the three limits are words 85 to 87, so word 84 is not
    // used here.
    buildApertureLevelTable(words + 75, apertureLevelTable_.get());
    limits_ = ThresholdLimits{words[85], words[86], words[87]};
    return RESULT_OK;
}

int32_t BCApcStage::process(int32_t firstOffset, int32_t lastOffset) {
    if (switchedOff()) {
        return RESULT_OK;
    }
    const int w = width();
    for (int32_t o = firstOffset; o <= lastOffset; ++o) {
        const int32_t* h[7];
        int32_t* vertical = ownLine(1, o);
        int32_t* horizontal = ownLine(0, o);
        if (!gatherSevenLines(*green_, o, 0, h) || vertical == nullptr || horizontal == nullptr) {
            return RESULT_MISSING;
        }
        bcapcVerticalLine(h, vertical, w);
        // Must run before the threshold pass, which overwrites the vertical detail in port 1.
        bcapcHorizontalLine(vertical, horizontal, w);
    }
    for (int32_t o = firstOffset; o <= lastOffset; ++o) {
        const int32_t* luma = chroma_->outputLine(o, 2);
        if (luma == nullptr) {
            return RESULT_MISSING;
        }
        // The own lines need no null test here, as the first loop checked them for the same
        // offsets.
        bcapcThresholdLine(luma, ownLine(0, o), apertureLevelTable_.get(), limits_, ownLine(1, o),
                           w);
    }
    return RESULT_OK;
}

}  // namespace rawmill
