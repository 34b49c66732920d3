#pragma once

#include "camera/focus_steps.h"
#include "camera/live_feed.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

namespace sharpline {

class CameraSession;

// The live-view settings, from the program's settings ("LiveView/..."), defaults where unset.
struct LiveViewSettings {
    FocusStepSizes sizes;
    bool resumeAfterShot = true;  // live view comes back once a shot taken during it is shown
    int reviewMs = 1500;          // how long the shot stays before the frames come back
    static LiveViewSettings load();
};

// Live view and focus drive of the connected camera: starting and stopping live view through the
// camera session, the feed of frames, focus steps, and the pause for a release. No widgets: the
// windows show what it announces.
class LiveViewControl : public QObject {
    Q_OBJECT
  public:
    // `source` gives the connected camera's source, 0 while none is connected.
    LiveViewControl(CameraSession& session, std::function<QXHandle()> source,
                    QObject* parent = nullptr);
    ~LiveViewControl() override;

    // Why live view cannot be offered now; empty when it can.
    QString liveViewUnavailable();
    // Why focus steps cannot be offered now; empty when they can.
    QString focusDriveUnavailable();

    bool running() const { return running_; }
    // Starts or stops live view; a refusal is said through `message`.
    void setRunning(bool on);
    // Drives the lens `steps` (negative: nearer) and says how it went.
    void step(int32_t steps);

    // A release is under way: frames are held back so the shot can be seen.
    void releaseStarted();
    // The shot is on screen: with resumeAfterShot, frames come back after the review time.
    void shotShown();

    // Loaded from the program's settings when made; tests and callers may change them.
    FocusStepSizes sizes;
    bool resumeAfterShot = true;
    int reviewMs = 1500;
    const LiveFeed::Counts counts() const { return feed_ ? feed_->counts() : LiveFeed::Counts{}; }

  signals:
    // A frame for the view; taken when the camera took it (monotonic clock, microseconds).
    void frameShown(const QImage& frame, quint64 takenMicroseconds);
    void runningChanged(bool running);
    // A sentence for the user: a refusal, a drive's outcome, live view lost.
    void message(const QString& text);
    // The drive's limits and position after a step (position only when the camera reports it).
    void driveInfo(const QXFocusDriveInfo& info);
    // A focus step moved the lens `moved` motor steps (before driveInfo of the same step).
    void lensMoved(int32_t moved);

  private:
    void takeFrame();
    void feedEnded(QXStatus status);
    void stopFeed();

    CameraSession& session_;
    std::function<QXHandle()> source_;
    std::unique_ptr<LiveFeed> feed_;
    bool running_ = false;
    bool paused_ = false;
    QTimer resume_;
};

}  // namespace sharpline
