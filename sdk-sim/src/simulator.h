#pragma once

// The simulated camera's model: one process-wide camera behind the QXSDK functions, and an event
// thread that plays the camera's side (exposures, events). The SDK functions and the control
// functions for tests both work on it under its lock.
#include "enumerations.h"
#include "event_thread.h"
#include "host_link.h"
#include "lens/lens_model.h"
#include "locked_call.h"
#include "qxsdk/qxsdk.h"
#include "qxsdk/qxsdk_vocabulary.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qxsim {

using Clock = std::chrono::steady_clock;

constexpr const char* kCameraName = "Kelvo Simulated DSLR";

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
    double blur = 0;  // the defocus of the optics when it was released
    bool ready = false;
    bool claimed = false;  // a fetch is already waiting for it
};

struct Source : qxsdk::HostLink {
    size_t camera = 0;
    std::deque<Item> items;
    Clock::time_point busyUntil{};
    // Live view: the newest frame, shared with fetches that copy it out without the lock.
    bool live = false;
    uint32_t frameSequence = 0;
    std::shared_ptr<const std::vector<uint8_t>> frame;
    Clock::time_point frameTime{};
    bool driving = false;  // the focus motor is moving for a QXDriveFocus call
    bool deleteAfterFetch = false;
};

// The lens motor and how long its moves take.
struct FocusDrive {
    std::optional<qxlens::LensModel> lens;  // none: shots follow the seeded sweep
    int32_t minStep = 1;
    int32_t maxStep = 5000;
    double msPerStep = 0.2;
    double settleMs = 2;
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
    static Simulator& instance();
    ~Simulator() { stopWorker(); }

    std::mutex mutex;
    std::condition_variable changed;

    bool started = false;
    std::vector<Camera> cameras{{QX_DEVICE_TYPE_CAMERA, kCameraName}};
    Settings settings;
    std::vector<uint64_t> volumes{512ull << 20};
    std::map<QXHandle, Source> sources;
    qxsdk::Enumerations<QXDeviceRecord> deviceLists;
    qxsdk::Enumerations<QXHandle> volumeLists;
    std::map<std::string, Failure> failures;
    std::vector<std::string> log;
    std::map<std::thread::id, uint32_t> callers;  // SDK calls per calling thread
    std::vector<Task> tasks;
    double exposureScale = 0.05;
    uint32_t latencyMs = 150;
    uint32_t focusSeed = 1;
    uint32_t shotsTaken = 0;
    uint32_t picturesDeleted = 0;  // from the card, after their fetch
    qxsdk::HandleCounter handles;
    FocusDrive focus;
    double liveRate = 30;
    uint32_t liveFramesTaken = 0;

    QXHandle newHandle() { return handles.next(); }

    // Logs the call, then gives the status a test asked this function to fail with, if any.
    QXStatus enter(const char* name, const std::string& arguments);

    // The source of a handle, or the status that says why there is none usable.
    QXStatus usable(QXHandle handle, Source*& out);
    // The source of a handle, usable or not.
    QXStatus opened(QXHandle handle, Source*& out);

    // Queues a task for the event thread, starting the thread on first use. Called under the lock.
    void schedule(Task task);

    // Stops the event thread and drops its tasks. Called without the lock.
    void stopWorker();

    void resetLocked();

    // The defocus a shot released now gets: from the lens when it has a motor, else the sweep's
    // for the next shot. Called under the lock.
    double blurNow() const;
    // Starts the live-view thread if it is not running. Called under the lock.
    void startLiveWorker();

  private:
    void run();
    // Takes live frames for every source in live view at the live rate.
    void runLiveView();
    // Applies a due task and posts the events it raises. Called under the lock.
    void perform(const Task& task);

    std::thread worker;
    std::thread liveWorker;
    bool stopping = false;
    // Declared last: it goes first, while the model its callbacks may reach still stands.
    qxsdk::EventThread events;
};

// Call-log formatting of arguments.
std::string joined(std::initializer_list<std::string> parts);
inline std::string num(uint64_t value) {
    return std::to_string(value);
}
inline std::string callbackName(const void* function) {
    return function != nullptr ? "cb" : "null";
}

// The common frame of the operations on a source: log the call, apply an injected failure,
// check the source with `admit`, then run `body` under the lock.
template <typename Body>
QXStatus onSourceAdmitted(const char* name, const std::string& arguments, QXHandle source,
                          QXStatus (Simulator::*admit)(QXHandle, Source*&), Body body) {
    Simulator& sim = Simulator::instance();
    return qxsdk::lockedCall<Source*>(
        sim.mutex,
        [&](Source*& open) {
            if (const QXStatus status = sim.enter(name, arguments)) {
                return status;
            }
            return (sim.*admit)(source, open);
        },
        [&](Source* open) { return body(sim, *open); });
}

// On a source that is open and whose camera is there.
template <typename Body>
QXStatus onSource(const char* name, const std::string& arguments, QXHandle source, Body body) {
    return onSourceAdmitted(name, arguments, source, &Simulator::usable, body);
}

// On any open source, also one whose camera is gone, so hosts can always clean up.
template <typename Body>
QXStatus onOpenSource(const char* name, const std::string& arguments, QXHandle source, Body body) {
    return onSourceAdmitted(name, arguments, source, &Simulator::opened, body);
}

// The common frame of the calls on an enumeration: log the call, apply an injected failure, then
// run `body` under the lock.
template <typename Body>
QXStatus onList(const char* name, QXHandle enumeration, Body body) {
    Simulator& sim = Simulator::instance();
    std::lock_guard lock(sim.mutex);
    if (const QXStatus status = sim.enter(name, num(enumeration))) {
        return status;
    }
    return body(sim);
}

}  // namespace qxsim
