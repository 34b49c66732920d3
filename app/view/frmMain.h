#pragma once

#include "camera/camera_connection.h"
#include "camera/focus_run.h"
#include "camera/live_view_control.h"
#include "camera/release_control.h"

#include <QImage>
#include <QMainWindow>
#include <functional>
#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QTimer;

namespace sharpline {

class frmCamSelect;
class frmLiveView;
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

    // The picture view, navigation column, status bar and the zoom and history windows.
    MainView& view() { return *view_; }
    LiveViewControl& liveView() { return live_; }
    FocusRun& focusRun() { return run_; }
    // The "Live View" window, made on first use.
    frmLiveView& liveViewWindow();

  protected:
    void closeEvent(QCloseEvent* event) override;
    // Sees every mouse press before the controls: "Release" and "Start Timer" act on mouse-down.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // ---- Camera connection and settings --------------------------------------------------
    void buildCameraFrame();
    void connectClicked();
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

    QGroupBox* cameraFrame_ = nullptr;
    QPushButton* connectButton_ = nullptr;
    QPlainTextEdit* informationText_ = nullptr;
    QComboBox* qualityList_ = nullptr;
    QComboBox* shutterList_ = nullptr;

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

    QGroupBox* releaseFrame_ = nullptr;
    QPushButton* releaseButton_ = nullptr;
    QCheckBox* thumbnailBox_ = nullptr;
    QCheckBox* fullSizeBox_ = nullptr;
    QLineEdit* intervalText_ = nullptr;
    QSlider* intervalSlider_ = nullptr;
    QPushButton* timerButton_ = nullptr;
    QLineEdit* savePathEdit_ = nullptr;
    QTimer* intervalTimer_ = nullptr;

    // ---- Live view ----------------------------------------------------------------------
    void buildLiveViewMenu();
    // The menu items as the camera and its library allow them, each saying why when not.
    void refreshLiveViewMenu();
    // A focus-step key while live view runs; true when it was one.
    bool focusKey(const QKeyEvent& key);

    LiveViewControl live_;
    QAction* mnuLiveView_ = nullptr;
    QAction* mnuFocusPeaking_ = nullptr;
    QAction* mnuFocusSteps_ = nullptr;
    QAction* mnuFindFocus_ = nullptr;
    frmLiveView* liveWindow_ = nullptr;

    // ---- Find Focus and focus stacks --------------------------------------------------------
    void buildFocusRun();
    // What a run measures: the figure chosen and the measuring area on the picture shown.
    FocusTarget focusTarget() const;
    FocusRun run_;

    // ---- View and layout -----------------------------------------------------------------
    void buildMenu();
    MainView* view_ = nullptr;
};

}  // namespace sharpline
