// The QXSDK functions of the libgphoto2 camera library: devices, sources, volumes and settings.
// Releases and fetches are in release_exports.cpp.
#include "library_state.h"
#include "setting_map.h"
#include "status_map.h"

#include <gphoto2/gphoto2-port-result.h>
#include <gphoto2/gphoto2-result.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

using qxgp::Library;
using qxgp::Source;

namespace {

// Where the device record keeps the camera's model and port for QXOpenSource.
constexpr size_t kModelOffset = 0;
constexpr size_t kModelSize = 128;
constexpr size_t kPortOffset = 128;
constexpr size_t kPortSize = 256;
constexpr QXHandle kVolumeBase = 0x10000;

std::string field(const uint8_t* start, size_t size) {
    const char* text = reinterpret_cast<const char*>(start);
    return std::string(text, strnlen(text, size));
}

QXDeviceRecord deviceRecord(const std::string& model, const std::string& port) {
    QXDeviceRecord record{};
    record.deviceType = qxgp::kDslrType;
    qxgp::copyField(record.name, sizeof(record.name), model + " (" + port + ")");
    qxgp::copyField(reinterpret_cast<char*>(record.reserved + kModelOffset), kModelSize, model);
    qxgp::copyField(reinterpret_cast<char*>(record.reserved + kPortOffset), kPortSize, port);
    return record;
}

// The frame of an operation on an open source: check it under the lock, then run `body`
// without the lock (camera calls block).
template <typename Body>
QXStatus onSource(QXHandle handle, Body body) {
    Library& library = Library::instance();
    std::shared_ptr<Source> source;
    {
        std::lock_guard lock(library.mutex);
        if (const QXStatus status = library.usable(handle, source)) {
            return status;
        }
    }
    return body(library, source);
}

template <typename Lists, typename Body>
QXStatus onList(Lists Library::*lists, QXHandle enumeration, Body body) {
    Library& library = Library::instance();
    std::lock_guard lock(library.mutex);
    const auto found = (library.*lists).find(enumeration);
    if (found == (library.*lists).end()) {
        return QX_ERR_INVALID_HANDLE;
    }
    return body(library, found->second);
}

QXStatus readSetting(Library& library, const std::shared_ptr<Source>& source,
                     std::initializer_list<const char*> names, qxgp::Setting& out) {
    auto shared = std::make_shared<qxgp::Setting>();
    const QXStatus status = library.onCamera(
        source,
        [names = std::vector<const char*>(names), shared](qxgp::GpCamera& camera,
                                                          qxgp::ProgressSink&) {
            int result = GP_ERROR_NOT_SUPPORTED;
            for (const char* name : names) {
                result = camera.readSetting({name}, *shared);
                if (result != GP_ERROR_NOT_SUPPORTED) {
                    break;
                }
            }
            return result;
        },
        library.config.callLimit);
    out = *shared;
    return status;
}

QXStatus writeSetting(Library& library, const std::shared_ptr<Source>& source,
                      const std::string& name, const std::string& value) {
    return library.onCamera(
        source,
        [name, value](qxgp::GpCamera& camera, qxgp::ProgressSink&) {
            return camera.writeSetting(name, value);
        },
        library.config.callLimit);
}

std::optional<size_t> currentIndex(const qxgp::Setting& setting) {
    for (size_t i = 0; i < setting.choices.size(); ++i) {
        if (setting.choices[i] == setting.current) {
            return i;
        }
    }
    return std::nullopt;
}

const std::initializer_list<const char*> kCombinedFormat = {"imageformat"};
const std::initializer_list<const char*> kQuality = {"imagequality", "compression"};
const std::initializer_list<const char*> kSize = {"imagesize"};
const std::initializer_list<const char*> kProgram = {"expprogram", "autoexposuremode",
                                                     "exposuremode", "shootingmode"};
const std::initializer_list<const char*> kShutter = {"shutterspeed", "shutterspeed2"};

QXStatus shootingMode(Library& library, const std::shared_ptr<Source>& source, uint32_t& mode) {
    qxgp::Setting program;
    const QXStatus status = readSetting(library, source, kProgram, program);
    if (status == QX_OK) {
        mode = qxgp::shootingModeFor(program.current);
    }
    return status;
}

}  // namespace

