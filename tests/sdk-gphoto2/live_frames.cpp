/*
 * Fetches live frames through the back end's C entry point, and steps forward by sequence number
 * until one is recent enough to measure.
 */
#include "live_frames.h"

LiveFrame fetchLiveFrame(SdkBackend& backend, QXHandle source, uint32_t after, uint32_t waitMs) {
    LiveFrame frame;
    frame.bytes.resize(4u << 20);
    frame.status = backend.fn<decltype(&QXGetLiveViewFrame)>("QXGetLiveViewFrame")(
        source, after, waitMs, frame.bytes.data(), static_cast<uint32_t>(frame.bytes.size()),
        &frame.info);
    // On failure no bytes go back, but `info` stays as the call left it, so a caller can still
    // read the size.
    frame.bytes.resize(frame.status == QX_OK ? frame.info.size : 0);
    return frame;
}

LiveFrame liveFrameTakenAfter(SdkBackend& backend, QXHandle source, uint64_t since) {
    uint32_t after = 0;
    for (int tries = 0; tries < 200; ++tries) {
        LiveFrame frame = fetchLiveFrame(backend, source, after);
        if (frame.status != QX_OK || frame.info.timeMicroseconds >= since) {
            return frame;
        }
        after = frame.info.sequence;
    }
    // After 200 frames that are too old, the default frame goes back with QX_ERR_NO_DATA.
    return {};
}

uint64_t monotonicMicroseconds() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}
