// The SDK functions of a session: start and finish, the camera list, opening a camera, its event
// callback, the UI lock and the camera's volumes.
#include "qxsdk/qxsdk.h"
#include "simulator.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

static_assert(sizeof(QXVersionRecord) == 40);
static_assert(sizeof(QXDeviceRecord) == 868);
static_assert(offsetof(QXDeviceRecord, name) == 8);
static_assert(sizeof(QXVolumeRecord) == 88);
static_assert(offsetof(QXVolumeRecord, capacity) == 8);
static_assert(offsetof(QXVolumeRecord, name) == 24);
static_assert(sizeof(QXReleaseRecord) == 20);

using qxsim::joined;
using qxsim::num;
using qxsim::onList;
using qxsim::onSource;
using qxsim::Simulator;

extern "C" {

QXSDK_API QXStatus QXStartSDK(const QXVersionRecord* version, uint32_t option) {
    auto& sim = Simulator::instance();
    std::lock_guard lock(sim.mutex);
    const std::string args =
        version ? joined({num(version->size), num(version->version), num(option)}) : "null";
    if (const QXStatus status = sim.enter("QXStartSDK", args)) {
        return status;
    }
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
        sim.changed.notify_all();
    }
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
    std::vector<size_t> present;
    for (size_t i = 0; i < sim.cameras.size(); ++i) {
        if (sim.cameras[i].present) {
            present.push_back(i);
        }
    }
    *enumeration = sim.newHandle();
    sim.deviceLists[*enumeration] = std::move(present);
    return QX_OK;
}

QXSDK_API QXStatus QXGetDeviceCount(QXHandle enumeration, uint32_t* count) {
    return onList("QXGetDeviceCount", &Simulator::deviceLists, enumeration,
                  [&](Simulator&, std::vector<size_t>& left) -> QXStatus {
                      if (count == nullptr) {
                          return QX_ERR_INVALID_PARAMETER;
                      }
                      *count = static_cast<uint32_t>(left.size());
                      return QX_OK;
                  });
}

QXSDK_API QXStatus QXEnumDeviceNext(QXHandle enumeration, QXDeviceRecord* device) {
    return onList("QXEnumDeviceNext", &Simulator::deviceLists, enumeration,
                  [&](Simulator& sim, std::vector<size_t>& left) -> QXStatus {
                      if (device == nullptr) {
                          return QX_ERR_INVALID_PARAMETER;
                      }
                      if (left.empty()) {
                          return QX_ERR_NO_DATA;
                      }
                      const size_t index = left.front();
                      left.erase(left.begin());
                      std::memset(device, 0, sizeof(*device));
                      device->deviceType = sim.cameras[index].type;
                      // Which camera, for QXOpenSource.
                      device->reserved1 = static_cast<uint32_t>(index + 1);
                      std::strncpy(device->name, sim.cameras[index].name.c_str(),
                                   sizeof(device->name) - 1);
                      return QX_OK;
                  });
}

QXSDK_API QXStatus QXEnumDeviceRelease(QXHandle enumeration) {
    return onList("QXEnumDeviceRelease", &Simulator::deviceLists, enumeration,
                  [&](Simulator& sim, std::vector<size_t>&) {
                      sim.deviceLists.erase(enumeration);
                      return QX_OK;
                  });
}

QXSDK_API QXStatus QXOpenSource(const QXDeviceRecord* device, QXHandle* source) {
    auto& sim = Simulator::instance();
    std::lock_guard lock(sim.mutex);
    std::string name = "null";
    if (device != nullptr) {
        name = std::string(device->name, strnlen(device->name, sizeof(device->name)));
    }
    if (const QXStatus status = sim.enter("QXOpenSource", "\"" + name + "\"")) {
        return status;
    }
    if (!sim.started) {
        return QX_ERR_NOT_STARTED;
    }
    if (device == nullptr || source == nullptr || device->reserved1 == 0 ||
        device->reserved1 > sim.cameras.size()) {
        return QX_ERR_INVALID_PARAMETER;
    }
    const size_t camera = device->reserved1 - 1;
    if (!sim.cameras[camera].present) {
        return QX_ERR_DEVICE_GONE;
    }
    if (sim.cameras[camera].type != QX_DEVICE_TYPE_CAMERA) {
        return QX_ERR_NOT_SUPPORTED;
    }
    for (const auto& [handle, open] : sim.sources) {
        if (open.camera == camera) {
            return QX_ERR_BUSY;
        }
    }
    *source = sim.newHandle();
    sim.sources[*source].camera = camera;
    return QX_OK;
}

