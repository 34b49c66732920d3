// Live view of the simulated camera: a thread of its own takes frames of the scene at the live
// rate, rendered at the lens's optical position, for every source in live view.
#include "qxsdk/qxsdk.h"
#include "scene/jpeg_file.h"
#include "scene/scene.h"
#include "simulator.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace qxsim {
namespace {

// Produces live frames on one worker thread and hands them over through each source's frame,
// sequence number and time. QXStartLiveView marks a source live, starts or wakes the worker and
// waits for a first frame; QXGetLiveViewFrame waits for a newer one and copies it out;
// QXStopLiveView ends the supply. The simulator's mutex guards this state, and the worker and the
// waiting callers wake each other through changed.
constexpr int kLiveWidth = 1024;
constexpr int kLiveHeight = 683;
constexpr int kLiveQuality = 80;
constexpr auto kFirstFrameLimit = std::chrono::seconds(10);

// Call with the mutex held. A live source whose camera is absent does not count, so the worker
// sleeps instead of rendering frames nobody would receive.
bool anyLive(const Simulator& sim) {
    return std::any_of(sim.sources.begin(), sim.sources.end(), [&](const auto& entry) {
        return entry.second.live && sim.cameras[entry.second.camera].present;
    });
}

}  // namespace

// Call with the mutex held, which keeps two callers from both starting a thread. An existing
// worker may be asleep for want of a live source, hence the notification.
void Simulator::startLiveWorker() {
    if (!liveWorker.joinable()) {
        liveWorker = std::thread([this] { runLiveView(); });
    }
    changed.notify_all();
}

void Simulator::runLiveView() {
    std::unique_lock lock(mutex);
    // Frames of an unmoved lens are alike: the last one is kept and only re-rendered on a change.
    double renderedBlur = -1;
    std::shared_ptr<const std::vector<uint8_t>> rendered;
    Clock::time_point due = Clock::now();
    while (!stopping) {
        if (!anyLive(*this)) {
            changed.wait(lock);
            // The old beat means nothing after a rest, so the first frame is due at once.
            due = Clock::now();
            continue;
        }
        if (Clock::now() < due) {
            changed.wait_until(lock, due);
            continue;
        }
        const double blur = blurNow();
        if (!rendered || blur != renderedBlur) {
            // Rendering and encoding run without the mutex so that SDK calls are not held up.
            // Sources may come, go or stop meanwhile, which is why they are walked only after the
            // lock is back.
            lock.unlock();
            auto bytes = std::make_shared<const std::vector<uint8_t>>(
                encodeJpeg(renderScene(kLiveWidth, kLiveHeight, blur), kLiveQuality));
            lock.lock();
            rendered = std::move(bytes);
            renderedBlur = blur;
            if (blurNow() != blur) {
                continue;  // the lens moved meanwhile: no frame may show where it no longer is
            }
        }
        const Clock::time_point now = Clock::now();
        for (auto& [handle, source] : sources) {
            if (source.live && cameras[source.camera].present) {
                ++source.frameSequence;
                // Live sources share one encoded buffer; the shared pointer keeps it alive for as
                // long as one of them holds it.
                source.frame = rendered;
                source.frameTime = now;
            }
        }
        ++liveFramesTaken;
        changed.notify_all();
        // A late frame moves the beat on rather than bunching the next frames together.
        const auto period = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(1.0 / liveRate));
        // With a 40 ms period, a frame due at 100 and stored at 110 puts the next at 140. Stored
        // at 250, it puts the next at 250, and the missed beats are dropped.
        due = std::max(due + period, now);
    }
}

}  // namespace qxsim

using qxsim::joined;
using qxsim::num;
using qxsim::Simulator;

