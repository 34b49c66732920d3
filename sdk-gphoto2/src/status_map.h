#pragma once

#include "qxsdk/qxsdk.h"

namespace qxgp {

// The SDK status of a libgphoto2 result (GP_OK and the GP_ERROR_* codes).
QXStatus statusFor(int gpResult);
// Whether a result says the camera itself is gone (unplugged, switched off, the link broken),
// as opposed to a refusal the camera can recover from.
bool meansCameraGone(int gpResult);

}  // namespace qxgp
