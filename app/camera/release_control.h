#pragma once

#include "camera/camera_connection.h"
#include "platform/folder_chooser.h"
#include "platform/message_box.h"
#include "platform/transfer_progress.h"

#include <QByteArray>
#include <QString>

#include <memory>

class QWidget;

namespace sharpline {

// What the release and transfer logic needs from the window that shows its controls.
class ReleasePanel {
  public:
    virtual ~ReleasePanel() = default;
    virtual int qualitySizeIndex() const = 0;
    // Selects an entry and runs the list's handler exactly as a user's choice would.
    virtual void selectQualitySize(int entry) = 0;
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
    // Loads a fetched picture at the view's current scroll position (and adds the history
    // snapshot when the zoom and history windows are both shown).
    virtual void showPicture(const QString& path) = 0;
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
// Where pictures go until the user chooses: the program's own folder when it can be written,
// else the user's pictures folder; either ends in a separator.
QString defaultSaveFolder();

// Shutter release, interval shooting and picture transfer of the main window. Runs on the
// user-interface thread; the SDK is called synchronously.
class ReleaseControl {
  public:
    ReleaseControl(QxSdkLibrary& sdk, MessageBox& boxes, CameraConnection& connection,
                   ReleasePanel& panel);
    ~ReleaseControl();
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
    // A space typed anywhere in the main window.
    void spaceTyped();
    // "Start Timer" / "Stop Timer" mouse-down.
    void intervalPressed();
    // One tick of the interval timer.
    void intervalTick() { TakePicture(); }
    // "Browse...".
    void browse();

    // Release event 29: `count` items are ready.
    void picturesReady(int32_t count) { DownloadPictures(count); }
    // Release event 30: release, then fetch what the release reports.
    void releaseRequested() { DownloadPictures(TakePicture()); }

    int32_t TakePicture();
    void DownloadPictures(int32_t count);

    void disableIntervalTimer();
    // Interval shooting ended for good (the camera went away while it ran).
    void stopIntervalShooting();

    int intervalTimerInterval() const { return timerInterval_; }
    bool intervalTimerEnabled() const { return timerEnabled_; }
    // The progress of the transfer run in progress, or of the last one that failed.
    TransferProgress* transferProgress() const { return progress_.get(); }

    // The SDK's progress callback while an item is fetched; never stops the transfer.
    static QXStatus TransferProgressCallback(uint32_t progress, QXStatus status, uint32_t context);

  private:
    bool rawRefused();
    void setIntervalTimer(int intervalMs, bool enabled);

    QxSdkLibrary& sdk_;
    MessageBox& boxes_;
    CameraConnection& connection_;
    ReleasePanel& panel_;
    TransferProgressFactory progressFactory_;
    std::unique_ptr<FolderChooser> chooser_;
    std::unique_ptr<TransferProgress> progress_;
    int timerInterval_ = 0;
    bool timerEnabled_ = false;
};

}  // namespace sharpline
