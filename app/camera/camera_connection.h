#pragma once

#include "camera/qxsdk_library.h"
#include "platform/message_box.h"

#include <QObject>
#include <QString>

namespace sharpline {

// What the connection needs from the window that shows it.
class CameraPanel {
  public:
    virtual ~CameraPanel() = default;
    // Shows the camera selection dialog modally; it writes the chosen record (or type 0).
    virtual void runCameraSelection(QXDeviceRecord& selected) = 0;
    virtual int qualitySizeIndex() const = 0;
    // Selects an entry and runs the list's handler exactly as a user's choice would.
    virtual void selectQualitySize(int entry) = 0;
    virtual int shutterSpeedIndex() const = 0;
    virtual void selectShutterSpeed(int entry) = 0;
    virtual void setInformation(const QString& text) = 0;
    virtual void setConnectedControls(bool enabled) = 0;
    virtual void focusReleaseButton() = 0;
};

// The camera connection of the main window: SDK start and finish, connect and disconnect, the
// information text and the two settings lists. Everything here runs on the user-interface thread.
// The release events it polls are handed on as signals to whoever releases and fetches.
class CameraConnection : public QObject {
    Q_OBJECT
  public:
    CameraConnection(QxSdkLibrary& sdk, MessageBox& boxes, CameraPanel& panel);

    QXStatus startSdk();
    void finishSdk();

    QXStatus OpenCamera();
    void CloseCamera();
    QXStatus StartReleaseControl();
    void StopReleaseControl();
    QString GetCameraInformation();

    // The connect button: connects when disconnected, else disconnects.
    void connectClicked();
    void qualitySizeChosen(const QString& text, int entry);
    void shutterSpeedChosen(const QString& text, int entry);
    // One tick of the poll timer.
    void poll();
    // The camera went away (its device event, or a call that found it gone): disconnects and
    // tells the user once; a loss found again after the disconnect is not news.
    void loseCamera();

    // Shows the communication error box for a failing status.
    void showCommunicationError(QXStatus status);

    QxSdkLibrary& sdk() { return sdk_; }

    QXHandle sourceHandle = 0;
    QXHandle eventRegistration = 0;
    bool connected = false;
    bool manualMode = false;
    bool refreshingInfo = false;
    QString sLastQuality;
    QString sLastShutterSpeed;
    // The record chosen in the selection dialog; its type is 0 when none is chosen.
    QXDeviceRecord selectedDevice{};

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
    QxSdkLibrary& sdk_;
    MessageBox& boxes_;
    CameraPanel& panel_;
};

}  // namespace sharpline