extern "C" {

QXSDK_API QXStatus QXStartSDK(const QXVersionRecord* version, uint32_t) {
    if (version == nullptr || version->size != sizeof(QXVersionRecord)) {
        return QX_ERR_INVALID_PARAMETER;
    }
    // Descriptor 0 must stay taken (see StandardInputGuard): a host without standard input gets
    // /dev/null there.
    if (::fcntl(0, F_GETFD) == -1) {
        const int null = ::open("/dev/null", O_RDONLY);
        if (null > 0) {
            ::dup2(null, 0);
            ::close(null);
        }
    }
    Library& library = Library::instance();
    std::lock_guard lock(library.mutex);
    library.config = qxgp::configFromEnvironment();
    library.started = true;
    return QX_OK;
}

QXSDK_API QXStatus QXFinishSDK(void) {
    Library& library = Library::instance();
    std::map<QXHandle, std::shared_ptr<Source>> closing;
    {
        std::lock_guard lock(library.mutex);
        library.started = false;
        closing.swap(library.sources);
        library.deviceLists.clear();
        library.volumeLists.clear();
        library.volumes.clear();
        library.changed.notify_all();
    }
    for (auto& [handle, source] : closing) {
        qxgp::closeSource(*source);
    }
    library.events.stop();
    return QX_OK;
}

QXSDK_API QXStatus QXEnumDeviceReset(uint32_t, QXHandle* enumeration) {
    Library& library = Library::instance();
    std::chrono::milliseconds limit{};
    std::vector<std::pair<std::string, std::string>> extra;
    {
        std::lock_guard lock(library.mutex);
        if (!library.started) {
            return QX_ERR_NOT_STARTED;
        }
        if (enumeration == nullptr) {
            return QX_ERR_INVALID_PARAMETER;
        }
        limit = library.config.callLimit;
        extra = library.config.extraCameras;
    }
    // Detection walks the buses; it runs on a worker of its own so it cannot hang the host.
    qxgp::CameraWorker detector;
    const auto detected = detector.call<std::vector<std::pair<std::string, std::string>>>(
        [](qxgp::ProgressSink&) {
            std::vector<std::pair<std::string, std::string>> found;
            qxgp::detectCameras(found);
            return found;
        },
        limit);
    std::vector<QXDeviceRecord> records;
    for (const auto& [model, port] : detected.value_or(decltype(extra){})) {
        records.push_back(deviceRecord(model, port));
    }
    for (const auto& [model, port] : extra) {
        records.push_back(deviceRecord(model, port));
    }
    std::lock_guard lock(library.mutex);
    *enumeration = library.newHandle();
    library.deviceLists[*enumeration] = std::move(records);
    return QX_OK;
}

QXSDK_API QXStatus QXGetDeviceCount(QXHandle enumeration, uint32_t* count) {
    return onList(&Library::deviceLists, enumeration,
                  [&](Library&, std::vector<QXDeviceRecord>& left) -> QXStatus {
                      if (count == nullptr) {
                          return QX_ERR_INVALID_PARAMETER;
                      }
                      *count = static_cast<uint32_t>(left.size());
                      return QX_OK;
                  });
}

QXSDK_API QXStatus QXEnumDeviceNext(QXHandle enumeration, QXDeviceRecord* device) {
    return onList(&Library::deviceLists, enumeration,
                  [&](Library&, std::vector<QXDeviceRecord>& left) -> QXStatus {
                      if (device == nullptr) {
                          return QX_ERR_INVALID_PARAMETER;
                      }
                      if (left.empty()) {
                          return QX_ERR_NO_DATA;
                      }
                      *device = left.front();
                      left.erase(left.begin());
                      return QX_OK;
                  });
}

QXSDK_API QXStatus QXEnumDeviceRelease(QXHandle enumeration) {
    return onList(&Library::deviceLists, enumeration,
                  [&](Library& library, std::vector<QXDeviceRecord>&) {
                      library.deviceLists.erase(enumeration);
                      return QX_OK;
                  });
}

QXSDK_API QXStatus QXOpenSource(const QXDeviceRecord* device, QXHandle* handle) {
    Library& library = Library::instance();
    auto source = std::make_shared<Source>();
    std::chrono::milliseconds limit{};
    {
        std::lock_guard lock(library.mutex);
        if (!library.started) {
            return QX_ERR_NOT_STARTED;
        }
        if (device == nullptr || handle == nullptr) {
            return QX_ERR_INVALID_PARAMETER;
        }
        if (device->deviceType != qxgp::kDslrType) {
            return QX_ERR_NOT_SUPPORTED;
        }
        source->model = field(device->reserved + kModelOffset, kModelSize);
        source->port = field(device->reserved + kPortOffset, kPortSize);
        if (source->model.empty() || source->port.empty()) {
            return QX_ERR_INVALID_PARAMETER;
        }
        for (const auto& [open, other] : library.sources) {
            if (other->port == source->port) {
                return QX_ERR_BUSY;
            }
        }
        limit = library.config.callLimit;
    }
    source->worker = std::make_shared<qxgp::CameraWorker>();
    auto opened = std::make_shared<std::shared_ptr<qxgp::GpCamera>>();
    const auto result = source->worker->call<int>(
        [model = source->model, port = source->port, opened](qxgp::ProgressSink&) {
            qxgp::GpCamera* camera = nullptr;
            const int result = qxgp::GpCamera::open(model, port, &camera);
            opened->reset(camera);
            return result;
        },
        limit);
    if (!result || *result != GP_OK) {
        // Closed on its worker, like every other camera call.
        source->worker->post([opened] { opened->reset(); });
        if (!result) {
            return QX_ERR_TIMEOUT;
        }
        return *result == GP_ERROR_MODEL_NOT_FOUND || qxgp::meansCameraGone(*result)
                   ? QX_ERR_DEVICE_GONE
                   : qxgp::statusFor(*result);
    }
    source->camera = *opened;
    opened->reset();
    std::lock_guard lock(library.mutex);
    if (!library.started) {
        source->worker->post([camera = std::move(source->camera)]() mutable { camera.reset(); });
        return QX_ERR_NOT_STARTED;
    }
    *handle = library.newHandle();
    library.sources[*handle] = source;
    source->watchdog = std::thread(qxgp::watchCamera, source);
    return QX_OK;
}

QXSDK_API QXStatus QXCloseSource(QXHandle handle) {
    Library& library = Library::instance();
    std::shared_ptr<Source> source;
    {
        std::lock_guard lock(library.mutex);
        const auto found = library.sources.find(handle);
        if (found == library.sources.end()) {
            return QX_ERR_INVALID_HANDLE;
        }
        source = found->second;
        library.sources.erase(found);
        library.changed.notify_all();
    }
    qxgp::closeSource(*source);
    return QX_OK;
}

QXSDK_API QXStatus QXRegisterEventCallbackFunction(QXHandle handle, QXEventCallback callback,
                                                   uint32_t context, QXHandle* registration) {
    Library& library = Library::instance();
    std::lock_guard lock(library.mutex);
    std::shared_ptr<Source> source;
    if (const QXStatus status = library.usable(handle, source)) {
        return status;
    }
    if (callback == nullptr || registration == nullptr) {
        return QX_ERR_INVALID_PARAMETER;
    }
    source->deviceCallback = callback;
    source->deviceContext = context;
    source->registration = library.newHandle();
    *registration = source->registration;
    return QX_OK;
}

QXSDK_API QXStatus QXUnregisterEventCallbackFunction(QXHandle handle, QXHandle registration) {
    Library& library = Library::instance();
    std::lock_guard lock(library.mutex);
    // Works on a camera that is gone, so hosts can always clean up.
    const auto found = library.sources.find(handle);
    if (found == library.sources.end() || registration == 0 ||
        found->second->registration != registration) {
        return QX_ERR_INVALID_HANDLE;
    }
    found->second->deviceCallback = nullptr;
    found->second->registration = 0;
    return QX_OK;
}

QXSDK_API QXStatus QXLockUI(QXHandle handle) {
    Library& library = Library::instance();
    std::lock_guard lock(library.mutex);
    std::shared_ptr<Source> source;
    if (const QXStatus status = library.usable(handle, source)) {
        return status;
    }
    ++source->locks;
    return QX_OK;
}

QXSDK_API QXStatus QXUnlockUI(QXHandle handle) {
    Library& library = Library::instance();
    std::lock_guard lock(library.mutex);
    std::shared_ptr<Source> source;
    if (const QXStatus status = library.usable(handle, source)) {
        return status;
    }
    source->locks = std::max(0, source->locks - 1);
    return QX_OK;
}

QXSDK_API QXStatus QXEnumVolumeReset(QXHandle handle, QXHandle* enumeration) {
    return onSource(handle, [&](Library& library, const std::shared_ptr<Source>& source) {
        if (enumeration == nullptr) {
            return QX_ERR_INVALID_PARAMETER;
        }
        auto cards = std::make_shared<std::vector<qxgp::CardInfo>>();
        const QXStatus status = library.onCamera(
            source,
            [cards](qxgp::GpCamera& camera, qxgp::ProgressSink&) { return camera.cards(*cards); },
            library.config.callLimit);
        if (status != QX_OK) {
            return status;
        }
        std::lock_guard lock(library.mutex);
        std::vector<QXHandle> handles;
        for (size_t i = 0; i < cards->size(); ++i) {
            const QXHandle volume = kVolumeBase + library.newHandle();
            QXVolumeRecord record{};
            record.capacity = (*cards)[i].capacity;
            const std::string label = (*cards)[i].label;
            qxgp::copyField(record.name, sizeof(record.name),
                            label.empty() ? "Card " + std::to_string(i + 1) : label);
            library.volumes[volume] = record;
            handles.push_back(volume);
        }
        *enumeration = library.newHandle();
        library.volumeLists[*enumeration] = {handle, std::move(handles)};
        return QX_OK;
    });
}

QXSDK_API QXStatus QXEnumVolumeNext(QXHandle enumeration, QXHandle* volume) {
    return onList(&Library::volumeLists, enumeration,
                  [&](Library&, std::pair<QXHandle, std::vector<QXHandle>>& walk) -> QXStatus {
                      if (volume == nullptr) {
                          return QX_ERR_INVALID_PARAMETER;
                      }
                      if (walk.second.empty()) {
                          return QX_ERR_NO_DATA;
                      }
                      *volume = walk.second.front();
                      walk.second.erase(walk.second.begin());
                      return QX_OK;
                  });
}

QXSDK_API QXStatus QXGetVolumeInfo(QXHandle volume, QXVolumeRecord* record) {
    Library& library = Library::instance();
    std::lock_guard lock(library.mutex);
    const auto found = library.volumes.find(volume);
    if (found == library.volumes.end()) {
        return QX_ERR_INVALID_HANDLE;
    }
    if (record == nullptr) {
        return QX_ERR_INVALID_PARAMETER;
    }
    *record = found->second;
    return QX_OK;
}

QXSDK_API QXStatus QXEnumVolumeRelease(QXHandle enumeration) {
    return onList(&Library::volumeLists, enumeration,
                  [&](Library& library, std::pair<QXHandle, std::vector<QXHandle>>&) {
                      library.volumeLists.erase(enumeration);
                      return QX_OK;
                  });
}

QXSDK_API QXStatus QXGetImageFormatAttribute(QXHandle handle, uint32_t* quality, uint32_t* size) {
    return onSource(handle, [&](Library& library, const std::shared_ptr<Source>& source) {
        if (quality == nullptr || size == nullptr) {
            return QX_ERR_INVALID_PARAMETER;
        }
        qxgp::Setting combined;
        QXStatus status = readSetting(library, source, kCombinedFormat, combined);
        if (status == QX_OK) {
            const auto index = currentIndex(combined);
            const auto choices = qxgp::readFormatChoices(combined.choices);
            if (!index || !choices[*index].quality) {
                return QX_ERR_NOT_SUPPORTED;
            }
            *quality = *choices[*index].quality;
            *size = choices[*index].size.value_or(0);
            return QX_OK;
        }
        if (status != QX_ERR_NOT_SUPPORTED) {
            return status;
        }
        qxgp::Setting compression;
        qxgp::Setting dimensions;
        status = readSetting(library, source, kQuality, compression);
        if (status == QX_OK) {
            status = readSetting(library, source, kSize, dimensions);
        }
        if (status != QX_OK) {
            return status;
        }
        const auto qualityIndex = currentIndex(compression);
        const auto sizeIndex = currentIndex(dimensions);
        const auto qualities = qxgp::readFormatChoices(compression.choices);
        const auto sizes = qxgp::readFormatChoices(dimensions.choices);
        if (!qualityIndex || !qualities[*qualityIndex].quality || !sizeIndex ||
            !sizes[*sizeIndex].size) {
            return QX_ERR_NOT_SUPPORTED;
        }
        *quality = *qualities[*qualityIndex].quality;
        *size = *sizes[*sizeIndex].size;
        return QX_OK;
    });
}

QXSDK_API QXStatus QXSetImageFormatAttribute(QXHandle handle, uint32_t quality, uint32_t size) {
    if (quality < 2 || quality > 4 || size > 2) {
        return QX_ERR_INVALID_PARAMETER;
    }
    const auto find = [](const qxgp::Setting& setting, auto matches) -> std::optional<std::string> {
        const auto choices = qxgp::readFormatChoices(setting.choices);
        for (size_t i = 0; i < choices.size(); ++i) {
            if (matches(choices[i])) {
                return setting.choices[i];
            }
        }
        return std::nullopt;
    };
    return onSource(handle, [&](Library& library, const std::shared_ptr<Source>& source) {
        qxgp::Setting combined;
        QXStatus status = readSetting(library, source, kCombinedFormat, combined);
        if (status == QX_OK) {
            const auto choice = find(combined, [&](const qxgp::FormatChoice& c) {
                return c.quality == quality && (quality == 4 || c.size.value_or(0) == size);
            });
            return choice ? writeSetting(library, source, combined.name, *choice)
                          : QX_ERR_NOT_SUPPORTED;
        }
        if (status != QX_ERR_NOT_SUPPORTED) {
            return status;
        }
        qxgp::Setting compression;
        qxgp::Setting dimensions;
        status = readSetting(library, source, kQuality, compression);
        if (status == QX_OK) {
            status = readSetting(library, source, kSize, dimensions);
        }
        if (status != QX_OK) {
            return status;
        }
        const auto qualityChoice =
            find(compression, [&](const qxgp::FormatChoice& c) { return c.quality == quality; });
        const auto sizeChoice =
            find(dimensions, [&](const qxgp::FormatChoice& c) { return c.size == size; });
        if (!qualityChoice || !sizeChoice) {
            return QX_ERR_NOT_SUPPORTED;
        }
        status = writeSetting(library, source, compression.name, *qualityChoice);
        if (status == QX_OK) {
            status = writeSetting(library, source, dimensions.name, *sizeChoice);
        }
        return status;
    });
}

QXSDK_API QXStatus QXGetShootingMode(QXHandle handle, uint32_t* mode) {
    return onSource(handle, [&](Library& library, const std::shared_ptr<Source>& source) {
        if (mode == nullptr) {
            return QX_ERR_INVALID_PARAMETER;
        }
        return shootingMode(library, source, *mode);
    });
}

QXSDK_API QXStatus QXGetTvValue(QXHandle handle, uint32_t* code) {
    return onSource(handle, [&](Library& library, const std::shared_ptr<Source>& source) {
        if (code == nullptr) {
            return QX_ERR_INVALID_PARAMETER;
        }
        qxgp::Setting shutter;
        const QXStatus status = readSetting(library, source, kShutter, shutter);
        if (status != QX_OK) {
            return status;
        }
        const std::optional<double> seconds = qxgp::parseSeconds(shutter.current);
        if (!seconds) {
            return QX_ERR_NOT_SUPPORTED;  // bulb, or a time the camera chooses itself
        }
        *code = qxgp::nearestShutterCode(*seconds);
        return QX_OK;
    });
}

QXSDK_API QXStatus QXSetTvValue(QXHandle handle, uint32_t code) {
    return onSource(handle, [&](Library& library, const std::shared_ptr<Source>& source) {
        uint32_t mode = 0;
        QXStatus status = shootingMode(library, source, mode);
        if (status != QX_OK && status != QX_ERR_NOT_SUPPORTED) {
            return status;
        }
        // Only a camera in manual exposure takes a shutter speed from the host.
        if (status == QX_OK && mode != 4) {
            return QX_ERR_WRONG_MODE;
        }
        if (!qxgp::validShutterCode(code)) {
            return QX_ERR_INVALID_PARAMETER;
        }
        qxgp::Setting shutter;
        status = readSetting(library, source, kShutter, shutter);
        if (status != QX_OK) {
            return status;
        }
        const std::optional<size_t> choice = qxgp::nearestShutterChoice(shutter.choices, code);
        if (!choice) {
            return QX_ERR_NOT_SUPPORTED;
        }
        return writeSetting(library, source, shutter.name, shutter.choices[*choice]);
    });
}

QXSDK_API QXStatus QXGetNumAvailableShot(QXHandle handle, uint32_t* count) {
    return onSource(handle, [&](Library& library, const std::shared_ptr<Source>& source) {
        if (count == nullptr) {
            return QX_ERR_INVALID_PARAMETER;
        }
        auto cards = std::make_shared<std::vector<qxgp::CardInfo>>();
        const QXStatus status = library.onCamera(
            source,
            [cards](qxgp::GpCamera& camera, qxgp::ProgressSink&) { return camera.cards(*cards); },
            library.config.callLimit);
        if (status != QX_OK) {
            return status;
        }
        *count = 0;
        for (const qxgp::CardInfo& card : *cards) {
            *count += card.freeImages;
        }
        return QX_OK;
    });
}

}  // extern "C"
