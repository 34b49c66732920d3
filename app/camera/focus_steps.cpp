/*
 * Turns key presses and step sizes into signed motor steps, and the outcome of a drive into a
 * sentence for the window. The functions keep no state: stepsForKey picks a size and direction and
 * leaves the sign to stepsFor, and driveMessage works from the status, the steps moved and the
 * drive's info.
 */
#include "camera/focus_steps.h"

#include <QObject>

namespace sharpline {

int32_t stepsFor(const FocusStepSizes& sizes, StepSize size, bool nearer) {
    const int32_t steps = size == StepSize::Fine     ? sizes.fine
                          : size == StepSize::Coarse ? sizes.coarse
                                                     : sizes.largest;
    return nearer ? -steps : steps;
}

std::optional<int32_t> stepsForKey(const FocusStepSizes& sizes, int key,
                                   Qt::KeyboardModifiers modifiers) {
    // Ctrl overrides the size but not the direction, so with the default sizes a comma gives -10,
    // '<' gives -60, and either of them with Ctrl gives -300.
    const bool largest = modifiers.testFlag(Qt::ControlModifier);
    switch (key) {
        case Qt::Key_Comma:
            return stepsFor(sizes, largest ? StepSize::Largest : StepSize::Fine, true);
        case Qt::Key_Period:
            return stepsFor(sizes, largest ? StepSize::Largest : StepSize::Fine, false);
        case Qt::Key_Less:
            return stepsFor(sizes, largest ? StepSize::Largest : StepSize::Coarse, true);
        case Qt::Key_Greater:
            return stepsFor(sizes, largest ? StepSize::Largest : StepSize::Coarse, false);
        default:
            return std::nullopt;
    }
}

QString driveMessage(QXStatus status, int32_t moved, const QXFocusDriveInfo& info) {
    const QString where =
        info.positionKnown != 0 ? QObject::tr(" (position %1)").arg(info.position) : QString();
    // The choice goes by the error kind, not the whole status. Reaching the end of travel still
    // reports the steps moved, since the lens may have gone part of the way.
    switch (QX_ERROR_KIND(status)) {
        case QX_OK:
            return QObject::tr("Focus moved %1 steps%2").arg(moved).arg(where);
        case QX_ERR_AT_LIMIT:
            return QObject::tr("End of travel: the lens stopped after %1 steps%2")
                .arg(moved)
                .arg(where);
        case QX_ERR_STEP_TOO_SMALL:
            return QObject::tr("Step refused: the lens cannot move less than %1 steps")
                .arg(info.minStep);
        case QX_ERR_INVALID_PARAMETER:
            return QObject::tr("Step refused: the camera moves at most %1 steps at a time")
                .arg(info.maxStep);
        case QX_ERR_NOT_IN_LIVE_VIEW:
            return QObject::tr("Step refused: the lens moves only in live view");
        case QX_ERR_BUSY:
            return QObject::tr("Step refused: the camera is busy");
        case QX_ERR_NOT_SUPPORTED:
            return QObject::tr("Step refused: this camera cannot drive its lens");
        case QX_ERR_DEVICE_GONE:
            return QObject::tr("Step refused: the camera is gone");
        default:
            // The whole status is shown here, padded to at least four hexadecimal digits: 0x2A
            // reads as 0x002a.
            return QObject::tr("Step refused: the camera answered 0x%1")
                .arg(static_cast<uint32_t>(status), 4, 16, QLatin1Char('0'));
    }
}

}  // namespace sharpline
