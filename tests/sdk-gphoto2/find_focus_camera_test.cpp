// Find Focus and focus bracketing on a camera in live view, through the simulator and through the
// libgphoto2 library driving the PTP/IP camera: the camera's own lens model knows where the best
// focus lies, and the figures are measured on the frames it renders.
#include "camera/live_focus_rig.h"
#include "focus/find_focus.h"
#include "focus/focus_bracket.h"
#include "focus/focus_stack_folder.h"

#include "live_frames.h"
#include "sdk_session.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace {

using Factory = std::function<std::unique_ptr<SdkBackend>()>;
using namespace sharpline;

// What a miss may leave, in pixels of blur of the large picture.
constexpr double kBlurTolerance = 0.5;
// The parts of the scene each figure is meant for, as shares of the picture.
const QRectF kStarField(0.02, 0.02, 0.46, 0.40);
const QRectF kLettering(0.04, 0.89, 0.60, 0.10);

struct FocusRun {
    FigureKind kind;
    int32_t start;
    int32_t best;
    int32_t backlash;
};

class FindFocusCameraTest : public ::testing::TestWithParam<std::pair<const char*, Factory>> {
  protected:
    void SetUp() override { backend_ = GetParam().second(); }

    void startWith(const FocusRun& run) {
        qxlens::LensSettings lens;
        lens.position = run.start;
        lens.bestPosition = run.best;
        lens.backlash = run.backlash;
        backend_->setLens(lens, 0.05);
        lens_ = lens;
        session_ = std::make_unique<SdkSession>(*backend_);
        ASSERT_EQ(session_->openStatus, QX_OK);
        ASSERT_EQ(backend_->fn<decltype(&QXStartLiveView)>("QXStartLiveView")(session_->source),
                  QX_OK);
    }

    LiveFocusRig rig(FigureKind kind) {
        const auto fetch = backend_->fn<decltype(&QXGetLiveViewFrame)>("QXGetLiveViewFrame");
        const auto drive = backend_->fn<decltype(&QXDriveFocus)>("QXDriveFocus");
        const QXHandle source = session_->source;
        return LiveFocusRig(
            [=](uint32_t after, uint32_t waitMs, std::vector<uint8_t>& bytes,
                QXLiveFrameInfo& info) {
                return fetch(source, after, waitMs, bytes.data(), uint32_t(bytes.size()), &info);
            },
            [=](int32_t steps, int32_t* moved) { return drive(source, steps, moved); }, kind,
            kind == FigureKind::StarHfr ? kStarField : kLettering);
    }

    double blurNow() {
        return std::abs(backend_->opticalPosition() - lens_.bestPosition) * lens_.blurPerStep;
    }

    std::unique_ptr<SdkBackend> backend_;
    std::unique_ptr<SdkSession> session_;
    qxlens::LensSettings lens_;
};

TEST_P(FindFocusCameraTest, EndsAtTheBestFocusFromAcrossTheTravel) {
    // The simulator takes the whole table; the PTP/IP camera, slower per frame, two of it.
    const bool all = std::string(GetParam().first) == "simulator";
    const std::vector<FocusRun> runs = {
        {FigureKind::StarHfr, 150, 620, 25},
        {FigureKind::Contrast, 880, 410, 25},
        {FigureKind::StarHfr, 520, 500, 0},
        {FigureKind::Contrast, 60, 300, 40},
    };
    for (std::size_t i = 0; i < (all ? runs.size() : 2); ++i) {
        const FocusRun& run = runs[i];
        SCOPED_TRACE(testing::Message() << "run " << i);
        startWith(run);
        LiveFocusRig camera = rig(run.kind);
        FindFocus finder(camera, run.kind, {});
        const FindFocusResult result = finder.run();
        ASSERT_EQ(result.end, FindFocusResult::End::Focused) << result.message;
        EXPECT_LE(blurNow(), kBlurTolerance)
            << "optics at " << backend_->opticalPosition() << ", best " << run.best;
        session_.reset();
    }
}

TEST_P(FindFocusCameraTest, BracketingKeepsEveryShotEvenlySpaced) {
    startWith({FigureKind::Contrast, 300, 500, 20});
    QTemporaryDir dir;
    QString error;
    std::optional<FocusStackFolder> folder =
        FocusStackFolder::create(dir.path(), QDateTime::currentDateTimeUtc(), &error);
    ASSERT_TRUE(folder.has_value()) << error.toStdString();
    // Shots as the frames the camera shows at each position: what matters here is where the lens
    // stood for each.
    LiveFocusRig live = rig(FigureKind::Contrast);
    std::vector<int32_t> optics;
    struct Shots : FocusRig {
        LiveFocusRig& live;
        SdkBackend& backend;
        QXHandle source;
        std::vector<int32_t>& optics;
        Shots(LiveFocusRig& l, SdkBackend& b, QXHandle s, std::vector<int32_t>& o)
            : live(l), backend(b), source(s), optics(o) {}
        DriveOutcome drive(int32_t steps) override { return live.drive(steps); }
        std::optional<FocusReading> measure(int, std::chrono::milliseconds, std::string*) override {
            return std::nullopt;
        }
        std::optional<std::vector<unsigned char>> shoot(std::string*) override {
            optics.push_back(backend.opticalPosition());
            const LiveFrame frame = liveFrameTakenAfter(backend, source, monotonicMicroseconds());
            return std::vector<unsigned char>(frame.bytes.begin(), frame.bytes.end());
        }
    } shots(live, *backend_, session_->source, optics);
    FocusBracket bracket(shots, {30, 1, 5000}, 0, {-100, 200, 6, 0}, *folder, nullptr);
    const BracketResult result = bracket.run();
    ASSERT_EQ(result.end, BracketResult::End::Complete) << result.message.toStdString();
    ASSERT_EQ(optics.size(), 6u);
    for (std::size_t i = 1; i < optics.size(); ++i) {
        EXPECT_NEAR(optics[i] - optics[i - 1], 60, 1) << "shot " << i + 1;
    }
    for (int shot = 1; shot <= 6; ++shot) {
        QImage picture;
        EXPECT_TRUE(picture.load(QDir(result.folder).filePath(FocusStackFolder::fileName(shot))));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Backends, FindFocusCameraTest,
    ::testing::Values(std::pair<const char*, Factory>{"simulator", makeSimulatorBackend},
                      std::pair<const char*, Factory>{"gphoto2", makeGphoto2LiveBackend}),
    [](const auto& info) { return std::string(info.param.first); });

}  // namespace
