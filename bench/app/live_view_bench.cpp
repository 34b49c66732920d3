// Live view in the Sharpline window with focus peaking and the live figure on, with each camera
// back end: frames shown per second, frame-to-screen time (from the camera taking the frame to the
// view holding it, peaking and figure done), the window's answer time to input while frames
// stream, and the smallest focus step from command to the first frame shown after the lens stopped.
#include "camera/camera_session.h"
#include "camera/live_view_control.h"
#include "platform/message_box.h"
#include "ptpip_server.h"
#include "view/frmMain.h"
#include "view/main_view.h"

#include <qxsim/qxsim_control.h>

#include "bench_application.h"
#include "connected_window.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using sharpline::bench::application;

// Steady time cannot jump when the system clock is set. The frame stamps are subtracted from and
// compared with this value, so they must be microseconds of the same clock.
uint64_t nowMicroseconds() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// Takes a copy because it sorts. With an even count it returns the upper of the two middle values:
// for 120 samples that is index 60, with no averaging. An empty list gives 0.
double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Turns the event loop until `done` holds or `limitMs` passed.
template <typename Done>
bool turnUntil(Done done, int limitMs = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs) {
            return false;
        }
        // Events are handled in slices of about 5 ms, so the condition and the limit are looked at
        // again between slices even while events keep coming.
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// A connected window in live view with peaking on; the camera behind it by library.
struct LiveWindow {
    explicit LiveWindow(bool gphoto2) {
        application();
        qxsimReset();
        qxsimSetTiming(0, 1);
        qxsimSetFocusMotor(500, 500, 1000, 0.05, 0);
        std::string library = "libQXSDK.so";
        if (gphoto2) {
            server = std::make_unique<ptpcam::PtpIpServer>(model);
            server->speakNikon();
            // Port 0 lets the system pick a free port, so the number can be read from port() only
            // after the start.
            server->start(0);
            const std::string port = "ptpip:127.0.0.1:" + std::to_string(server->port()) + ":" +
                                     std::to_string(server->port());
            // The last argument overwrites the value a previous LiveWindow left, whose server had
            // its own port. It is set before the session is created with the gphoto2 library.
            setenv("QXSDK_GPHOTO2_PORTS", port.c_str(), 1);
            library = QXSDK_GPHOTO2_PATH;
        }
        session = std::make_unique<sharpline::CameraSession>(library);
        window = std::make_unique<sharpline::frmMain>(*session, boxes);
        // From here a non-null problem means the setup stopped early, so users of the struct must
        // check it before they touch live view.
        problem = sharpline::bench::connectForShots(*window, folder);
        if (problem != nullptr) {
            return;
        }
        window->findChild<QAction*>(QStringLiteral("mnuFocusPeaking"))->trigger();
        window->findChild<QAction*>(QStringLiteral("mnuLiveView"))->trigger();
        if (!window->liveView().running()) {
            problem = "live view did not start";
        }
    }
    ~LiveWindow() {
        if (window) {
            window->shutDown();
        }
        qxsimReset();
    }

    // Members are destroyed in reverse order, so the order here matters: the window goes before
    // the session and message box it was built on, and the server goes after the session.
    ptpcam::CameraModel model;
    std::unique_ptr<ptpcam::PtpIpServer> server;
    sharpline::RecordingMessageBox boxes;
    std::unique_ptr<sharpline::CameraSession> session;
    QTemporaryDir folder;
    std::unique_ptr<sharpline::frmMain> window;
    const char* problem = nullptr;
};

void BM_LiveViewToScreen(benchmark::State& state) {
    LiveWindow live(state.range(0) != 0);
    if (live.problem != nullptr) {
        state.SkipWithError(live.problem);
        return;
    }
    std::vector<double> toScreen;
    std::vector<double> answers;
    int shown = 0;
    // Connected without a context object, the lambda runs directly inside the emit, so the time is
    // read as the frame is announced and not after a further trip through the event loop.
    QObject::connect(&live.window->liveView(), &sharpline::LiveViewControl::frameShown,
                     [&](const QImage&, quint64 taken) {
                         ++shown;
                         toScreen.push_back(static_cast<double>(nowMicroseconds() - taken) / 1000);
                     });
    // Input stand-in: a queued call every 20 ms, timed from posting to running.
    QTimer input;
    QObject::connect(&input, &QTimer::timeout, [&] {
        const uint64_t posted = nowMicroseconds();
        // The queued call has to wait its turn in the event loop, so its delay shows how long the
        // window is busy with other work. The posting time is captured by value because several
        // calls may be waiting at once, each with its own start.
        QMetaObject::invokeMethod(
            &input,
            [&answers, posted] {
                answers.push_back(static_cast<double>(nowMicroseconds() - posted) / 1000);
            },
            Qt::QueuedConnection);
    });
    input.start(20);
    for (auto _ : state) {
        // An iteration ends once a frame newer than this count is shown, so its wall time is the
        // wait for the next frame.
        const int before = shown;
        if (!turnUntil([&] { return shown > before; })) {
            state.SkipWithError("no frame");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["frame_to_screen_ms"] = median(toScreen);
    state.counters["input_answer_ms"] = median(answers);
    // The maximum brings out a single long stall that the median would hide. The empty check is
    // needed because max_element then returns end(), which must not be dereferenced.
    state.counters["input_answer_max_ms"] =
        answers.empty() ? 0 : *std::max_element(answers.begin(), answers.end());
}
// Wall time is used because much of an iteration is spent waiting for the camera, which CPU time
// would miss.
BENCHMARK(BM_LiveViewToScreen)
    ->ArgNames({"gphoto2"})
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(120);

void BM_FocusStepToScreen(benchmark::State& state) {
    LiveWindow live(state.range(0) != 0);
    if (live.problem != nullptr) {
        state.SkipWithError(live.problem);
        return;
    }
    sharpline::LiveViewControl& control = live.window->liveView();
    uint64_t lastTaken = 0;
    QObject::connect(&control, &sharpline::LiveViewControl::frameShown,
                     [&](const QImage&, quint64 taken) { lastTaken = taken; });
    int32_t direction = 1;
    std::vector<double> times;
    for (auto _ : state) {
        const uint64_t start = nowMicroseconds();
        control.step(direction * control.sizes.fine);
        // Read after step() returns, so that frames taken during the move can be told from later
        // ones. If the step ends at 1,040,000 us, a frame taken at 1,030,000 is passed over; one
        // taken at 1,050,000 and noticed at 1,065,000 ends the wait. With the start at 1,000,000
        // that records 65 ms.
        const uint64_t stopped = nowMicroseconds();
        // Alternating the direction brings the lens back every second step, so 30 iterations do
        // not drive it towards one end of its range.
        direction = -direction;
        if (!turnUntil([&] { return lastTaken >= stopped; })) {
            state.SkipWithError("no frame after the step");
            break;
        }
        times.push_back(static_cast<double>(nowMicroseconds() - start) / 1000);
    }
    state.counters["median_ms"] = median(times);
}
BENCHMARK(BM_FocusStepToScreen)
    ->ArgNames({"gphoto2"})
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(30);

}  // namespace
