/*
 * Turns a luma line and two chroma lines into toned red, Cr and Cb. start finds both inputs, takes
 * over the parameters and, in full processing, builds the tone and saturation tables; it must
 * succeed before process runs. process filters the inputs into the stage's own three ports and
 * from there works in place: R, G, B replace the filtered planes, then ports 1 and 2 become Cr and
 * Cb while port 0 stays red. Outside full processing the tone, saturation and hue steps are
 * skipped.
 */
#include "stages/color_system_stage.h"

#include <algorithm>

#include "pipeline/develop_state.h"
#include "pipeline/stage_kinds.h"
#include "pipeline/wrapping_arith.h"

namespace rawmill {

namespace {

struct ToneSegment {
    int32_t start;
    int first;  // index of parameter L in the curve words
};

// Finds the segment holding b and the index of its six parameters. The bounds are tested in rising
// order and the first match counts, so t[7], t[38], t[45] and t[52] must rise around the fixed
// bounds for every segment to be reachable. With t[7] = 100, b = 150 starts at 100 and reads words
// 14..19.
ToneSegment toneSegment(const ToneCurve& t, int32_t b) {
    if (b < 0) {
        return {t[0], 1};
    }
    if (b < t[7]) {
        return {0, 8};
    }
    if (b < 252) {
        return {t[7], 14};
    }
    if (b < 480) {
        return {252, 20};
    }
    if (b < 828) {
        return {480, 26};
    }
    if (b < t[38]) {
        return {828, 32};
    }
    if (b < t[45]) {
        return {t[38], 39};
    }
    if (b < t[52]) {
        return {t[45], 46};
    }
    return {t[52], 53};
}

inline int32_t sum2(int32_t a, int32_t b) {
    return wrapAdd(a, b);
}

inline uint32_t unsignedMagnitude(int32_t v) {
    return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
}

}  // namespace

// The gain k changes with the distance from the segment's start, which bends the curve. With start
// 0, l = 10, h = 512, m = -128 and e, d, c all 0, a = 100 gives u = -100, k = 412, v = 100 * 412
// >> 9 = 80 and the result 90. The segment is picked from a wrapped to 12 bits, so a = 2048 and up
// falls into the first one.
int32_t toneValue(const ToneCurve& t, int32_t a) {
    const ToneSegment seg = toneSegment(t, signExtend(a, 12));
    const int32_t s = signExtend(seg.start, 12);
    const int32_t l = signExtend(t[seg.first], 10);
    const int32_t h = t[seg.first + 1] & 0x7FF;
    const int32_t m = signExtend(t[seg.first + 2], 9);
    const int32_t e = t[seg.first + 3] & 1;
    const int32_t d = t[seg.first + 4] & 3;
    const int32_t c = t[seg.first + 5] & 1;

    const int32_t dist = std::max(a - s, 0) & 0x7FF;
    const int32_t dist10 = dist & 0x3FF;
    const int32_t u = signExtend((dist10 * m) >> (e == 1 ? 6 : 7), 12);
    const int32_t k = (h + u) & 0x7FF;
    const int32_t run = c == 1 ? dist >> 2 : dist10;
    const int32_t v = ((run * k) >> 9) & 0xFFF;
    const int32_t w = (v >> d) & 0x1FF;
    return clampInt(l + w, -512, 511);
}

void buildToneTable(const ToneCurve& t, int32_t* table) {
    for (int32_t i = 0; i < kToneTableSize; ++i) {
        table[i] = toneValue(t, i - 2048);
    }
}

// The gain starts from q, falls by k/16 per step above the centre and rises by k/16 per step below
// it, where d is negative; above p, rate/64 per step is added. With centre 64, q = 128, s2 = 8, p
// = 80 and rate 16, entry 96 is 128 - 16 + 4 = 116, if mx allows it.
void buildSaturationTable(const ColourSystemLevels& s, int32_t* table) {
    const int32_t mx = s[0] & 0xFF;
    const int32_t centre = s[3];
    const int32_t q = s[4] & 0xFF;
    const int32_t p = s[5] & 0xFF;
    const int32_t rate = s[6] & 0x3F;
    for (int32_t i = 0; i < kSaturationTableSize; ++i) {
        const int32_t d = i - centre;
        // Bit 8 of the difference picks the slope: below the centre s1, from it upward s2.
        const int32_t k = (d & 0x100) != 0 ? (s[1] & 0xF) : (s[2] & 0xF);
        const int32_t rise = ((std::max(i - p, 0) & 0xFF) * rate) >> 6;
        const int32_t v = clampInt(q - ((k * d) >> 4) + rise, 0, 255);
        table[i] = std::min(v, mx);
    }
}

void colourFilterLineReference(const int32_t* v, int32_t* out, int32_t width, bool running) {
    const int32_t head = std::min(width, 4);
    std::copy_n(v, head, out);
    const int32_t tail = std::max(width - 4, head);
    std::copy(v + tail, v + width, out + tail);
    // Up to 8 columns the two end copies already cover the whole line.
    if (width < 9) {
        return;
    }
    if (!running) {
        for (int32_t x = 4; x < width - 4; ++x) {
            const int32_t inner =
                wrapAdd(wrapAdd(wrapMul(3, sum2(v[x - 1], v[x + 1])), sum2(v[x - 3], v[x + 3])),
                        wrapMul(4, v[x]));
            // The weights are 28 for x and 21, 18, 7, 4 on each side at distances 1 to 4. They add
            // up to 128, so a flat area keeps its value.
            const int32_t sum =
                wrapAdd(wrapAdd(wrapMul(inner, 7), wrapMul(4, sum2(v[x - 4], v[x + 4]))),
                        wrapMul(18, sum2(v[x - 2], v[x + 2])));
            out[x] = sum / 128;
        }
        return;
    }
    // Running filter over averaged pairs, centred half a column right of x.
    int32_t s0 = v[0] >> 2;
    int32_t s1 = v[1] >> 2;
    int32_t s2 = v[2] >> 2;
    int32_t s3 = v[3] >> 2;
    // g enters on the right as the mean of columns x + 2 and x + 3, and s0 drops out. The five
    // values weigh 3, 8, 10, 8 and 3 thirty-seconds, so a flat 400 stays 400. Columns 4 to 7 still
    // use some of the seeds, which are single samples and not pair means.
    for (int32_t x = 4; x < width - 4; ++x) {
        const int32_t g = ((v[x + 2] >> 2) + (v[x + 3] >> 2) + 1) >> 1;
        const int32_t a = ((g + s0) - ((g + s0) >> 2)) >> 1;
        const int32_t b = ((s2 >> 1) + 2 * s2) >> 1;
        const int32_t h = (((a + b) >> 1) + ((s1 + s3) >> 1)) >> 1;
        out[x] = clampInt(h, -2048, 2047) * 4;
        s0 = s1;
        s1 = s2;
        s2 = s3;
        s3 = g;
    }
}

// Works at a quarter of the scale: R is Y + P1, B is Y + P2, and G comes out near Y - P1/2 - 3/16
// P2. One unit of an offset lowers its colour by 4 before the clip. Y = 400 without chroma or
// offsets gives 400 in all three.
void toRgbLineReference(int32_t* yToRed, int32_t* p1ToGreen, int32_t* p2ToBlue,
                        const ColourNoise& o, int32_t width) {
    for (int32_t x = 0; x < width; ++x) {
        const int32_t g = yToRed[x] >> 2;
        const int32_t h = wrapAdd(g, p1ToGreen[x] >> 2);
        const int32_t m = wrapAdd(g, p2ToBlue[x] >> 2);
        const int32_t r = wrapMul(4, wrapSub(h, o.red));
        const int32_t b = wrapMul(4, wrapSub(m, o.blue));
        const int32_t g3 = wrapMul(3, g);
        const int32_t mixed = wrapAdd(wrapAdd(((wrapAdd(m, m >> 1)) >> 1), wrapMul(2, h)), 1) >> 1;
        const int32_t gsum =
            wrapAdd(wrapSub(wrapSub(wrapAdd(g3, g3 >> 3), mixed), wrapMul(2, o.green)), 1);
        const int32_t gr = wrapMul(4, gsum >> 1);
        yToRed[x] = clampInt(r, -512, 8191);
        p1ToGreen[x] = clampInt(gr, -512, 8191);
        p2ToBlue[x] = clampInt(b, -512, 8191);
    }
}

void toneLineReference(int32_t* v, const int32_t* toneTable, int32_t width) {
    for (int32_t x = 0; x < width; ++x) {
        // Step 2 clipped v to -512..8191, so the index stays within 1920..4095.
        const int32_t i = clampInt((v[x] >> 2) + 2048, 0, kToneTableSize - 1);
        v[x] = toneTable[i] * 32;
    }
}

void toColourDifferenceLineReference(const int32_t* red, int32_t* greenToCr, int32_t* blueToCb,
                                     bool plainForm, int32_t width) {
    // The weights of each row cancel (429 + 83 = 512, 2720 + 1376 = 4096), so equal R, G and B
    // give no colour difference.
    if (plainForm) {
        for (int32_t x = 0; x < width; ++x) {
            const int32_t r = red[x];
            const int32_t g = greenToCr[x];
            const int32_t b = blueToCb[x];
            const int32_t cr =
                wrapSub(wrapSub(wrapMul(512, r), wrapMul(429, g)), wrapMul(83, b)) / 1024;
            const int32_t cb =
                wrapSub(wrapSub(wrapMul(4096, b), wrapMul(2720, g)), wrapMul(1376, r)) / 8192;
            greenToCr[x] = clampInt(cr, -4096, 4095);
            blueToCb[x] = clampInt(cb, -4096, 4095);
        }
        return;
    }
    for (int32_t x = 0; x < width; ++x) {
        const int32_t r = red[x] >> 5;
        const int32_t g = greenToCr[x] >> 5;
        const int32_t b = blueToCb[x] >> 5;
        // Nearly the same weights made of shifts: b counts 4, g about -2.66 and r about -1.34,
        // which again cancel. The masks below leave multiples of 16 before the clip.
        const int32_t e =
            4 * b - (g >> 5) - 2 * g - (r >> 1) + (r >> 5) + (r >> 3) - (g >> 1) - (g >> 3) - r + 2;
        const int32_t cb = ((((e >> 1) & ~1) * 8 + 8) & ~15);
        const int32_t cr =
            (4 * (g >> 3) +
             2 * ((g & ~1) + 8 * r - 8 * g - 2 * (b >> 1) - 2 * (b >> 3) - 2 * (b >> 5) + 4) +
             4 * (g >> 5)) &
            ~15;
        greenToCr[x] = clampInt(cr, -4096, 4095);
        blueToCb[x] = clampInt(cb, -4096, 4095);
    }
}

void saturationLineReference(int32_t* cr, int32_t* cb, const int32_t* saturationTable,
                             bool plainForm, int32_t width) {
    // The larger magnitude selects one gain for both planes, so the ratio of Cr to Cb, and with it
    // the hue, is kept up to rounding.
    for (int32_t x = 0; x < width; ++x) {
        // Step 4 clipped both to -4096..4095, so n is at most 128; the unsigned magnitudes and
        // the limit keep any other line inside the table.
        const uint32_t n =
            std::min(std::max(unsignedMagnitude(cr[x]), unsignedMagnitude(cb[x])) / 32,
                     uint32_t{kSaturationTableSize - 1});
        const int32_t t = saturationTable[n];
        if (plainForm) {
            cr[x] = wrapMul(cr[x], t) / 128;
            cb[x] = wrapMul(cb[x], t) / 128;
        } else {
            // The shifts by 4 and 3 together divide by 128; the mask leaves multiples of 32. With
            // t = 128, a value of 656 is cut to 640.
            cr[x] = (wrapMul(cr[x] >> 4, t) >> 3) & ~31;
            cb[x] = (wrapMul(cb[x] >> 4, t) >> 3) & ~31;
        }
    }
}

// Each plane gains a share of the other, with a separate factor for each sign of that other plane.
// With m[1] = 16, a Cb of 256 adds 128 * 256 / 1024 = 32 to Cr.
void hueLineReference(int32_t* cr, int32_t* cb, const HueMix& m, int32_t width) {
    const int32_t crUp = 8 * m[1];
    const int32_t crDown = 8 * (m[1] + m[3]);
    const int32_t cbUp = 8 * m[0];
    const int32_t cbDown = 8 * (m[0] + m[2]);
    for (int32_t x = 0; x < width; ++x) {
        const int32_t r = cr[x];
        const int32_t b = cb[x];
        const int32_t xr = wrapMul(b >= 0 ? crUp : crDown, b);
        const int32_t zb = wrapMul(r >= 0 ? cbUp : cbDown, r);
        cr[x] = wrapAdd(r, xr / 1024);
        cb[x] = wrapAdd(b, zb / 1024);
    }
}

ColorSystemStage::ColorSystemStage(const char* name, int32_t width, int32_t /*height*/,
                                   int32_t outputMode, const DevelopState& state)
    : Component(name, 1, width, 4, 3), state_(state), outputMode_(outputMode) {
    setKind(kind::kColorSystem);
}

// Both tables are finished before either is moved in, so a failed allocation leaves the previous
// ones in place. The state's arrays must not be longer than 59 and 7 words, as the copies take
// their length.
int32_t ColorSystemStage::buildTables() {
    BlockArray<int32_t> tone = allocateBlockArray<int32_t>(kToneTableSize);
    BlockArray<int32_t> saturation = allocateBlockArray<int32_t>(kSaturationTableSize);
    if (!tone || !saturation) {
        return RESULT_NO_MEMORY;
    }
    const DevelopState& state = state_;
    ToneCurve curve{};
    std::copy(std::begin(state.toneCurve), std::end(state.toneCurve), curve.begin());
    ColourSystemLevels levels{};
    std::copy(std::begin(state.colourSystemLevels), std::end(state.colourSystemLevels),
              levels.begin());
    buildToneTable(curve, tone.get());
    buildSaturationTable(levels, saturation.get());
    toneTable_ = std::move(tone);
    saturationTable_ = std::move(saturation);
    return RESULT_OK;
}

int32_t ColorSystemStage::start() {
    chroma_ = findInput(kind::kChromaSuppress);
    matrix_ = findInput(kind::kMatrix4x3);
    if (chroma_ == nullptr || matrix_ == nullptr) {
        return RESULT_BAD_PARAMETER;
    }
    const DevelopState& state = state_;
    running_ = (state.colourSystemSelect & 0xFFFF) != 0;
    noise_ = ColourNoise{state.colourSystemNoise[0], state.colourSystemNoise[1],
                         state.colourSystemNoise[2]};
    hue_ = HueMix{state.hueMix[0], state.hueMix[1], state.hueMix[2], state.hueMix[3]};
    full_ = state.processingMode == 0;
    return full_ ? buildTables() : RESULT_OK;
}

int32_t ColorSystemStage::process(int32_t firstOffset, int32_t lastOffset) {
    const int32_t w = width();
    for (int32_t o = firstOffset; o <= lastOffset; ++o) {
        int32_t* p0 = ownLine(0, o);
        int32_t* p1 = ownLine(1, o);
        int32_t* p2 = ownLine(2, o);
        const int32_t* luma = matrix_->outputLine(o, 0);
        const int32_t* cr = chroma_->outputLine(o, 0);
        const int32_t* cb = chroma_->outputLine(o, 1);
        if (!p0 || !p1 || !p2 || !luma || !cr || !cb) {
            return RESULT_MISSING;
        }
        colourFilterLine(luma, p0, w, running_);
        colourFilterLine(cr, p1, w, running_);
        colourFilterLine(cb, p2, w, running_);
        toRgbLine(p0, p1, p2, noise_, w);
    }

    const bool plain = outputMode_ == 2;
    // The first loop has already tested the stage's own lines. If it met a missing line, this loop
    // is not reached and the lines before that one still hold R, G, B.
    for (int32_t o = firstOffset; o <= lastOffset; ++o) {
        int32_t* p0 = ownLine(0, o);
        int32_t* p1 = ownLine(1, o);
        int32_t* p2 = ownLine(2, o);
        if (full_) {
            toneLine(p0, toneTable_.get(), w);
            toneLine(p1, toneTable_.get(), w);
            toneLine(p2, toneTable_.get(), w);
        }
        toColourDifferenceLine(p0, p1, p2, plain, w);
        if (full_) {
            saturationLine(p1, p2, saturationTable_.get(), plain, w);
            hueLine(p1, p2, hue_, w);
        }
    }
    return RESULT_OK;
}

}  // namespace rawmill
