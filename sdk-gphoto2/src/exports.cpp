// The QXSDK functions of the libgphoto2 camera library: devices, sources and volumes. Settings
// are in settings_exports.cpp, releases and fetches in release_exports.cpp.
#include "library_state.h"
#include "status_map.h"

#include <gphoto2/gphoto2-port-result.h>
#include <gphoto2/gphoto2-result.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <map>

using qxgp::Library;
using qxgp::onOpenSourceLocked;
using qxgp::onSource;
using qxgp::onSourceLocked;
using qxgp::Source;

namespace {

// Where the device record keeps the camera's model and port for QXOpenSource.
constexpr size_t kModelOffset = 0;
constexpr size_t kModelSize = 128;
constexpr size_t kPortOffset = 128;
constexpr size_t kPortSize = 256;
// Added to a fresh library handle to make a volume handle: 5 becomes 0x10005.
constexpr QXHandle kVolumeBase = 0x10000;

// Stops at the first zero byte or at `size`, so a field filled to its last byte, without a
// terminator, is not read past its end.
std::string field(const uint8_t* start, size_t size) {
    const char* text = reinterpret_cast<const char*>(start);
    return std::string(text, strnlen(text, size));
}

// The record of the camera libgphoto2 knows as `model` on `port`; the user sees `shown`.
QXDeviceRecord deviceRecord(const std::string& model, const std::string& port,
                            const std::string& shown) {
    // Model and port travel in the reserved bytes, at 0 to 127 and 128 to 383, where QXOpenSource
    // reads them back; it does not use the name.
    QXDeviceRecord record{};
    record.deviceType = QX_DEVICE_TYPE_CAMERA;
    qxgp::copyField(record.name, sizeof(record.name), shown + " (" + port + ")");
    qxgp::copyField(reinterpret_cast<char*>(record.reserved + kModelOffset), kModelSize, model);
    qxgp::copyField(reinterpret_cast<char*>(record.reserved + kPortOffset), kPortSize, port);
    return record;
}

// The name the camera on `port` gives itself, asked in a short session of its own; libgphoto2's
// `model` when it cannot tell within `limit`.
std::string reportedName(const std::string& model, const std::string& port,
                         std::chrono::milliseconds limit) {
    // The caller passes what is left of a shared limit, which can be zero or negative once earlier
    // cameras have used it up.
    if (limit <= std::chrono::milliseconds::zero()) {
        return model;
    }
    // When the limit passes, the job may outlive this call, so it copies model and port. The
    // worker's destructor then waits up to two more seconds before leaving the thread behind.
    qxgp::CameraWorker worker;
    const auto name = worker.call<std::string>(
        [model, port](qxgp::ProgressSink&) {
            qxgp::GpCamera* opened = nullptr;
            std::string reported;
            if (qxgp::GpCamera::open(model, port, &opened) == GP_OK) {
                std::unique_ptr<qxgp::GpCamera> camera(opened);
                camera->reportedModel(reported);
            }
            return reported;
        },
        limit);
    // A timeout and a failed open, which leaves the name empty, both end in the model.
    return name && !name->empty() ? *name : model;
}

// The frame of the calls on an enumeration: `body` runs under the lock.
template <typename Body>
QXStatus onList(Body body) {
    Library& library = Library::instance();
    std::lock_guard lock(library.mutex);
    return body(library);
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
        // open returns the lowest free descriptor, so with 0 closed the result is normally 0
        // itself, which has to stay open; that is why only a result above 0 is copied and closed.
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
    // Sources are swapped out under the lock and closed after it is released. With started already
    // false, a QXOpenSource still in progress gives up its camera at its second check. The event
    // thread stops last, so that events queued up to then still go out.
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
    // Copies the settings and the open cameras' names under the lock, detects and asks names
    // without it, then stores the finished list under it, so slow cameras do not hold up other
    // calls.
    Library& library = Library::instance();
    std::chrono::milliseconds limit{};
    std::vector<std::pair<std::string, std::string>> extra;
    std::map<std::string, std::string> openNames;  // port: the name its camera gave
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
        for (const auto& [handle, source] : library.sources) {
            openNames[source->port] = source->reportedModel;
        }
    }
    // Detection and naming share this deadline: with a limit of 5 seconds and detection taking 2,
    // the cameras have 3 seconds left for their names, one after another.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Detection walks the buses; it runs on a worker of its own so it cannot hang the host.
    qxgp::CameraWorker detector;
    const auto detected = detector.call<std::vector<std::pair<std::string, std::string>>>(
        [](qxgp::ProgressSink&) {
            std::vector<std::pair<std::string, std::string>> found;
            qxgp::detectCameras(found);
            return found;
        },
        limit);
    // No value means detection gave no result in time, and the list then holds the configured
    // extra cameras alone.
    std::vector<std::pair<std::string, std::string>> cameras = detected.value_or(extra);
    if (detected) {
        cameras.insert(cameras.end(), extra.begin(), extra.end());
    }
    // Each camera is asked its name, all of them within one limit. An open camera is not
    // asked again: a second session could end the first.
    std::deque<QXDeviceRecord> records;
    for (const auto& [model, port] : cameras) {
        const auto open = openNames.find(port);
        // An open camera that gave no name is shown by its model. For the others the cast drops
        // fractions, so less than 1 ms left counts as zero and reportedName returns the model at
        // once.
        const std::string shown =
            open != openNames.end()
                ? (open->second.empty() ? model : open->second)
                : reportedName(model, port,
                               std::chrono::duration_cast<std::chrono::milliseconds>(
                                   deadline - std::chrono::steady_clock::now()));
        records.push_back(deviceRecord(model, port, shown));
    }
    std::lock_guard lock(library.mutex);
    *enumeration = library.deviceLists.open(library.newHandle(), std::move(records));
    return QX_OK;
}

