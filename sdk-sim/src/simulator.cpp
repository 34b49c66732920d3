// The simulated camera SDK: one process-wide camera model behind the QXSDK functions, an event
// thread that plays the camera's side (exposures, events), and the control functions for tests.
#include "qxsdk/qxsdk.h"
#include "qxsdk/qxsdk_control.h"

#include "jpeg_file.h"
#include "scene.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

static_assert(sizeof(QXVersionRecord) == 40);
static_assert(sizeof(QXDeviceRecord) == 868);
static_assert(offsetof(QXDeviceRecord, name) == 8);
static_assert(sizeof(QXVolumeRecord) == 88);
static_assert(offsetof(QXVolumeRecord, capacity) == 8);
static_assert(offsetof(QXVolumeRecord, name) == 24);
static_assert(sizeof(QXReleaseRecord) == 20);

namespace qxsim {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kCameraType = 2;
constexpr const char* kCameraName = "Kelvo Simulated DSLR";
constexpr uint32_t kGoneEvent = 0x40001;
constexpr auto kFetchTimeout = std::chrono::seconds(120);

// Exposure times of the shutter codes 16, 20, ... 152 in seconds.
constexpr double kExposureSeconds[] = {
    30,        20,        15,         10,         8,          6,          4,
    3,         2,         1.5,        1,          0.7,        0.5,        0.3,
    1.0 / 4,   1.0 / 6,   1.0 / 8,    1.0 / 10,   1.0 / 15,   1.0 / 20,   1.0 / 30,
    1.0 / 45,  1.0 / 60,  1.0 / 90,   1.0 / 125,  1.0 / 180,  1.0 / 250,  1.0 / 350,
    1.0 / 500, 1.0 / 750, 1.0 / 1000, 1.0 / 1500, 1.0 / 2000, 1.0 / 3000, 1.0 / 4000};

double exposureSeconds(uint32_t code) {
    if (code >= 16 && (code - 16) % 4 == 0 && (code - 16) / 4 < std::size(kExposureSeconds)) {
        return kExposureSeconds[(code - 16) / 4];
    }
    return 1.0 / 60;
}

struct Camera {
    uint32_t type;
    std::string name;
    bool present = true;
};

struct Item {
    uint32_t kind;  // QX_RELEASE_KIND_THUMBNAIL or QX_RELEASE_KIND_PICTURE
    uint32_t shot;
    uint32_t quality;
    uint32_t size;
    bool ready = false;
    bool claimed = false;  // a fetch is already waiting for it
};

struct Source {
    size_t camera = 0;
    QXEventCallback deviceCallback = nullptr;
    uint32_t deviceContext = 0;
    QXHandle registration = 0;
    QXEventCallback releaseCallback = nullptr;
    uint32_t releaseContext = 0;
    bool releaseControl = false;
    int locks = 0;
    uint32_t kind = QX_RELEASE_KIND_PICTURE;
    std::deque<Item> items;
    Clock::time_point busyUntil{};
};

enum class TaskKind { ExposureDone, ReleaseEvent, DeviceEvent };

struct Task {
    Clock::time_point due;
    TaskKind kind;
    QXHandle source;  // 0: every open source
    uint32_t code;
    uint32_t value;  // the shot of an exposure, the count of event 29
};

struct Failure {
    QXStatus status;
    uint32_t skip;
    int32_t times;
};

struct Settings {
    uint32_t mode = 4;
    uint32_t quality = 3;
    uint32_t size = 0;
    uint32_t tv = 56;
    uint32_t shots = 999;
};

class Simulator {
  public:
    static Simulator& instance() {
        static Simulator simulator;
        return simulator;
    }
    ~Simulator() { stopWorker(); }

    std::mutex mutex;
    std::condition_variable changed;

    bool started = false;
    std::vector<Camera> cameras{{kCameraType, kCameraName}};
    Settings settings;
    std::vector<uint64_t> volumes{512ull << 20};
    std::map<QXHandle, Source> sources;
    std::map<QXHandle, std::vector<size_t>> deviceLists;          // enumeration -> cameras left
    std::map<QXHandle, std::pair<QXHandle, size_t>> volumeLists;  // -> (source, next volume)
    std::map<std::string, Failure> failures;
    std::vector<std::string> log;
    std::vector<Task> tasks;
    double exposureScale = 0.05;
    uint32_t latencyMs = 150;
    uint32_t focusSeed = 1;
    uint32_t shotsTaken = 0;
    QXHandle nextHandle = 1;

    QXHandle newHandle() { return nextHandle++; }

