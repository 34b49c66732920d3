// Live view and focus drive as every camera back end offers them, run against the simulator and
// against the libgphoto2 library driving the PTP/IP camera in its vendor live-view dialect.
#include "jpeg_check.h"
#include "live_frames.h"
#include "sdk_session.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace {

using Factory = std::function<std::unique_ptr<SdkBackend>()>;

// A lens at best focus in the middle of its travel, a sharp-to-soft swing of 10 pixels of the
// large picture per 200 steps, moving at 0.2 ms per step.
qxlens::LensSettings testLens() {
    qxlens::LensSettings lens;
    lens.position = 500;
    lens.bestPosition = 500;
    lens.travel = 1000;
    lens.blurPerStep = 0.05;
    lens.backlash = 0;
    lens.minStep = 1;
    lens.maxStep = 5000;
    return lens;
}

// The parameter holds a name for the report and a factory that SetUp() calls for a fresh back end.
// Tests that use drive() or sharpnessNow() call startWith() first, since source() reads session_.
// The session is built on *backend_ and members are destroyed in reverse order, so session_ must
// stay declared after backend_.
class LiveViewBehaviourTest : public ::testing::TestWithParam<std::pair<const char*, Factory>> {
  protected:
    void SetUp() override { backend_ = GetParam().second(); }

    // Opens the camera with `lens` and starts live view.
    void startWith(const qxlens::LensSettings& lens) {
        backend_->setLens(lens, 0.2);
        session_ = std::make_unique<SdkSession>(*backend_);
        ASSERT_EQ(session_->openStatus, QX_OK);
        ASSERT_EQ(start(), QX_OK);
    }
    QXStatus start() { return fn<decltype(&QXStartLiveView)>("QXStartLiveView")(source()); }
    QXStatus stop() { return fn<decltype(&QXStopLiveView)>("QXStopLiveView")(source()); }
    QXStatus drive(int32_t steps, int32_t* moved = nullptr) {
        int32_t made = 0;
        const QXStatus status =
            fn<decltype(&QXDriveFocus)>("QXDriveFocus")(source(), steps, moved ? moved : &made);
        // Stamped once the call is back, whatever its status, on the clock the frames' times use;
        // sharpnessNow() relies on it to pass over frames taken while the lens still moved.
        driveEnded_ = monotonicMicroseconds();
        return status;
    }
    // The sharpness of the first frame taken after the last drive ended.
    double sharpnessNow() {
        const LiveFrame frame = liveFrameTakenAfter(*backend_, source(), driveEnded_);
        EXPECT_EQ(frame.status, QX_OK);
        const auto picture = decodeJpegBytes(frame.bytes);
        EXPECT_TRUE(picture.has_value());
        return picture ? qxsim::sharpness(*picture) : -1;
    }
    QXHandle source() const { return session_->source; }

    template <typename Fn>
    Fn fn(const char* name) {
        return backend_->fn<Fn>(name);
    }

    std::unique_ptr<SdkBackend> backend_;
    std::unique_ptr<SdkSession> session_;
    uint64_t driveEnded_ = 0;
};

TEST_P(LiveViewBehaviourTest, FramesArriveInOrderAsWholeJpegs) {
    startWith(testLens());
    // Each fetch asks for a frame newer than the last one seen, so the numbers must rise strictly
    // but may skip, while two frames may share a time.
    uint32_t last = 0;
    uint64_t lastTime = 0;
    for (int i = 0; i < 6; ++i) {
        const LiveFrame frame = fetchLiveFrame(*backend_, source(), last);
        ASSERT_EQ(frame.status, QX_OK);
        EXPECT_GT(frame.info.sequence, last);
        // A copy: the record is packed, so its 64-bit field may sit off its alignment.
        const uint64_t taken = frame.info.timeMicroseconds;
        EXPECT_GE(taken, lastTime);
        const auto picture = decodeJpegBytes(frame.bytes);
        ASSERT_TRUE(picture.has_value());
        EXPECT_EQ(picture->width, 1024);
        last = frame.info.sequence;
        lastTime = taken;
    }
    // Nothing newer than the newest: the wait ends empty-handed.
    const LiveFrame none = fetchLiveFrame(*backend_, source(), last + 1000, 50);
    EXPECT_EQ(none.status, QX_ERR_NO_DATA);
}

TEST_P(LiveViewBehaviourTest, AFrameThatDoesNotFitSaysHowBigItIs) {
    startWith(testLens());
    QXLiveFrameInfo info{};
    uint8_t small[16];
    EXPECT_EQ(fn<decltype(&QXGetLiveViewFrame)>("QXGetLiveViewFrame")(source(), 0, 5000, small,
                                                                      sizeof(small), &info),
              QX_ERR_BUFFER_TOO_SMALL);
    EXPECT_GT(info.size, sizeof(small));
    // The call that failed still gave the size. This second fetch may bring a later frame, so the
    // match rests on the lens standing still and the picture encoding to the same length.
    EXPECT_EQ(fetchLiveFrame(*backend_, source(), 0).info.size, info.size);
}

