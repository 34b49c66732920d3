/*
 * Translates libgphoto2 result codes into SDK status values. statusFor settles the codes with a
 * direct counterpart in its own switch and asks meansCameraGone about the rest. A code added to
 * both lists would therefore follow the case in statusFor, since the other list is consulted in
 * the default branch alone.
 */
#include "status_map.h"

#include <gphoto2/gphoto2-port-result.h>
#include <gphoto2/gphoto2-result.h>

namespace qxgp {

QXStatus statusFor(int gpResult) {
    switch (gpResult) {
        case GP_OK:
            return QX_OK;
        case GP_ERROR_BAD_PARAMETERS:
            return QX_ERR_INVALID_PARAMETER;
        case GP_ERROR_NOT_SUPPORTED:
            return QX_ERR_NOT_SUPPORTED;
        case GP_ERROR_TIMEOUT:
        case GP_ERROR_CANCEL:  // only ever asked for when a time limit passed
            return QX_ERR_TIMEOUT;
        case GP_ERROR_CAMERA_BUSY:
            return QX_ERR_BUSY;
        case GP_ERROR_FILE_NOT_FOUND:
        case GP_ERROR_DIRECTORY_NOT_FOUND:
            return QX_ERR_NO_DATA;
        case GP_ERROR_NO_SPACE:
            return QX_ERR_CARD_FULL;
        case GP_ERROR_OS_FAILURE:
        case GP_ERROR_FILE_EXISTS:
            return QX_ERR_FILE;
        default:
            // GP_ERROR_IO_USB_CLAIM, for example, has no case above but is in the other list, so
            // it gives QX_ERR_DEVICE_GONE.
            return meansCameraGone(gpResult) ? QX_ERR_DEVICE_GONE : QX_ERR_INTERNAL;
    }
}

bool meansCameraGone(int gpResult) {
    switch (gpResult) {
        case GP_ERROR_IO:
        case GP_ERROR_IO_INIT:
        case GP_ERROR_IO_READ:
        case GP_ERROR_IO_WRITE:
        case GP_ERROR_IO_UPDATE:
        case GP_ERROR_IO_USB_CLEAR_HALT:
        case GP_ERROR_IO_USB_FIND:
        case GP_ERROR_IO_USB_CLAIM:
        case GP_ERROR_IO_LOCK:
        case GP_ERROR_MODEL_NOT_FOUND:
        case GP_ERROR_UNKNOWN_PORT:
            return true;
        default:
            return false;
    }
}

}  // namespace qxgp
