#pragma once

#include "qxsdk/qxsdk.h"

namespace qxsdk {

// What an open source keeps of its host, the same in every camera library: the device-event
// registration, release control with its callback, the UI lock count and the release data kind.
// Each library's source extends it with what it knows of its camera. Changed under the library's
// lock only.
struct HostLink {
    QXEventCallback deviceCallback = nullptr;
    uint32_t deviceContext = 0;
    QXHandle registration = 0;
    QXEventCallback releaseCallback = nullptr;
    uint32_t releaseContext = 0;
    bool releaseControl = false;
    int locks = 0;
    uint32_t kind = QX_RELEASE_KIND_PICTURE;

    // QXRegisterEventCallbackFunction: `handle` is the new registration's handle.
    QXStatus registerDevice(QXEventCallback callback, uint32_t context, QXHandle handle,
                            QXHandle* out);
    // QXUnregisterEventCallbackFunction; also for a camera that is gone, so hosts can clean up.
    QXStatus unregisterDevice(QXHandle handle);
    void enterReleaseControl(QXEventCallback callback, uint32_t context);
    // The caller drops the items still waiting.
    void exitReleaseControl();
    // Any non-empty mix of thumbnail and picture.
    QXStatus selectKind(uint32_t wanted);
    void lockUi() { ++locks; }
    // Unbalanced unlocks are the host's mistake and leave the count at zero.
    void unlockUi() { locks = locks > 0 ? locks - 1 : 0; }
};

}  // namespace qxsdk
