#pragma once

#include "camera_worker.h"
#include "enumerations.h"
#include "event_thread.h"
#include "gp_camera.h"
#include "host_link.h"
#include "locked_call.h"
#include "qxsdk/qxsdk.h"
#include "qxsdk/qxsdk_vocabulary.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qxgp {

// Live view of one source (live_view.cpp): the thread that fetches frames and the newest one,
// under the library's lock.
struct LiveFeed {
    bool running = false;
    uint32_t sequence = 0;
    std::shared_ptr<const std::vector<uint8_t>> frame;
    uint64_t timeMicroseconds = 0;
    std::thread pump;
    // Lens moves made, counted on the camera's worker: a preview taken across one is dropped.
    std::atomic<uint32_t> lensMoves{0};
};

// The library's settings, from the environment when the SDK starts:
//   QXSDK_GPHOTO2_PORTS        cameras to offer besides the detected ones, ';'-separated, each
//                              "PORT" or "MODEL@PORT" (a ptpip: port defaults to "PTP/IP Camera")
//   QXSDK_GPHOTO2_TIMEOUT_MS   the time limit of one camera call (default 15000)
//   QXSDK_GPHOTO2_CAPTURE_TIMEOUT_MS  the time limit of one capture (default 60000)
//   QXSDK_GPHOTO2_WATCH_MS     how often an idle camera is checked for loss (default 1000)
//   QXSDK_GPHOTO2_DELETE       "1": delete each picture from the card once fetched
struct Config {
    std::vector<std::pair<std::string, std::string>> extraCameras;  // model, port
    std::chrono::milliseconds callLimit{15000};
    std::chrono::milliseconds captureLimit{60000};
    std::chrono::milliseconds watchInterval{1000};
    bool deleteAfterFetch = false;
};
Config configFromEnvironment();

// One released item waiting to be fetched.
struct Item {
    uint32_t kind = QX_RELEASE_KIND_PICTURE;
    CameraFileName file;
    bool lastUseOfFile = true;  // delete from the card after this one, when set to
    QXStatus failure = QX_OK;   // a capture that failed hands its status to the fetch
    uint32_t shot = 0;
};

struct Source : qxsdk::HostLink {
    std::string model;  // libgphoto2's name of the camera's driver entry
    std::string port;
    std::string reportedModel;  // the camera's own name, when it gave one
    std::shared_ptr<CameraWorker> worker;
    uint32_t fetchersWaiting = 0;
    std::shared_ptr<GpCamera> camera;
    bool gone = false;
    // Since when the camera has given no answer, if it stopped: a camera silent for the whole
    // call limit is lost.
    std::optional<std::chrono::steady_clock::time_point> silentSince;
    uint32_t capturesInFlight = 0;
    uint32_t shots = 0;
    bool deleteAfterFetch = false;  // the library's default until the host sets it
    std::deque<Item> items;
    bool closing = false;
    std::thread watchdog;
    LiveFeed live;
};

// Ends live view and its thread; called by closeSource, with no lock held.
void endLiveView(Source& source);

// Asks an idle camera for its events now and then, so a camera that goes away between shots
// still becomes the device-gone event. Runs until the source closes.
void watchCamera(std::shared_ptr<Source> source);
// Ends a source that left the library's list: its watchdog, then its camera on the worker.
void closeSource(Source& source);

// Everything the library knows, behind one lock. Camera calls are made without it.
class Library {
  public:
    static Library& instance();

    std::mutex mutex;
    std::condition_variable changed;  // items arrived, a capture ended, a source closed
    bool started = false;
    Config config;
    std::map<QXHandle, std::shared_ptr<Source>> sources;
    qxsdk::Enumerations<QXDeviceRecord> deviceLists;
    qxsdk::Enumerations<QXHandle> volumeLists;
    std::map<QXHandle, QXVolumeRecord> volumes;
    qxsdk::EventThread events;

    QXHandle newHandle() { return handles_.next(); }
    // The open source of a handle, or the status that says why there is none usable. Call with
    // the lock held.
    QXStatus usable(QXHandle handle, std::shared_ptr<Source>& out);
    // The source of a handle, usable or not. Call with the lock held.
    QXStatus opened(QXHandle handle, std::shared_ptr<Source>& out);
    // Marks the camera gone and tells the host once. Call with the lock held.
    void loseCamera(Source& source);

    // Runs a camera job for `source` with the call time limit. A job that overruns it, or a
    // result that says the camera is gone, loses the camera; a camera that stopped answering
    // gives QX_ERR_TIMEOUT, and is lost once it has been silent for `limit`. Call without the
    // lock.
    template <typename Job>
    QXStatus onCamera(const std::shared_ptr<Source>& source, Job job,
                      std::chrono::milliseconds limit,
                      const std::function<void(uint32_t)>& progress = {});

  private:
    qxsdk::HandleCounter handles_;
};

// The status of a camera job started at `started` that gave `result` (none: it overran its
// limit); `lost` says whether it lost the camera, as onCamera decides.
QXStatus judgeCameraCall(const std::shared_ptr<Source>& source,
                         const std::shared_ptr<GpCamera>& camera, std::optional<int> result,
                         std::chrono::steady_clock::time_point started,
                         std::chrono::milliseconds limit, bool& lost);
// The same, and the camera lost when it is.
QXStatus finishCameraCall(const std::shared_ptr<Source>& source,
                          const std::shared_ptr<GpCamera>& camera, std::optional<int> result,
                          std::chrono::steady_clock::time_point started,
                          std::chrono::milliseconds limit);

template <typename Job>
QXStatus Library::onCamera(const std::shared_ptr<Source>& source, Job job,
                           std::chrono::milliseconds limit,
                           const std::function<void(uint32_t)>& progress) {
    std::shared_ptr<GpCamera> camera = source->camera;
    std::function<int(ProgressSink&)> bound = [camera, job](ProgressSink& sink) {
        camera->beginJob(sink);
        return camera->endJob(job(*camera, sink));
    };
    const auto started = std::chrono::steady_clock::now();
    return finishCameraCall(source, camera,
                            source->worker->call<int>(std::move(bound), limit, progress,
                                                      [camera] { camera->requestCancel(); }),
                            started, limit);
}

// The frames of the operations that change only the library's records: check the source with
// `admit` and run `body`, both under the lock.
template <typename Body>
QXStatus onSourceAdmitted(QXHandle handle,
                          QXStatus (Library::*admit)(QXHandle, std::shared_ptr<Source>&),
                          Body body) {
    Library& library = Library::instance();
    return qxsdk::lockedCall<std::shared_ptr<Source>>(
        library.mutex,
        [&](std::shared_ptr<Source>& source) { return (library.*admit)(handle, source); },
        [&](const std::shared_ptr<Source>& source) { return body(library, source); });
}
// On a source whose camera is there.
template <typename Body>
QXStatus onSourceLocked(QXHandle handle, Body body) {
    return onSourceAdmitted(handle, &Library::usable, body);
}
// On any open source, also one whose camera is gone, so hosts can always clean up.
template <typename Body>
QXStatus onOpenSourceLocked(QXHandle handle, Body body) {
    return onSourceAdmitted(handle, &Library::opened, body);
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

// Reads the camera's cards into `out` (left alone on failure).
QXStatus readCards(Library& library, const std::shared_ptr<Source>& source,
                   std::vector<CardInfo>& out);

// Copies `text` into a fixed field, always terminated.
void copyField(char* field, size_t size, const std::string& text);

}  // namespace qxgp
