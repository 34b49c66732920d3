/*
 * Builds the lookup tables for aperture correction and applies the coring table to a line. A
 * coring block becomes a three-segment curve, which the line function indexes with a detail
 * magnitude lowered by a per-pixel threshold. The stage base adds the on/off test and a scratch
 * line, and a helper collects the seven input lines around an output line.
 */
#include "stages/aperture_tables.h"

#include <cmath>
#include <limits>

#include "buffers/block_allocator.h"
#include "pipeline/develop_state.h"
#include "rawmill/rawmill.h"

namespace rawmill {

void buildCoringTable(const int16_t* block, int16_t* table) noexcept {
    const int32_t b1 = block[1], b2 = block[2], b3 = block[3], b4 = block[4];
    const int32_t b5 = block[5], b6 = block[6], b7 = block[7];
    const int32_t h = 32 * b2;
    const int32_t m = 32 * b5;
    // One running index: each segment continues where the previous one stopped.
    int32_t i = 0;
    if (b2 > 0) {
        for (; i < h && i < kCoringEntries; ++i) {
            // Values are computed at four times their size, wrapped to 16 bits, then divided by 4.
            // A slope word of 16 is unity: at i = 100, 32 * 100 / 8 = 400, stored as 100.
            table[i] = static_cast<int16_t>(wrap16(wrapMul(2 * b1, i) / 8) / 4);
        }
    }
    for (; i < m && i < kCoringEntries; ++i) {
        const int32_t rise = wrapMul(2 * b3, wrapSub(i, h)) / 8;
        table[i] = static_cast<int16_t>(wrap16(wrapAdd(32 * b4, rise)) / 4);
    }
    for (; i < kCoringEntries; ++i) {
        // The divisor 4096 makes this slope 512 times finer than the first two: a word of 16 rises
        // by 1 every 512 entries.
        const int32_t rise = wrapMul(2 * b6, wrapSub(i, m)) / 4096;
        table[i] = static_cast<int16_t>(wrap16(wrapAdd(32 * b7, rise)) / 4);
    }
}

void coreLineReference(const int32_t* in, const int32_t* map, int32_t* out, int width,
                       const int16_t* table, int32_t strength, int32_t divisor) noexcept {
    const int32_t tableZero = table[0];
    for (int x = 0; x < width; ++x) {
        const int32_t v = in[x] / divisor;
        // With strength 16 and map value 20 the threshold is 40, so a detail of 100 reads entry
        // 60.
        const int32_t th = wrapMul(strength, map[x]) / 8;
        int32_t result;
        if (v >= 0) {
            const int32_t n =
                clampInt(wrapSub(std::min(v, kCoringEntries - 1), th), 0, kCoringEntries - 1);
            result = table[n];
        } else {
            const int32_t magnitude = wrapSub(0, v);
            const int32_t n = wrapSub(std::min(magnitude, kCoringEntries), th);
            // Below the threshold both signs use entry 0, here negated.
            result = n < 0 ? -tableZero : -table[std::min(n, kCoringEntries - 1)];
        }
        out[x] = result;
    }
}

int32_t CoringTable::build(const int16_t* block) {
    BlockArray<int16_t> entries = allocateBlockArray<int16_t>(kCoringEntries);
    if (!entries) {
        return RESULT_NO_MEMORY;
    }
    buildCoringTable(block, entries.get());
    // The new table and its strength are stored only after allocation succeeds, so a failure
    // leaves the former pair intact.
    entries_ = std::move(entries);
    strength_ = block[0];
    return RESULT_OK;
}

ApertureStage::ApertureStage(const char* name, int32_t kernelLines, int32_t width, int32_t ports,
                             int32_t kind, const DevelopState& state)
    : Component(name, kernelLines, width, 4, ports), state_(state) {
    setKind(kind);
}

bool ApertureStage::switchedOff() const {
    return enabled_ == 0 || state_.processingMode == 1;
}

int32_t ApertureStage::allocateScratch() {
    // The minimum of 1 avoids a request for zero elements.
    scratch_ = allocateBlockArray<int32_t>(static_cast<size_t>(std::max(width(), 1)));
    return scratch_ ? RESULT_OK : RESULT_NO_MEMORY;
}

bool gatherSevenLines(Component& input, int32_t offset, int32_t port, const int32_t* (&lines)[7]) {
    for (int j = 0; j < 7; ++j) {
        // On failure the later entries of lines are left unset, so callers must not read the array
        // after false.
        lines[j] = input.outputLine(offset + j - 3, port);
        if (lines[j] == nullptr) {
            return false;
        }
    }
    return true;
}

void buildApertureLevelTable(const int16_t* t, int16_t* table) noexcept {
    const int32_t t0 = t[0], t1 = t[1], t2 = t[2], t3 = t[3], t4 = t[4], t5 = t[5], t6 = t[6],
                  t7 = t[7], t8 = t[8];
    for (int32_t i = 0; i < kApertureLevelEntries; ++i) {
        int32_t e;
        if (i < 64) {
            e = ((i * t1) >> 5) + t0;
        } else if (i < 256) {
            e = (((i - 64) * t3) >> 6) + t2;
        } else if (i < 512) {
            // With t4 = 100 and t5 = 32, entry 300 is ((44 * 32) >> 6) + 100 = 122.
            e = (((i - 256) * t5) >> 6) + t4;
        } else {
            e = (((i - 512) * t7) >> 7) + t6;
        }
        table[i] = wrap16(e);
    }
    // The strength scale works on the stored 16-bit entries.
    for (int32_t i = 0; i < kApertureLevelEntries; ++i) {
        const int32_t e = table[i];
        // A scale of 64 gives the same result as 0, plain doubling: 122 becomes 244.
        table[i] = wrap16(t8 != 0 ? ((e * t8) >> 6) * 2 : e * 2);
    }
}

}  // namespace rawmill
