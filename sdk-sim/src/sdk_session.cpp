// The SDK functions of a session: start and finish, the camera list, opening a camera, its event
// callback, the UI lock and the camera's volumes.
#include "qxsdk/qxsdk.h"
#include "simulator.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

// Manages the life of a session: starting the SDK, listing cameras, opening one as a source, and
// ending it all. QXStartSDK must come before listing or opening cameras. A list is a snapshot
// behind a handle of its own, opened by a Reset call, read by Next and given up by Release. A
// device record from the list leads QXOpenSource to its camera, and the source handle it returns
// is what the other calls use. QXFinishSDK drops the sources and lists together.
static_assert(sizeof(QXVersionRecord) == 40);
static_assert(sizeof(QXDeviceRecord) == 868);
// Offsets are checked as well as sizes, because swapping two fields can leave the total unchanged
// and still break hosts built against the old layout.
static_assert(offsetof(QXDeviceRecord, name) == 8);
static_assert(sizeof(QXVolumeRecord) == 88);
static_assert(offsetof(QXVolumeRecord, capacity) == 8);
static_assert(offsetof(QXVolumeRecord, name) == 24);
static_assert(sizeof(QXReleaseRecord) == 20);

using qxsim::joined;
using qxsim::num;
using qxsim::onList;
using qxsim::onOpenSource;
using qxsim::onSource;
using qxsim::Simulator;

// Volume handles carry their index above this base.
constexpr QXHandle kVolumeBase = 0x10000;

