/*
 * Runs runDevelopment on synthetic scenes and checks what reaches its destination stream. A
 * Request carries the scene, its properties and the options. The fixture turns it into a decoded
 * plane and a context of its own, and passes a stream whose callbacks log into a Recorder. The
 * tests then compare the returned status, the delivered rows and the order of events. Two tests
 * also build a DevelopmentGraph directly, to read the depth of its line rings and which stages are
 * enabled.
 */
#include "entry/run_development.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "../tools/develop-scene/scene_setup.h"
#include "buffers/work_buffer.h"
#include "entry/row_bands.h"
#include "pipeline/develop_context.h"
#include "pipeline/develop_parameters.h"
#include "pipeline/develop_state.h"
#include "pipeline/stage_kinds.h"
#include "rawmill/rawmill.h"
#include "rawwriter/default_records.h"
#include "rawwriter/scenes.h"

namespace rawmill {
namespace {

// Records every call the run makes on its destination.
struct Recorder {
    enum Event { kOpen, kWrite, kProgress, kClose };
    // The second value depends on the event: the mode for an open, the byte count for a write, the
    // percent for a progress report and 0 for a close.
    std::vector<std::pair<Event, int32_t>> events;  // with the percent of a progress report
    std::vector<std::vector<uint8_t>> rows;
    int32_t openStatus = 0;
    int32_t writeStatus = 0;
    // The default of -1 matches no row index, so every write succeeds unless a test sets this.
    int failWriteAt = -1;  // row index whose write fails with writeStatus
    int32_t progressStatus = 0;
    int32_t closeStatus = 0;

    std::vector<int32_t> progress() const {
        std::vector<int32_t> percents;
        for (const auto& [event, value] : events) {
            if (event == kProgress) {
                percents.push_back(value);
            }
        }
        return percents;
    }
    int count(Event which) const {
        return static_cast<int>(std::count_if(events.begin(), events.end(),
                                              [which](const auto& e) { return e.first == which; }));
    }
};

void recordOpen(void* context, uint32_t mode, int32_t* result) {
    auto* r = static_cast<Recorder*>(context);
    r->events.emplace_back(Recorder::kOpen, static_cast<int32_t>(mode));
    *result = r->openStatus;
}
void recordClose(void* context, int32_t* result) {
    auto* r = static_cast<Recorder*>(context);
    r->events.emplace_back(Recorder::kClose, 0);
    *result = r->closeStatus;
}
void recordWrite(void* context, const void* buffer, uint32_t* count, int32_t* result) {
    auto* r = static_cast<Recorder*>(context);
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    r->events.emplace_back(Recorder::kWrite, static_cast<int32_t>(*count));
    *result = static_cast<int>(r->rows.size()) == r->failWriteAt ? r->writeStatus : 0;
    // The row is stored after the status was chosen from rows.size(), so an index of 3 fails the
    // fourth write. A failed write is stored too, which leaves four rows in that case. The bytes
    // are copied, so they stay valid whatever happens to the buffer afterwards.
    r->rows.emplace_back(bytes, bytes + *count);
}
void recordProgress(void* context, int32_t percent, int32_t* result) {
    auto* r = static_cast<Recorder*>(context);
    r->events.emplace_back(Recorder::kProgress, percent);
    *result = r->progressStatus;
}

// The stream keeps a plain pointer to the recorder, which must outlive it. With withProgress false
// the progress callback is null even if the mode asks for reports, so both conditions can be
// tested apart.
StreamInterface destinationFor(Recorder& recorder, uint16_t progressMode = PROGRESS_NONE,
                               bool withProgress = true) {
    StreamInterface s{};
    s.context = &recorder;
    s.progressMode = progressMode;
    s.open = recordOpen;
    s.close = recordClose;
    s.write = recordWrite;
    s.progress = withProgress ? recordProgress : nullptr;
    return s;
}

// One development of a synthetic scene, on a context of its own.
struct Request {
    rawwriter::Mosaic mosaic;
    PictureProperties properties;
    DevelopParams options = scene::defaultOptions();
    int32_t pictureType = OUTPUT_RGB8;
    uint16_t progressMode = PROGRESS_NONE;
    bool withProgress = true;
    int32_t threads = defaultDevelopmentThreads();
};

class RunDevelopmentTest : public ::testing::Test {
  protected:
    static Request request(rawwriter::Mosaic mosaic, scene::Look look = {}) {
        Request r{std::move(mosaic), {}};
        // The size comes from r.mosaic because the parameter has already been moved from at this
        // point.
        r.properties = scene::developableProperties(r.mosaic.width, r.mosaic.height, look);
        return r;
    }

