/*
 * Records a source's callbacks, release control and data kind for the host; nothing here calls the
 * callbacks or takes a lock.
 */
#include "host_link.h"

namespace qxsdk {

QXStatus HostLink::registerDevice(QXEventCallback callback, uint32_t context, QXHandle handle,
                                  QXHandle* out) {
    if (callback == nullptr || out == nullptr) {
        return QX_ERR_INVALID_PARAMETER;
    }
    // A second registration replaces the first, whose handle then no longer unregisters anything.
    deviceCallback = callback;
    deviceContext = context;
    registration = handle;
    *out = handle;
    return QX_OK;
}

QXStatus HostLink::unregisterDevice(QXHandle handle) {
    // Registration 0 means none, so without the zero test handle 0 would pass while nothing is
    // registered.
    if (handle == 0 || handle != registration) {
        return QX_ERR_INVALID_HANDLE;
    }
    deviceCallback = nullptr;
    registration = 0;
    return QX_OK;
}

void HostLink::enterReleaseControl(QXEventCallback callback, uint32_t context) {
    releaseControl = true;
    releaseCallback = callback;
    releaseContext = context;
}

void HostLink::exitReleaseControl() {
    releaseControl = false;
    releaseCallback = nullptr;
}

QXStatus HostLink::selectKind(uint32_t wanted) {
    if (wanted < QX_RELEASE_KIND_THUMBNAIL ||
        wanted > (QX_RELEASE_KIND_THUMBNAIL | QX_RELEASE_KIND_PICTURE)) {
        return QX_ERR_INVALID_PARAMETER;
    }
    kind = wanted;
    return QX_OK;
}

}  // namespace qxsdk
