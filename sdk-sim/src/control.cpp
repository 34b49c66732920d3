// The control interface: what tests (and only tests) use to set up the simulated camera, make its
// functions fail, deliver events and read what the host called.
#include "qxsim/qxsim_control.h"
#include "scene/scene.h"
#include "simulator.h"

#include <algorithm>
#include <cstring>
#include <string>

using qxsim::Simulator;

extern "C" {

QXSDK_API void qxsimReset(void) {
    auto& sim = Simulator::instance();
    // Comes before the lock: with the mutex held here, a worker that needed it could not run to
    // its end.
    sim.stopWorker();
    std::lock_guard lock(sim.mutex);
    sim.resetLocked();
}

QXSDK_API void qxsimSetCameras(uint32_t count, const uint32_t* types, const char* const* names) {
    auto& sim = Simulator::instance();
    std::lock_guard lock(sim.mutex);
    sim.cameras.clear();
    for (uint32_t i = 0; i < count; ++i) {
        // With no name array, three cameras get the default name, the same with " #2" and the same
        // with " #3". A null entry within an array gets the default name without a number.
        std::string name = names != nullptr && names[i] != nullptr ? names[i] : qxsim::kCameraName;
        if (names == nullptr && i > 0) {
            name += " #" + std::to_string(i + 1);
        }
        sim.cameras.push_back({types != nullptr ? types[i] : QX_DEVICE_TYPE_CAMERA, name});
    }
    // Open sources refer to their camera by index, so after the list is replaced they would point
    // at different cameras or past its end.
    sim.sources.clear();
}

QXSDK_API void qxsimSetShootingMode(uint32_t mode) {
    auto& sim = Simulator::instance();
    std::lock_guard lock(sim.mutex);
    sim.settings.mode = mode;
}

QXSDK_API void qxsimSetImageFormat(uint32_t quality, uint32_t size) {
    auto& sim = Simulator::instance();
    std::lock_guard lock(sim.mutex);
    sim.settings.quality = quality;
    sim.settings.size = size;
}

QXSDK_API void qxsimSetTvValue(uint32_t code) {
    auto& sim = Simulator::instance();
    std::lock_guard lock(sim.mutex);
    sim.settings.tv = code;
}

QXSDK_API void qxsimSetAvailableShots(uint32_t count) {
    auto& sim = Simulator::instance();
    std::lock_guard lock(sim.mutex);
    sim.settings.shots = count;
}

QXSDK_API uint32_t qxsimPicturesDeleted(void) {
    auto& sim = Simulator::instance();
    std::lock_guard lock(sim.mutex);
    return sim.picturesDeleted;
}

QXSDK_API uint32_t qxsimAvailableShots(void) {
    auto& sim = Simulator::instance();
    std::lock_guard lock(sim.mutex);
    return sim.settings.shots;
}

QXSDK_API void qxsimSetVolumes(uint32_t count, const uint64_t* capacities) {
    auto& sim = Simulator::instance();
    std::lock_guard lock(sim.mutex);
    // A null pointer counts as an empty list, whatever `count` says.
    sim.volumes.assign(capacities, capacities + (capacities != nullptr ? count : 0));
}

QXSDK_API void qxsimFailFunction(const char* name, QXStatus status, uint32_t skip, int32_t times) {
    if (name == nullptr) {
        return;
    }
    auto& sim = Simulator::instance();
    std::lock_guard lock(sim.mutex);
    // Stores a whole new entry, so a repeated call for the same name starts its skip and times
    // counts afresh.
    sim.failures[name] = {status, skip, times};
}

QXSDK_API void qxsimClearFailures(void) {
    auto& sim = Simulator::instance();
    std::lock_guard lock(sim.mutex);
    sim.failures.clear();
}

QXSDK_API void qxsimDeliverReleaseEvent(uint32_t code, uint32_t count) {
    auto& sim = Simulator::instance();
    std::lock_guard lock(sim.mutex);
    // Queued as due now rather than called from here. The 0 stands where qxsimLoseCamera passes a
    // source's handle, as this event is meant for all open sources.
    sim.schedule({qxsim::Clock::now(), qxsim::TaskKind::ReleaseEvent, 0, code, count});
}

QXSDK_API void qxsimDeliverDeviceEvent(uint32_t code) {
    auto& sim = Simulator::instance();
    std::lock_guard lock(sim.mutex);
    sim.schedule({qxsim::Clock::now(), qxsim::TaskKind::DeviceEvent, 0, code, 0});
}

QXSDK_API void qxsimLoseCamera(uint32_t index) {
    auto& sim = Simulator::instance();
    std::lock_guard lock(sim.mutex);
    if (index >= sim.cameras.size()) {
        return;
    }
    // Marked as absent instead of erased, because erasing would shift the cameras behind it while
    // open sources still hold their indexes. After losing camera 0 of two, the other is still
    // camera 1.
    sim.cameras[index].present = false;
    // Queues one event per source open on this camera, addressed by handle, so sources of other
    // cameras hear nothing.
    for (auto& [handle, source] : sim.sources) {
        if (source.camera == index) {
            sim.schedule({qxsim::Clock::now(), qxsim::TaskKind::DeviceEvent, handle,
                          QX_DEVICE_EVENT_CAMERA_GONE, 0});
        }
    }
    // Wakes threads waiting on this condition, so that they can notice the lost camera without
    // waiting for their time to run out.
    sim.changed.notify_all();
}

QXSDK_API void qxsimSetTiming(double exposureScale, uint32_t latencyMs) {
    auto& sim = Simulator::instance();
    std::lock_guard lock(sim.mutex);
    // A negative scale becomes 0, which leaves just the latency. With a scale of 0.01 and a
    // latency of 50, a 2 second exposure takes 50 + 20 = 70 ms.
    sim.exposureScale = std::max(0.0, exposureScale);
    sim.latencyMs = latencyMs;
}

QXSDK_API void qxsimSetFocusSeed(uint32_t seed) {
    auto& sim = Simulator::instance();
    std::lock_guard lock(sim.mutex);
    sim.focusSeed = seed;
}

QXSDK_API double qxsimFocusBlurRadius(uint32_t shot) {
    auto& sim = Simulator::instance();
    std::lock_guard lock(sim.mutex);
    return qxsim::focusSweepRadius(sim.focusSeed, shot);
}

QXSDK_API size_t qxsimCallLog(char* buffer, size_t capacity) {
    auto& sim = Simulator::instance();
    std::lock_guard lock(sim.mutex);
    std::string text;
    for (const std::string& line : sim.log) {
        text += line + "\n";
    }
    if (buffer != nullptr && capacity > 0) {
        // Keeps one byte for the NUL: of a 30 byte log, a capacity of 10 receives 9 bytes, and 30
        // is still returned. A null buffer can thus be used to ask for the length, though the log
        // may grow before the next call.
        const size_t copied = std::min(capacity - 1, text.size());
        std::memcpy(buffer, text.data(), copied);
        buffer[copied] = '\0';
    }
    return text.size();
}

QXSDK_API void qxsimClearCallLog(void) {
    auto& sim = Simulator::instance();
    std::lock_guard lock(sim.mutex);
    sim.log.clear();
}

QXSDK_API uint32_t qxsimCallsFromThisThread(void) {
    auto& sim = Simulator::instance();
    std::lock_guard lock(sim.mutex);
    // Looked up with find, so that asking does not itself add an entry; a thread without recorded
    // calls gets 0.
    const auto found = sim.callers.find(std::this_thread::get_id());
    return found == sim.callers.end() ? 0 : found->second;
}

QXSDK_API uint32_t qxsimPendingItems(void) {
    auto& sim = Simulator::instance();
    std::lock_guard lock(sim.mutex);
    size_t items = 0;
    for (const auto& [handle, source] : sim.sources) {
        // Items are held by their source, so once qxsimSetCameras has cleared the sources this
        // total is 0.
        items += source.items.size();
    }
    return static_cast<uint32_t>(items);
}

}  // extern "C"