QXSDK_API QXStatus QXCloseSource(QXHandle source) {
    auto& sim = Simulator::instance();
    std::lock_guard lock(sim.mutex);
    if (const QXStatus status = sim.enter("QXCloseSource", num(source))) {
        return status;
    }
    sim.changed.notify_all();
    return sim.sources.erase(source) == 1 ? QX_OK : QX_ERR_INVALID_HANDLE;
}

QXSDK_API QXStatus QXRegisterEventCallbackFunction(QXHandle source, QXEventCallback callback,
                                                   uint32_t context, QXHandle* registration) {
    return onSource(
        "QXRegisterEventCallbackFunction",
        joined({num(source), qxsim::callbackName(reinterpret_cast<const void*>(callback)),
                num(context)}),
        source, [&](Simulator& sim, qxsim::Source& open) -> QXStatus {
            if (callback == nullptr || registration == nullptr) {
                return QX_ERR_INVALID_PARAMETER;
            }
            open.deviceCallback = callback;
            open.deviceContext = context;
            open.registration = sim.newHandle();
            *registration = open.registration;
            return QX_OK;
        });
}

QXSDK_API QXStatus QXUnregisterEventCallbackFunction(QXHandle source, QXHandle registration) {
    auto& sim = Simulator::instance();
    std::lock_guard lock(sim.mutex);
    if (const QXStatus status = sim.enter("QXUnregisterEventCallbackFunction",
                                          joined({num(source), num(registration)}))) {
        return status;
    }
    // Undoing a registration works on a camera that is gone, so hosts can always clean up.
    const auto found = sim.sources.find(source);
    if (found == sim.sources.end() || found->second.registration != registration ||
        registration == 0) {
        return QX_ERR_INVALID_HANDLE;
    }
    found->second.deviceCallback = nullptr;
    found->second.registration = 0;
    return QX_OK;
}

QXSDK_API QXStatus QXLockUI(QXHandle source) {
    return onSource("QXLockUI", num(source), source, [](Simulator&, qxsim::Source& open) {
        ++open.locks;
        return QX_OK;
    });
}

QXSDK_API QXStatus QXUnlockUI(QXHandle source) {
    return onSource("QXUnlockUI", num(source), source, [](Simulator&, qxsim::Source& open) {
        open.locks = std::max(0, open.locks - 1);
        return QX_OK;
    });
}

QXSDK_API QXStatus QXEnumVolumeReset(QXHandle source, QXHandle* enumeration) {
    return onSource("QXEnumVolumeReset", num(source), source,
                    [&](Simulator& sim, qxsim::Source&) -> QXStatus {
                        if (enumeration == nullptr) {
                            return QX_ERR_INVALID_PARAMETER;
                        }
                        *enumeration = sim.newHandle();
                        sim.volumeLists[*enumeration] = {source, 0};
                        return QX_OK;
                    });
}

// Volume handles carry their index above this base.
constexpr QXHandle kVolumeBase = 0x10000;

QXSDK_API QXStatus QXEnumVolumeNext(QXHandle enumeration, QXHandle* volume) {
    return onList("QXEnumVolumeNext", &Simulator::volumeLists, enumeration,
                  [&](Simulator& sim, std::pair<QXHandle, size_t>& walk) -> QXStatus {
                      if (volume == nullptr) {
                          return QX_ERR_INVALID_PARAMETER;
                      }
                      if (walk.second >= sim.volumes.size()) {
                          return QX_ERR_NO_DATA;
                      }
                      *volume = kVolumeBase + static_cast<QXHandle>(walk.second++);
                      return QX_OK;
                  });
}

QXSDK_API QXStatus QXGetVolumeInfo(QXHandle volume, QXVolumeRecord* record) {
    auto& sim = Simulator::instance();
    std::lock_guard lock(sim.mutex);
    if (const QXStatus status = sim.enter("QXGetVolumeInfo", num(volume))) {
        return status;
    }
    if (volume < kVolumeBase || volume - kVolumeBase >= sim.volumes.size()) {
        return QX_ERR_INVALID_HANDLE;
    }
    if (record == nullptr) {
        return QX_ERR_INVALID_PARAMETER;
    }
    std::memset(record, 0, sizeof(*record));
    record->capacity = sim.volumes[volume - kVolumeBase];
    std::snprintf(record->name, sizeof(record->name), "CF%u", volume - kVolumeBase + 1);
    return QX_OK;
}

QXSDK_API QXStatus QXEnumVolumeRelease(QXHandle enumeration) {
    return onList("QXEnumVolumeRelease", &Simulator::volumeLists, enumeration,
                  [&](Simulator& sim, std::pair<QXHandle, size_t>&) {
                      sim.volumeLists.erase(enumeration);
                      return QX_OK;
                  });
}

}  // extern "C"
