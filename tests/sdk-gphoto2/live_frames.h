#pragma once

// Live frames as a host fetches them, and what the tests read from them.
#include "qxsdk/qxsdk.h"
#include "sdk_backend.h"

#include <chrono>
#include <cstdint>
#include <vector>

struct LiveFrame {
    QXStatus status = QX_ERR_NO_DATA;
    QXLiveFrameInfo info{};
    std::vector<uint8_t> bytes;
};

// The newest frame after sequence `after`, waiting at most `waitMs`.
LiveFrame fetchLiveFrame(SdkBackend& backend, QXHandle source, uint32_t after,
                         uint32_t waitMs = 10000);
// The first frame taken at or after `since` on the monotonic clock, in microseconds.
LiveFrame liveFrameTakenAfter(SdkBackend& backend, QXHandle source, uint64_t since);
// Now on the clock the frames' times use.
uint64_t monotonicMicroseconds();