    // Logs the call, then gives the status a test asked this function to fail with, if any.
    QXStatus enter(const char* name, const std::string& arguments) {
        log.push_back(std::string(name) + "(" + arguments + ")");
        const auto found = failures.find(name);
        if (found == failures.end()) {
            return QX_OK;
        }
        Failure& failure = found->second;
        if (failure.skip > 0) {
            --failure.skip;
            return QX_OK;
        }
        if (failure.times == 0) {
            return QX_OK;
        }
        if (failure.times > 0) {
            --failure.times;
        }
        return failure.status;
    }

    // The source of a handle, or the status that says why there is none usable.
    QXStatus usable(QXHandle handle, Source** out) {
        if (!started) {
            return QX_ERR_NOT_STARTED;
        }
        const auto found = sources.find(handle);
        if (found == sources.end()) {
            return QX_ERR_INVALID_HANDLE;
        }
        if (!cameras[found->second.camera].present) {
            return QX_ERR_DEVICE_GONE;
        }
        *out = &found->second;
        return QX_OK;
    }

    void schedule(Task task) {
        tasks.push_back(task);
        if (!worker.joinable()) {
            stopping = false;
            worker = std::thread([this] { run(); });
        }
        changed.notify_all();
    }

    void stopWorker() {
        if (worker.joinable() && std::this_thread::get_id() == worker.get_id()) {
            // Called from a callback: the thread cannot join itself, so it just goes idle.
            std::lock_guard lock(mutex);
            tasks.clear();
            return;
        }
        {
            std::lock_guard lock(mutex);
            stopping = true;
            changed.notify_all();
        }
        if (worker.joinable()) {
            worker.join();
        }
        std::lock_guard lock(mutex);
        tasks.clear();
        stopping = false;
    }

    void resetLocked() {
        started = false;
        cameras = {{kCameraType, kCameraName}};
        settings = Settings{};
        volumes = {512ull << 20};
        sources.clear();
        deviceLists.clear();
        volumeLists.clear();
        failures.clear();
        log.clear();
        tasks.clear();
        exposureScale = 0.05;
        latencyMs = 150;
        focusSeed = 1;
        shotsTaken = 0;
        nextHandle = 1;
        changed.notify_all();
    }

  private:
    struct Delivery {
        QXEventCallback callback;
        uint32_t code;
        uint32_t context;
        bool withCount;
        uint32_t count;
    };

    // Runs due tasks; callbacks are called with the lock released, as a real SDK's thread would.
    void run() {
        std::unique_lock lock(mutex);
        while (!stopping) {
            if (tasks.empty()) {
                changed.wait(lock);
                continue;
            }
            const auto next =
                std::min_element(tasks.begin(), tasks.end(),
                                 [](const Task& a, const Task& b) { return a.due < b.due; });
            if (next->due > Clock::now()) {
                changed.wait_until(lock, next->due);
                continue;
            }
            const Task task = *next;
            tasks.erase(next);
            std::vector<Delivery> deliveries = perform(task);
            lock.unlock();
            for (const Delivery& delivery : deliveries) {
                const uint32_t count = delivery.count;
                delivery.callback(delivery.code, delivery.withCount ? &count : nullptr,
                                  delivery.withCount ? sizeof(count) : 0, delivery.context);
            }
            lock.lock();
        }
    }

    std::vector<Delivery> perform(const Task& task) {
        std::vector<Delivery> deliveries;
        for (auto& [handle, source] : sources) {
            if (task.source != 0 && task.source != handle) {
                continue;
            }
            switch (task.kind) {
                case TaskKind::ExposureDone: {
                    uint32_t waiting = 0;
                    for (Item& item : source.items) {
                        if (item.shot == task.value) {
                            item.ready = true;
                            waiting += item.claimed ? 0 : 1;
                        }
                    }
                    changed.notify_all();
                    // A host already fetching the shot needs no announcement.
                    if (waiting > 0 && source.releaseCallback != nullptr) {
                        deliveries.push_back({source.releaseCallback, QX_RELEASE_EVENT_DATA_READY,
                                              source.releaseContext, true, waiting});
                    }
                    break;
                }
                case TaskKind::ReleaseEvent:
                    if (source.releaseCallback != nullptr) {
                        deliveries.push_back(
                            {source.releaseCallback, task.code, source.releaseContext,
                             task.code == QX_RELEASE_EVENT_DATA_READY, task.value});
                    }
                    break;
                case TaskKind::DeviceEvent:
                    if (source.deviceCallback != nullptr) {
                        deliveries.push_back(
                            {source.deviceCallback, task.code, source.deviceContext, false, 0});
                    }
                    break;
            }
        }
        return deliveries;
    }