// At 0.05 pixels per step the lens goes from 500 to 700 (10 pixels of blur), back to 600 (5
// pixels), then to 500 (none). Each softer stage must score below 90% of the next sharper one, and
// the return must match the first reading within 1%.
TEST_P(LiveViewBehaviourTest, FramesFollowTheLensAsItsModelSays) {
    startWith(testLens());
    const double atBest = sharpnessNow();
    int32_t moved = 0;
    ASSERT_EQ(drive(200, &moved), QX_OK);
    EXPECT_EQ(moved, 200);
    EXPECT_EQ(backend_->opticalPosition(), 700);
    const double farOff = sharpnessNow();
    ASSERT_EQ(drive(-100), QX_OK);
    const double nearer = sharpnessNow();
    EXPECT_LT(farOff, nearer * 0.9);
    EXPECT_LT(nearer, atBest * 0.9);
    ASSERT_EQ(drive(-100), QX_OK);
    EXPECT_EQ(backend_->opticalPosition(), 500);
    EXPECT_NEAR(sharpnessNow(), atBest, atBest * 0.01);
}

// With 30 steps of play, the first 100 steps lose 30 and move the optics 70, to 570; the next 50
// the same way lose none and reach 620. Turning back, 20 steps vanish in the play, and of the
// following 30 the first 10 use up the rest, which leaves 20 to reach 600.
TEST_P(LiveViewBehaviourTest, ChangingDirectionFirstTakesUpThePlay) {
    qxlens::LensSettings lens = testLens();
    lens.backlash = 30;
    startWith(lens);
    // The gears bear on the near side at first: a far move takes up the play.
    ASSERT_EQ(drive(100), QX_OK);
    EXPECT_EQ(backend_->opticalPosition(), 570);
    ASSERT_EQ(drive(50), QX_OK);
    EXPECT_EQ(backend_->opticalPosition(), 620);
    const double before = sharpnessNow();
    // Back nearer by less than the play: the motor turns, the picture does not change.
    ASSERT_EQ(drive(-20), QX_OK);
    EXPECT_EQ(backend_->opticalPosition(), 620);
    EXPECT_NEAR(sharpnessNow(), before, before * 0.01);
    ASSERT_EQ(drive(-30), QX_OK);
    EXPECT_EQ(backend_->opticalPosition(), 600);
    EXPECT_GT(sharpnessNow(), before * 1.02);
}

TEST_P(LiveViewBehaviourTest, TheLensStopsAtTheEndOfItsTravel) {
    qxlens::LensSettings lens = testLens();
    lens.position = 950;
    startWith(lens);
    QXFocusDriveInfo info{};
    ASSERT_EQ(fn<decltype(&QXGetFocusDriveInfo)>("QXGetFocusDriveInfo")(source(), &info), QX_OK);
    int32_t moved = -1;
    EXPECT_EQ(drive(100, &moved), QX_ERR_AT_LIMIT);
    EXPECT_EQ(backend_->opticalPosition(), 1000);
    // Of the 100 steps, 50 fit between 950 and 1000. A back end that knows the position must
    // report exactly that, another one just a count from 0 to 100.
    if (info.positionKnown != 0) {
        EXPECT_EQ(moved, 50);
    } else {
        EXPECT_GE(moved, 0);  // how far it got is not reported by every camera
        EXPECT_LE(moved, 100);
    }
    EXPECT_EQ(drive(10), QX_ERR_AT_LIMIT);
    EXPECT_EQ(backend_->opticalPosition(), 1000);
    // The other way is free.
    EXPECT_EQ(drive(-10), QX_OK);
    EXPECT_EQ(backend_->opticalPosition(), 990);
}

// The smallest step is itself allowed: with minStep at 5, a drive of 2 is refused at 500 while one
// of 5 goes through to 505.
TEST_P(LiveViewBehaviourTest, AStepBelowTheLensesSmallestIsRefusedAndNothingMoves) {
    qxlens::LensSettings lens = testLens();
    lens.minStep = 5;
    startWith(lens);
    EXPECT_EQ(drive(2), QX_ERR_STEP_TOO_SMALL);
    EXPECT_EQ(backend_->opticalPosition(), 500);
    EXPECT_EQ(drive(5), QX_OK);
    EXPECT_EQ(backend_->opticalPosition(), 505);
}

// Opens its own session, because startWith() would start live view. The lens is set all the same,
// so that the unmoved position is known to be 500.
TEST_P(LiveViewBehaviourTest, FocusDriveAndFramesNeedLiveView) {
    backend_->setLens(testLens(), 0.2);
    SdkSession session(*backend_);
    ASSERT_EQ(session.openStatus, QX_OK);
    int32_t moved = 0;
    EXPECT_EQ(fn<decltype(&QXDriveFocus)>("QXDriveFocus")(session.source, 50, &moved),
              QX_ERR_NOT_IN_LIVE_VIEW);
    EXPECT_EQ(fetchLiveFrame(*backend_, session.source, 0, 50).status, QX_ERR_NOT_IN_LIVE_VIEW);
    EXPECT_EQ(backend_->opticalPosition(), 500);
}

