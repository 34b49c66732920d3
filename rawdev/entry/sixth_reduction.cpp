/*
 * Shrinks the sensor plane to one sixth in each direction, one colour-filter phase at a time, and
 * weaves the four results back into a mosaic. Each pass has two steps: groups of six sensor lines
 * become two lines of a one-third intermediate, and a smoothing filter then halves that into the
 * output plane. The intermediate goes to a temporary file front to back without seeking, so it is
 * complete before the second step seeks through it in overlapping windows. All arithmetic is
 * integer and truncating, and the first failure ends the whole reduction.
 */
#include "entry/sixth_reduction.h"

#include <algorithm>
#include <memory>

#include "buffers/block_array.h"
#include "buffers/owned_buffer.h"

namespace rawmill {

namespace {

// Horizontal weights (over 4) of the four resampled values per three same-colour columns, on the
// samples at columns 3i .. 3i + 3.
constexpr uint32_t kHorizontalWeights[4][4] = {
    {4, 0, 0, 0}, {1, 3, 0, 0}, {0, 2, 2, 0}, {0, 0, 3, 1}};

// Four times the horizontally resampled line: numerators over 4, so that the vertical step can
// finish with a single division.
void resampleLine(const uint16_t* line, const uint32_t* columnOffset, uint32_t w6, uint32_t* out) {
    // Three column intervals are cut into four steps of 0.75 column, so a group also needs the
    // first sample of the next one. Samples 0, 8, 16, 24 give 0, 24, 48, 72, four times the
    // interpolated 0, 6, 12, 18.
    for (uint32_t i = 0; i < w6; ++i) {
        const uint32_t a0 = line[columnOffset[3 * i]];
        const uint32_t a1 = line[columnOffset[3 * i + 1]];
        const uint32_t a2 = line[columnOffset[3 * i + 2]];
        const uint32_t a3 = line[columnOffset[3 * i + 3]];
        for (int v = 0; v < 4; ++v) {
            const uint32_t* w = kHorizontalWeights[v];
            out[4 * i + v] = w[0] * a0 + w[1] * a1 + w[2] * a2 + w[3] * a3;
        }
    }
}

// One line of the one-third intermediate from two vertically weighted pairs of resampled lines:
// upper = (wu0 * p + wu1 * q) / 16, lower likewise, then a 2 x 2 average.
void averagePair(const uint32_t* p, const uint32_t* q, uint32_t wu0, uint32_t wu1,
                 const uint32_t* r, const uint32_t* s, uint32_t wl0, uint32_t wl1, uint32_t wt,
                 uint16_t* out) {
    // The inputs still carry the factor 4 and each weight pair adds up to 4, so dividing by 16
    // removes both at once. The largest sum is 16 * 65535, well inside 32 bits, and the average
    // fits 16 bits again.
    for (uint32_t j = 0; j < wt; ++j) {
        const uint32_t k = 2 * j;
        const uint32_t upper0 = (wu0 * p[k] + wu1 * q[k]) / 16;
        const uint32_t upper1 = (wu0 * p[k + 1] + wu1 * q[k + 1]) / 16;
        const uint32_t lower0 = (wl0 * r[k] + wl1 * s[k]) / 16;
        const uint32_t lower1 = (wl0 * r[k + 1] + wl1 * s[k + 1]) / 16;
        out[j] = static_cast<uint16_t>((upper0 + upper1 + lower0 + lower1) / 4);
    }
}

// Reads `count` bytes at byte `position`; a seek failure or a short read gives `shortResult`.
int32_t readAt(StreamInterface* s, uint64_t position, void* buffer, uint32_t count,
               int32_t shortResult) {
    if (const int32_t result = stream::seekTo(s, position); result != RESULT_OK) {
        // RESULT_OK as `shortResult` lets the stream's own code through; another value replaces
        // it.
        return shortResult == RESULT_OK ? result : shortResult;
    }
    uint32_t moved = 0;
    const int32_t result = stream::read(s, buffer, count, moved);
    if (result != RESULT_OK) {
        return shortResult == RESULT_OK ? result : shortResult;
    }
    // A read that succeeds but moves too few bytes is RESULT_IO_FAILURE whatever `shortResult`
    // holds.
    return moved == count ? RESULT_OK : RESULT_IO_FAILURE;
}

// Final 1/3 -> 1/6 step from the intermediate file into `output` (line stride `ws`).
int32_t resampleFinal(StreamInterface* file, uint32_t wt, uint32_t w6, uint32_t h6, uint32_t ws,
                      uint16_t* lines, uint16_t* output) {
    const uint32_t lineBytes = 2 * wt;
    if (const int32_t r = readAt(file, 0, lines, 2 * lineBytes, RESULT_IO_FAILURE);
        r != RESULT_OK) {
        return r;
    }
    const uint16_t* t0 = lines;
    const uint16_t* t1 = lines + wt;
    for (uint32_t c = 0; c + 1 < w6; ++c) {
        output[c] = static_cast<uint16_t>(
            (uint32_t{t0[2 * c]} + t0[2 * c + 1] + t1[2 * c] + t1[2 * c + 1]) / 4);
    }
    for (uint32_t n = 1; n + 1 < h6; ++n) {
        if (const int32_t r = readAt(file, uint64_t{2 * n - 1} * lineBytes, lines, 4 * lineBytes,
                                     RESULT_IO_FAILURE);
            r != RESULT_OK) {
            return r;
        }
        const uint16_t* u0 = lines;
        const uint16_t* u1 = lines + wt;
        const uint16_t* u2 = lines + 2 * wt;
        const uint16_t* u3 = lines + 3 * wt;
        uint16_t* out = output + size_t{n} * ws;
        // Column 0 has no left neighbour: across it is a plain pair, while down the lines the
        // weights stay 1, 3, 3, 1. They total 4 * 3 + 4 = 16.
        out[0] = static_cast<uint16_t>(
            (3 * (uint32_t{u1[0]} + u1[1] + u2[0] + u2[1]) + u0[0] + u0[1] + u3[0] + u3[1]) / 16);
        for (uint32_t c = 1; c + 1 < w6; ++c) {
            const uint32_t k = 2 * c;
            // The weights are 1, 3, 3, 1 in both directions: four centre samples count 9, eight
            // edge samples 3 and four corners 1, together 36 + 24 + 4 = 64. Ending at column w6 -
            // 2 keeps k + 2 inside the line.
            const uint32_t s9 = uint32_t{u1[k]} + u1[k + 1] + u2[k] + u2[k + 1];
            const uint32_t s3 = uint32_t{u1[k - 1]} + u1[k + 2] + u2[k - 1] + u2[k + 2] + u0[k] +
                                u0[k + 1] + u3[k] + u3[k + 1];
            const uint32_t s1 = uint32_t{u0[k - 1]} + u0[k + 2] + u3[k - 1] + u3[k + 2];
            out[c] = static_cast<uint16_t>((9 * s9 + 3 * s3 + s1) / 64);
        }
    }
    return RESULT_OK;
}

}  // namespace

// Output column w6 - 1 and line h6 - 1 are not written, so they keep the caller's zeros.
int32_t reduceChannel(StreamInterface* plane, const PlaneGeometry& full, const PlaneGeometry& sixth,
                      uint16_t* output, int phase) {
    const uint32_t width = full.sensorWidth();
    const uint32_t height = full.sensorHeight();
    const uint32_t w6 = width / 6;
    const uint32_t h6 = height / 6;
    const uint32_t ws = sixth.sensorWidth();
    const uint32_t wt = 2 * w6;
    if (plane == nullptr || output == nullptr || phase < 0 || phase >= kSixthPlaneCount) {
        return RESULT_MISSING;
    }
    // At most w6 - 1 samples are written per output line, and w6 rounded down to even is never
    // less than that, so a line stays within its stride: w6 = 7 accepts ws = 6.
    if (w6 < 2 || h6 < 2 || ws < (w6 & ~1u)) {
        return RESULT_BAD_PARAMETER;
    }
    const uint64_t planeBytes = 2 * uint64_t{width} * height;
    if (planeBytes > INT32_MAX) {
        return RESULT_IO_FAILURE;
    }
    const uint32_t phaseLine = static_cast<uint32_t>(phase) / 2;
    const uint32_t phaseColumn = 1 - static_cast<uint32_t>(phase) % 2;

    auto block = allocateBlockArray<uint16_t>(size_t{7} * width);
    auto resampled = allocateBlockArray<uint32_t>(size_t{4} * 4 * w6);
    auto averaged = allocateBlockArray<uint16_t>(size_t{2} * wt);
    auto readBack = allocateBlockArray<uint16_t>(size_t{4} * wt);
    auto columnOffset = allocateBlockArray<uint32_t>(size_t{3} * w6 + 1);
    if (!block || !resampled || !averaged || !readBack || !columnOffset) {
        return RESULT_NO_MEMORY;
    }
    // Same-colour column 3 * w6 may not exist; it takes the last one of the phase.
    const uint32_t lastColumn = (width - 1 - phaseColumn) / 2;
    // Offsets count from the phase's first column, where each block read starts. With width 12 and
    // phase column 1, `lastColumn` is 5, so entry 6 repeats offset 10, which is sensor column 11.
    for (uint32_t x = 0; x <= 3 * w6; ++x) {
        columnOffset[x] = 2 * std::min(x, lastColumn);
    }

    OpenedStream source;
    if (const int32_t r = source.open(plane, OPEN_READ); r != RESULT_OK) {
        return r;
    }
    // Declared before `file`, so on every return the opened stream is destroyed ahead of the
    // buffer it refers to.
    OwnedBuffer temporary;
    if (const int32_t r = makeTemporaryFileBuffer(temporary); r != RESULT_OK) {
        return r;
    }
    OpenedStream file;
    if (const int32_t r = file.open(temporary.get(), OPEN_CREATE); r != RESULT_OK) {
        return r;
    }

    uint32_t* h[4];
    for (int k = 0; k < 4; ++k) {
        h[k] = resampled.get() + size_t(k) * 4 * w6;
    }
    for (uint32_t g = 0; g < h6; ++g) {
        const uint32_t firstLine = 6 * g + phaseLine;
        const uint64_t position = (uint64_t{firstLine} * width + phaseColumn) * 2;
        // The last group may reach past the plane, so the read is cut at its end. The unread tail
        // of `block` is not touched, because the line and column limits stop short of it.
        const uint32_t count =
            static_cast<uint32_t>(std::min<uint64_t>(14 * uint64_t{width}, planeBytes - position));
        if (const int32_t r = readAt(plane, position, block.get(), count, RESULT_OK);
            r != RESULT_OK) {
            return r;
        }
        // The group's seventh line may lie past the plane: the last line of the phase stands in.
        const uint32_t linesLeft = (height - 1 - firstLine) / 2;
        for (uint32_t k = 0; k < 4; ++k) {
            const uint16_t* line = block.get() + size_t{2 * std::min(k, linesLeft)} * width;
            resampleLine(line, columnOffset.get(), w6, h[k]);
        }
        uint16_t* line0 = averaged.get();
        uint16_t* line1 = averaged.get() + wt;
        // Vertically the group is sampled at 0, 0.75, 1.5 and 2.25 same-colour lines and averaged
        // in pairs. Line values 0, 16, 32, 48 give (0 + 12) / 2 = 6 and (24 + 36) / 2 = 30.
        averagePair(h[0], h[1], 4, 0, h[0], h[1], 1, 3, wt, line0);
        averagePair(h[1], h[2], 2, 2, h[2], h[3], 3, 1, wt, line1);
        uint32_t moved = 0;
        if (const int32_t r = stream::write(temporary.get(), averaged.get(), 4 * wt, moved);
            r != RESULT_OK) {
            return r;
        }
        if (moved != 4 * wt) {
            return RESULT_IO_FAILURE;
        }
    }
    // A failing close of the plane fails the pass before the intermediate is read back.
    if (const int32_t r = source.close(); r != RESULT_OK) {
        return r;
    }
    if (const int32_t r = resampleFinal(temporary.get(), wt, w6, h6, ws, readBack.get(), output);
        r != RESULT_OK) {
        return r;
    }
    file.closeQuietly();
    return RESULT_OK;
}

int32_t reduceToSixth(StreamInterface* plane, const PlaneGeometry& full, const PlaneGeometry& sixth,
                      uint16_t* destination) {
    if (destination == nullptr) {
        return RESULT_MISSING;
    }
    const uint32_t ws = sixth.sensorWidth();
    const uint32_t hs = sixth.sensorHeight();
    const size_t planeSize = size_t{ws} * hs;
    for (int k = 0; k < kSixthPlaneCount; ++k) {
        if (const int32_t r = reduceChannel(plane, full, sixth, destination + k * planeSize, k);
            r != RESULT_OK) {
            return r;
        }
    }
    // Each site of a 2 x 2 cell takes its own position's channel, averaged over the cell. Plane k
    // holds position 1, 0, 3, 2 for k = 0, 1, 2, 3.
    constexpr int kPlaneOfPosition[4] = {1, 0, 3, 2};
    // The mosaic overwrites plane 0, which is also an input. That works because all four averages
    // of a cell are taken before its sites are written, and cells do not overlap.
    uint16_t* mosaic = destination;
    for (uint32_t i = 0; i + 1 < hs; i += 2) {
        for (uint32_t j = 0; j + 1 < ws; j += 2) {
            uint16_t average[4];
            for (int k = 0; k < kSixthPlaneCount; ++k) {
                const uint16_t* p = destination + k * planeSize + size_t{i} * ws + j;
                average[k] = static_cast<uint16_t>((uint32_t{p[0]} + p[1] + p[ws] + p[ws + 1]) / 4);
            }
            uint16_t* cell = mosaic + size_t{i} * ws + j;
            cell[0] = average[kPlaneOfPosition[0]];
            cell[1] = average[kPlaneOfPosition[1]];
            cell[ws] = average[kPlaneOfPosition[2]];
            cell[ws + 1] = average[kPlaneOfPosition[3]];
        }
    }
    return RESULT_OK;
}

}  // namespace rawmill
