#pragma once

// An SDK session as a host drives it: started, the first camera opened with a device callback,
// events recorded for the test to wait on.
#include "sdk_backend.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct RecordedEvents {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<uint32_t> deviceEvents;
    std::vector<uint32_t> readyCounts;  // the count of each release event 29
    std::vector<uint32_t> progress;

    // Waits (at most `limit`) until `done` holds; returns it.
    template <typename Done>
    bool waitFor(Done done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, done);
    }
};

class SdkSession {
  public:
    explicit SdkSession(SdkBackend& backend);
    ~SdkSession();

    // Enters release control with the given kinds selected.
    void enterRelease(uint32_t kind);
    // Fetches the next item into `path`; the release record is left in `record`.
    QXStatus fetch(const std::string& path, QXReleaseRecord& record);

    SdkBackend& backend;
    RecordedEvents& events;
    QXHandle source = 0;
    QXDeviceRecord device{};
    QXStatus openStatus = -1;
};
