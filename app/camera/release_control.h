#pragma once

#include "camera/camera_connection.h"
#include "platform/folder_chooser.h"
#include "platform/message_box.h"
#include "platform/transfer_progress.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class QWidget;

namespace sharpline {

// What the release and transfer logic needs from the window that shows its controls.
class ReleasePanel {
  public:
    virtual ~ReleasePanel() = default;
    virtual bool releaseEnabled() const = 0;
    virtual void setReleaseEnabled(bool enabled) = 0;
    virtual void focusReleaseButton() = 0;
    virtual void setStartTimerEnabled(bool enabled) = 0;
    virtual void setStartTimerCaption(const QString& caption) = 0;
    virtual void setConnectEnabled(bool enabled) = 0;
    // The interval slider's value, in seconds.
    virtual int intervalSeconds() const = 0;
    // The interval timer; an interval of 0 never fires, even when enabled.
    virtual void setIntervalTimer(int intervalMs, bool enabled) = 0;
    // Status bar panel 1.
    virtual void setStatusText(const QString& text) = 0;
    virtual QString savePath() const = 0;
    virtual void setSavePath(const QString& path) = 0;
    // The window that owns the progress window and the folder browser.
    virtual QWidget* ownerWindow() = 0;
};

// The file every fetched item is written to, in the save folder.
inline const QString kPictureFileName = QStringLiteral("focus.jpg");

// The picture file in a save folder. The folder and the name are joined as paths, so a folder
// typed without a trailing separator does not run on into the file name.
QString pictureFilePath(const QString& saveFolder);
// The storage record for QXGetReleasedData: a 32-bit 0, the path in the local 8-bit encoding and
// a terminating zero.
QByteArray storageRecord(const QString& path);

// The save folder's problem, as the user is told it, or an empty text when pictures can be
// written there.
QString saveFolderProblem(const QString& saveFolder);

// The next free numbered file for a kept shot in a save folder, "focus-0001.jpg" and on: one
// above the highest number there, so no kept shot is ever overwritten.
QString nextKeptShotPath(const QString& saveFolder);

// Shutter release, interval shooting and picture transfer of the main window, and their state.
// Hears the connection's release events directly. Runs on the window's thread; the SDK is reached
// through the camera session.
class ReleaseControl : public QObject {
    Q_OBJECT
  public:
    ReleaseControl(MessageBox& boxes, CameraConnection& connection, ReleasePanel& panel);
    ~ReleaseControl() override;
    ReleaseControl(const ReleaseControl&) = delete;
    ReleaseControl& operator=(const ReleaseControl&) = delete;

    void setProgressFactory(TransferProgressFactory factory) {
        progressFactory_ = std::move(factory);
    }
    void setFolderChooser(std::unique_ptr<FolderChooser> chooser) { chooser_ = std::move(chooser); }

    // The release-kind check boxes, each given as ticked-and-enabled.
    void ApplyReleaseDataKind(bool thumbnail, bool fullSize);
    // "Release" mouse-down.
    void releasePressed();
    // The same as a mouse-down on "Release" when it is enabled; the focus stays where it is.
    void QuickRelease();
    // A space typed anywhere in the main window; true when it released (it is then used up).
    bool spaceTyped();
    // "Start Timer" / "Stop Timer" mouse-down.
    void intervalPressed();
    // One tick of the interval timer.
    void intervalTick() { TakePicture(); }
    // "Browse...".
    void browse();

    int32_t TakePicture();
    // Fetches the `count` items of the latest release, after any older items an earlier failed
    // run left in the camera, which are fetched and dropped.
    void DownloadPictures(int32_t count);

    // Each shot is also kept as a numbered file beside the picture file (off: only the picture
    // file, overwritten by every shot).
    void setKeepEveryShot(bool keep) { keepEveryShot_ = keep; }
    bool keepEveryShot() const { return keepEveryShot_; }

    // Set from a release until its pictures are fetched: no new release starts meanwhile.
    bool releasePending() const { return releasePending_; }
    // Interval shooting is on ("Stop Timer").
    bool timerRunning() const { return timerRunning_; }
    // A long exposure is under way: its countdown is shown and Release is held off until the
    // camera is ready (its pictures fetched, the release failed or the exposure time is over).
    bool exposing() const { return exposing_; }
    // Items released and not yet fetched, as far as this program knows.
    int32_t itemsOwed() const { return itemsOwed_; }

    int intervalTimerInterval() const { return timerInterval_; }
    // The progress of the transfer run in progress, or of the last one that failed.
    TransferProgress* transferProgress() const { return progress_.get(); }

  signals:
    // The shutter is being released (live view holds its frames back for the shot).
    void releaseStarted();
    // A fetched picture now lies at `path` (the save folder's "focus.jpg", or the shot's numbered
    // file when every shot is kept), ready to be shown.
    void pictureFetched(const QString& path);

  private:
    bool rawRefused();
    void setIntervalTimer(int intervalMs, bool enabled);
    void disableIntervalTimer();
    // Interval shooting ended for good (a lasting failure while it ran): the controls are as
    // after "Stop Timer".
    void stopIntervalShooting();
    // A failed SDK call in `step`: the camera-lost path when the camera is gone; while the
    // interval timer runs, a transient failure is shown in the status bar and the timer goes on,
    // a lasting one stops it; else the box.
    void reportFailure(const QString& step, QXStatus status);
    // Moves a fetched item from the part file over the picture file and hands it on.
    // The run's newest item is also kept as a numbered file when every shot is kept.
    bool showFetched(const QString& part, const QString& target, bool newest);

    // The SDK's progress while an item is fetched, for the progress window of the run.
    void showProgress(uint32_t progress, int32_t status);
    // Every change of releasePending_: the end of a release also ends its exposure countdown.
    void setReleasePending(bool pending);
    void startCountdown();
    void showCountdown();
    void endExposure();

    CameraSession& session_;
    MessageBox& boxes_;
    CameraConnection& connection_;
    ReleasePanel& panel_;
    TransferProgressFactory progressFactory_;
    std::unique_ptr<FolderChooser> chooser_;
    std::unique_ptr<TransferProgress> progress_;
    int timerInterval_ = 0;
    bool timerEnabled_ = false;
    bool releasePending_ = false;
    bool timerRunning_ = false;
    int32_t itemsOwed_ = 0;
    bool keepEveryShot_ = false;
    bool exposing_ = false;
    bool countdownShown_ = false;  // the status shows the countdown or its end, not "Waiting"
    QDeadlineTimer exposureEnd_;
    QTimer countdown_;
};

}  // namespace sharpline
