// Shot to screen with each camera back end: from "Release" to the new picture shown in the view,
// SMALL/NORMAL, the camera's own exposure time set to almost nothing. The simulator renders the
// picture when it is fetched; the PTP/IP camera renders it when it is taken, and the picture then
// travels through libgphoto2 and PTP/IP on the loopback. The median over 20 shots is the figure.
#include "camera/camera_session.h"
#include "camera_model.h"
#include "platform/message_box.h"
#include "ptpip_server.h"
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

#include <cstdlib>

namespace {

using sharpline::bench::application;

void shotToScreen(benchmark::State& state, const std::string& library) {
    application();
    qxsimReset();
    qxsimSetTiming(0, 1);
    sharpline::RecordingMessageBox boxes;
    sharpline::CameraSession session(library);
    QTemporaryDir folder;
    sharpline::frmMain window(session, boxes);
    if (const char* why = sharpline::bench::connectForShots(window, folder)) {
        state.SkipWithError(why);
        return;
    }
    sharpline::ReleaseControl& release = window.releaseControl();
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        release.releasePressed();
        while (release.releasePending() && boxes.shown.isEmpty()) {
            QApplication::processEvents(QEventLoop::AllEvents);
        }
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) * 1e-9);
    }
    if (!boxes.shown.isEmpty() || window.view().ImageDisp()->picture().isNull()) {
        state.SkipWithError("no picture shown");
    }
    window.shutDown();
    qxsimReset();
}

void BM_ShotToScreenSimulator(benchmark::State& state) {
    shotToScreen(state, "libQXSDK.so");
}

void BM_ShotToScreenGphoto2PtpIp(benchmark::State& state) {
    ptpcam::CameraModel model;
    ptpcam::PtpIpServer camera(model);
    if (!camera.start(0)) {
        state.SkipWithError("no PTP/IP camera");
        return;
    }
    camera.setCaptureDelay(std::chrono::milliseconds(1));
    const std::string port =
        "ptpip:127.0.0.1:" + std::to_string(camera.port()) + ":" + std::to_string(camera.port());
    setenv("QXSDK_GPHOTO2_PORTS", port.c_str(), 1);
    shotToScreen(state, QXSDK_GPHOTO2_PATH);
}

BENCHMARK(BM_ShotToScreenSimulator)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(20)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ShotToScreenGphoto2PtpIp)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(20)
    ->ReportAggregatesOnly(true);

}  // namespace
