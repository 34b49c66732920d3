/*
 * Develops the sensor plane held in a work buffer into picture rows written to a destination
 * stream. The entry point derives the parameters, checks its arguments and picks a worker count;
 * one worker means a single graph on the calling thread, more means bands with a graph each.
 * Either way the rows are delivered between the opening and closing of the destination, and the
 * first result other than RESULT_OK ends the run and is returned. A graph has to be constructed,
 * connected, primed at its first row and then stepped row by row, in that order.
 */
#include "entry/run_development.h"

#include <algorithm>
#include <optional>

#include "buffers/host_stream.h"
#include "entry/row_bands.h"
#include "pipeline/develop_context.h"
#include "pipeline/develop_parameters.h"
#include "pipeline/develop_state.h"
#include "pipeline/stage_kinds.h"

namespace rawmill {

// The stages are built for the full sensor size; only the output stage also receives the geometry
// with its window. Construction reports no failure and leaves the stages unconnected, so
// connectAll must succeed before a row is asked for.
DevelopmentGraph::DevelopmentGraph(WorkBuffer* store, const PictureGeometry& geometry,
                                   int32_t outputMode, const DevelopState& state)
    : source(stage_name::kSourceStreamReader, store, geometry.sensorWidth(),
             geometry.sensorHeight(), 0, geometry.sensorHeight() - 1),
      whiteBalance(stage_name::kWhiteBalance, geometry.sensorWidth(), geometry.sensorHeight(),
                   state),
      hokanVH(stage_name::kHokanVHProc, geometry.sensorWidth(), geometry.sensorHeight(), state),
      vhDiff(stage_name::kVHDiff, geometry.sensorWidth(), geometry.sensorHeight()),
      interpolation(stage_name::kInterpolation, geometry.sensorWidth(), geometry.sensorHeight(),
                    state),
      median(stage_name::kMedianCrCb, geometry.sensorWidth(), geometry.sensorHeight(), 1),
      matrix(stage_name::kMatrix4x3, geometry.sensorWidth(), geometry.sensorHeight(), state),
      chromaSuppress(stage_name::kChromaSuppress, geometry.sensorWidth(), geometry.sensorHeight(),
                     state),
      colorSystem(stage_name::kColorSystem, geometry.sensorWidth(), geometry.sensorHeight(),
                  outputMode, state),
      verLpf(stage_name::kVerLpf, geometry.sensorWidth(), geometry.sensorHeight(), state),
      verLpf2(stage_name::kVerLpf2, geometry.sensorWidth(), geometry.sensorHeight(), state),
      horLpf(stage_name::kHorLpf, 3, geometry.sensorWidth(), geometry.sensorHeight(), 1),
      aFilterHokanLpf(stage_name::kAFilterHokanLpf, geometry.sensorWidth(), geometry.sensorHeight(),
                      state),
      hPaiNotchLpf(stage_name::kHPaiNotchLpf, geometry.sensorWidth(), geometry.sensorHeight()),
      aFilter(stage_name::kAFilter, geometry.sensorWidth(), geometry.sensorHeight(), state),
      yMix(stage_name::kYMix, geometry.sensorWidth(), geometry.sensorHeight(), 0, outputMode,
           state),
      yMain(stage_name::kYMain, geometry.sensorWidth(), geometry.sensorHeight(), 0, outputMode,
            state),
      hApc(stage_name::kHApc, geometry.sensorWidth(), geometry.sensorHeight(), state),
      rApc(stage_name::kRApc, geometry.sensorWidth(), geometry.sensorHeight(), state),
      vApc(stage_name::kVApc, geometry.sensorWidth(), geometry.sensorHeight(), state),
      bcApc(stage_name::kBCApc, geometry.sensorWidth(), geometry.sensorHeight(), state),
      output(stage_name::kRgbOutput, geometry.sensorWidth(), geometry.sensorHeight(),
             outputMode == 2 ? 2 : 1, geometry) {
    // Setter results are not checked: a rejected value leaves the stage without that table.
    static_cast<void>(whiteBalance.setExposureShift(state.exposureShift));
    // A disabled median stays in the wiring, because matrix takes it as a producer.
    if (state.medianSelect == -1) {
        median.setMedianEnabled(0);
    }
    // The same exposureShift also went to the white balance above, so changing how it is derived
    // affects both stages.
    static_cast<void>(chromaSuppress.setStrength(state.exposureShift));
    // Static storage keeps the taps valid after the constructor returns, whether or not the stage
    // copies them. The weights 1, 2, 1 give the centre half of the total of 4.
    static constexpr int32_t kSmoothTaps[3] = {1, 2, 1};
    static_cast<void>(horLpf.setTaps(kSmoothTaps, 1));
    // Level 3 switches off the four stages together but leaves them connected, so the wiring is
    // the same at every level.
    if (state.sharpnessLevel == 3) {
        hApc.setEnabled(false);
        rApc.setEnabled(false);
        vApc.setEnabled(false);
        bcApc.setEnabled(false);
    }
}

// Joins each consumer to its producers. Data enters at source, passes through whiteBalance alone,
// fans out from there and meets again in output, which draws on colorSystem and yMain; no path
// leads back to an earlier stage. After a failure the connections already made remain, so a partly
// wired graph must be dropped, as both callers do.
int32_t DevelopmentGraph::connectAll() {
    struct Connection {
        Component* consumer;
        Component* producer;
    };
    // The table holds addresses of this object's own members, so it is built per call and cannot
    // be shared between the graphs of different workers.
    const Connection wiring[] = {
        {&output, &colorSystem},
        {&output, &yMain},
        {&yMain, &yMix},
        {&yMain, &colorSystem},
        {&yMain, &hApc},
        {&yMain, &rApc},
        {&yMain, &vApc},
        {&yMix, &aFilter},
        {&yMix, &horLpf},
        {&yMix, &hokanVH},
        {&yMix, &interpolation},
        {&aFilter, &vhDiff},
        {&aFilter, &verLpf2},
        {&aFilter, &horLpf},
        {&aFilter, &aFilterHokanLpf},
        {&aFilter, &interpolation},
        {&horLpf, &verLpf},
        {&verLpf, &whiteBalance},
        {&verLpf2, &whiteBalance},
        {&aFilterHokanLpf, &whiteBalance},
        {&hPaiNotchLpf, &whiteBalance},
        {&hApc, &yMix},
        {&hApc, &bcApc},
        {&rApc, &hPaiNotchLpf},
        {&rApc, &bcApc},
        {&vApc, &hPaiNotchLpf},
        {&vApc, &bcApc},
        {&bcApc, &hPaiNotchLpf},
        {&bcApc, &chromaSuppress},
        {&colorSystem, &chromaSuppress},
        {&colorSystem, &matrix},
        {&chromaSuppress, &matrix},
        {&chromaSuppress, &horLpf},
        {&chromaSuppress, &hokanVH},
        {&matrix, &hokanVH},
        {&matrix, &median},
        {&median, &interpolation},
        {&interpolation, &vhDiff},
        {&interpolation, &whiteBalance},
        {&hokanVH, &whiteBalance},
        {&hokanVH, &vhDiff},
        {&vhDiff, &whiteBalance},
        {&whiteBalance, &source},
    };
    // Catches a line lost or added by accident; a wrong pair still compiles. A deliberate change
    // to the wiring has to change this number too.
    static_assert(std::size(wiring) == 43);
    for (const Connection& c : wiring) {
        if (const int32_t result = c.consumer->connect(c.producer); result != RESULT_OK) {
            return result;
        }
    }
    return RESULT_OK;
}

// The pointers lead to members and are valid only while this graph lives. A list longer than
// kComponentCount does not compile, but a shorter one would end in null pointers.
std::array<Component*, DevelopmentGraph::kComponentCount> DevelopmentGraph::components() {
    return {&source,          &whiteBalance, &hokanVH, &vhDiff,
            &interpolation,   &median,       &matrix,  &chromaSuppress,
            &colorSystem,     &verLpf,       &verLpf2, &horLpf,
            &aFilterHokanLpf, &hPaiNotchLpf, &aFilter, &yMix,
            &yMain,           &hApc,         &rApc,    &vApc,
            &bcApc,           &output};
}

namespace {

// Drives the graph from the first to the last row of the window into the open destination.
int32_t deliverRows(DevelopmentGraph& graph, const PictureGeometry& geometry,
                    StreamInterface* destination) {
    const int32_t firstRow = geometry.firstRow();
    const int32_t lastRow = geometry.lastRow();
    // The first row must be primed, since a component stepped before that answers
    // RESULT_NOT_PRIMED. Each row is delivered before the next step is taken.
    if (const int32_t result = graph.output.prime(firstRow); result != RESULT_OK) {
        return result;
    }
    if (const int32_t result = graph.output.deliverRow(destination); result != RESULT_OK) {
        return result;
    }
    // Percentages count from sensor row 0, not from the window's start. For rows 10 to 1009 the
    // first report comes before row 122, where 12200 / 1009 gives 12. A window of row 0 alone
    // never enters the loop, so it never divides by zero.
    RowProgress progress(destination, lastRow);
    for (int32_t y = firstRow + 1; y <= lastRow; ++y) {
        // Asked before the row is computed, so a stop leaves row y unwritten and the earlier rows
        // already delivered.
        if (const int32_t status = progress.beforeRow(y); status != RESULT_OK) {
            return status;
        }
        if (const int32_t result = graph.output.step(y); result != RESULT_OK) {
            return result;
        }
        if (const int32_t result = graph.output.deliverRow(destination); result != RESULT_OK) {
            return result;
        }
    }
    return RESULT_OK;
}

}  // namespace

int32_t runDevelopment(DevelopContext& context, WorkBuffer* store, uint8_t* optionBlock,
                       const PictureProperties* properties, int32_t pictureType,
                       StreamInterface* destination) {
    if (properties == nullptr) {
        return RESULT_MISSING;
    }
    // Runs before the store and the destination are checked, so a parameter failure is reported
    // ahead of a missing stream.
    if (const int32_t result =
            deriveDevelopParameters(context.state, context.tuning, properties, optionBlock);
        result != RESULT_OK) {
        return result;
    }
    if (store == nullptr ||
        !stream::provides(destination, stream::kOpen | stream::kWrite | stream::kClose)) {
        return RESULT_MISSING;
    }
    // Sizes are checked before any component is built: an empty picture or a window outside the
    // sensor lines would leave nothing sound to compute.
    const PictureGeometry& geometry = properties->geometry;
    if (geometry.sensorWidth() == 0 || geometry.sensorHeight() == 0 ||
        geometry.firstColumn() > geometry.lastColumn() ||
        geometry.lastColumn() >= geometry.sensorWidth() ||
        geometry.firstRow() > geometry.lastRow()) {
        return RESULT_BAD_PARAMETER;
    }

    // Only the low byte of pictureType counts; any value there other than OUTPUT_RGB16 gives mode
    // 1.
    const int32_t outputMode = (pictureType & 0xFF) == OUTPUT_RGB16 ? 2 : 1;
    // The single pass builds its graph before opening the destination, as it always has; bands
    // build theirs on the workers.
    const int32_t workers = developmentThreadsFor(geometry, context.threads);
    // Stays empty when bands are used, and the delivery below chooses its path by that.
    std::optional<DevelopmentGraph> graph;
    if (workers == 1) {
        graph.emplace(store, geometry, outputMode, context.state);
        if (const int32_t result = graph->connectAll(); result != RESULT_OK) {
            return result;
        }
    }

    // The lambda captures locals by reference, which holds because it is called before
    // deliverDevelopment returns.
    return deliverDevelopment(destination, [&] {
        return graph.has_value() ? deliverRows(*graph, geometry, destination)
                                 : deliverRowsInBands(store, geometry, outputMode, context.state,
                                                      destination, workers);
    });
}

int32_t developmentThreadsFor(const PictureGeometry& geometry, int32_t threads) {
    // A count of zero or less becomes 1. The picture's height limits it too: rows 0 to 19 give 19
    // / 8 + 1 = 3 workers at most.
    const int32_t wanted = std::min<int32_t>(std::clamp<int32_t>(threads, 1, kMaxThreads),
                                             (geometry.lastRow() - geometry.firstRow()) / 8 + 1);
    // Workers beyond the memory budget would only make the peak grow with the cores; under an
    // address-space limit fewer workers develop what more could not.
    const uint64_t worker = bandWorkerBytes(geometry);
    // Taking the larger of budget and share leaves room for one worker even when its share alone
    // exceeds 128 MiB.
    const int32_t budgeted = workersThatFit(wanted, worker, std::max(kBandMemoryBudget, worker));
    const uint64_t left = addressSpaceLeft();
    // This value means no address-space limit, so the memory budget alone decides.
    if (left == UINT64_MAX) {
        return budgeted;
    }
    // The calling thread keeps room for its own graph-sized work (the delivery, the encoder).
    const uint64_t room = left > 2 * worker ? left - 2 * worker : 0;
    // Each worker is also charged for its stack and malloc arena, 72 MiB with an 8 MiB stack. Room
    // is set to 0 when two shares do not fit, as the unsigned subtraction would otherwise wrap to
    // a huge value.
    return workersThatFit(budgeted, worker + workerThreadAddressSpace(), room);
}

int32_t deliverDevelopment(StreamInterface* destination,
                           const std::function<int32_t()>& deliverRows) {
    // Closed on every path, so a host's file is never left open after a failure or a stop.
    OpenedStream opened;
    if (const int32_t status = opened.open(destination, OPEN_CREATE); status != RESULT_OK) {
        return status;
    }
    // A failure here skips the final report, and its result is returned whatever the closing
    // yields.
    if (const int32_t delivered = deliverRows(); delivered != RESULT_OK) {
        return delivered;
    }
    // Unlike the row loop's reports, which need PROGRESS_INTERMEDIATE, the closing 100 is sent in
    // every mode but PROGRESS_NONE. A stop status at this point is still returned, although all
    // rows are written.
    if (destination->progressMode != PROGRESS_NONE &&
        stream::provides(destination, stream::kProgress)) {
        if (const int32_t status = stream::progress(destination, 100); status != RESULT_OK) {
            return status;
        }
    }
    // Closed explicitly so that a failure to close becomes the result of the development.
    return opened.close();
}

}  // namespace rawmill
