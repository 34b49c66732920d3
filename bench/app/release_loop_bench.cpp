// From the camera's release event reaching the poll timer to the new picture shown in the view:
// fetch (the simulated camera renders and writes a SMALL/NORMAL JPEG), load and display. One shot
// per repetition; the median over 20 shots is the figure.
#include "camera/camera_session.h"
#include "platform/message_box.h"
#include "view/frmCamSelect.h"
#include "view/frmMain.h"
#include "view/main_view.h"
#include "view/scrolling_image.h"

#include <qxsim/qxsim_control.h>

#include "bench_application.h"
#include "connected_window.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <thread>

namespace {

using sharpline::bench::application;

void BM_ReleaseEventToPictureShown(benchmark::State& state) {
    application();
    qxsimReset();
    qxsimSetTiming(0, 1);
    sharpline::RecordingMessageBox boxes;
    sharpline::CameraSession session;
    QTemporaryDir folder;
    // Heard before the window's own handler, which fetches and shows the pictures.
    QElapsedTimer clock;
    QObject::connect(&session, &sharpline::CameraSession::cameraEvent,
                     [&clock](const sharpline::CameraEvent& event) {
                         if (event.code == QX_RELEASE_EVENT_DATA_READY) {
                             clock.start();
                         }
                     });
    {
        sharpline::frmMain window(session, boxes);
        if (const char* why = sharpline::bench::connectForShots(window, folder)) {
            state.SkipWithError(why);
            return;
        }
        sharpline::ReleaseControl& release = window.releaseControl();

        for (auto _ : state) {
            clock.invalidate();
            release.releasePressed();
            // The clock starts when the session hands release event 29 to the window.
            while (release.releasePending()) {
                QApplication::processEvents(QEventLoop::AllEvents);
            }
            state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) * 1e-9);
        }
        if (!boxes.shown.isEmpty() || window.view().ImageDisp()->picture().isNull()) {
            state.SkipWithError("no picture shown");
        }
        // The program's own share: loading the fetched file into the view at the kept position.
        QElapsedTimer clock;
        clock.start();
        constexpr int kLoads = 10;
        for (int i = 0; i < kLoads; ++i) {
            window.view().showPicture(folder.path() + QStringLiteral("/focus.jpg"));
            QApplication::processEvents();
        }
        state.counters["show_ms"] = static_cast<double>(clock.nsecsElapsed()) * 1e-6 / kLoads;
        window.shutDown();
    }
    qxsimReset();
}
BENCHMARK(BM_ReleaseEventToPictureShown)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(20)
    ->ReportAggregatesOnly(true);

}  // namespace
