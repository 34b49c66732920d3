#pragma once

#include "focus/focus_peaking.h"
#include "focus/kept_shot.h"
#include "platform/key_state.h"
#include "platform/pointer.h"
#include "platform/screen_grab.h"
#include "view/look.h"
#include "view/picture_spot.h"
#include "view/zoom_host.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPushButton;
class QSlider;
class QStatusBar;
class QTimer;

namespace sharpline {

class ScrollingImage;
class FocusView;
class NightMode;
class frmFilmStrip;
class frmFocusHistory;
class frmZoomer;

// The main window's picture view and navigation: the picture view ImageDisp, the zoom button and
// slider, the seven position buttons, the history button, the focus sink, the status bar, the
// "&View" menu, the cursor nudge timer and the zoom, history and About windows. Everything is
// placed by hand in the client area (the window's inner area below the menu bar) and follows its
// size.
class MainView : public QObject, public ZoomHost {
    Q_OBJECT
  public:
    struct Platform {
        std::unique_ptr<Pointer> pointer;
        std::unique_ptr<ScreenGrabber> grabber;
        std::unique_ptr<ArrowKeyState> keys;
    };
    static Platform systemPlatform();

    MainView(QWidget* client, QMenuBar* menuBar, Platform platform = systemPlatform());
    ~MainView() override;

    ScrollingImage* ImageDisp() const { return imageDisp_; }

    // Loads a newly fetched picture at the current scroll position and, when the zoom and history
    // windows are both shown, adds a snapshot to the history. False when the file cannot be read;
    // the previous picture then stays.
    bool showPicture(const QString& path);
    // Shows a live frame at the current scroll position; its figure goes to the status bar, and
    // nothing is written to the save folder.
    void showLiveFrame(const QImage& frame);
    // Focus peaking over every picture shown from now on (and the one shown now); none: off.
    void setPeaking(std::optional<PeakingSettings> peaking);
    const std::optional<PeakingSettings>& peaking() const { return peaking_; }
    // Status bar panel 1 ("Waiting", "Taking Picture").
    void setStatusText(const QString& text);

    void showFocusHistory();
    void showFocusZoom();
    // Shows a kept shot again, chosen in the film strip: not a new shot, so nothing is measured,
    // the series and the history stay; the status bar tells that shot's figures as they were
    // measured. The next shot shows the newest again. False when its file cannot be read.
    bool showShotAgain(const KeptShot& shot);
    frmFilmStrip& filmStrip() const { return *filmStrip_; }
    void showAbout();
    // Shut-down: unloads the zoom and history windows if they exist.
    void closeWindows();

    frmZoomer* zoomWindow() const;
    frmFocusHistory* historyWindow() const;
    NightMode& nightMode() const { return *nightMode_; }
    // The focus figures, their windows and the measuring area.
    FocusView& focus() const { return *focus_; }

    // Set by the main window: the release that the zoom window's space bar fires.
    std::function<void()> quickRelease;

    // ZoomHost
    // The magnifier's zoom factor (iZoomFactor), 1 to 9; changes only through the slider.
    int zoomFactor() const override { return zoomFactor_; }
    QWidget* releaseButton() const override;
    void QuickRelease() override;
    std::optional<QImage> heldSquare(int side) override;

    // Pixels per arrow-key nudge.
    int cursorStep() const { return cursorStep_; }
    void setCursorStep(int step) { cursorStep_ = step; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    int zoomFactor_ = 5;
    int cursorStep_ = 1;
    void addMenus(QMenuBar* menuBar);
    // A button showing the picture `draw` makes, drawn again whenever the look changes.
    QPushButton* pictureButton(const char* name, const QString& tip,
                               std::function<QImage(Look)> draw);
    void redrawPictures();
    // Page Up and Down move the picture by a screen down and up, Home and End across.
    void addPanKeys();
    void arrange();
    void refreshClock();
    // The square the magnifier shows around the last place on the picture it looked at, in
    // screen pixels; none while it is closed or before it looked at the picture.
    std::optional<QRect> magnifierSquare();
    // Samples the pointer: the place on the picture the magnifier looks at, or looked at last.
    std::optional<QPoint> lookedAt();
    bool pointerOnPicture() const;

    QWidget* client_;
    Platform platform_;
    ScrollingImage* imageDisp_;
    QLineEdit* focusCaption_;
    QSlider* zoomSlider_;
    QStatusBar* statusBar_;
    QLabel* panels_[3];
    QTimer* clockTimer_;
    QPointer<frmZoomer> zoomer_;
    frmFilmStrip* filmStrip_ = nullptr;
    QPointer<frmFocusHistory> history_;
    FocusView* focus_;
    PictureSpot spot_;
    NightMode* nightMode_ = nullptr;
    std::optional<PeakingSettings> peaking_;
    std::vector<std::pair<QPushButton*, std::function<QImage(Look)>>> pictures_;
    void applyPeaking();
};

}  // namespace sharpline
