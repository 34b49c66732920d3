#include "camera/camera_session.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>

#include <sys/eventfd.h>
#include <unistd.h>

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
    // Posted under the lock the worker takes to run the job: the last thing this thread does
    // with the worker then comes before the worker's own thread runs that job, ends and deletes
    // it, in an order ThreadSanitizer sees too (Qt's own queue and thread end it cannot see).
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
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
    : QObject(nullptr),
      sdk_(std::make_unique<QxSdkLibrary>(std::move(library))),
      worker_(new CameraSessionWorker) {
    qRegisterMetaType<sharpline::CameraEvent>();
    thread_.setObjectName(QStringLiteral("camera session"));
    worker_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    wakeDescriptor_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeDescriptor_ >= 0) {
        wakeNotifier_ = std::make_unique<QSocketNotifier>(wakeDescriptor_, QSocketNotifier::Read);
        connect(wakeNotifier_.get(), &QSocketNotifier::activated, this, &CameraSession::woken);
    }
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
    // The library is unloaded on its own thread, after every call into it; nothing here touches
    // what the worker used once this last job is done.
    run([this](QxSdkLibrary&) {
        sdk_.reset();
        return 0;
    });
    thread_.quit();
    thread_.wait();
    wakeNotifier_.reset();
    if (wakeDescriptor_ >= 0) {
        ::close(wakeDescriptor_);
    }
}

void CameraSession::wake() {
    if (wakeDescriptor_ >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeDescriptor_, &one, sizeof(one));
    } else {
        // No descriptor could be made: Qt's own queue still wakes the window.
        QMetaObject::invokeMethod(
            this, [] {}, Qt::QueuedConnection);
    }
}

void CameraSession::woken() {
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(wakeDescriptor_, &count, sizeof(count));
    takeProgress();
    takeInbox();
}

void CameraSession::perform(const std::function<void(QxSdkLibrary&)>& work) {
    bool done = false;  // guarded by doneLock_
    const auto finished = [this, &done] {
        std::lock_guard lock(doneLock_);
        return done;
    };
    ++outstanding_;
    worker_->push([this, &work, &done] {
        work(*sdk_);
        // Woken under the lock: once the window's thread sees `done`, this thread no longer
        // touches the session, which may then end.
        std::lock_guard lock(doneLock_);
        done = true;
        wake();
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
        session->wake();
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
        session->wake();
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
