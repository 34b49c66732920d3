// The QXSDK release functions of the libgphoto2 camera library: a release captures on the
// camera's worker and announces its items with release event 29 from the library's own thread;
// QXGetReleasedData fetches them in kind order.
#include "library_state.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <thread>

using qxgp::Item;
using qxgp::Library;
using qxgp::onOpenSourceLocked;
using qxgp::onSourceLocked;
using qxgp::Source;

namespace {

bool isJpeg(const std::string& name) {
    const size_t dot = name.rfind('.');
    std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == "jpg" || extension == "jpeg";
}

// The items of one shot: every file's thumbnail, then every file itself, a JPEG after a RAW so
// the picture shown last is the one a viewer can read.
std::vector<Item> itemsOf(std::vector<qxgp::CameraFileName> files, uint32_t kind, uint32_t shot) {
    std::stable_partition(files.begin(), files.end(),
                          [](const qxgp::CameraFileName& file) { return !isJpeg(file.name); });
    std::vector<Item> items;
    const bool pictures = (kind & QX_RELEASE_KIND_PICTURE) != 0;
    if ((kind & QX_RELEASE_KIND_THUMBNAIL) != 0) {
        for (const auto& file : files) {
            items.push_back({QX_RELEASE_KIND_THUMBNAIL, file, !pictures, QX_OK, shot});
        }
    }
    if (pictures) {
        for (const auto& file : files) {
            items.push_back({QX_RELEASE_KIND_PICTURE, file, true, QX_OK, shot});
        }
    }
    return items;
}

// The next item is a shot's failure. Call with the lock held.
bool hasFailure(const Source& source) {
    return !source.items.empty() && source.items.front().failure != QX_OK;
}

// Hands a shot's items (or its failure) to the source. Called with the lock held.
void announceShot(Library& library, Source& source, const std::vector<qxgp::CameraFileName>& files,
                  uint32_t kind, uint32_t expected, uint32_t shot, QXStatus status) {
    if (!source.releaseControl || (source.gone && status == QX_OK)) {
        return;
    }
    std::vector<Item> items;
    if (status == QX_OK) {
        items = itemsOf(files, kind, shot);
    } else {
        // The host learns why when it fetches what it was promised.
        items.assign(expected, Item{QX_RELEASE_KIND_PICTURE, {}, false, status, shot});
    }
    const auto count = static_cast<uint32_t>(items.size());
    source.items.insert(source.items.end(), items.begin(), items.end());
    // A host already waiting in QXGetReleasedData takes an item without an announcement.
    const uint32_t announced = count > source.fetchersWaiting ? count - source.fetchersWaiting : 0;
    if (announced > 0) {
        library.events.post(source.releaseCallback, QX_RELEASE_EVENT_DATA_READY,
                            source.releaseContext, true, announced);
    }
}

// Runs one capture and hands its items (or its failure) to the source.
void captureShot(std::shared_ptr<Source> source, std::shared_ptr<qxgp::CameraWorker> worker,
                 std::shared_ptr<qxgp::GpCamera> camera, uint32_t kind, uint32_t expected,
                 uint32_t shot, std::chrono::milliseconds captureLimit,
                 std::chrono::milliseconds callLimit) {
    auto files = std::make_shared<std::vector<qxgp::CameraFileName>>();
    const auto started = std::chrono::steady_clock::now();
    const std::optional<int> result = worker->call<int>(
        [camera, files](qxgp::ProgressSink& sink) {
            camera->beginJob(sink);
            return camera->endJob(camera->capture(*files));
        },
        captureLimit, {}, [camera] { camera->requestCancel(); });
    bool lost = false;
    const QXStatus status = qxgp::judgeCameraCall(source, camera, result, started, callLimit, lost);
    // The camera is closed on its worker by whoever closes the source, never here.
    camera.reset();
    worker.reset();
    Library& library = Library::instance();
    std::lock_guard lock(library.mutex);
    --source->capturesInFlight;
    library.changed.notify_all();
    // The host hears why the shot failed before it hears that the camera is lost.
    announceShot(library, *source, *files, kind, expected, shot, status);
    if (lost) {
        library.loseCamera(*source);
    }
}

}  // namespace

