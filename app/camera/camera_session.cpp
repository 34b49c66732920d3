#include "camera/camera_session.h"

#include <QCoreApplication>

#include <cstring>
#include <mutex>

namespace sharpline {
namespace {

// The way from the SDK's callbacks to the live session; taken by the callbacks and by the session
// when it starts, ends or forgets its events.
std::mutex routeLock;
CameraSession* routed = nullptr;

}  // namespace

CameraSession::CameraSession(std::string library)
    : QObject(nullptr), sdk_(std::move(library)), worker_(std::make_unique<QObject>()) {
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
    bool done = false;
    ++outstanding_;
    QMetaObject::invokeMethod(
        worker_.get(),
        [this, &work, &done] {
            work(sdk_);
            QMetaObject::invokeMethod(
                this, [&done] { done = true; }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    // Waits on the window's own event loop: input, painting and timers go on meanwhile. Not a
    // QEventLoop, so it also works while the program is ending.
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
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
    kept_.clear();
}

void CameraSession::receive(CameraEvent event, uint64_t generation) {
    {
        std::lock_guard lock(routeLock);
        if (generation != generation_) {
            return;
        }
    }
    kept_.push_back(event);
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
    const uint64_t generation = session->generation_;
    QMetaObject::invokeMethod(
        session, [session, event, generation] { session->receive(event, generation); },
        Qt::QueuedConnection);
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
        QMetaObject::invokeMethod(
            session,
            [session] {
                std::pair<uint32_t, int32_t> latest;
                {
                    std::lock_guard taken(routeLock);
                    latest = *session->progress_;
                    session->progress_.reset();
                }
                emit session->transferProgress(latest.first, latest.second);
            },
            Qt::QueuedConnection);
    }
    return 0;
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