    // The properties are a separate argument so that a test can pass null while the scene still
    // comes from the request. The options go in twice, loaded into the context's state and handed
    // over as an option block, and both must come from the same r.options to agree.
    static int32_t run(Request& r, Recorder& recorder, const PictureProperties* properties) {
        WorkBuffer* plane = scene::decodedPlane(r.mosaic);
        // An ASSERT returns without a value and would not compile in a function that returns
        // int32_t, so this check is an EXPECT.
        EXPECT_NE(plane, nullptr);
        auto context = std::make_unique<DevelopContext>();
        context->threads = r.threads;
        scene::loadOptions(context->state, r.options);
        StreamInterface destination = destinationFor(recorder, r.progressMode, r.withProgress);
        const int32_t result = runDevelopment(*context, plane, scene::optionBlock(r.options),
                                              properties, r.pictureType, &destination);
        // The plane belongs to this function and is released whether the run succeeded or failed.
        releaseMemoryBuffer(plane, 1);
        return result;
    }
    static int32_t run(Request& r, Recorder& recorder) { return run(r, recorder, &r.properties); }

    // Sample i of a delivered row, 8 or 16 bits.
    static int32_t sample(const std::vector<uint8_t>& row, size_t i, bool sixteenBit) {
        // Sixteen-bit samples arrive low byte first: the bytes 0x34, 0x12 give 0x1234. The index
        // counts samples and not pixels, so the green of column 20 is sample 61.
        return sixteenBit ? row[2 * i] | (row[2 * i + 1] << 8) : row[i];
    }
};

TEST_F(RunDevelopmentTest, RingDepthsOfTheAssembledGraph) {
    Request r = request(rawwriter::flatField(32, 40, 1000));
    auto context = std::make_unique<DevelopContext>();
    scene::loadOptions(context->state, r.options);
    // The options are loaded into the state before the parameters are derived, and the graph is
    // built from that state afterwards.
    ASSERT_EQ(deriveDevelopParameters(context->state, context->tuning, &r.properties,
                                      scene::optionBlock(r.options)),
              RESULT_OK);
    WorkBuffer* plane = scene::decodedPlane(r.mosaic);
    {
        // The inner block destroys the graph before the plane it was given is released.
        DevelopmentGraph graph(plane, r.properties.geometry, 1, context->state);
        ASSERT_EQ(graph.connectAll(), RESULT_OK);
        ASSERT_EQ(graph.output.prime(0), RESULT_OK);
        // Lines of history each kind of stage must keep behind its current line, once the graph is
        // connected and primed. A history of 22 means a ring of 23 lines.
        const std::map<int32_t, int32_t> expected = {
            {kind::kSourceStreamReader, 22},
            {kind::kWhiteBalance, 22},
            {kind::kVHDiff, 18},
            {kind::kInterpolation, 14},
            {kind::kHokanVHProc, 12},
            {kind::kMedianCrCb, 12},
            {kind::kMatrix4x3, 12},
            {kind::kChromaSuppress, 12},
            {kind::kVerLpf, 12},
            {kind::kHorLpf, 12},
            {kind::kHPaiNotchLpf, 12},
            {kind::kBCApc, 6},
        };
        for (Component* c : graph.components()) {
            const auto it = expected.find(c->kind());
            // A kind that is not in the table must keep no history, so its ring holds a single
            // line. A new stage that needs history therefore fails here until it is listed.
            const int32_t history = it != expected.end() ? it->second : 0;
            EXPECT_EQ(c->history(), history) << c->name();
            if (c->kind() != kind::kSourceStreamReader) {
                EXPECT_EQ(c->output(0)->lines(), history + 1) << c->name();
            }
        }
    }
    releaseMemoryBuffer(plane, 1);
}

TEST_F(RunDevelopmentTest, FlatGreyGivesNeutralRowsInBothWidths) {
    for (int32_t type : {OUTPUT_RGB8, OUTPUT_RGB16}) {
        const bool sixteen = type == OUTPUT_RGB16;
        Request r = request(rawwriter::flatField(40, 24, 1800));
        r.pictureType = type;
        Recorder recorder;
        ASSERT_EQ(run(r, recorder), RESULT_OK);
        ASSERT_EQ(recorder.rows.size(), 24u);
        const int32_t top = sixteen ? 65535 : 255;
        // The red sample of column 20 in row 12, near the middle of the 40 x 24 picture.
        const int32_t reference = sample(recorder.rows[12], 3 * 20, sixteen);
        EXPECT_GT(reference, top / 4);  // a mid grey, neither black nor white
        EXPECT_LT(reference, top - top / 8);
        for (const auto& row : recorder.rows) {
            // Dividing the byte count by 6 or 3 bytes per pixel gives the width of 40. The loop
            // covers columns 1 to 38 and leaves out the first and last.
            for (size_t x = 1; x + 1 < row.size() / (sixteen ? 6 : 3); ++x) {
                const int32_t red = sample(row, 3 * x, sixteen);
                const int32_t green = sample(row, 3 * x + 1, sixteen);
                const int32_t blue = sample(row, 3 * x + 2, sixteen);
                // The tolerance is one step at 8 bits. At 16 bits it is 64, about a quarter of an
                // 8-bit step, since one such step is 257.
                ASSERT_LE(std::abs(red - green), sixteen ? 64 : 1) << "column " << x;
                ASSERT_LE(std::abs(blue - green), sixteen ? 64 : 1) << "column " << x;
                // Green has no tolerance: it must equal the red reference at each tested column of
                // every row.
                ASSERT_EQ(green, reference) << "column " << x;
            }
        }
    }
}

// The 8-bit form keeps its own arithmetic; a picture must still come out at the same exposure
// as the 16-bit one, with standard processing as with full processing.
TEST_F(RunDevelopmentTest, EightBitExposureMatchesSixteenBit) {
    for (int16_t mode : {0, 1}) {
        std::vector<std::vector<uint8_t>> rows[2];
        for (int i = 0; i < 2; ++i) {
            Request r = request(rawwriter::greyRamp(48, 8));
            r.options.processingMode = static_cast<uint16_t>(mode);
            r.pictureType = i == 0 ? OUTPUT_RGB8 : OUTPUT_RGB16;
            Recorder recorder;
            ASSERT_EQ(run(r, recorder), RESULT_OK) << "processing mode " << mode;
            rows[i] = recorder.rows;
        }
        // Compares green in row 4 at columns 4, 8 and so on up to 40, which keeps clear of the
        // picture's borders.
        for (size_t x = 4; x < 44; x += 4) {
            const int32_t eight = rows[0][4][3 * x + 1];
            const int32_t sixteen = sample(rows[1][4], 3 * x + 1, true);
            // 65535 / 255 is 257, so this division brings a 16-bit sample to the 8-bit scale:
            // 32896 becomes 128.
            EXPECT_NEAR(eight, sixteen / 257.0, 3.0) << "mode " << mode << " column " << x;
        }
        // Far from black: on the 8-bit scale without the lift to 13 bits it would be about 3.
        EXPECT_GT(rows[0][4][3 * 40 + 1], 64) << "mode " << mode;
    }
}

TEST_F(RunDevelopmentTest, RowsAreTheOutputWindowUnshifted) {
    for (int32_t type : {OUTPUT_RGB8, OUTPUT_RGB16}) {
        const size_t width = type == OUTPUT_RGB16 ? 2 : 1;
        Request full = request(rawwriter::edgesAndLines(40, 32));
        full.pictureType = type;
        Recorder whole;
        ASSERT_EQ(run(full, whole), RESULT_OK);
        ASSERT_EQ(whole.rows.size(), 32u);
        ASSERT_EQ(whole.rows[0].size(), 40 * 3 * width);

        Request part = request(rawwriter::edgesAndLines(40, 32));
        part.pictureType = type;
        // The window starts at column 3 and row 5 and is 17 columns wide and 9 rows high.
        rawwriter::setOutputWindow(part.properties, 3, 5, 17, 9);
        Recorder window;
        ASSERT_EQ(run(part, window), RESULT_OK);
        ASSERT_EQ(window.rows.size(), 9u);
        for (size_t y = 0; y < 9; ++y) {
            ASSERT_EQ(window.rows[y].size(), 17 * 3 * width);
            // Window row y is row 5 + y of the whole picture, starting 3 pixels in, which is 9
            // bytes at 8 bits and 18 at 16 bits. The bytes must be identical, so a stage may not
            // treat the border of the window as the border of the picture.
            const auto& source = whole.rows[5 + y];
            EXPECT_TRUE(std::equal(window.rows[y].begin(), window.rows[y].end(),
                                   source.begin() + 3 * 3 * width))
                << "row " << y;
        }
    }
}

TEST_F(RunDevelopmentTest, ProgressFollowsTheTwelvePercentRule) {
    struct Case {
        uint16_t mode;
        bool withProgress;
        int firstRow, rows;
        std::vector<int32_t> expected;
    };
    // A report is due once the percent has grown by at least 12 since the last one, counted from
    // 0. With rows 0 to 49, row 6 gives 600 / 49 = 12 and row 12 gives 24, while row 29 gives 59
    // and has to wait for row 30 with 61. With rows 10 to 59 the first row would give 16 but gets
    // no report, so the list starts with row 11 at 18. The closing 100 comes in any case, and it
    // is the sole report in mode 2.
    const Case cases[] = {
        {PROGRESS_INTERMEDIATE, true, 0, 50, {12, 24, 36, 48, 61, 73, 85, 97, 100}},
        {PROGRESS_INTERMEDIATE, true, 10, 50, {18, 30, 42, 54, 66, 79, 91, 100}},
        {2, true, 0, 50, {100}},
        {PROGRESS_NONE, true, 0, 50, {}},
        {PROGRESS_INTERMEDIATE, false, 0, 50, {}},
    };
    for (const Case& c : cases) {
        Request r = request(rawwriter::flatField(16, 64, 500));
        rawwriter::setOutputWindow(r.properties, 0, static_cast<uint16_t>(c.firstRow), 16,
                                   static_cast<uint16_t>(c.rows));
        r.progressMode = c.mode;
        r.withProgress = c.withProgress;
        Recorder recorder;
        ASSERT_EQ(run(r, recorder), RESULT_OK);
        EXPECT_EQ(recorder.progress(), c.expected) << "mode " << c.mode << " first " << c.firstRow;
        // Without reports, or without a progress callback, the rows must still all be delivered.
        EXPECT_EQ(recorder.rows.size(), static_cast<size_t>(c.rows));
        // Each report comes before the row it was made for: p = 100 y / last row.
        int writes = 0;
        const int lastRow = c.firstRow + c.rows - 1;
        for (const auto& [event, value] : recorder.events) {
            if (event == Recorder::kWrite) {
                ++writes;
            } else if (event == Recorder::kProgress && value != 100) {
                // The writes seen so far give the row that is about to be written. The closing 100
                // has no row after it and is left out of this check.
                const int y = c.firstRow + writes;
                EXPECT_EQ(value, 100 * y / lastRow) << "report before row " << y;
            }
        }
        EXPECT_EQ(recorder.events.back().first, Recorder::kClose);
    }
}

TEST_F(RunDevelopmentTest, OneRowWindowPrimesOnceAndReportsOnlyTheEnd) {
    Request r = request(rawwriter::greyRamp(24, 20));
    rawwriter::setOutputWindow(r.properties, 0, 7, 24, 1);
    r.progressMode = PROGRESS_INTERMEDIATE;
    Recorder recorder;
    ASSERT_EQ(run(r, recorder), RESULT_OK);
    // The single row is both first and last, so no intermediate report fits in: just open, write,
    // the final 100 and close.
    ASSERT_EQ(recorder.events.size(), 4u);
    EXPECT_EQ(recorder.events[0], std::make_pair(Recorder::kOpen, int32_t{OPEN_CREATE}));
    EXPECT_EQ(recorder.events[1].first, Recorder::kWrite);
    EXPECT_EQ(recorder.events[2], std::make_pair(Recorder::kProgress, 100));
    EXPECT_EQ(recorder.events[3].first, Recorder::kClose);
}

TEST_F(RunDevelopmentTest, SharpnessThreeSwitchesTheApertureStagesOff) {
    // Develops one fixed scene at the given sharpness level, with a look that either sharpens or
    // does not, so that the results differ through these two settings alone.
    auto develop = [&](int16_t sharpness, bool sharpen) {
        Request r = request(rawwriter::edgesAndLines(48, 40), scene::Look{sharpen, true});
        r.options.sharpnessLevel = static_cast<uint16_t>(sharpness);
        Recorder recorder;
        EXPECT_EQ(run(r, recorder), RESULT_OK);
        return recorder.rows;
    };
    const auto off = develop(3, true);
    EXPECT_EQ(off, develop(0, false));  // as if the coring tables were all zero
    EXPECT_NE(off, develop(0, true));   // level 0 does sharpen these edges

    // The enabled flags can be read from a graph that was neither connected nor primed, so no
    // plane is needed here.
    DevelopState state{};
    state.sharpnessLevel = 3;
    const PictureProperties properties = rawwriter::defaultProperties(16, 16);
    DevelopmentGraph graph(nullptr, properties.geometry, 1, state);
    EXPECT_FALSE(graph.hApc.enabled());
    EXPECT_FALSE(graph.rApc.enabled());
    EXPECT_FALSE(graph.vApc.enabled());
    EXPECT_FALSE(graph.bcApc.enabled());
    // Level 2 is the nearest level below the switch. A second graph is built because the state was
    // changed after the first one had been constructed.
    state.sharpnessLevel = 2;
    DevelopmentGraph sharp(nullptr, properties.geometry, 1, state);
    EXPECT_TRUE(sharp.hApc.enabled());
    EXPECT_TRUE(sharp.bcApc.enabled());
}

TEST_F(RunDevelopmentTest, DerivationFailureReturnsBeforeTheDestinationIsOpened) {
    struct Case {
        const char* what;
        // Changes one value in otherwise valid properties, so the expected code can be traced to
        // that value.
        void (*spoil)(PictureProperties&);
        int32_t expected;
    };
    const Case cases[] = {
        {"tuning format 15", [](PictureProperties& p) { p.colourTuning[2] = 15; },
         RESULT_BAD_TUNING},
        {"sensitivity code 200",
         [](PictureProperties& p) { p.shotInfo[PictureProperties::kSensitivityCodeWord] = 200; },
         RESULT_BAD_PARAMETER},
    };
    for (const Case& c : cases) {
        // Each case starts from a new request, so one spoiled value does not carry over into the
        // next case.
        Request r = request(rawwriter::flatField(16, 16, 500));
        c.spoil(r.properties);
        Recorder recorder;
        EXPECT_EQ(run(r, recorder), c.expected) << c.what;
        EXPECT_TRUE(recorder.events.empty()) << c.what;
    }
    Request r = request(rawwriter::flatField(16, 16, 500));
    Recorder recorder;
    EXPECT_EQ(run(r, recorder, nullptr), RESULT_MISSING);
    EXPECT_TRUE(recorder.events.empty());
}

TEST_F(RunDevelopmentTest, StreamAndProgressStatusesEndTheRun) {
    struct Case {
        const char* what;
        void (*arrange)(Recorder&);
        int32_t expected;
        size_t rows;
        bool closed;  // whatever opened is closed, also after a failure or a stop
    };
    // With 50 rows the first progress report is due at row 6, so a stop there leaves rows 0 to 5,
    // six in all. A refused open is not followed by a close. The write with index 3 fails but is
    // still recorded, which makes four rows. A close status becomes the result even after all 50
    // rows were written. Codes such as 0x777 must come back unchanged.
    const Case cases[] = {
        {"progress stop", [](Recorder& r) { r.progressStatus = RESULT_STOPPED; }, RESULT_STOPPED, 6,
         true},
        {"open failure", [](Recorder& r) { r.openStatus = 0x777; }, 0x777, 0, false},
        {"write failure",
         [](Recorder& r) {
             r.writeStatus = RESULT_FILE_WRITE;
             r.failWriteAt = 3;
         },
         RESULT_FILE_WRITE, 4, true},
        {"close status", [](Recorder& r) { r.closeStatus = 0x55; }, 0x55, 50, true},
    };
    for (const Case& c : cases) {
        Request r = request(rawwriter::flatField(16, 50, 500));
        r.progressMode = PROGRESS_INTERMEDIATE;
        Recorder recorder;
        c.arrange(recorder);
        EXPECT_EQ(run(r, recorder), c.expected) << c.what;
        EXPECT_EQ(recorder.rows.size(), c.rows) << c.what;
        EXPECT_EQ(recorder.count(Recorder::kClose), c.closed ? 1 : 0) << c.what;
    }
}

TEST_F(RunDevelopmentTest, WindowOutsideTheLineIsRefusedBeforeOpening) {
    Request r = request(rawwriter::flatField(16, 16, 500));
    // A width of 12 would end at column 15, so this window is too wide by a single column.
    rawwriter::setOutputWindow(r.properties, 4, 0, 13, 16);  // last column 16 of 0..15
    Recorder recorder;
    EXPECT_EQ(run(r, recorder), RESULT_BAD_PARAMETER);
    EXPECT_TRUE(recorder.events.empty());
}

}  // namespace
}  // namespace rawmill