    std::thread worker;
    bool stopping = false;
};

std::string joined(std::initializer_list<std::string> parts) {
    std::string out;
    for (const std::string& part : parts) {
        out += (out.empty() ? "" : ",") + part;
    }
    return out;
}
std::string num(uint64_t value) {
    return std::to_string(value);
}
std::string callback(const void* function) {
    return function != nullptr ? "cb" : "null";
}

struct PictureSize {
    int width;
    int height;
};
PictureSize pictureSize(const Item& item) {
    if (item.kind == QX_RELEASE_KIND_THUMBNAIL) {
        return {160, 106};
    }
    if (item.quality == 4) {
        return {3072, 2048};  // a RAW release is delivered as its full-size preview
    }
    switch (item.size) {
        case 0:
            return {3072, 2048};
        case 2:
            return {1536, 1024};
        default:
            return {2048, 1360};
    }
}
int jpegQuality(const Item& item) {
    switch (item.quality) {
        case 1:
            return 50;
        case 2:
            return 75;
        case 5:
            return 97;
        default:
            return 92;
    }
}

// The common frame of the operations on an open source: log the call, apply an injected failure,
// check the source, then run `body` under the lock.
template <typename Body>
QXStatus onSource(const char* name, const std::string& arguments, QXHandle source, Body body) {
    Simulator& sim = Simulator::instance();
    std::lock_guard lock(sim.mutex);
    if (const QXStatus status = sim.enter(name, arguments)) {
        return status;
    }
    Source* open = nullptr;
    if (const QXStatus status = sim.usable(source, &open)) {
        return status;
    }
    return body(sim, *open);
}

// The common frame of the operations on an enumeration held in `lists`.
template <typename Lists, typename Body>
QXStatus onList(const char* name, Lists Simulator::*lists, QXHandle enumeration, Body body) {
    Simulator& sim = Simulator::instance();
    std::lock_guard lock(sim.mutex);
    if (const QXStatus status = sim.enter(name, num(enumeration))) {
        return status;
    }
    const auto found = (sim.*lists).find(enumeration);
    if (found == (sim.*lists).end()) {
        return QX_ERR_INVALID_HANDLE;
    }
    return body(sim, found->second);
}

// One camera setting read into one out value.
QXStatus readSetting(const char* name, QXHandle source, uint32_t* out, uint32_t Settings::*field) {
    return onSource(name, num(source), source, [&](Simulator& sim, Source&) -> QXStatus {
        if (out == nullptr) {
            return QX_ERR_INVALID_PARAMETER;
        }
        *out = sim.settings.*field;
        return QX_OK;
    });
}

}  // namespace
}  // namespace qxsim

