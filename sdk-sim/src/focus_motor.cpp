// The simulated camera's focus motor: driving it through the SDK, and setting it up for tests.
#include "qxsdk/qxsdk.h"
#include "qxsim/qxsim_control.h"
#include "scene/scene.h"
#include "simulator.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>

namespace qxsim {

// Keeps the simulated camera's focus as one optional lens, which tests configure and QXDriveFocus
// moves. Its blur radius reaches live frames and shots through blurNow, which expects its caller
// to hold the mutex. With no lens set, the blur is worked out from the seed and the number of the
// next shot. Setting or moving the lens wakes the threads waiting on changed.
double Simulator::blurNow() const {
    return focus.lens ? focus.lens->blurRadius() : focusSweepRadius(focusSeed, shotsTaken + 1);
}

}  // namespace qxsim

using qxsim::joined;
using qxsim::num;
using qxsim::Simulator;

extern "C" {

QXSDK_API QXStatus QXDriveFocus(QXHandle source, int32_t steps, int32_t* moved) {
    auto& sim = Simulator::instance();
    std::unique_lock lock(sim.mutex);
    if (const QXStatus status =
            sim.enter("QXDriveFocus", joined({num(source), std::to_string(steps)}))) {
        return status;
    }
    qxsim::Source* open = nullptr;
    if (const QXStatus status = sim.usable(source, open)) {
        return status;
    }
    if (moved == nullptr) {
        return QX_ERR_INVALID_PARAMETER;
    }
    *moved = 0;
    if (!sim.focus.lens) {
        return QX_ERR_NOT_SUPPORTED;
    }
    if (!open->live) {
        return QX_ERR_NOT_IN_LIVE_VIEW;
    }
    // The wait below releases the mutex, so a second drive can get this far while the first is
    // under way; this flag turns it away.
    if (open->driving) {
        return QX_ERR_BUSY;
    }
    // The move is worked out first for its duration; the optics get there when it is over.
    qxlens::LensModel trial = *sim.focus.lens;
    // Runs on a copy, so a step that is too small or too large is refused before any time passes
    // and the real lens stays where it was.
    const qxlens::DriveResult planned = trial.drive(steps);
    if (planned.outcome == qxlens::DriveOutcome::TooSmall) {
        return QX_ERR_STEP_TOO_SMALL;
    }
    if (planned.outcome == qxlens::DriveOutcome::TooLarge) {
        return QX_ERR_INVALID_PARAMETER;
    }
    // The time follows the planned distance, not the steps asked for: with settleMs 50 and
    // msPerStep 2, a planned move of -30 takes 50 + 30 * 2 = 110 ms.
    const auto deadline =
        qxsim::Clock::now() +
        std::chrono::duration_cast<qxsim::Clock::duration>(
            std::chrono::duration<double, std::milli>(
                sim.focus.settleMs + std::abs(planned.moved) * sim.focus.msPerStep));
    open->driving = true;
    // A notification meant for another thread can end the wait early, so the loop goes on to the
    // deadline. The source is looked up again each time because it may have gone while the mutex
    // was free.
    while (qxsim::Clock::now() < deadline) {
        sim.changed.wait_until(lock, deadline);
        if (const QXStatus status = sim.usable(source, open)) {
            return status;  // closed or lost while the lens moved
        }
    }
    open->driving = false;
    if (!sim.focus.lens) {
        return QX_ERR_NOT_SUPPORTED;  // the motor was taken away meanwhile
    }
    // Only now does the real lens move, so live frames taken during the wait show the old focus.
    // The outcome comes from this drive and not from the plan, because the lens may have been
    // replaced meanwhile. At a limit, moved is filled in as well as the error returned.
    const qxlens::DriveResult result = sim.focus.lens->drive(steps);
    *moved = result.moved;
    sim.changed.notify_all();
    return result.outcome == qxlens::DriveOutcome::AtLimit ? QX_ERR_AT_LIMIT : QX_OK;
}

QXSDK_API QXStatus QXGetFocusDriveInfo(QXHandle source, QXFocusDriveInfo* info) {
    return qxsim::onSource("QXGetFocusDriveInfo", num(source), source,
                           [&](Simulator& sim, qxsim::Source&) -> QXStatus {
                               if (info == nullptr) {
                                   return QX_ERR_INVALID_PARAMETER;
                               }
                               if (!sim.focus.lens) {
                                   return QX_ERR_NOT_SUPPORTED;
                               }
                               const qxlens::LensSettings& lens = sim.focus.lens->settings();
                               info->minStep = lens.minStep;
                               info->maxStep = lens.maxStep;
                               info->positionKnown = 1;
                               info->position = sim.focus.lens->motorPosition();
                               return QX_OK;
                           });
}

QXSDK_API void qxsimSetFocusMotor(int32_t position, int32_t bestPosition, int32_t travel,
                                  double blurPerStep, int32_t backlash) {
    auto& sim = Simulator::instance();
    std::lock_guard lock(sim.mutex);
    qxlens::LensSettings settings;
    settings.position = position;
    settings.bestPosition = bestPosition;
    settings.travel = travel;
    settings.blurPerStep = std::isfinite(blurPerStep) ? std::max(0.0, blurPerStep) : 0.0;
    settings.backlash = backlash;
    settings.minStep = sim.focus.minStep;
    settings.maxStep = sim.focus.maxStep;
    // Replaces the whole lens. Its step limits come from sim.focus, so this function and
    // qxsimSetFocusDrive can be called in either order.
    sim.focus.lens.emplace(settings);
    sim.changed.notify_all();
}

QXSDK_API void qxsimSetFocusDrive(int32_t minStep, int32_t maxStep, double msPerStep,
                                  double settleMs) {
    auto& sim = Simulator::instance();
    std::lock_guard lock(sim.mutex);
    sim.focus.minStep = minStep;
    sim.focus.maxStep = maxStep;
    // A drive already waiting keeps the deadline it worked out from the old timing.
    sim.focus.msPerStep = std::isfinite(msPerStep) ? std::max(0.0, msPerStep) : 0.0;
    sim.focus.settleMs = std::isfinite(settleMs) ? std::max(0.0, settleMs) : 0.0;
    if (sim.focus.lens) {
        sim.focus.lens->setStepLimits(minStep, maxStep);
    }
}

QXSDK_API int32_t qxsimFocusPosition(void) {
    auto& sim = Simulator::instance();
    std::lock_guard lock(sim.mutex);
    return sim.focus.lens ? sim.focus.lens->opticalPosition() : 0;
}

QXSDK_API double qxsimBlurRadiusNow(void) {
    auto& sim = Simulator::instance();
    std::lock_guard lock(sim.mutex);
    return sim.blurNow();
}

QXSDK_API void qxsimSetLiveViewRate(double framesPerSecond) {
    auto& sim = Simulator::instance();
    std::lock_guard lock(sim.mutex);
    // The clamp keeps 1.0 / liveRate finite and positive: periods run from about 4 ms to 10 s.
    sim.liveRate = std::isfinite(framesPerSecond) ? std::clamp(framesPerSecond, 0.1, 240.0) : 30;
    sim.changed.notify_all();
}

// Counts beats, not deliveries: one frame given to two sources adds one.
QXSDK_API uint32_t qxsimLiveFramesTaken(void) {
    auto& sim = Simulator::instance();
    std::lock_guard lock(sim.mutex);
    return sim.liveFramesTaken;
}

}  // extern "C"
