#pragma once

#include "camera/qxsdk_library.h"
#include "platform/message_box.h"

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
    virtual void disableIntervalTimer() = 0;
    // Interval shooting stopped for good (camera lost while it ran).
    virtual void stopIntervalShooting() = 0;
    // Release events 29 and 30, handled by the release and transfer logic.
    virtual void picturesReady(int32_t count) = 0;
    virtual void releaseRequested() = 0;
};

// The camera connection of the main window: SDK start and finish, connect and disconnect, the
// information text and the two settings lists. Everything here runs on the user-interface thread.
class CameraConnection {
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

    // Shows the communication error box for a failing status.
    void showCommunicationError(QXStatus status);

    QxSdkLibrary& sdk() { return sdk_; }

    QXHandle sourceHandle = 0;
    QXHandle eventRegistration = 0;
    bool connected = false;
    bool releasePending = false;
    bool timerRunning = false;
    bool manualMode = false;
    bool refreshingInfo = false;
    QString sLastQuality;
    QString sLastShutterSpeed;
    // The record chosen in the selection dialog; its type is 0 when none is chosen.
    QXDeviceRecord selectedDevice{};

  private:
    QxSdkLibrary& sdk_;
    MessageBox& boxes_;
    CameraPanel& panel_;
};

}  // namespace sharpline
