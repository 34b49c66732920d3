#pragma once

// The simulated camera's model: one process-wide camera behind the QXSDK functions, and an event
// thread that plays the camera's side (exposures, events). The SDK functions and the control
// functions for tests both work on it under its lock.
#include "event_thread.h"
#include "lens/lens_model.h"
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
    // Live view: the newest frame, shared with fetches that copy it out without the lock.
    bool live = false;
    uint32_t frameSequence = 0;
    std::shared_ptr<const std::vector<uint8_t>> frame;
    Clock::time_point frameTime{};
    bool driving = false;  // the focus motor is moving for a QXDriveFocus call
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
    FocusDrive focus;
    double liveRate = 30;
    uint32_t liveFramesTaken = 0;

    QXHandle newHandle() { return nextHandle++; }

    // Logs the call, then gives the status a test asked this function to fail with, if any.
    QXStatus enter(const char* name, const std::string& arguments);

    // The source of a handle, or the status that says why there is none usable.
    QXStatus usable(QXHandle handle, Source** out);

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

}  // namespace qxsim