extern "C" {

QXSDK_API QXStatus QXEnterReleaseControl(QXHandle handle, QXEventCallback callback,
                                         uint32_t context) {
    return onSourceLocked(handle, [&](Library&, const std::shared_ptr<Source>& source) {
        source->enterReleaseControl(callback, context);
        return QX_OK;
    });
}

QXSDK_API QXStatus QXExitReleaseControl(QXHandle handle) {
    return onOpenSourceLocked(handle, [](Library& library, const std::shared_ptr<Source>& source) {
        source->exitReleaseControl();
        source->items.clear();
        library.changed.notify_all();
        return QX_OK;
    });
}

QXSDK_API QXStatus QXSelectReleaseDataKind(QXHandle handle, uint32_t kind) {
    return onSourceLocked(handle, [&](Library&, const std::shared_ptr<Source>& source) {
        return source->selectKind(kind);
    });
}

QXSDK_API QXStatus QXSetDeleteAfterFetch(QXHandle handle, uint32_t remove) {
    return onSourceLocked(handle, [&](Library&, const std::shared_ptr<Source>& source) {
        if (remove > 1) {
            return QX_ERR_INVALID_PARAMETER;
        }
        source->deleteAfterFetch = remove == 1;
        return QX_OK;
    });
}

QXSDK_API QXStatus QXRelease(QXHandle handle, uint32_t, QXProgressCallback, uint32_t, uint32_t,
                             uint32_t* count) {
    return onSourceLocked(handle, [&](Library& library, const std::shared_ptr<Source>& source) {
        if (!source->releaseControl) {
            return QX_ERR_NOT_STARTED;
        }
        if (count == nullptr) {
            return QX_ERR_INVALID_PARAMETER;
        }
        // The items one file gives; event 29 later counts what the camera really wrote.
        *count = static_cast<uint32_t>(std::popcount(source->kind & 3u));
        ++source->capturesInFlight;
        const uint32_t shot = ++source->shots;
        // The capture waits on the camera's worker; this thread only waits for it, so releases
        // queue behind each other like a camera's buffer.
        std::thread(captureShot, source, source->worker, source->camera, source->kind, *count, shot,
                    library.config.captureLimit, library.config.callLimit)
            .detach();
        return QX_OK;
    });
}

QXSDK_API QXStatus QXGetReleasedData(QXHandle handle, QXProgressCallback callback, uint32_t context,
                                     uint32_t, QXReleaseRecord* release,
                                     const QXStorageRecord* storage) {
    Library& library = Library::instance();
    std::unique_lock lock(library.mutex);
    std::shared_ptr<Source> source;
    if (const QXStatus status = library.usable(handle, source);
        status != QX_OK && !(status == QX_ERR_DEVICE_GONE && hasFailure(*source))) {
        return status;  // a shot that lost the camera still tells the host why, once
    }
    if (storage == nullptr || storage->kind != 0 || storage->path[0] == '\0') {
        return QX_ERR_INVALID_PARAMETER;
    }
    const std::string path = storage->path;
    if (source->items.empty() && source->capturesInFlight == 0) {
        return QX_ERR_NO_DATA;
    }
    if (callback != nullptr) {
        lock.unlock();
        callback(0, QX_OK, context);
        lock.lock();
    }
    // Wait for the capture; the source may be closed or the camera lost meanwhile.
    ++source->fetchersWaiting;
    // Longer than the capture's own limit and its grace, so the capture's outcome decides.
    const auto wait = library.config.captureLimit + library.config.callLimit;
    const bool arrived = library.changed.wait_for(lock, wait, [&] {
        return !source->items.empty() || source->capturesInFlight == 0 || source->gone ||
               !library.sources.contains(handle);
    });
    --source->fetchersWaiting;
    if (!library.sources.contains(handle)) {
        return QX_ERR_INVALID_HANDLE;
    }
    if (hasFailure(*source)) {
        const QXStatus failure = source->items.front().failure;
        source->items.pop_front();
        return failure;
    }
    if (source->gone) {
        return QX_ERR_DEVICE_GONE;
    }
    if (!arrived) {
        return QX_ERR_TIMEOUT;
    }
    if (source->items.empty()) {
        return QX_ERR_NO_DATA;
    }
    const Item item = source->items.front();
    source->items.pop_front();
    const bool remove = source->deleteAfterFetch && item.lastUseOfFile;
    lock.unlock();
    if (item.failure != QX_OK) {
        return item.failure;
    }
    const std::function<void(uint32_t)> progress = [&](uint32_t percent) {
        if (callback != nullptr) {
            callback(percent, QX_OK, context);
        }
    };
    const bool preview = item.kind == QX_RELEASE_KIND_THUMBNAIL;
    QXStatus status = library.onCamera(
        source,
        [file = item.file, preview, path](qxgp::GpCamera& camera, qxgp::ProgressSink& sink) {
            return camera.download(file, preview, path, sink);
        },
        library.config.callLimit, progress);
    if (status != QX_OK) {
        return status;
    }
    progress(100);
    if (remove) {
        // The picture is safe on disk; a card that refuses to let it go is not the host's error,
        // but a camera gone meanwhile is.
        const QXStatus removed = library.onCamera(
            source,
            [file = item.file](qxgp::GpCamera& camera, qxgp::ProgressSink&) {
                return camera.remove(file);
            },
            library.config.callLimit);
        if (removed == QX_ERR_DEVICE_GONE) {
            return removed;
        }
    }
    if (release != nullptr) {
        std::memset(release, 0, sizeof(*release));
        release->reserved[0] = item.kind;
        release->reserved[1] = item.shot;
    }
    return QX_OK;
}

}  // extern "C"
