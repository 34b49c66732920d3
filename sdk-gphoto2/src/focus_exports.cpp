// Focus drive of the libgphoto2 camera library, through the camera's `manualfocusdrive` setting.
#include "focus_drive.h"
#include "library_state.h"

#include <gphoto2/gphoto2-port-result.h>

using qxgp::Library;
using qxgp::onSource;
using qxgp::Source;

namespace {

// What a drive job leaves for the caller; the job holds its own share (see readCards).
struct DriveReport {
    int32_t moved = 0;
    QXStatus planStatus = QX_OK;
    std::string message;
};

}  // namespace

extern "C" {

// The plan is made inside the camera job, since it needs the widget read from the camera first.
// `moved` is signed like `steps` and can be non-zero on failure: if -120 is split into -100, -10
// and -10 and the last write fails, it is -110.
QXSDK_API QXStatus QXDriveFocus(QXHandle handle, int32_t steps, int32_t* moved) {
    return onSource(handle, [&](Library& library, const std::shared_ptr<Source>& source) {
        if (moved == nullptr) {
            return QX_ERR_INVALID_PARAMETER;
        }
        *moved = 0;
        {
            // Held for this check only and released before the camera job is started.
            std::lock_guard lock(library.mutex);
            if (!source->live.running) {
                return QX_ERR_NOT_IN_LIVE_VIEW;
            }
        }
        auto report = std::make_shared<DriveReport>();
        // libgphoto2 waits for the camera to report each move done before it returns.
        const QXStatus status = library.onCamera(
            source,
            [steps, report, source](qxgp::GpCamera& camera, qxgp::ProgressSink&) {
                qxgp::FocusWidget widget;
                int result = camera.readFocusWidget(widget);
                if (result != GP_OK) {
                    return result;
                }
                const qxgp::FocusPlan plan = qxgp::planFocusMoves(widget, steps);
                report->planStatus = plan.status;
                for (const qxgp::FocusMove& move : plan.moves) {
                    result = camera.writeFocusMove(move);
                    // Counted before the result is looked at, so a failed write counts too, as
                    // does a "None".
                    ++source->live.lensMoves;
                    if (result != GP_OK) {
                        report->message = camera.lastError();
                        return result;
                    }
                    report->moved += move.steps;
                }
                // A refused plan has no moves and also ends here, which is why its status travels
                // in the report.
                return GP_OK;
            },
            library.config.callLimit);
        *moved = report->moved;
        // A failure of the job itself comes before the plan's status.
        if (status == QX_OK && report->planStatus != QX_OK) {
            return report->planStatus;
        }
        // If reading the widget failed, the message is empty and the job's status passes through
        // unchanged.
        return qxgp::focusStatusFor(status, report->message);
    });
}

QXSDK_API QXStatus QXGetFocusDriveInfo(QXHandle handle, QXFocusDriveInfo* info) {
    return onSource(handle, [&](Library& library, const std::shared_ptr<Source>& source) {
        if (info == nullptr) {
            return QX_ERR_INVALID_PARAMETER;
        }
        // Shared with the job, so the widget lives as long as either side still holds it.
        auto widget = std::make_shared<qxgp::FocusWidget>();
        const QXStatus status = library.onCamera(
            source,
            [widget](qxgp::GpCamera& camera, qxgp::ProgressSink&) {
                return camera.readFocusWidget(*widget);
            },
            library.config.callLimit);
        if (status != QX_OK) {
            return status;
        }
        *info = QXFocusDriveInfo{};
        info->minStep = qxgp::smallestFocusDrive(*widget);
        info->maxStep = qxgp::largestFocusDrive(*widget);
        info->positionKnown = 0;  // libgphoto2 reports no lens position
        // The limits are filled in even when the setting offers no move; `maxStep` is then 0.
        return info->maxStep > 0 ? QX_OK : QX_ERR_NOT_SUPPORTED;
    });
}

}  // extern "C"
