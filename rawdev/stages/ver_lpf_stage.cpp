/*
 * Estimates green at every pixel from samples of the same column on seven input lines. start()
 * turns a filter word into a kernel and looks up the source; process() then gathers the lines
 * around each output line and hands them to the line filter. process() uses both pointers
 * unchecked, so start() must have succeeded first.
 */
#include "stages/ver_lpf_stage.h"

#include "pipeline/develop_state.h"
#include "pipeline/stage_kinds.h"
#include "pipeline/wrapping_arith.h"

namespace rawmill {

namespace {

struct CodedKernel {
    int32_t code;
    VerticalKernel kernel;
};

// In every kernel 2*d0 + 2*d2 = 16 and 2*d1 + d3 = 16: both kinds of site keep the level.
constexpr CodedKernel kVerticalKernels[] = {
    {8, {1, -2, 7, 20}},  {9, {2, -2, 6, 20}},  {10, {1, -4, 7, 24}}, {15, {2, -5, 6, 26}},
    {24, {0, -2, 8, 20}}, {26, {0, -4, 8, 24}}, {28, {0, 0, 8, 16}},  {58, {0, 2, 8, 12}},
};

}  // namespace

const VerticalKernel* verticalKernel(int32_t code) {
    for (const CodedKernel& k : kVerticalKernels) {
        if (k.code == code) {
            return &k.kernel;
        }
    }
    return nullptr;
}

void verticalGreenLineReference(const VerticalKernel& k, const int32_t* const lines[7],
                                int32_t* out, int32_t width, int32_t absoluteLine) {
    const int32_t* up3 = lines[0];
    const int32_t* up2 = lines[1];
    const int32_t* up1 = lines[2];
    const int32_t* mid = lines[3];
    const int32_t* down1 = lines[4];
    const int32_t* down2 = lines[5];
    const int32_t* down3 = lines[6];
    const int32_t parity = absoluteLine & 1;
    for (int32_t x = 0; x < width; ++x) {
        // Off a green site, green lies on the odd line offsets, so only d0 and d2 take part. On a
        // flat 100 the taps sum to 16, and 1600 / 4 gives 400, the fourfold level.
        const int32_t other = wrapAdd(wrapMul(k.d2, wrapAdd(up1[x], down1[x])),
                                      wrapMul(k.d0, wrapAdd(up3[x], down3[x]))) /
                              4;
        // On a green site the lines at offsets 0 and -2/+2 hold green, so d1 and d3 are used.
        const int32_t green =
            wrapAdd(wrapMul(k.d3, mid[x]), wrapMul(k.d1, wrapAdd(up2[x], down2[x]))) / 4;
        out[x] = ((x + parity) & 1) != 0 ? green : other;
    }
}

VerticalGreenStage::VerticalGreenStage(const char* name, int32_t width, int32_t kind,
                                       int filterWord, const DevelopState& state)
    : Component(name, 7, width, 4, 1), state_(state), filterWord_(filterWord) {
    setKind(kind);
}

// A code outside the kernel table fails here, before any line is filtered.
int32_t VerticalGreenStage::start() {
    kernel_ = verticalKernel(state_.filterParams[filterWord_]);
    if (kernel_ == nullptr) {
        return RESULT_BAD_PARAMETER;
    }
    source_ = input(0);
    return source_ != nullptr ? RESULT_OK : RESULT_MISSING;
}

int32_t VerticalGreenStage::process(int32_t firstOffset, int32_t lastOffset) {
    for (int32_t o = firstOffset; o <= lastOffset; ++o) {
        const int32_t* lines[7];
        for (int d = -3; d <= 3; ++d) {
            lines[d + 3] = source_->outputLine(o + d, 0);
            if (lines[d + 3] == nullptr) {
                return RESULT_MISSING;
            }
        }
        int32_t* out = ownLine(0, o);
        if (out == nullptr) {
            return RESULT_MISSING;
        }
        // The offset alone would not do: the green parity depends on the picture line, hence the
        // current line is added.
        verticalGreenLine(*kernel_, lines, out, width(), currentLine() + o);
    }
    return RESULT_OK;
}

VerLpfStage::VerLpfStage(const char* name, int32_t width, int32_t /*height*/,
                         const DevelopState& state)
    : VerticalGreenStage(name, width, kind::kVerLpf, 12, state) {}

}  // namespace rawmill
