// The development run: derives the parameters, builds the 22-component graph on the call's own
// frame, drives it line by line into the destination and tears it down again.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "buffers/work_buffer.h"
#include "input/picture_properties.h"
#include "input/plane_geometry.h"
#include "rawmill/rawmill.h"
#include "stages/afilter_hokan_lpf_stage.h"
#include "stages/afilter_stage.h"
#include "stages/bcapc_stage.h"
#include "stages/chroma_suppress_stage.h"
#include "stages/color_system_stage.h"
#include "stages/hapc_stage.h"
#include "stages/hokan_vh_proc_stage.h"
#include "stages/hor_lpf_stage.h"
#include "stages/hpai_notch_lpf_stage.h"
#include "stages/interpolation_stage.h"
#include "stages/matrix4x3_stage.h"
#include "stages/median_crcb_stage.h"
#include "stages/rapc_stage.h"
#include "stages/rgb_output_stage.h"
#include "stages/source_stream_reader.h"
#include "stages/vapc_stage.h"
#include "stages/ver_lpf2_stage.h"
#include "stages/ver_lpf_stage.h"
#include "stages/vhdiff_stage.h"
#include "stages/white_balance_stage.h"
#include "stages/ymain_stage.h"
#include "stages/ymix_stage.h"

namespace rawmill {

struct DevelopContext;
struct DevelopState;

// The 22 components in construction order (members are destroyed in the reverse order). The
// constructor also applies the setters and switches that the development state asks for.
struct DevelopmentGraph {
    static constexpr int kComponentCount = 22;

    // `store` holds the decoded plane; `geometry` gives the sizes and the output window and must
    // outlive the graph; `outputMode` is 2 for 16-bit output, else 1.
    DevelopmentGraph(WorkBuffer* store, const PictureGeometry& geometry, int32_t outputMode,
                     const DevelopState& state);

    // Makes the 43 connections in their fixed order; 0 or the first failure.
    [[nodiscard]] int32_t connectAll();

    std::array<Component*, kComponentCount> components();

    SourceStreamReader source;
    WhiteBalanceStage whiteBalance;
    HokanVHProcStage hokanVH;
    VHDiffStage vhDiff;
    InterpolationStage interpolation;
    MedianCrCbStage median;
    Matrix4x3Stage matrix;
    ChromaSuppressStage chromaSuppress;
    ColorSystemStage colorSystem;
    VerLpfStage verLpf;
    VerLpf2Stage verLpf2;
    HorLpfStage horLpf;
    AFilterHokanLpfStage aFilterHokanLpf;
    HPaiNotchLpfStage hPaiNotchLpf;
    AFilterStage aFilter;
    YMixStage yMix;
    YMainStage yMain;
    HApcStage hApc;
    RApcStage rApc;
    VApcStage vApc;
    BCApcStage bcApc;
    RgbOutputStage output;
};

// Develops the decoded plane in `store` into RGB rows on `destination`, deriving the parameters
// into `context` first. `optionBlock` is the caller's DevelopParams seen from its byte 6 (the
// white-balance block is written back into it); the caller has already copied the options into
// the context's state. `pictureType` with low byte 7 asks for 16-bit samples; the context's
// thread count is the most the rows may use. Returns 0 or the first failure; a destination that
// opened is closed whatever the outcome.
[[nodiscard]] int32_t runDevelopment(DevelopContext& context, WorkBuffer* store,
                                     uint8_t* optionBlock, const PictureProperties* properties,
                                     int32_t pictureType, StreamInterface* destination);

// How many of `threads` develop the output window of `geometry`: 1 is the single pass. No more
// than the rows, the band memory budget and the address space left allow.
int32_t developmentThreadsFor(const PictureGeometry& geometry, int32_t threads);

// The delivery of a development: opens `destination`, runs `deliverRows`, reports 100 to a
// destination that takes progress and closes it. 0 or the first failure; the destination is
// closed on every path once it opened.
[[nodiscard]] int32_t deliverDevelopment(StreamInterface* destination,
                                         const std::function<int32_t()>& deliverRows);

}  // namespace rawmill
