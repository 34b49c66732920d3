// Live view of the libgphoto2 camera library: each source in live view has a thread that asks
// the camera for preview frames one after another (the first request turns live view on) and
// keeps the newest; the host fetches it from there.
#include "library_state.h"

#include <algorithm>
#include <chrono>
#include <cstring>

using qxgp::Library;
using qxgp::onSource;
using qxgp::Source;

namespace qxgp {
namespace {

// A camera that keeps refusing frames (other than busy) ends live view after this many.
constexpr int kFailuresToEnd = 5;
constexpr auto kBusyPause = std::chrono::milliseconds(10);

uint64_t nowMicroseconds() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// One preview from the camera into `frame`; `lensMoves` gets the lens moves made before it.
QXStatus fetchPreview(Library& library, const std::shared_ptr<Source>& source,
                      std::shared_ptr<std::vector<uint8_t>>& frame, uint32_t& lensMoves) {
    frame = std::make_shared<std::vector<uint8_t>>();
    auto moves = std::make_shared<uint32_t>(0);
    const QXStatus status = library.onCamera(
        source,
        [frame, moves, source](GpCamera& camera, ProgressSink&) {
            *moves = source->live.lensMoves.load();
            return camera.capturePreview(*frame);
        },
        library.config.callLimit);
    lensMoves = *moves;
    return status;
}

// Stores a new frame. Called with the lock held.
void publish(Library& library, Source& source, std::shared_ptr<const std::vector<uint8_t>> frame) {
    ++source.live.sequence;
    source.live.frame = std::move(frame);
    source.live.timeMicroseconds = nowMicroseconds();
    library.changed.notify_all();
}

void pumpFrames(std::shared_ptr<Source> source) {
    Library& library = Library::instance();
    int failures = 0;
    for (;;) {
        {
            std::lock_guard lock(library.mutex);
            if (!source->live.running || source->closing || source->gone) {
                return;
            }
        }
        std::shared_ptr<std::vector<uint8_t>> frame;
        uint32_t lensMoves = 0;
        const QXStatus status = fetchPreview(library, source, frame, lensMoves);
        std::unique_lock lock(library.mutex);
        if (!source->live.running) {
            return;
        }
        if (status == QX_OK && lensMoves != source->live.lensMoves.load()) {
            continue;  // taken before a move the host has already been told is over
        }
        if (status == QX_OK) {
            failures = 0;
            publish(library, *source, std::move(frame));
            continue;
        }
        if (status == QX_ERR_DEVICE_GONE || ++failures >= kFailuresToEnd) {
            source->live.running = false;
            library.changed.notify_all();
            return;
        }
        // A busy camera (a shot or a lens move under way) is asked again shortly.
        library.changed.wait_for(lock, kBusyPause, [&] { return source->closing; });
    }
}

}  // namespace

void endLiveView(Source& source) {
    Library& library = Library::instance();
    std::thread pump;
    {
        std::lock_guard lock(library.mutex);
        source.live.running = false;
        source.live.frame.reset();
        pump = std::move(source.live.pump);
        library.changed.notify_all();
    }
    if (pump.joinable()) {
        pump.join();
    }
}

}  // namespace qxgp

extern "C" {

QXSDK_API QXStatus QXStartLiveView(QXHandle handle) {
    return onSource(handle, [&](Library& library, const std::shared_ptr<Source>& source) {
        std::thread ended;
        {
            std::lock_guard lock(library.mutex);
            if (source->live.running) {
                return QX_OK;
            }
            ended = std::move(source->live.pump);  // a pump that stopped on its own
        }
        if (ended.joinable()) {
            ended.join();
        }
        // The first frame is fetched here, so a camera without live view says so now.
        std::shared_ptr<std::vector<uint8_t>> frame;
        uint32_t lensMoves = 0;
        if (const QXStatus status = qxgp::fetchPreview(library, source, frame, lensMoves)) {
            return status;
        }
        std::lock_guard lock(library.mutex);
        if (source->live.running || source->closing || source->gone) {
            return source->gone ? QX_ERR_DEVICE_GONE : QX_OK;
        }
        source->live.running = true;
        source->live.sequence = 0;
        qxgp::publish(library, *source, std::move(frame));
        source->live.pump = std::thread(qxgp::pumpFrames, source);
        return QX_OK;
    });
}

QXSDK_API QXStatus QXStopLiveView(QXHandle handle) {
    Library& library = Library::instance();
    std::shared_ptr<Source> source;
    bool wasRunning = false;
    {
        std::lock_guard lock(library.mutex);
        const auto found = library.sources.find(handle);
        if (found == library.sources.end()) {
            return QX_ERR_INVALID_HANDLE;
        }
        source = found->second;
        wasRunning = source->live.running && !source->gone;
    }
    qxgp::endLiveView(*source);
    if (!wasRunning) {
        return QX_OK;  // stopped already, or the camera is gone
    }
    const QXStatus status = library.onCamera(
        source, [](qxgp::GpCamera& camera, qxgp::ProgressSink&) { return camera.endViewfinder(); },
        library.config.callLimit);
    // A camera without the setting leaves live view by itself once previews stop.
    return status == QX_ERR_NOT_SUPPORTED ? QX_OK : status;
}

QXSDK_API QXStatus QXGetLiveViewFrame(QXHandle handle, uint32_t after, uint32_t waitMs,
                                      void* buffer, uint32_t capacity, QXLiveFrameInfo* info) {
    Library& library = Library::instance();
    if (info == nullptr) {
        return QX_ERR_INVALID_PARAMETER;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    std::unique_lock lock(library.mutex);
    std::shared_ptr<Source> source;
    for (;;) {
        if (const QXStatus status = library.usable(handle, source)) {
            return status;
        }
        if (!source->live.running) {
            return QX_ERR_NOT_IN_LIVE_VIEW;
        }
        if (source->live.frame && source->live.sequence > after) {
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return QX_ERR_NO_DATA;
        }
        library.changed.wait_until(lock, deadline);
    }
    const std::vector<uint8_t>& frame = *source->live.frame;
    std::memset(info, 0, sizeof(*info));
    info->sequence = source->live.sequence;
    info->size = static_cast<uint32_t>(frame.size());
    info->timeMicroseconds = source->live.timeMicroseconds;
    if (buffer == nullptr || frame.size() > capacity) {
        return QX_ERR_BUFFER_TOO_SMALL;
    }
    std::memcpy(buffer, frame.data(), frame.size());
    return QX_OK;
}

}  // extern "C"
