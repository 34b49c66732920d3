// The simulated camera's core: the model's bookkeeping and the event thread that plays the camera's
// side, delivering exposures and events through the host's callbacks.
#include "simulator.h"

#include <algorithm>
#include <iterator>

namespace qxsim {
Simulator& Simulator::instance() {
    static Simulator simulator;
    return simulator;
}

// The caller holds the lock. The call is logged and counted for its thread before any injected
// failure is looked up, so a call made to fail still shows in the log. With skip 2 and times 1,
// the first two calls pass, the third returns the status and later ones pass again. A negative
// times is never counted down, so the failure stays in force.
QXStatus Simulator::enter(const char* name, const std::string& arguments) {
    log.push_back(std::string(name) + "(" + arguments + ")");
    ++callers[std::this_thread::get_id()];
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

QXStatus Simulator::opened(QXHandle handle, Source*& out) {
    const auto found = sources.find(handle);
    if (found == sources.end()) {
        return QX_ERR_INVALID_HANDLE;
    }
    out = &found->second;
    return QX_OK;
}

// A call before the start gets QX_ERR_NOT_STARTED whatever its handle. On QX_ERR_DEVICE_GONE, out
// already points at the source, which stays open without its camera.
QXStatus Simulator::usable(QXHandle handle, Source*& out) {
    if (!started) {
        return QX_ERR_NOT_STARTED;
    }
    if (const QXStatus status = opened(handle, out)) {
        return status;
    }
    return cameras[out->camera].present ? QX_OK : QX_ERR_DEVICE_GONE;
}

void Simulator::schedule(Task task) {
    tasks.push_back(task);
    if (!worker.joinable()) {
        stopping = false;
        worker = std::thread([this] { run(); });
    }
    // Wakes run() to pick the earliest deadline again, since the new task may be due before the
    // one it sleeps for.
    changed.notify_all();
}

void Simulator::stopWorker() {
    {
        // The lock covers only the flag. run() needs the mutex to wake up and see it, so joining
        // with the lock held would never return.
        std::lock_guard lock(mutex);
        stopping = true;
        changed.notify_all();
    }
    if (worker.joinable()) {
        worker.join();
    }
    if (liveWorker.joinable()) {
        liveWorker.join();
    }
    // Events already raised still reach the host (from a callback, they are dropped instead).
    events.stop();
    std::lock_guard lock(mutex);
    tasks.clear();
    stopping = false;
}

// The caller holds the lock. A running event thread is left alone; the notification at the end
// lets it look at the emptied task list.
void Simulator::resetLocked() {
    callers.clear();
    started = false;
    cameras = {{QX_DEVICE_TYPE_CAMERA, kCameraName}};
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
    picturesDeleted = 0;
    handles = {};
    focus = FocusDrive{};
    liveRate = 30;
    liveFramesTaken = 0;
    changed.notify_all();
}

// Runs due tasks; their callbacks come from the event thread, without the lock, as a real SDK's
// would.
void Simulator::run() {
    std::unique_lock lock(mutex);
    while (!stopping) {
        if (tasks.empty()) {
            changed.wait(lock);
            continue;
        }
        // Tasks stay in the order they were scheduled and min_element gives the first of equal
        // deadlines, so tasks due together run in that order.
        const auto next = std::min_element(
            tasks.begin(), tasks.end(), [](const Task& a, const Task& b) { return a.due < b.due; });
        if (next->due > Clock::now()) {
            // A copy: the wait reads its deadline again after a wake-up, when a task scheduled
            // meanwhile may have moved the list.
            const Clock::time_point due = next->due;
            changed.wait_until(lock, due);
            continue;
        }
        // Copied before the erase, which invalidates the iterator and any reference to the
        // element.
        const Task task = *next;
        tasks.erase(next);
        perform(task);
    }
}

void Simulator::perform(const Task& task) {
    for (auto& [handle, source] : sources) {
        if (task.source != 0 && task.source != handle) {
            continue;
        }
        switch (task.kind) {
            case TaskKind::ExposureDone: {
                // A shot can have both a thumbnail and a picture item. Both become ready, but only
                // unclaimed ones are counted: if the thumbnail is already claimed, the event
                // announces 1.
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
                    events.post(source.releaseCallback, QX_RELEASE_EVENT_DATA_READY,
                                source.releaseContext, true, waiting);
                }
                break;
            }
            case TaskKind::ReleaseEvent:
                if (source.releaseCallback != nullptr) {
                    events.post(source.releaseCallback, task.code, source.releaseContext,
                                task.code == QX_RELEASE_EVENT_DATA_READY, task.value);
                }
                break;
            case TaskKind::DeviceEvent:
                if (source.deviceCallback != nullptr) {
                    events.post(source.deviceCallback, task.code, source.deviceContext, false, 0);
                }
                break;
        }
    }
}

// The parts "40", "6" and "0" become "40,6,0", the form the call log shows between the
// parentheses.
std::string joined(std::initializer_list<std::string> parts) {
    std::string out;
    for (const std::string& part : parts) {
        out += (out.empty() ? "" : ",") + part;
    }
    return out;
}

}  // namespace qxsim
