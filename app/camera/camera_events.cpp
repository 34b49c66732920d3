#include "camera/camera_events.h"

#include <cstring>

namespace sharpline {

std::atomic<int32_t> pendingDeviceEvent{0};
std::atomic<int32_t> pendingReleaseEvent{0};
std::atomic<int32_t> pendingReleaseCount{0};

QXStatus DeviceEventCallback(uint32_t code, const void*, uint32_t, uint32_t) {
    pendingDeviceEvent.store(static_cast<int32_t>(code));
    return 0;
}

QXStatus ReleaseEventCallback(uint32_t code, const void* data, uint32_t size, uint32_t) {
    // The count goes first, so the poll timer never sees event 29 with a stale count.
    if (code == QX_RELEASE_EVENT_DATA_READY) {
        // A count the SDK did not deliver reads as none ready rather than as stray memory.
        int32_t count = 0;
        if (data != nullptr && size >= sizeof(count)) {
            std::memcpy(&count, data, sizeof(count));
        }
        pendingReleaseCount.store(count);
    }
    pendingReleaseEvent.store(static_cast<int32_t>(code));
    return 0;
}

}  // namespace sharpline
