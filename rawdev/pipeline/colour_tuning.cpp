/*
 * Unpacks a tuning block into its tables in one forward pass. The reader's position is the only
 * link between the loops, so their order and counts are the block's layout: 9 scalars, 162 matrix
 * values, 90 hue values, 168 saturation values and 12 luma values. The caller must supply all 882
 * bytes, as the pointer comes without a length.
 */
#include "pipeline/colour_tuning.h"

#include "rawmill/rawmill.h"

namespace rawmill {

namespace {

// Sequential reader of the block's little-endian 16-bit values.
class ValueReader {
  public:
    explicit ValueReader(const uint8_t* block) : next_(block) {}
    int16_t next() {
        // The low byte comes first and the result is taken as signed: F0 FF gives 0xFFF0, which is
        // -16.
        const auto value = static_cast<uint16_t>(next_[0] | next_[1] << 8);
        next_ += 2;
        return static_cast<int16_t>(value);
    }

  private:
    const uint8_t* next_;
};

// -32768 has no positive counterpart in 16 bits and comes back unchanged.
int16_t negate(int16_t v) {
    return static_cast<int16_t>(-static_cast<int32_t>(v));
}

}  // namespace

int32_t loadColourTuning(const uint8_t* block, ColourTuning& tuning) {
    ValueReader reader(block);
    for (int i = 0; i < 9; ++i) {
        tuning.tuningScalars[i] = reader.next();
        // Testing inside the loop stops a wrong format after two values, before the remaining
        // scalars and the tables are touched.
        if (i == ColourTuning::kFormatScalar && tuning.tuningScalars[i] != kTuningFormat) {
            return RESULT_BAD_TUNING;
        }
    }
    for (auto& group : tuning.matrixRecords) {
        for (MatrixRecord& record : group) {
            record.breakpoint = reader.next();
            int16_t v[8];
            for (int16_t& value : v) {
                value = reader.next();
            }
            // Eight values a..h spread into a, -a, -b, b, c, d, e, f, g, -g, -h, h.
            const int16_t coefficients[12] = {v[0], negate(v[0]), negate(v[1]), v[1],
                                              v[2], v[3],         v[4],         v[5],
                                              v[6], negate(v[6]), negate(v[7]), v[7]};
            for (int i = 0; i < 12; ++i) {
                record.coefficients[i] = coefficients[i];
            }
        }
    }
    for (auto& group : tuning.hueRecords) {
        for (HueRecord& record : group) {
            record.breakpoint = reader.next();
            for (int16_t& hue : record.hue) {
                hue = reader.next();
            }
        }
    }
    // Unlike the other records, these carry no breakpoint, so seven plain values are read per
    // step.
    for (auto& group : tuning.saturationRecords) {
        for (auto& step : group) {
            for (int16_t& value : step) {
                value = reader.next();
            }
        }
    }
    for (LumaWeightRecord& record : tuning.lumaWeightRecords) {
        record.breakpoint = reader.next();
        for (int16_t& weight : record.weights) {
            weight = reader.next();
        }
    }
    return RESULT_OK;
}

}  // namespace rawmill