extern "C" {

QXSDK_API QXStatus QXStartSDK(const QXVersionRecord* version, uint32_t option) {
    auto& sim = Simulator::instance();
    std::lock_guard lock(sim.mutex);
    // Built before the record is checked, so a call with a null version still reaches enter, with
    // "null" as its arguments.
    const std::string args =
        version ? joined({num(version->size), num(version->version), num(option)}) : "null";
    if (const QXStatus status = sim.enter("QXStartSDK", args)) {
        return status;
    }
    // The caller states the size of its own record; anything but the 40 bytes asserted above is
    // refused, and the SDK is not marked as started.
    if (version == nullptr || version->size != sizeof(QXVersionRecord)) {
        return QX_ERR_INVALID_PARAMETER;
    }
    sim.started = true;
    return QX_OK;
}

QXSDK_API QXStatus QXFinishSDK(void) {
    auto& sim = Simulator::instance();
    {
        std::lock_guard lock(sim.mutex);
        if (const QXStatus status = sim.enter("QXFinishSDK", "")) {
            return status;
        }
        sim.started = false;
        sim.sources.clear();
        sim.deviceLists.clear();
        sim.volumeLists.clear();
        // Calls still waiting on a source wake up, look their handle up again and no longer find
        // it.
        sim.changed.notify_all();
    }
    // The mutex is released before this. A worker such as runLiveView needs it to get out of its
    // loop, so waiting for one with the mutex held could never end.
    sim.stopWorker();
    return QX_OK;
}

QXSDK_API QXStatus QXEnumDeviceReset(uint32_t kind, QXHandle* enumeration) {
    auto& sim = Simulator::instance();
    std::lock_guard lock(sim.mutex);
    if (const QXStatus status = sim.enter("QXEnumDeviceReset", num(kind))) {
        return status;
    }
    if (!sim.started) {
        return QX_ERR_NOT_STARTED;
    }
    if (enumeration == nullptr) {
        return QX_ERR_INVALID_PARAMETER;
    }
    // The list is fixed at this moment: a camera that appears or goes later does not change a list
    // already open.
    std::deque<QXDeviceRecord> present;
    for (size_t i = 0; i < sim.cameras.size(); ++i) {
        if (!sim.cameras[i].present) {
            continue;
        }
        QXDeviceRecord& device = present.emplace_back();
        // Clearing the record first also ends the name: at most one byte less than the field is
        // copied, so the last byte stays zero even when a long name is cut.
        std::memset(&device, 0, sizeof(device));
        device.deviceType = sim.cameras[i].type;
        // Counts all cameras, not just those present. If the first is absent and the second
        // present, the only record carries 2, and QXOpenSource turns that back into index 1. Zero
        // is left to mean no camera.
        device.reserved1 = static_cast<uint32_t>(i + 1);  // which camera, for QXOpenSource
        std::strncpy(device.name, sim.cameras[i].name.c_str(), sizeof(device.name) - 1);
    }
    *enumeration = sim.deviceLists.open(sim.newHandle(), std::move(present));
    return QX_OK;
}

QXSDK_API QXStatus QXGetDeviceCount(QXHandle enumeration, uint32_t* count) {
    return onList("QXGetDeviceCount", enumeration,
                  [&](Simulator& sim) { return sim.deviceLists.count(enumeration, count); });
}

QXSDK_API QXStatus QXEnumDeviceNext(QXHandle enumeration, QXDeviceRecord* device) {
    return onList("QXEnumDeviceNext", enumeration,
                  [&](Simulator& sim) { return sim.deviceLists.next(enumeration, device); });
}

QXSDK_API QXStatus QXEnumDeviceRelease(QXHandle enumeration) {
    return onList("QXEnumDeviceRelease", enumeration,
                  [&](Simulator& sim) { return sim.deviceLists.release(enumeration); });
}

QXSDK_API QXStatus QXOpenSource(const QXDeviceRecord* device, QXHandle* source) {
    auto& sim = Simulator::instance();
    std::lock_guard lock(sim.mutex);
    std::string name = "null";
    if (device != nullptr) {
        // The length is bounded because the host's record may hold a name without a terminating
        // zero. The name is only passed to enter; it plays no part in choosing the camera.
        name = std::string(device->name, strnlen(device->name, sizeof(device->name)));
    }
    if (const QXStatus status = sim.enter("QXOpenSource", "\"" + name + "\"")) {
        return status;
    }
    if (!sim.started) {
        return QX_ERR_NOT_STARTED;
    }
    // The number comes from the host's memory, so it is checked against the camera count before it
    // is used as an index.
    if (device == nullptr || source == nullptr || device->reserved1 == 0 ||
        device->reserved1 > sim.cameras.size()) {
        return QX_ERR_INVALID_PARAMETER;
    }
    const size_t camera = device->reserved1 - 1;
    // The record may be older than the camera's departure, so presence is tested again here.
    if (!sim.cameras[camera].present) {
        return QX_ERR_DEVICE_GONE;
    }
    if (sim.cameras[camera].type != QX_DEVICE_TYPE_CAMERA) {
        return QX_ERR_NOT_SUPPORTED;
    }
    // A camera can be open in one source at a time; a second open gets QX_ERR_BUSY until the first
    // is closed.
    for (const auto& [handle, open] : sim.sources) {
        if (open.camera == camera) {
            return QX_ERR_BUSY;
        }
    }
    *source = sim.newHandle();
    // Indexing with the new handle creates the source, with everything but its camera at default
    // values.
    sim.sources[*source].camera = camera;
    return QX_OK;
}

QXSDK_API QXStatus QXCloseSource(QXHandle source) {
    return onOpenSource("QXCloseSource", num(source), source, [&](Simulator& sim, qxsim::Source&) {
        sim.changed.notify_all();
        // Erasing destroys the source that the unnamed parameter refers to, so nothing may touch
        // it afterwards. Calls waiting on it find the handle gone when they wake.
        sim.sources.erase(source);
        return QX_OK;
    });
}

QXSDK_API QXStatus QXRegisterEventCallbackFunction(QXHandle source, QXEventCallback callback,
                                                   uint32_t context, QXHandle* registration) {
    return onSource(
        "QXRegisterEventCallbackFunction",
        joined({num(source), qxsim::callbackName(reinterpret_cast<const void*>(callback)),
                num(context)}),
        source, [&](Simulator& sim, qxsim::Source& open) {
            // The new handle is drawn before registerDevice runs, so it is used up whatever that
            // call returns.
            return open.registerDevice(callback, context, sim.newHandle(), registration);
        });
}

QXSDK_API QXStatus QXUnregisterEventCallbackFunction(QXHandle source, QXHandle registration) {
    return onOpenSource(
        "QXUnregisterEventCallbackFunction", joined({num(source), num(registration)}), source,
        [&](Simulator&, qxsim::Source& open) { return open.unregisterDevice(registration); });
}

QXSDK_API QXStatus QXLockUI(QXHandle source) {
    return onSource("QXLockUI", num(source), source, [](Simulator&, qxsim::Source& open) {
        open.lockUi();
        return QX_OK;
    });
}

QXSDK_API QXStatus QXUnlockUI(QXHandle source) {
    return onSource("QXUnlockUI", num(source), source, [](Simulator&, qxsim::Source& open) {
        open.unlockUi();
        return QX_OK;
    });
}

QXSDK_API QXStatus QXEnumVolumeReset(QXHandle source, QXHandle* enumeration) {
    return onSource("QXEnumVolumeReset", num(source), source,
                    [&](Simulator& sim, qxsim::Source&) -> QXStatus {
                        if (enumeration == nullptr) {
                            return QX_ERR_INVALID_PARAMETER;
                        }
                        // Only handles are listed; the host passes each one to QXGetVolumeInfo for
                        // the details. With two volumes the list holds 0x10000 and 0x10001.
                        std::deque<QXHandle> volumes;
                        for (size_t i = 0; i < sim.volumes.size(); ++i) {
                            volumes.push_back(kVolumeBase + static_cast<QXHandle>(i));
                        }
                        *enumeration = sim.volumeLists.open(sim.newHandle(), std::move(volumes));
                        return QX_OK;
                    });
}

QXSDK_API QXStatus QXEnumVolumeNext(QXHandle enumeration, QXHandle* volume) {
    return onList("QXEnumVolumeNext", enumeration,
                  [&](Simulator& sim) { return sim.volumeLists.next(enumeration, volume); });
}

QXSDK_API QXStatus QXGetVolumeInfo(QXHandle volume, QXVolumeRecord* record) {
    auto& sim = Simulator::instance();
    std::lock_guard lock(sim.mutex);
    if (const QXStatus status = sim.enter("QXGetVolumeInfo", num(volume))) {
        return status;
    }
    // A volume handle is found by arithmetic alone, with no source or list involved, so it stays
    // valid after its list is released. The lower bound is tested first so that the subtraction
    // gives a true index.
    if (volume < kVolumeBase || volume - kVolumeBase >= sim.volumes.size()) {
        return QX_ERR_INVALID_HANDLE;
    }
    if (record == nullptr) {
        return QX_ERR_INVALID_PARAMETER;
    }
    std::memset(record, 0, sizeof(*record));
    record->capacity = sim.volumes[volume - kVolumeBase];
    // Names count from 1 while indexes count from 0: handle 0x10001 is index 1 and is named CF2.
    std::snprintf(record->name, sizeof(record->name), "CF%u", volume - kVolumeBase + 1);
    return QX_OK;
}

QXSDK_API QXStatus QXEnumVolumeRelease(QXHandle enumeration) {
    return onList("QXEnumVolumeRelease", enumeration,
                  [&](Simulator& sim) { return sim.volumeLists.release(enumeration); });
}

}  // extern "C"
