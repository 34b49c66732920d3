#pragma once

#include <qxsdk/qxsdk.h>

#include <QString>
#include <Qt>

#include <cstdint>
#include <optional>

namespace sharpline {

// The three sizes of a focus step, in motor steps. The defaults suit both camera libraries: the
// simulated lens travels 1000 steps, and a body's motor of the vendor dialect moves a visible
// amount in about 10.
struct FocusStepSizes {
    int32_t fine = 10;
    int32_t coarse = 60;
    int32_t largest = 300;
};

enum class StepSize { Fine, Coarse, Largest };

// The signed steps of a size and direction (nearer is negative).
int32_t stepsFor(const FocusStepSizes& sizes, StepSize size, bool nearer);

// The drive a key asks for: ',' and '.' fine near and far, '<' and '>' coarse, either with Ctrl
// the largest; none for any other key.
std::optional<int32_t> stepsForKey(const FocusStepSizes& sizes, int key,
                                   Qt::KeyboardModifiers modifiers);

// What the window says after a drive: the position when the camera reports one, "end of travel"
// plainly, and why a refused step was refused.
QString driveMessage(QXStatus status, int32_t moved, const QXFocusDriveInfo& info);

}  // namespace sharpline