QXSDK_API QXStatus QXGetDeviceCount(QXHandle enumeration, uint32_t* count) {
    // Counts the records not yet handed out: with three cameras found, it gives 2 after one
    // QXEnumDeviceNext.
    return onList([&](Library& library) { return library.deviceLists.count(enumeration, count); });
}

QXSDK_API QXStatus QXEnumDeviceNext(QXHandle enumeration, QXDeviceRecord* device) {
    return onList([&](Library& library) { return library.deviceLists.next(enumeration, device); });
}

QXSDK_API QXStatus QXEnumDeviceRelease(QXHandle enumeration) {
    return onList([&](Library& library) { return library.deviceLists.release(enumeration); });
}

QXSDK_API QXStatus QXOpenSource(const QXDeviceRecord* device, QXHandle* handle) {
    // Checks the request under the lock, opens the camera without it, then locks again to enter
    // the source in the map.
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
        if (device->deviceType != QX_DEVICE_TYPE_CAMERA) {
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
        source->deleteAfterFetch = library.config.deleteAfterFetch;
    }
    source->worker = std::make_shared<qxgp::CameraWorker>();
    // Shared with the job, which can still be running after call gives up at the limit; references
    // to locals would dangle then.
    auto opened = std::make_shared<std::shared_ptr<qxgp::GpCamera>>();
    auto reported = std::make_shared<std::string>();
    const auto result = source->worker->call<int>(
        [model = source->model, port = source->port, opened, reported](qxgp::ProgressSink&) {
            qxgp::GpCamera* camera = nullptr;
            const int result = qxgp::GpCamera::open(model, port, &camera);
            opened->reset(camera);
            if (result == GP_OK) {
                camera->reportedModel(*reported);
            }
            return result;
        },
        limit);
    // After a timeout the reset is queued behind the open job, so a camera that opens late is
    // closed again.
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
    source->reportedModel = *reported;
    // Leaves source->camera as the holder, so that dropping it on the worker is what closes the
    // camera.
    opened->reset();
    std::lock_guard lock(library.mutex);
    // The library may have been finished while the camera was opening. The move hands the
    // reference to the job, so the camera closes on the worker and not on this thread under the
    // lock.
    if (!library.started) {
        source->worker->post([camera = std::move(source->camera)]() mutable { camera.reset(); });
        return QX_ERR_NOT_STARTED;
    }
    *handle = library.newHandle();
    library.sources[*handle] = source;
    // The thread gets its own shared pointer, which keeps the source alive while watchCamera runs.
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
        // Taken out of the map before closing, so a second QXCloseSource on the handle gets
        // QX_ERR_INVALID_HANDLE rather than closing twice. The local shared pointer keeps the
        // source alive for closeSource, which runs without the lock.
        library.sources.erase(found);
        library.changed.notify_all();
    }
    qxgp::closeSource(*source);
    return QX_OK;
}

