#include "library_state.h"

#include "status_map.h"

#include <gphoto2/gphoto2-port-result.h>
#include <gphoto2/gphoto2-result.h>

#include <cstdlib>
#include <cstring>

namespace qxgp {
namespace {

std::chrono::milliseconds millisecondsFrom(const char* name, std::chrono::milliseconds fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr) {
        return fallback;
    }
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && value > 0 ? std::chrono::milliseconds(value) : fallback;
}

}  // namespace

Config configFromEnvironment() {
    Config config;
    if (const char* ports = std::getenv("QXSDK_GPHOTO2_PORTS")) {
        std::string list = ports;
        size_t start = 0;
        while (start <= list.size()) {
            size_t end = list.find(';', start);
            if (end == std::string::npos) {
                end = list.size();
            }
            const std::string entry = list.substr(start, end - start);
            const size_t at = entry.find('@');
            if (at != std::string::npos && at > 0 && at + 1 < entry.size()) {
                config.extraCameras.emplace_back(entry.substr(0, at), entry.substr(at + 1));
            } else if (entry.rfind("ptpip:", 0) == 0) {
                config.extraCameras.emplace_back("PTP/IP Camera", entry);
            }
            start = end + 1;
        }
    }
    config.callLimit = millisecondsFrom("QXSDK_GPHOTO2_TIMEOUT_MS", config.callLimit);
    config.captureLimit = millisecondsFrom("QXSDK_GPHOTO2_CAPTURE_TIMEOUT_MS", config.captureLimit);
    config.watchInterval = millisecondsFrom("QXSDK_GPHOTO2_WATCH_MS", config.watchInterval);
    const char* remove = std::getenv("QXSDK_GPHOTO2_DELETE");
    config.deleteAfterFetch = remove != nullptr && std::strcmp(remove, "1") == 0;
    return config;
}

Library& Library::instance() {
    static Library library;
    return library;
}

QXStatus Library::opened(QXHandle handle, std::shared_ptr<Source>& out) {
    const auto found = sources.find(handle);
    if (found == sources.end()) {
        return QX_ERR_INVALID_HANDLE;
    }
    out = found->second;
    return QX_OK;
}

QXStatus Library::usable(QXHandle handle, std::shared_ptr<Source>& out) {
    if (!started) {
        return QX_ERR_NOT_STARTED;
    }
    if (const QXStatus status = opened(handle, out)) {
        return status;
    }
    return out->gone ? QX_ERR_DEVICE_GONE : QX_OK;
}

void Library::loseCamera(Source& source) {
    if (source.gone) {
        return;
    }
    source.gone = true;
    events.post(source.deviceCallback, QX_DEVICE_EVENT_CAMERA_GONE, source.deviceContext, false, 0);
    changed.notify_all();
}

QXStatus judgeCameraCall(const std::shared_ptr<Source>& source,
                         const std::shared_ptr<GpCamera>& camera, std::optional<int> result,
                         std::chrono::steady_clock::time_point started,
                         std::chrono::milliseconds limit, bool& lost) {
    Library& library = Library::instance();
    lost = false;
    const bool stuck = !result;
    if (stuck) {
        // The job may still be waiting on the camera: cutting the link ends it, so the worker
        // comes free and closes the camera when asked.
        camera->breakLink();
    }
    if ((result && *result == GP_ERROR_TIMEOUT) || (stuck && camera->wentSilent())) {
        std::lock_guard lock(library.mutex);
        if (!source->silentSince) {
            source->silentSince = started;
        }
        lost = stuck || std::chrono::steady_clock::now() - *source->silentSince >= limit;
        return QX_ERR_TIMEOUT;
    }
    {
        std::lock_guard lock(library.mutex);
        source->silentSince.reset();  // it answered, if only with an error
    }
    if (result && *result == GP_ERROR) {
        // A bare error is also what a broken link gives: a cheap question tells the two apart.
        const std::optional<int> probe = source->worker->call<int>(
            [camera](ProgressSink&) {
                std::vector<CardInfo> cards;
                return camera->cards(cards);
            },
            limit);
        if (!probe || (*probe != GP_OK && *probe != GP_ERROR_CAMERA_BUSY)) {
            result = GP_ERROR_IO;
        }
    }
    // A camera that stopped finishing what it was asked is treated as gone.
    if (!result || meansCameraGone(*result)) {
        lost = true;
        return QX_ERR_DEVICE_GONE;
    }
    return statusFor(*result);
}

QXStatus finishCameraCall(const std::shared_ptr<Source>& source,
                          const std::shared_ptr<GpCamera>& camera, std::optional<int> result,
                          std::chrono::steady_clock::time_point started,
                          std::chrono::milliseconds limit) {
    bool lost = false;
    const QXStatus status = judgeCameraCall(source, camera, result, started, limit, lost);
    if (lost) {
        Library& library = Library::instance();
        std::lock_guard lock(library.mutex);
        library.loseCamera(*source);
    }
    return status;
}

void watchCamera(std::shared_ptr<Source> source) {
    Library& library = Library::instance();
    std::unique_lock lock(library.mutex);
    for (;;) {
        library.changed.wait_for(lock, library.config.watchInterval,
                                 [&] { return source->closing; });
        if (source->closing || source->gone) {
            return;
        }
        if (source->capturesInFlight > 0 || source->fetchersWaiting > 0 || source->live.running) {
            continue;  // the camera is talking anyway
        }
        const auto limit = library.config.callLimit;
        // Events need no answer from the camera: one that has fallen silent is asked a real
        // question, so it is found lost even while the host asks nothing.
        const bool silent = source->silentSince.has_value();
        lock.unlock();
        library.onCamera(
            source,
            [silent](GpCamera& camera, ProgressSink&) {
                std::vector<CardInfo> cards;
                return silent ? camera.cards(cards) : camera.checkEvents();
            },
            limit);
        lock.lock();
    }
}

void closeSource(Source& source) {
    Library& library = Library::instance();
    {
        std::lock_guard lock(library.mutex);
        source.closing = true;
        library.changed.notify_all();
    }
    if (source.watchdog.joinable()) {
        source.watchdog.join();
    }
    endLiveView(source);
    // A capture still running is asked to stop, and waited for, so no thread of the library
    // outlives the source.
    if (source.camera) {
        source.camera->requestCancel();
    }
    {
        std::unique_lock lock(library.mutex);
        library.changed.wait_for(lock, library.config.captureLimit + library.config.callLimit,
                                 [&] { return source.capturesInFlight == 0; });
    }
    // The camera is closed on its own worker, after any job still queued for it.
    source.worker->post([camera = std::move(source.camera)]() mutable { camera.reset(); });
    source.worker.reset();
}

void copyField(char* field, size_t size, const std::string& text) {
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(size - 1, text.size()));
}

QXStatus readCards(Library& library, const std::shared_ptr<Source>& source,
                   std::vector<CardInfo>& out) {
    // The job holds its own list: a call that runs out of time may still be filling it.
    auto cards = std::make_shared<std::vector<CardInfo>>();
    const QXStatus status = library.onCamera(
        source, [cards](GpCamera& camera, ProgressSink&) { return camera.cards(*cards); },
        library.config.callLimit);
    if (status == QX_OK) {
        out = *cards;
    }
    return status;
}

}  // namespace qxgp
