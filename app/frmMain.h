#pragma once

#include "camera/camera_connection.h"
#include "camera/release_control.h"

#include <QImage>
#include <QMainWindow>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QTimer;

namespace sharpline {

class frmCamSelect;
class MainView;
class MessageBox;
class CameraSession;

// The main window. Its camera logic lives in CameraConnection; this class owns the controls and
// hands the connection what it needs through CameraPanel.
class frmMain : public QMainWindow, private CameraPanel, private ReleasePanel {
    Q_OBJECT
  public:
    frmMain(CameraSession& session, MessageBox& boxes, QWidget* parent = nullptr);
    ~frmMain() override;

    // Window load: starts the SDK and sets the controls. False when the program must end; the
    // failure boxes were shown and the window has already been unloaded.
    bool startUp();
    // Window unload: disconnects, finishes the SDK and closes the helper windows. Runs once.
    void shutDown();

    CameraConnection& connection() { return connection_; }
    ReleaseControl& releaseControl() { return release_; }
    const QString& informationText() const { return information_; }

    // How the modal selection dialog runs; tests replace it to drive the dialog without blocking.
    void setDialogRunner(std::function<void(frmCamSelect&)> runner) {
        dialogRunner_ = std::move(runner);
    }

    // The magnifier's zoom factor.
    qint16 iZoomFactor = 0;

    // The picture view, navigation column, status bar and the zoom and history windows.
    MainView& view() { return *view_; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    // Sees every key typed in this window before its controls: a space releases the shutter.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // ---- Camera connection and settings --------------------------------------------------
    void buildCameraFrame();
    void cmdCamera_Click();
    bool CreateWorkBitmap();

    // CameraPanel
    void runCameraSelection(QXDeviceRecord& selected) override;
    // CameraPanel
    void setInformation(const QString& text) override;
    void setConnectedControls(bool enabled) override;
    void focusReleaseButton() override;

    CameraSession& session_;
    MessageBox& boxes_;
    CameraConnection connection_;
    std::function<void(frmCamSelect&)> dialogRunner_;
    std::optional<QImage> workBitmap_;
    QString information_;
    bool shutDown_ = false;

    QGroupBox* Frame3_ = nullptr;
    QPushButton* cmdCamera_ = nullptr;
    QPlainTextEdit* txtInformation_ = nullptr;
    QComboBox* lbQualitySize_ = nullptr;
    QComboBox* lbShutterSpeed_ = nullptr;

    // ---- Release controls ----------------------------------------------------------------
    void buildReleaseFrame();
    void ApplyReleaseDataKind();

    // ReleasePanel
    bool releaseEnabled() const override;
    void setReleaseEnabled(bool enabled) override;
    void setStartTimerEnabled(bool enabled) override;
    void setStartTimerCaption(const QString& caption) override;
    void setConnectEnabled(bool enabled) override;
    int intervalSeconds() const override;
    void setIntervalTimer(int intervalMs, bool enabled) override;
    void setStatusText(const QString& text) override;
    QString savePath() const override;
    void setSavePath(const QString& path) override;
    QWidget* ownerWindow() override { return this; }

    ReleaseControl release_;

    QGroupBox* Frame1_ = nullptr;
    QPushButton* cmdQuickRelease_ = nullptr;
    QCheckBox* chkRelThumbnail_ = nullptr;
    QCheckBox* chkRelFullSize_ = nullptr;
    QLineEdit* Text1_ = nullptr;
    QSlider* Slider1_ = nullptr;
    QPushButton* cmdRelease_ = nullptr;
    QLineEdit* txtSavePath_ = nullptr;
    QTimer* Timer2_ = nullptr;

    // ---- View and layout -----------------------------------------------------------------
    void buildMenu();
    // The cursor nudge step of the arrow keys.
    qint16 cursorStep_ = 0;
    MainView* view_ = nullptr;
};

}  // namespace sharpline