QXSDK_API QXStatus QXRegisterEventCallbackFunction(QXHandle handle, QXEventCallback callback,
                                                   uint32_t context, QXHandle* registration) {
    return onSourceLocked(handle, [&](Library& library, const std::shared_ptr<Source>& source) {
        return source->registerDevice(callback, context, library.newHandle(), registration);
    });
}

QXSDK_API QXStatus QXUnregisterEventCallbackFunction(QXHandle handle, QXHandle registration) {
    // Goes through onOpenSourceLocked because a host must be able to unregister even when the
    // camera is gone.
    return onOpenSourceLocked(handle, [&](Library&, const std::shared_ptr<Source>& source) {
        return source->unregisterDevice(registration);
    });
}

QXSDK_API QXStatus QXLockUI(QXHandle handle) {
    return onSourceLocked(handle, [](Library&, const std::shared_ptr<Source>& source) {
        source->lockUi();
        return QX_OK;
    });
}

QXSDK_API QXStatus QXUnlockUI(QXHandle handle) {
    return onSourceLocked(handle, [](Library&, const std::shared_ptr<Source>& source) {
        // Two locks need two unlocks; an unlock at zero still returns QX_OK.
        source->unlockUi();
        return QX_OK;
    });
}

QXSDK_API QXStatus QXEnumVolumeReset(QXHandle handle, QXHandle* enumeration) {
    // The body reads the cards first and takes the lock itself afterwards, so onSource has to call
    // it unlocked.
    return onSource(handle, [&](Library& library, const std::shared_ptr<Source>& source) {
        if (enumeration == nullptr) {
            return QX_ERR_INVALID_PARAMETER;
        }
        std::vector<qxgp::CardInfo> cards;
        if (const QXStatus status = qxgp::readCards(library, source, cards)) {
            return status;
        }
        std::lock_guard lock(library.mutex);
        std::deque<QXHandle> handles;
        for (size_t i = 0; i < cards.size(); ++i) {
            const QXHandle volume = kVolumeBase + library.newHandle();
            QXVolumeRecord record{};
            record.capacity = cards[i].capacity;
            const std::string label = cards[i].label;
            // Numbered by position: an unlabelled second card is "Card 2" even if the first has a
            // label.
            qxgp::copyField(record.name, sizeof(record.name),
                            label.empty() ? "Card " + std::to_string(i + 1) : label);
            // Kept apart from the list, since QXEnumVolumeNext hands out only the handle and
            // QXGetVolumeInfo needs the record afterwards.
            library.volumes[volume] = record;
            handles.push_back(volume);
        }
        *enumeration = library.volumeLists.open(library.newHandle(), std::move(handles));
        return QX_OK;
    });
}

QXSDK_API QXStatus QXEnumVolumeNext(QXHandle enumeration, QXHandle* volume) {
    return onList([&](Library& library) { return library.volumeLists.next(enumeration, volume); });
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
    // Ends the list alone: the volume records stay, so handles already handed out still answer in
    // QXGetVolumeInfo.
    return onList([&](Library& library) { return library.volumeLists.release(enumeration); });
}

}  // extern "C"
