/*
 * Drives an SDK backend through a host's usual sequence: start, list the cameras, open the first,
 * register for its events, and undo this on destruction. The SDK's callbacks append to one
 * file-wide record under its mutex, and tests wait on that record through the session's events
 * reference. Because the record is shared, two sessions alive at once would mix their events.
 */
#include "sdk_session.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Callbacks are plain functions: they reach the one session of the running test.
RecordedEvents recorded;

QXStatus onDeviceEvent(uint32_t code, const void*, uint32_t, uint32_t) {
    std::lock_guard lock(recorded.mutex);
    recorded.deviceEvents.push_back(code);
    recorded.changed.notify_all();
    return 0;
}

QXStatus onReleaseEvent(uint32_t code, const void* data, uint32_t size, uint32_t) {
    // Other release events are dropped, so readyCounts holds one entry for each data-ready event.
    if (code != QX_RELEASE_EVENT_DATA_READY) {
        return 0;
    }
    uint32_t count = 0;
    // An event with no payload, or one too short, is still recorded, with count 0. The copy avoids
    // reading a possibly unaligned pointer as an integer.
    if (data != nullptr && size >= sizeof(count)) {
        std::memcpy(&count, data, sizeof(count));
    }
    std::lock_guard lock(recorded.mutex);
    recorded.readyCounts.push_back(count);
    recorded.changed.notify_all();
    return 0;
}

QXStatus onProgress(uint32_t percent, QXStatus, uint32_t) {
    std::lock_guard lock(recorded.mutex);
    recorded.progress.push_back(percent);
    return 0;
}

}  // namespace

SdkSession::SdkSession(SdkBackend& sdk) : backend(sdk), events(recorded) {
    {
        // Clears what an earlier session left, before the SDK starts and can report anything new.
        std::lock_guard lock(recorded.mutex);
        recorded.deviceEvents.clear();
        recorded.readyCounts.clear();
        recorded.progress.clear();
    }
    QXVersionRecord version{};
    version.size = sizeof(version);
    version.version = 6;
    EXPECT_EQ(backend.fn<decltype(&QXStartSDK)>("QXStartSDK")(&version, 0), QX_OK);
    QXHandle list = 0;
    uint32_t count = 0;
    EXPECT_EQ(backend.fn<decltype(&QXEnumDeviceReset)>("QXEnumDeviceReset")(1, &list), QX_OK);
    EXPECT_EQ(backend.fn<decltype(&QXGetDeviceCount)>("QXGetDeviceCount")(list, &count), QX_OK);
    if (count > 0) {
        EXPECT_EQ(backend.fn<decltype(&QXEnumDeviceNext)>("QXEnumDeviceNext")(list, &device),
                  QX_OK);
    }
    backend.fn<decltype(&QXEnumDeviceRelease)>("QXEnumDeviceRelease")(list);
    // Tried even when no camera was listed, with the device record still zeroed; the result is
    // kept in openStatus for the test to judge, not asserted here.
    openStatus = backend.fn<decltype(&QXOpenSource)>("QXOpenSource")(&device, &source);
    if (openStatus == QX_OK) {
        QXHandle registration = 0;
        EXPECT_EQ(backend.fn<decltype(&QXRegisterEventCallbackFunction)>(
                      "QXRegisterEventCallbackFunction")(source, onDeviceEvent, 7, &registration),
                  QX_OK);
    }
}

SdkSession::~SdkSession() {
    // Only a source that was really opened is closed, and before the SDK is finished; finishing
    // happens in either case.
    if (openStatus == QX_OK) {
        backend.fn<decltype(&QXCloseSource)>("QXCloseSource")(source);
    }
    backend.fn<decltype(&QXFinishSDK)>("QXFinishSDK")();
}

void SdkSession::enterRelease(uint32_t kind) {
    EXPECT_EQ(backend.fn<decltype(&QXEnterReleaseControl)>("QXEnterReleaseControl")(
                  source, onReleaseEvent, 0),
              QX_OK);
    EXPECT_EQ(
        backend.fn<decltype(&QXSelectReleaseDataKind)>("QXSelectReleaseDataKind")(source, kind),
        QX_OK);
}

QXStatus SdkSession::fetch(const std::string& path, QXReleaseRecord& record) {
    // Layout is a 4-byte zero field, the path, then a terminating zero: "a.jpg" takes 4 + 5 + 1 =
    // 10 bytes. The buffer is a local, so it stays valid until the call returns.
    std::vector<char> storage(sizeof(uint32_t) + path.size() + 1, '\0');
    std::memcpy(storage.data() + sizeof(uint32_t), path.c_str(), path.size());
    return backend.fn<decltype(&QXGetReleasedData)>("QXGetReleasedData")(
        source, onProgress, 0, 3, &record,
        reinterpret_cast<const QXStorageRecord*>(storage.data()));
}