extern "C" {

QXSDK_API QXStatus QXStartLiveView(QXHandle source) {
    auto& sim = Simulator::instance();
    std::unique_lock lock(sim.mutex);
    if (const QXStatus status = sim.enter("QXStartLiveView", num(source))) {
        return status;
    }
    qxsim::Source* open = nullptr;
    if (const QXStatus status = sim.usable(source, open)) {
        return status;
    }
    // A second start neither waits nor restarts the numbering.
    if (open->live) {
        return QX_OK;
    }
    open->live = true;
    // The wait below takes a number above zero as the sign of a first frame. Numbering starts
    // again with each run, so a caller must not carry over its last number as after: new frames
    // would be held back until they passed it.
    open->frameSequence = 0;
    open->frame.reset();
    sim.startLiveWorker();
    const auto deadline = qxsim::Clock::now() + qxsim::kFirstFrameLimit;
    for (;;) {
        if (const QXStatus status = sim.usable(source, open)) {
            return status;
        }
        if (!open->live) {
            return QX_ERR_NOT_IN_LIVE_VIEW;  // stopped by another thread meanwhile
        }
        if (open->frameSequence > 0) {
            return QX_OK;
        }
        // Waiting frees the mutex, which the worker needs to store the frame.
        if (sim.changed.wait_until(lock, deadline) == std::cv_status::timeout) {
            return open->frameSequence > 0 ? QX_OK : QX_ERR_TIMEOUT;
        }
    }
}

QXSDK_API QXStatus QXStopLiveView(QXHandle source) {
    // Frames are stored under the lock, so none arrives after this returns.
    return qxsim::onOpenSource("QXStopLiveView", num(source), source,
                               [](Simulator& sim, qxsim::Source& open) {
                                   open.live = false;
                                   open.frame.reset();
                                   // Wakes calls waiting for a frame; they find live false and
                                   // return QX_ERR_NOT_IN_LIVE_VIEW.
                                   sim.changed.notify_all();
                                   return QX_OK;
                               });
}

QXSDK_API QXStatus QXGetLiveViewFrame(QXHandle source, uint32_t after, uint32_t waitMs,
                                      void* buffer, uint32_t capacity, QXLiveFrameInfo* info) {
    auto& sim = Simulator::instance();
    std::unique_lock lock(sim.mutex);
    if (const QXStatus status =
            sim.enter("QXGetLiveViewFrame", joined({num(source), num(after), num(waitMs)}))) {
        return status;
    }
    if (info == nullptr) {
        return QX_ERR_INVALID_PARAMETER;
    }
    const auto deadline = qxsim::Clock::now() + std::chrono::milliseconds(waitMs);
    qxsim::Source* open = nullptr;
    for (;;) {
        if (const QXStatus status = sim.usable(source, open)) {
            return status;
        }
        if (!open->live) {
            return QX_ERR_NOT_IN_LIVE_VIEW;
        }
        // Only the newest frame is kept, so a slow reader skips some: with after 3 and the
        // sequence at 7, it gets 7. An after of 0 accepts whatever frame is there.
        if (open->frame && open->frameSequence > after) {
            break;
        }
        // Tested after the frame, so a waitMs of 0 polls: it returns a frame already there, or
        // QX_ERR_NO_DATA at once.
        if (qxsim::Clock::now() >= deadline) {
            return QX_ERR_NO_DATA;
        }
        sim.changed.wait_until(lock, deadline);
    }
    // This refers to the source's own frame, so the mutex stays held until the bytes are copied.
    const std::vector<uint8_t>& frame = *open->frame;
    // Filled before the buffer is tested, so a call with a null buffer fails with
    // QX_ERR_BUFFER_TOO_SMALL but still reports the size of that frame.
    std::memset(info, 0, sizeof(*info));
    info->sequence = open->frameSequence;
    info->size = static_cast<uint32_t>(frame.size());
    info->width = qxsim::kLiveWidth;
    info->height = qxsim::kLiveHeight;
    info->timeMicroseconds = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(open->frameTime.time_since_epoch())
            .count());
    if (frame.empty()) {
        return QX_ERR_INTERNAL;  // the frame could not be encoded
    }
    if (buffer == nullptr || frame.size() > capacity) {
        return QX_ERR_BUFFER_TOO_SMALL;
    }
    std::memcpy(buffer, frame.data(), frame.size());
    return QX_OK;
}

}  // extern "C"
