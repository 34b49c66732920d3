#pragma once

#include <qxsdk/qxsdk.h>

#include <atomic>
#include <cstdint>

namespace sharpline {

// Written by the SDK's callbacks on whatever thread it chooses; read and cleared only by the
// poll timer on the user-interface thread. Each kind has one slot: a newer event overwrites one
// not yet handled.
extern std::atomic<int32_t> pendingDeviceEvent;
extern std::atomic<int32_t> pendingReleaseEvent;
extern std::atomic<int32_t> pendingReleaseCount;

QXStatus DeviceEventCallback(uint32_t code, const void* data, uint32_t size, uint32_t context);
QXStatus ReleaseEventCallback(uint32_t code, const void* data, uint32_t size, uint32_t context);

}  // namespace sharpline