using qxsim::joined;
using qxsim::num;
using qxsim::onList;
using qxsim::onSource;
using qxsim::readSetting;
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
    if (sim.cameras[camera].type != qxsim::kCameraType) {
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
    return onSource("QXRegisterEventCallbackFunction",
                    joined({num(source), qxsim::callback(reinterpret_cast<const void*>(callback)),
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

QXSDK_API QXStatus QXEnterReleaseControl(QXHandle source, QXEventCallback callback,
                                         uint32_t context) {
    return onSource("QXEnterReleaseControl",
                    joined({num(source), qxsim::callback(reinterpret_cast<const void*>(callback)),
                            num(context)}),
                    source, [&](Simulator&, qxsim::Source& open) {
                        open.releaseControl = true;
                        open.releaseCallback = callback;
                        open.releaseContext = context;
                        return QX_OK;
                    });
}

QXSDK_API QXStatus QXExitReleaseControl(QXHandle source) {
    auto& sim = Simulator::instance();
    std::lock_guard lock(sim.mutex);
    if (const QXStatus status = sim.enter("QXExitReleaseControl", num(source))) {
        return status;
    }
    const auto found = sim.sources.find(source);
    if (found == sim.sources.end()) {
        return QX_ERR_INVALID_HANDLE;
    }
    found->second.releaseControl = false;
    found->second.releaseCallback = nullptr;
    found->second.items.clear();
    sim.changed.notify_all();
    return QX_OK;
}

QXSDK_API QXStatus QXSelectReleaseDataKind(QXHandle source, uint32_t kind) {
    return onSource("QXSelectReleaseDataKind", joined({num(source), num(kind)}), source,
                    [&](Simulator&, qxsim::Source& open) -> QXStatus {
                        if (kind < 1 || kind > 3) {
                            return QX_ERR_INVALID_PARAMETER;
                        }
                        open.kind = kind;
                        return QX_OK;
                    });
}

QXSDK_API QXStatus QXRelease(QXHandle source, uint32_t wait, QXProgressCallback callback,
                             uint32_t context, uint32_t option, uint32_t* count) {
    const std::string arguments =
        joined({num(source), num(wait), qxsim::callback(reinterpret_cast<const void*>(callback)),
                num(context), num(option)});
    return onSource(
        "QXRelease", arguments, source, [&](Simulator& sim, qxsim::Source& open) -> QXStatus {
            if (!open.releaseControl) {
                return QX_ERR_NOT_STARTED;
            }
            if (count == nullptr) {
                return QX_ERR_INVALID_PARAMETER;
            }
            if (sim.settings.shots == 0) {
                return QX_ERR_CARD_FULL;
            }
            --sim.settings.shots;
            const uint32_t shot = ++sim.shotsTaken;
            // Releases queue behind each other like a camera's buffer; each item of a shot is ready
            // once its exposure and readout are over.
            const auto duration =
                std::chrono::milliseconds(sim.latencyMs) +
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::duration<double>(
                    qxsim::exposureSeconds(sim.settings.tv) * sim.exposureScale));
            open.busyUntil = std::max(qxsim::Clock::now(), open.busyUntil) + duration;
            *count = 0;
            for (uint32_t kind : {QX_RELEASE_KIND_THUMBNAIL, QX_RELEASE_KIND_PICTURE}) {
                if ((open.kind & kind) != 0) {
                    open.items.push_back({kind, shot, sim.settings.quality, sim.settings.size});
                    ++*count;
                }
            }
            sim.schedule({open.busyUntil, qxsim::TaskKind::ExposureDone, source, 0, shot});
            return QX_OK;
        });
}

QXSDK_API QXStatus QXGetReleasedData(QXHandle source, QXProgressCallback callback, uint32_t context,
                                     uint32_t option, QXReleaseRecord* release,
                                     const QXStorageRecord* storage) {
    auto& sim = Simulator::instance();
    std::unique_lock lock(sim.mutex);
    const std::string path = storage != nullptr ? std::string(storage->path) : std::string();
    if (const QXStatus status =
            sim.enter("QXGetReleasedData",
                      joined({num(source), qxsim::callback(reinterpret_cast<const void*>(callback)),
                              num(context), num(option), "\"" + path + "\""}))) {
        return status;
    }
    qxsim::Source* open = nullptr;
    if (const QXStatus status = sim.usable(source, &open)) {
        return status;
    }
    if (storage == nullptr || storage->kind != 0 || path.empty()) {
        return QX_ERR_INVALID_PARAMETER;
    }
    if (open->items.empty()) {
        return QX_ERR_NO_DATA;
    }
    open->items.front().claimed = true;
    if (callback != nullptr) {
        lock.unlock();
        callback(0, QX_OK, context);
        lock.lock();
    }
    // Wait for the exposure; the source may be closed or the camera lost meanwhile.
    const auto deadline = qxsim::Clock::now() + qxsim::kFetchTimeout;
    for (;;) {
        if (const QXStatus status = sim.usable(source, &open)) {
            return status;
        }
        if (open->items.empty()) {
            return QX_ERR_NO_DATA;
        }
        if (open->items.front().ready) {
            break;
        }
        if (sim.changed.wait_until(lock, deadline) == std::cv_status::timeout) {
            return QX_ERR_TIMEOUT;
        }
    }
    const qxsim::Item item = open->items.front();
    open->items.pop_front();
    const double blur = qxsim::focusSweepRadius(sim.focusSeed, item.shot);
    lock.unlock();

    const auto report = [&](int percent) {
        if (callback != nullptr) {
            callback(static_cast<uint32_t>(percent), QX_OK, context);
        }
    };
    const qxsim::PictureSize size = qxsim::pictureSize(item);
    // Nothing may be thrown across the C interface: a picture that cannot be made is a status.
    try {
        const qxsim::Picture picture = qxsim::renderScene(
            size.width, size.height, blur, [&](int percent) { report(percent / 2); });
        if (!qxsim::writeJpeg(path, picture, qxsim::jpegQuality(item),
                              [&](int percent) { report(50 + percent / 2); })) {
            return QX_ERR_FILE;
        }
    } catch (const std::exception&) {
        return QX_ERR_INTERNAL;
    }
    if (release != nullptr) {
        std::memset(release, 0, sizeof(*release));
        release->reserved[0] = item.kind;
        release->reserved[1] = item.shot;
    }
    return QX_OK;
}

QXSDK_API QXStatus QXGetImageFormatAttribute(QXHandle source, uint32_t* quality, uint32_t* size) {
    return onSource("QXGetImageFormatAttribute", num(source), source,
                    [&](Simulator& sim, qxsim::Source&) -> QXStatus {
                        if (quality == nullptr || size == nullptr) {
                            return QX_ERR_INVALID_PARAMETER;
                        }
                        *quality = sim.settings.quality;
                        *size = sim.settings.size;
                        return QX_OK;
                    });
}

QXSDK_API QXStatus QXSetImageFormatAttribute(QXHandle source, uint32_t quality, uint32_t size) {
    return onSource("QXSetImageFormatAttribute", joined({num(source), num(quality), num(size)}),
                    source, [&](Simulator& sim, qxsim::Source&) -> QXStatus {
                        if (quality < 2 || quality > 4 || size > 2) {
                            return QX_ERR_INVALID_PARAMETER;
                        }
                        sim.settings.quality = quality;
                        sim.settings.size = size;
                        return QX_OK;
                    });
}

QXSDK_API QXStatus QXGetShootingMode(QXHandle source, uint32_t* mode) {
    return readSetting("QXGetShootingMode", source, mode, &qxsim::Settings::mode);
}

QXSDK_API QXStatus QXGetTvValue(QXHandle source, uint32_t* code) {
    return readSetting("QXGetTvValue", source, code, &qxsim::Settings::tv);
}

QXSDK_API QXStatus QXSetTvValue(QXHandle source, uint32_t code) {
    return onSource("QXSetTvValue", joined({num(source), num(code)}), source,
                    [&](Simulator& sim, qxsim::Source&) -> QXStatus {
                        // Only a camera in manual exposure takes a shutter speed from the host.
                        if (sim.settings.mode != 4 && sim.settings.mode != 101) {
                            return QX_ERR_WRONG_MODE;
                        }
                        if (code < 16 || code > 152 || (code - 16) % 4 != 0) {
                            return QX_ERR_INVALID_PARAMETER;
                        }
                        sim.settings.tv = code;
                        return QX_OK;
                    });
}

QXSDK_API QXStatus QXGetNumAvailableShot(QXHandle source, uint32_t* count) {
    return readSetting("QXGetNumAvailableShot", source, count, &qxsim::Settings::shots);
}

// ---- Control interface --------------------------------------------------------------------

QXSDK_API void qxsimReset(void) {
    auto& sim = Simulator::instance();
    sim.stopWorker();
    std::lock_guard lock(sim.mutex);
    sim.resetLocked();
}

QXSDK_API void qxsimSetCameras(uint32_t count, const uint32_t* types, const char* const* names) {
    auto& sim = Simulator::instance();
    std::lock_guard lock(sim.mutex);
    sim.cameras.clear();
    for (uint32_t i = 0; i < count; ++i) {
        std::string name = names != nullptr && names[i] != nullptr ? names[i] : qxsim::kCameraName;
        if (names == nullptr && i > 0) {
            name += " #" + std::to_string(i + 1);
        }
        sim.cameras.push_back({types != nullptr ? types[i] : qxsim::kCameraType, name});
    }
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

QXSDK_API uint32_t qxsimAvailableShots(void) {
    auto& sim = Simulator::instance();
    std::lock_guard lock(sim.mutex);
    return sim.settings.shots;
}

QXSDK_API void qxsimSetVolumes(uint32_t count, const uint64_t* capacities) {
    auto& sim = Simulator::instance();
    std::lock_guard lock(sim.mutex);
    sim.volumes.assign(capacities, capacities + (capacities != nullptr ? count : 0));
}

QXSDK_API void qxsimFailFunction(const char* name, QXStatus status, uint32_t skip, int32_t times) {
    if (name == nullptr) {
        return;
    }
    auto& sim = Simulator::instance();
    std::lock_guard lock(sim.mutex);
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
    sim.cameras[index].present = false;
    for (auto& [handle, source] : sim.sources) {
        if (source.camera == index) {
            sim.schedule(
                {qxsim::Clock::now(), qxsim::TaskKind::DeviceEvent, handle, qxsim::kGoneEvent, 0});
        }
    }
    sim.changed.notify_all();
}

QXSDK_API void qxsimSetTiming(double exposureScale, uint32_t latencyMs) {
    auto& sim = Simulator::instance();
    std::lock_guard lock(sim.mutex);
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

QXSDK_API uint32_t qxsimPendingItems(void) {
    auto& sim = Simulator::instance();
    std::lock_guard lock(sim.mutex);
    size_t items = 0;
    for (const auto& [handle, source] : sim.sources) {
        items += source.items.size();
    }
    return static_cast<uint32_t>(items);
}

}  // extern "C"