TEST_P(LiveViewBehaviourTest, StopsAndStartsAgainWithANewSequence) {
    startWith(testLens());
    const LiveFrame first = fetchLiveFrame(*backend_, source(), 3);
    ASSERT_EQ(first.status, QX_OK);
    ASSERT_EQ(stop(), QX_OK);
    EXPECT_EQ(fetchLiveFrame(*backend_, source(), 0, 50).status, QX_ERR_NOT_IN_LIVE_VIEW);
    EXPECT_EQ(stop(), QX_OK);  // stopping twice is harmless
    ASSERT_EQ(start(), QX_OK);
    ASSERT_EQ(start(), QX_OK);  // so is starting twice
    const LiveFrame again = fetchLiveFrame(*backend_, source(), 0);
    ASSERT_EQ(again.status, QX_OK);
    // If the first run's frame was number 4, the new run's must be below 7: a fresh count, with
    // room for a few frames that pass before the fetch.
    EXPECT_LT(again.info.sequence, first.info.sequence + 3);
    EXPECT_TRUE(decodeJpegBytes(again.bytes).has_value());
}

TEST_P(LiveViewBehaviourTest, LostCameraEndsLiveViewWithOneGoneEvent) {
    startWith(testLens());
    ASSERT_EQ(fetchLiveFrame(*backend_, source(), 0).status, QX_OK);
    backend_->loseCamera();
    // Frames already on their way may still come out after the loss, so the loop reads on by
    // sequence until a call fails; the 1000 turns bound it.
    uint32_t after = 0;
    LiveFrame frame;
    for (int i = 0; i < 1000; ++i) {
        frame = fetchLiveFrame(*backend_, source(), after, 2000);
        if (frame.status != QX_OK) {
            break;
        }
        after = frame.info.sequence;
    }
    EXPECT_EQ(frame.status, QX_ERR_DEVICE_GONE);
    int32_t moved = 0;
    EXPECT_EQ(fn<decltype(&QXDriveFocus)>("QXDriveFocus")(source(), 10, &moved),
              QX_ERR_DEVICE_GONE);
    ASSERT_TRUE(session_->events.waitFor([&] { return !session_->events.deviceEvents.empty(); }));
    EXPECT_EQ(stop(), QX_OK);  // cleaning up works on a camera that is gone
    // Counted after the failed fetch, the failed drive and stop(), so a second event raised by
    // then would show. The list is shared with the code that delivers events, hence the lock.
    std::lock_guard lock(session_->events.mutex);
    EXPECT_EQ(session_->events.deviceEvents.size(), 1u);
    EXPECT_EQ(session_->events.deviceEvents.front() & QX_DEVICE_EVENT_CLASS_MASK,
              QX_DEVICE_EVENT_GONE);
}

TEST_P(LiveViewBehaviourTest, AReleaseDuringLiveViewTakesTheShotAtTheLensFocus) {
    startWith(testLens());
    session_->enterRelease(QX_RELEASE_KIND_PICTURE);
    const auto folder = std::filesystem::temp_directory_path() /
                        ("qxsdk-live-" + std::to_string(::getpid()) + "-" + GetParam().first);
    // The process id and the back end's name in the folder keep parallel runs from writing the
    // same focus.jpg.
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "focus.jpg").string();
    const auto shotSharpness = [&] {
        uint32_t count = 0;
        EXPECT_EQ(fn<decltype(&QXRelease)>("QXRelease")(source(), 0, nullptr, 0, 1, &count), QX_OK);
        QXReleaseRecord record{};
        EXPECT_EQ(session_->fetch(path, record), QX_OK);
        const auto picture = decodeJpegBytes(fileBytes(path));
        EXPECT_TRUE(picture.has_value());
        return picture ? qxsim::sharpness(*picture) : -1.0;
    };
    // 300 steps out puts the lens at 800 with 15 pixels of blur; the same count back returns it to
    // 500, as this lens has no play. The shots must show the focus the drives set.
    ASSERT_EQ(drive(300), QX_OK);
    const double soft = shotSharpness();
    ASSERT_EQ(drive(-300), QX_OK);
    const double sharp = shotSharpness();
    EXPECT_LT(soft, sharp * 0.8);
    std::filesystem::remove_all(folder);
    // Live view goes on after the shots.
    const LiveFrame after = liveFrameTakenAfter(*backend_, source(), monotonicMicroseconds());
    EXPECT_EQ(after.status, QX_OK);
}

// The name function turns the pair's first part into the test's suffix, which gtest requires to be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Backends, LiveViewBehaviourTest,
    ::testing::Values(std::pair<const char*, Factory>{"simulator", makeSimulatorBackend},
                      std::pair<const char*, Factory>{"gphoto2", makeGphoto2LiveBackend}),
    [](const auto& info) { return std::string(info.param.first); });

}  // namespace
