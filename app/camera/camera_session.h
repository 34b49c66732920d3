#pragma once

#include "camera/qxsdk_library.h"

#include <QObject>
#include <QSocketNotifier>
#include <QThread>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace sharpline {

// One camera event as the SDK delivered it: a device event (0x40001: the camera went away) or a
// release event (27 state changed, 29 items ready with their count, 30 release asked for).
struct CameraEvent {
    enum class Kind { Device, Release };
    Kind kind = Kind::Release;
    uint32_t code = 0;
    int32_t count = 0;
};

// The worker side of a camera session: runs the jobs handed to it, in order, on its thread.
// Jobs pass through its own lock, so every hand-over between the threads is one that
// ThreadSanitizer sees (the locks inside Qt's event queues are not).
class CameraSessionWorker : public QObject {
    Q_OBJECT
  public:
    void push(std::function<void()> job);

  public slots:
    void runJobs();

  private:
    std::mutex mutex_;
    std::deque<std::function<void()>> jobs_;
};

// The camera SDK and every call into it, on a worker thread of its own: the window's thread never
// calls the SDK. A call hands its work to the worker and waits for the result with the window's
// event loop turning, so the window keeps answering input however long the camera takes.
//
// The SDK's callbacks come on the SDK's own threads; they are posted here and handed on as
// signals on the window's thread, each once and in order. Camera events wait while a call is
// outstanding: the code that made the call sees its result before any event that came with it,
// as it would with a synchronous SDK.
class CameraSession : public QObject {
    Q_OBJECT
  public:
    // `library` is found as QxSdkLibrary finds it; nothing is loaded before the first call.
    explicit CameraSession(std::string library = "libQXSDK.so");
    ~CameraSession() override;
    CameraSession(const CameraSession&) = delete;
    CameraSession& operator=(const CameraSession&) = delete;

    // Runs `operation` of the SDK binding with `arguments` on the worker and returns its status.
    // Pointer arguments must stay valid until it returns (they do: the caller waits here).
    template <typename... Parameters, typename... Arguments>
    QXStatus call(QXStatus (QxSdkLibrary::*operation)(Parameters...), Arguments&&... arguments) {
        return run([&](QxSdkLibrary& sdk) {
            return (sdk.*operation)(std::forward<Arguments>(arguments)...);
        });
    }
    // Runs any work on the SDK binding on the worker and returns its result.
    template <typename Work>
    std::invoke_result_t<Work&, QxSdkLibrary&> run(Work work) {
        using Result = std::invoke_result_t<Work&, QxSdkLibrary&>;
        std::optional<Result> result;
        perform([&](QxSdkLibrary& sdk) { result.emplace(work(sdk)); });
        return *result;
    }

    // Set once a load of the library was tried and failed.
    bool libraryMissing();
    // The library's name and the places it is looked for, for the box that says it is missing.
    std::string libraryName() {
        return run([](QxSdkLibrary& sdk) { return sdk.name(); });
    }
    std::vector<std::string> placesLooked() {
        return run([](QxSdkLibrary& sdk) { return sdk.placesLooked(); });
    }
    // The thread every SDK call runs on.
    const QThread* sdkThread() const { return &thread_; }

    // The SDK's callbacks for device and release events and for transfer progress. The SDK passes
    // only the contexts Sharpline has always given it, so they reach the one live session.
    static QXEventCallback deviceEventCallback();
    static QXEventCallback releaseEventCallback();
    static QXProgressCallback progressCallback();

    // Events of an earlier connection that are not yet handed on are dropped.
    void forgetEvents();

  signals:
    void cameraEvent(sharpline::CameraEvent event);
    // The SDK's progress of the running transfer (percent) and its status.
    void transferProgress(uint32_t progress, int32_t status);

  private:
    // Wakes the window's thread from any other: what they hand over waits under a lock, and the
    // wake-up itself is a write to a descriptor the window's event loop watches (no Qt event
    // crosses the threads, so ThreadSanitizer sees every hand-over).
    void wake();
    void woken();
    void takeInbox();
    void takeProgress();

    void perform(const std::function<void(QxSdkLibrary&)>& work);
    void handOnKept();
    static void post(CameraEvent event);
    static QXStatus onDeviceEvent(uint32_t code, const void* data, uint32_t size, uint32_t);
    static QXStatus onReleaseEvent(uint32_t code, const void* data, uint32_t size, uint32_t);
    static QXStatus onProgress(uint32_t progress, QXStatus status, uint32_t);

    // Made here, used and unloaded on the worker thread only.
    std::unique_ptr<QxSdkLibrary> sdk_;
    QThread thread_;
    // Lives on the worker thread, and is deleted there when it ends; calls are queued to it.
    CameraSessionWorker* worker_;
    int wakeDescriptor_ = -1;
    std::unique_ptr<QSocketNotifier> wakeNotifier_;
    std::mutex doneLock_;
    int outstanding_ = 0;
    std::deque<CameraEvent> kept_;
    // Guarded by the callbacks' route lock: the events posted and not yet taken, with the
    // generation they were posted in.
    std::deque<std::pair<CameraEvent, uint64_t>> inbox_;
    uint64_t generation_ = 0;
    // The latest progress not yet shown; only one hand-over is queued at a time, so a fast
    // transfer does not flood the window. Guarded by the route lock.
    std::optional<std::pair<uint32_t, int32_t>> progress_;
};

}  // namespace sharpline

Q_DECLARE_METATYPE(sharpline::CameraEvent)
