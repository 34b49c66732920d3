/*
 * Runs live view for the windows. setRunning turns it on in the camera and then starts a LiveFeed,
 * whose frames come in through takeFrame and go out as frameShown unless a release has paused
 * them. The pause begins in releaseStarted and ends by a timer that shotShown starts. Live view
 * ends through setRunning(false) or when the feed ends by itself, and both announce
 * runningChanged(false).
 */
#include "camera/live_view_control.h"

#include "camera/camera_session.h"

#include <QSettings>

#include <algorithm>

namespace sharpline {

LiveViewSettings LiveViewSettings::load() {
    const QSettings settings;
    LiveViewSettings loaded;
    // Step sizes must be positive: zero, a negative number or text that is no number (which
    // converts to 0) gives the default.
    const auto steps = [&](const char* key, int32_t fallback) {
        const int value = settings.value(QLatin1String(key), fallback).toInt();
        return value > 0 ? value : fallback;
    };
    loaded.sizes.fine = steps("LiveView/FineSteps", loaded.sizes.fine);
    loaded.sizes.coarse = steps("LiveView/CoarseSteps", loaded.sizes.coarse);
    loaded.sizes.largest = steps("LiveView/LargestSteps", loaded.sizes.largest);
    loaded.resumeAfterShot =
        settings.value(QStringLiteral("LiveView/ResumeAfterShot"), loaded.resumeAfterShot).toBool();
    // Held between 0 and a minute: -5 becomes 0 and 90000 becomes 60000.
    loaded.reviewMs = std::clamp(
        settings.value(QStringLiteral("LiveView/ReviewMs"), loaded.reviewMs).toInt(), 0, 60000);
    return loaded;
}

LiveViewControl::LiveViewControl(CameraSession& session, std::function<QXHandle()> source,
                                 QObject* parent)
    : QObject(parent), session_(session), source_(std::move(source)) {
    const LiveViewSettings settings = LiveViewSettings::load();
    sizes = settings.sizes;
    resumeAfterShot = settings.resumeAfterShot;
    reviewMs = settings.reviewMs;
    resume_.setSingleShot(true);
    // Only the flag changes here; the picture changes with the next frame, as the feed keeps
    // running during a pause.
    connect(&resume_, &QTimer::timeout, this, [this] { paused_ = false; });
}

LiveViewControl::~LiveViewControl() {
    stopFeed();
}

QString LiveViewControl::liveViewUnavailable() {
    if (source_() == 0) {
        return tr("no camera is connected");
    }
    // The check may have to load the library, so it goes through the session like the other SDK
    // work.
    const bool has = session_.run([](QxSdkLibrary& sdk) { return sdk.hasLiveView(); });
    return has ? QString() : tr("the camera library has no live view");
}

QString LiveViewControl::focusDriveUnavailable() {
    if (source_() == 0) {
        return tr("no camera is connected");
    }
    const bool has = session_.run([](QxSdkLibrary& sdk) { return sdk.hasFocusDrive(); });
    if (!has) {
        return tr("the camera library cannot drive the lens");
    }
    return running_ ? QString() : tr("the lens moves only in live view");
}

void LiveViewControl::setRunning(bool on) {
    const QXHandle source = source_();
    // Asking for the present state does nothing. Starting needs a camera, but stopping goes ahead
    // without one, so the feed is cleared up after a disconnect too.
    if (on == running_ || (on && source == 0)) {
        return;
    }
    if (!on) {
        // The feed goes first: its thread must be out of the frame fetch before live view is
        // turned off.
        stopFeed();
        session_.call(&QxSdkLibrary::StopLiveView, source);
        running_ = false;
        emit runningChanged(false);
        return;
    }
    const QXStatus status = session_.call(&QxSdkLibrary::StartLiveView, source);
    if (status != QX_OK) {
        emit message(tr("Live view could not start (0x%1)")
                         .arg(static_cast<uint32_t>(status), 4, 16, QLatin1Char('0')));
        return;
    }
    // The frame fetch is the one SDK call made off the session's worker: it waits for frames,
    // and the SDK allows it from any thread. The binding was made on the worker above.
    QxSdkLibrary* sdk = session_.run([](QxSdkLibrary& library) { return &library; });
    // The source is copied, so this feed stays with the camera it was started for. The library is
    // held by plain pointer and must outlive the feed's thread.
    feed_ = std::make_unique<LiveFeed>([sdk, source](uint32_t after, uint32_t waitMs,
                                                     std::vector<uint8_t>& bytes,
                                                     QXLiveFrameInfo& info) {
        return sdk->GetLiveViewFrame(source, after, waitMs, bytes.data(),
                                     static_cast<uint32_t>(bytes.size()), &info);
    });
    // Connected before start, so that no early frame or ending is missed. The feed signals from
    // its own thread, and Qt queues the calls to the thread this object lives in.
    connect(feed_.get(), &LiveFeed::frameReady, this, &LiveViewControl::takeFrame);
    connect(feed_.get(), &LiveFeed::ended, this, &LiveViewControl::feedEnded);
    paused_ = false;
    running_ = true;
    feed_->start();
    emit runningChanged(true);
}

void LiveViewControl::step(int32_t steps) {
    const QXHandle source = source_();
    if (source == 0) {
        return;
    }
    int32_t moved = 0;
    const QXStatus status = session_.call(&QxSdkLibrary::DriveFocus, source, steps, &moved);
    // Reported whatever the status, since a drive stopped at the end of travel may have gone part
    // of the way.
    if (moved != 0) {
        emit lensMoved(moved);
    }
    // Zeroed first, so driveInfo and driveMessage get defined values even if the query fills in
    // nothing.
    QXFocusDriveInfo info{};
    session_.call(&QxSdkLibrary::GetFocusDriveInfo, source, &info);
    emit driveInfo(info);
    emit message(driveMessage(status, moved, info));
}

void LiveViewControl::releaseStarted() {
    if (running_) {
        // A timer still running from the previous shot would otherwise end this pause in the
        // middle of the release.
        resume_.stop();
        paused_ = true;
    }
}

void LiveViewControl::shotShown() {
    // Without resumeAfterShot no timer starts, and the pause lasts until live view is started
    // again.
    if (running_ && paused_ && resumeAfterShot) {
        resume_.start(reviewMs);
    }
}

void LiveViewControl::takeFrame() {
    // A queued frameReady can still arrive after the feed was dropped.
    if (!feed_) {
        return;
    }
    // Taken even while paused: an untaken frame would hold back the next frameReady, and no frames
    // would come after the pause.
    LiveFeed::Frame frame = feed_->takeFrame();
    if (!paused_ && !frame.image.isNull()) {
        emit frameShown(frame.image, frame.takenMicroseconds);
    }
}

void LiveViewControl::feedEnded(QXStatus status) {
    // Its signal is being delivered: the feed goes once that is over.
    if (feed_) {
        feed_->stop();
        // From here feed_ is null, so takeFrame and counts see no feed while the object waits for
        // the event loop to delete it.
        feed_.release()->deleteLater();
    }
    running_ = false;
    emit message(QX_ERROR_KIND(status) == QX_ERR_DEVICE_GONE
                     ? tr("Live view ended: the camera is gone")
                     : tr("Live view ended (0x%1)")
                           .arg(static_cast<uint32_t>(status), 4, 16, QLatin1Char('0')));
    emit runningChanged(false);
}

void LiveViewControl::stopFeed() {
    if (feed_) {
        feed_->stop();
        feed_.reset();
    }
}

}  // namespace sharpline
