#include "camera/camera_session.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>

#include <cstring>
#include <mutex>

namespace sharpline {
namespace {

// The way from the SDK's callbacks to the live session; taken by the callbacks and by the session
// when it starts, ends or forgets its events.
std::mutex routeLock;
CameraSession* routed = nullptr;

}  // namespace

void CameraSessionWorker::push(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    QMetaObject::invokeMethod(this, "runJobs", Qt::QueuedConnection);
}

void CameraSessionWorker::runJobs() {
    for (;;) {
        std::function<void()> job;
        {
            std::lock_guard lock(mutex_);
            if (jobs_.empty()) {
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

CameraSession::CameraSession(std::string library)
    : QObject(nullptr), sdk_(std::move(library)), worker_(std::make_unique<CameraSessionWorker>()) {
    qRegisterMetaType<sharpline::CameraEvent>();
    thread_.setObjectName(QStringLiteral("camera session"));
    worker_->moveToThread(&thread_);
    thread_.start();
    std::lock_guard lock(routeLock);
    routed = this;
}

CameraSession::~CameraSession() {
    {
        std::lock_guard lock(routeLock);
        if (routed == this) {
            routed = nullptr;
        }
    }
    thread_.quit();
    thread_.wait();
    worker_.reset();
}

void CameraSession::perform(const std::function<void(QxSdkLibrary&)>& work) {
    bool done = false;  // guarded by doneLock_
    const auto finished = [this, &done] {
        std::lock_guard lock(doneLock_);
        return done;
    };
    ++outstanding_;
    worker_->push([this, &work, &done] {
        work(sdk_);
        {
            std::lock_guard lock(doneLock_);
            done = true;
        }
        QMetaObject::invokeMethod(this, "wake", Qt::QueuedConnection);
    });
    // Waits on the window's own event loop: input, painting and timers go on meanwhile. Not a
    // QEventLoop, so it also works while the program is ending. Most calls come back within
    // microseconds: the first half millisecond is spent polling rather than sleeping, which on a
    // busy machine would cost a trip through the scheduler.
    QElapsedTimer waited;
    waited.start();
    while (!finished()) {
        QCoreApplication::processEvents(
            waited.nsecsElapsed() < 500000 ? QEventLoop::AllEvents
                                           : QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    if (--outstanding_ == 0 && !kept_.empty()) {
        QMetaObject::invokeMethod(this, &CameraSession::handOnKept, Qt::QueuedConnection);
    }
}

bool CameraSession::libraryMissing() {
    return run([](QxSdkLibrary& sdk) { return sdk.libraryMissing(); });
}

void CameraSession::forgetEvents() {
    std::lock_guard lock(routeLock);
    ++generation_;
    inbox_.clear();
    kept_.clear();
}

void CameraSession::takeInbox() {
    std::deque<std::pair<CameraEvent, uint64_t>> taken;
    {
        std::lock_guard lock(routeLock);
        taken.swap(inbox_);
        for (const auto& [event, generation] : taken) {
            if (generation == generation_) {
                kept_.push_back(event);
            }
        }
    }
    handOnKept();
}

void CameraSession::handOnKept() {
    while (outstanding_ == 0 && !kept_.empty()) {
        const CameraEvent event = kept_.front();
        kept_.pop_front();
        emit cameraEvent(event);
    }
}

void CameraSession::post(CameraEvent event) {
    std::lock_guard lock(routeLock);
    if (routed == nullptr) {
        return;
    }
    CameraSession* session = routed;
    const bool queued = !session->inbox_.empty();
    session->inbox_.emplace_back(event, session->generation_);
    if (!queued) {
        QMetaObject::invokeMethod(session, "takeInbox", Qt::QueuedConnection);
    }
}

QXStatus CameraSession::onDeviceEvent(uint32_t code, const void*, uint32_t, uint32_t) {
    post({CameraEvent::Kind::Device, code, 0});
    return 0;
}

QXStatus CameraSession::onReleaseEvent(uint32_t code, const void* data, uint32_t size, uint32_t) {
    // A count the SDK did not deliver reads as none ready rather than as stray memory.
    int32_t count = 0;
    if (code == QX_RELEASE_EVENT_DATA_READY && data != nullptr && size >= sizeof(count)) {
        std::memcpy(&count, data, sizeof(count));
    }
    post({CameraEvent::Kind::Release, code, count});
    return 0;
}

QXStatus CameraSession::onProgress(uint32_t progress, QXStatus status, uint32_t) {
    std::lock_guard lock(routeLock);
    if (routed == nullptr) {
        return 0;
    }
    CameraSession* session = routed;
    const bool queued = session->progress_.has_value();
    session->progress_ = {progress, status};
    if (!queued) {
        // Shown while the fetch is still outstanding, so it does not wait as events do.
        QMetaObject::invokeMethod(session, "takeProgress", Qt::QueuedConnection);
    }
    return 0;
}

void CameraSession::takeProgress() {
    std::pair<uint32_t, int32_t> latest;
    {
        std::lock_guard lock(routeLock);
        if (!progress_) {
            return;
        }
        latest = *progress_;
        progress_.reset();
    }
    emit transferProgress(latest.first, latest.second);
}

QXEventCallback CameraSession::deviceEventCallback() {
    return &CameraSession::onDeviceEvent;
}

QXEventCallback CameraSession::releaseEventCallback() {
    return &CameraSession::onReleaseEvent;
}

QXProgressCallback CameraSession::progressCallback() {
    return &CameraSession::onProgress;
}

}  // namespace sharpline
