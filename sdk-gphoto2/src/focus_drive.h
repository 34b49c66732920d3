#pragma once

#include "qxsdk/qxsdk.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// How a signed focus drive becomes writes of the camera's `manualfocusdrive` setting.
namespace qxgp {

// The setting as libgphoto2 describes it: a range of signed steps (one vendor), or a radio of
// "Near 1".."Near 3", "None", "Far 1".."Far 3" (another).
struct FocusWidget {
    bool radio = false;
    float bottom = 0;
    float top = 0;
    float increment = 1;
    std::vector<std::string> choices;
};

// One write of the setting: a number for a range, a choice text for a radio; `steps` is the
// motor steps it stands for (0 for the "None" between radio moves).
struct FocusMove {
    float value = 0;
    std::string choice;
    int32_t steps = 0;
};

// The nominal motor steps of the radio levels 1, 2 and 3: the camera's own sizes are not
// published, only their order.
inline constexpr int32_t kRadioLevelSteps[] = {1, 10, 100};

struct FocusPlan {
    // QX_ERR_STEP_TOO_SMALL, QX_ERR_INVALID_PARAMETER (too large) or QX_ERR_NOT_SUPPORTED (the
    // setting offers no move): no moves.
    QXStatus status = QX_OK;
    std::vector<FocusMove> moves;
};

// Splits a drive into writes the widget accepts: range moves of at most the widget's top, in
// whole increments; radio moves by the largest level first, with "None" between them so each
// write is a change. Steps that no level makes are left out (the plan's steps say what is made).
FocusPlan planFocusMoves(const FocusWidget& widget, int32_t steps);
// The smallest and largest drive a plan makes.
int32_t smallestFocusDrive(const FocusWidget& widget);
int32_t largestFocusDrive(const FocusWidget& widget);

// The SDK status of a failed drive, from libgphoto2's result status and the message the driver
// gave with it (it reports the lens at its limit, a step too small and live view off as plain
// errors that only their messages tell apart).
QXStatus focusStatusFor(QXStatus status, const std::string& cameraMessage);

}  // namespace qxgp
