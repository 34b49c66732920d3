#pragma once

#include "camera/camera_session.h"
#include "camera/settings_model.h"
#include "platform/message_box.h"

#include <QObject>
#include <QString>

#include <optional>

namespace sharpline {

// What the connection needs from the window that shows it.
class CameraPanel {
  public:
    virtual ~CameraPanel() = default;
    // Shows the camera selection dialog modally; it writes the chosen record (or type 0).
    virtual void runCameraSelection(QXDeviceRecord& selected) = 0;
    virtual void setInformation(const QString& text) = 0;
    virtual void setConnectedControls(bool enabled) = 0;
    virtual void focusReleaseButton() = 0;
};

// The camera connection of the main window: SDK start and finish, connect and disconnect, the
// information text and the camera's settings. It runs on the window's thread and reaches the SDK
// only through the camera session. The camera's release events are handed on as signals to
// whoever releases and fetches.
class CameraConnection : public QObject {
    Q_OBJECT
  public:
    CameraConnection(CameraSession& session, MessageBox& boxes, CameraPanel& panel);

    QXStatus startSdk();
    void finishSdk();

    QXStatus OpenCamera();
    void CloseCamera();
    QXStatus StartReleaseControl();
    void StopReleaseControl();
    // Reads the camera's settings into the settings model and returns them as the information
    // text.
    QString GetCameraInformation();
    // Asks the camera how many shots its card still takes and shows it in the information text;
    // after every shot, as the count is what tells the user the card is filling.
    void refreshShotsAvailable();

    // The connect button: connects when disconnected, else disconnects.
    void connectClicked();
    // A quality/size or shutter-speed entry chosen in its list (or by the program, as the user
    // would): it is shown at once and asked of the camera when it is not what the camera has.
    void qualitySizeChosen(int entry);
    void shutterSpeedChosen(int entry);
    // The camera went away (its device event, or a call that found it gone): disconnects and
    // tells the user once; a loss found again after the disconnect is not news.
    void loseCamera();

    // Whether fetched pictures are deleted from the camera's card, as the user last chose; unset
    // until a choice is made, when the camera library's own default stands. A choice is
    // remembered and applies from the next fetch (at the next connection when disconnected).
    std::optional<bool> deleteAfterFetch() const;
    void deleteAfterFetchChosen(bool remove);
    // Whether the camera library can be told (loading it if need be).
    bool canDeleteAfterFetch();

    // Shows the communication error box for a failing status.
    void showCommunicationError(QXStatus status);

    CameraSession& session() { return session_; }
    SettingsModel& settings() { return settings_; }
    const SettingsModel& settings() const { return settings_; }

    bool connected() const { return connected_; }
    QXHandle source() const { return source_; }
    QXHandle eventRegistration() const { return registration_; }
    // The record chosen in the selection dialog; its type is 0 when none is chosen.
    const QXDeviceRecord& selectedDevice() const { return selectedDevice_; }

  signals:
    // Release event 29: `count` items are ready.
    void picturesReady(int32_t count);
    // Release event 30: the camera asks the host to release.
    void releaseRequested();
    // A connect or disconnect ran (whether or not it succeeded).
    void connectionChanged();
    // The camera went away and the connection is closed.
    void cameraLost();

  private:
    void handleEvent(const CameraEvent& event);
    void applyDeleteAfterFetch();

    CameraSession& session_;
    MessageBox& boxes_;
    CameraPanel& panel_;
    SettingsModel settings_;
    QXHandle source_ = 0;
    QXHandle registration_ = 0;
    bool connected_ = false;
    // The entries the camera was last asked for or said it has; a choice of the same is not
    // sent again.
    int cameraQuality_ = -1;
    int cameraShutter_ = -1;
    // The information text last read, whose shots-available line a refresh replaces.
    QString information_;
    QXDeviceRecord selectedDevice_{};
};

}  // namespace sharpline
