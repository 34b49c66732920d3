/*
 * Builds the main window and turns its clicks, keys, menu choices and closing into calls on the
 * connection, release, live-view and focus-run objects it holds as members. Those objects answer
 * through the panel methods, which read and set the controls, and through signals that feed the
 * picture view and the status bar. The constructor makes the controls, startUp fills in remembered
 * values and starts the SDK, and shutDown ends everything in the reverse direction. Much of the
 * state lives in the controls themselves: the enabled and ticked state of the release controls
 * decides what a press or a shot does.
 */
#include "view/frmMain.h"

#include "camera/camera_session.h"
#include "camera/camera_settings.h"
#include "camera/design_units.h"
#include "camera/remembered.h"
#include "camera/save_folder.h"
#include "focus/focus_meter.h"
#include "platform/message_box.h"
#include "view/focus_view.h"
#include "view/frmCamSelect.h"
#include "view/frmFilmStrip.h"
#include "view/frmFocusTrend.h"
#include "view/frmLiveView.h"
#include "view/main_view.h"
#include "view/release_key_filter.h"
#include "view/scrolling_image.h"
#include "view/window_memory.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <algorithm>

namespace sharpline {
namespace {

// The interval of the design, in seconds, until the user moves the slider.
constexpr int kDesignInterval = 8;
// Names the entry for both the read and the write in buildMenu, so a changed name loses the user's
// earlier choice.
const QString kKeepName = QStringLiteral("KeepEveryShot");

// Takes a fractional size because the design uses 8.25 points, which an integer point size would
// cut to 8.
QFont designFont(qreal points, bool bold) {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// The style sheet names QGroupBox so that its bold font stays with the caption; controls placed
// inside the frame keep the fonts given to them.
QGroupBox* makeFrame(QWidget* parent, const char* name, const QString& caption, QRect place) {
    auto* frame = new QGroupBox(caption, parent);
    frame->setObjectName(QLatin1String(name));
    frame->setGeometry(place);
    frame->setStyleSheet(QStringLiteral("QGroupBox { font: bold 9.75pt \"MS Sans Serif\"; }"));
    return frame;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, QRect place, QFont font,
                  Qt::Alignment alignment) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(font);
    // The design font may be replaced by a wider one: the label grows to its text as drawn.
    const QFontMetrics metrics = label->fontMetrics();
    // The place only grows. A text drawn 90 pixels wide in an 81-pixel place gives 92, while one
    // of 60 leaves 81. The left edge stays put, so right-aligned text moves right when its label
    // grows.
    place.setWidth(std::max(place.width(), metrics.horizontalAdvance(text) + 2));
    place.setHeight(std::max(place.height(), metrics.height()));
    label->setGeometry(place);
    label->setAlignment(alignment | Qt::AlignTop);
    return label;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text, const QString& tip,
                        QRect place) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(tip);
    button->setGeometry(place);
    return button;
}

QComboBox* makeList(QWidget* parent, const char* name, const QStringList& entries,
                    const QString& tip, QRect place) {
    auto* list = new QComboBox(parent);
    list->setObjectName(QLatin1String(name));
    list->setEditable(false);
    list->addItems(entries);
    // Adding entries to an empty combo box selects the first one. Clearing that keeps the list
    // from showing a setting the camera has not reported.
    list->setCurrentIndex(-1);
    list->setToolTip(tip);
    list->setGeometry(place);
    return list;
}

}  // namespace

// Members are built in the order the header declares them, so connection_ and release_ exist
// before live_ and run_ are handed them. The control pointers are still null at that stage, so the
// panel methods and the lambdas given here can be used only once the body has made the controls
// and view_.
frmMain::frmMain(CameraSession& session, MessageBox& boxes, QWidget* parent)
    : QMainWindow(parent),
      session_(session),
      boxes_(boxes),
      connection_(session, boxes, *this),
      dialogRunner_([](frmCamSelect& dialog) { dialog.exec(); }),
      release_(boxes, connection_, *this),
      live_(session, [this] { return connection_.connected() ? connection_.source() : 0; }),
      run_(session, connection_, live_, release_, [this] { return focusTarget(); }) {
    setObjectName(QStringLiteral("frmMain"));
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralWidget"));
    setCentralWidget(central);
    buildMenu();
    // The release frame comes first because Qt takes the default Tab order from the order in which
    // controls are made.
    buildReleaseFrame();
    buildCameraFrame();
    view_ = new MainView(central, menuBar());
    view_->quickRelease = [this] { release_.QuickRelease(); };
    connect(&release_, &ReleaseControl::pictureFetched, view_, &MainView::showPicture);
    // The film strip holds the shots since connecting.
    connect(&connection_, &CameraConnection::connectionChanged, this, [this] {
        // Tested because the signal also comes when the connection ends: the strip then keeps its
        // shots until the next connect.
        if (connection_.connected()) {
            view_->filmStrip().clear();
        }
    });
    // Both calls connect signals to view_, so it must exist by now, and buildFocusRun adds to the
    // menu that buildLiveViewMenu makes.
    buildLiveViewMenu();
    buildFocusRun();
    qApp->installEventFilter(this);
    // Qt asks the filter installed last first, so ReleaseKeyFilter sees a key before this window's
    // eventFilter does.
    qApp->installEventFilter(new ReleaseKeyFilter(this, [this] { release_.spaceTyped(); }));
}

frmMain::~frmMain() = default;

// ---- Start-up and shut-down ---------------------------------------------------------------

bool frmMain::startUp() {
    setWindowTitle(QStringLiteral("Kelvo Sharpline v%1.%2.%3")
                       .arg(SHARPLINE_VERSION_MAJOR)
                       .arg(SHARPLINE_VERSION_MINOR)
                       .arg(SHARPLINE_VERSION_PATCH));
    intervalSlider_->setValue(remembered::intervalSeconds(
        kDesignInterval, intervalSlider_->minimum(), intervalSlider_->maximum()));
    // Connected after the slider is set, so loading the value does not store it again and the
    // design interval is not saved as if the user had chosen it.
    connect(intervalSlider_, &QSlider::valueChanged, this, &remembered::setIntervalSeconds);
    keepWindowGeometry(this);

    const QXStatus status = connection_.startSdk();
    bool bitmapMade = false;
    if (status == QX_OK) {
        bitmapMade = CreateWorkBitmap();
    }
    if (bitmapMade) {
        setConnectedControls(false);
        // Ticked while disabled, so the click handling is run by hand.
        fullSizeBox_->setChecked(true);
        // Both kinds are still passed on as off here, since the boxes are disabled. The tick
        // begins to count when setConnectedControls(true) enables them.
        ApplyReleaseDataKind();
        savePathEdit_->setText(remembered::saveFolder());
        // Connected after the text is set, for the same reason as the slider. From here on every
        // change of the text is remembered, whether typed or set through setSavePath.
        connect(savePathEdit_, &QLineEdit::textChanged, this, &remembered::setSaveFolder);
        return true;
    }
    // A failed SDK start reports its status first and then shows the general box; a failed bitmap
    // shows the general box alone.
    if (status != QX_OK) {
        connection_.showCommunicationError(status);
    }
    boxes_.show(QStringLiteral("API Error"), MessageIcon::Critical, QStringLiteral("Error"));
    // Sets shutDown_ as well, so a later close event finds nothing left to do.
    shutDown();
    return false;
}

void frmMain::shutDown() {
    if (shutDown_) {
        return;
    }
    // Set before the work starts, so a second call returns at once, even one that arrives while
    // the first is still running.
    shutDown_ = true;
    run_.stop();
    if (connection_.connected()) {
        // The same call connects when no camera is connected, hence the test above. It must come
        // before finishSdk, because letting the camera go still needs the SDK.
        connectClicked();
    }
    connection_.finishSdk();
    workBitmap_.reset();
    view_->closeWindows();
}

void frmMain::closeEvent(QCloseEvent* event) {
    // The event is accepted whatever shutDown meets, so closing the window cannot be refused.
    shutDown();
    event->accept();
}

// The start-up bitmap is never drawn into; making it checks the image library works.
bool frmMain::CreateWorkBitmap() {
    QImage bitmap(320, 240, QImage::Format_RGB888);
    // QImage is null when its pixel memory could not be allocated; startUp then treats the whole
    // start as failed.
    if (bitmap.isNull()) {
        return false;
    }
    workBitmap_ = std::move(bitmap);
    return true;
}

// ---- Camera connection and settings -------------------------------------------------------

void frmMain::buildCameraFrame() {
    cameraFrame_ = makeFrame(centralWidget(), "Frame3", QStringLiteral("Camera Information"),
                             twips(5160, 0, 5775, 1935));
    connectButton_ =
        makeButton(cameraFrame_, "cmdCamera", QStringLiteral("Connect"),
                   QStringLiteral("Connect to your Camera"), twips(240, 360, 1335, 300));
    connect(connectButton_, &QPushButton::clicked, this, &frmMain::connectClicked);

    informationText_ = new QPlainTextEdit(cameraFrame_);
    informationText_->setObjectName(QStringLiteral("txtInformation"));
    informationText_->setGeometry(twips(2400, 240, 3135, 1575));
    informationText_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    informationText_->setFont(designFont(8.25, false));

    const QFont labelFont = designFont(8.25, true);
    makeLabel(cameraFrame_, "Label4", QStringLiteral("Quality/Size:"), twips(120, 720, 1215, 255),
              labelFont, Qt::AlignRight);
    qualityList_ = makeList(cameraFrame_, "lbQualitySize", qualitySizeEntries(),
                            QStringLiteral("Set Image Quality & Size"), twips(240, 960, 1815, 315));
    // A choice goes to the connection, which shows what the camera then has.
    connect(qualityList_, &QComboBox::activated, &connection_,
            &CameraConnection::qualitySizeChosen);
    // setCurrentIndex does not emit activated, so showing the camera's value here does not send it
    // back as a new choice.
    connect(&connection_.settings(), &SettingsModel::qualityEntryChanged, qualityList_,
            &QComboBox::setCurrentIndex);
    makeLabel(cameraFrame_, "Label1", QStringLiteral("Tv:"), twips(120, 1305, 375, 255), labelFont,
              Qt::AlignRight);
    shutterList_ =
        makeList(cameraFrame_, "lbShutterSpeed", shutterSpeedEntries(),
                 QStringLiteral("Set Camera Shutter Speed"), twips(240, 1500, 1935, 315));
    connect(shutterList_, &QComboBox::activated, &connection_,
            &CameraConnection::shutterSpeedChosen);
    // Works like the quality list: a value reported by the camera moves the entry without counting
    // as a choice.
    connect(&connection_.settings(), &SettingsModel::shutterEntryChanged, shutterList_,
            &QComboBox::setCurrentIndex);
}

void frmMain::connectClicked() {
    // Serves connecting and disconnecting alike. The focus run is stopped first because it works
    // through live view, which ends on the next line, and both must be over before the connection
    // changes.
    run_.stop();
    live_.setRunning(false);  // live view ends before the camera is let go
    connection_.connectClicked();
    refreshLiveViewMenu();
}

void frmMain::runCameraSelection(QXDeviceRecord& selected) {
    // The dialog lives on the stack, so a runner set with setDialogRunner must be finished with it
    // when it returns. When load() fails, the runner is not called at all.
    frmCamSelect dialog(session_, boxes_, selected, this);
    if (dialog.load()) {
        dialogRunner_(dialog);
    }
}

void frmMain::setInformation(const QString& text) {
    information_ = text;
    // A copy is stripped because remove() changes the string it is called on. For "A\r\nB" the box
    // gets "A\nB", while informationText() still returns the text with its carriage return.
    QString shown = text;
    informationText_->setPlainText(shown.remove(QLatin1Char('\r')));
}

void frmMain::setConnectedControls(bool enabled) {
    connectButton_->setText(enabled ? QStringLiteral("Disconnect") : QStringLiteral("Connect"));
    if (!enabled) {
        setInformation(QString());
    }
    thumbnailBox_->setEnabled(enabled);
    fullSizeBox_->setEnabled(enabled);
    releaseButton_->setEnabled(enabled);
    // Must follow the setEnabled calls, since a ticked box counts only while it is enabled.
    ApplyReleaseDataKind();
}

void frmMain::focusReleaseButton() {
    // Qt ignores setFocus on a disabled widget, so "Release" has to be enabled before this call.
    releaseButton_->setFocus();
}

// ---- Release controls ---------------------------------------------------------------------

void frmMain::buildReleaseFrame() {
    releaseFrame_ =
        makeFrame(centralWidget(), "Frame1", QStringLiteral("Release"), twips(120, 0, 4815, 1935));
    // "Release" and "Start Timer" act on mouse-down (see eventFilter).
    releaseButton_ =
        makeButton(releaseFrame_, "cmdQuickRelease", QStringLiteral("Release"),
                   QStringLiteral("Press to activate shutter. (space bar is shortcut key)"),
                   twips(3480, 360, 1215, 495));
    const QFont plain = designFont(8.25, false);
    thumbnailBox_ = new QCheckBox(QStringLiteral("Thumnail"), releaseFrame_);
    thumbnailBox_->setObjectName(QStringLiteral("chkRel0"));
    thumbnailBox_->setGeometry(twips(240, 360, 1575, 255));
    thumbnailBox_->setFont(plain);
    fullSizeBox_ = new QCheckBox(QStringLiteral("Full Size"), releaseFrame_);
    fullSizeBox_->setObjectName(QStringLiteral("chkRel1"));
    fullSizeBox_->setGeometry(twips(240, 600, 1575, 255));
    fullSizeBox_->setFont(plain);
    // clicked is not emitted by setChecked or setEnabled, so code that changes a box must call
    // ApplyReleaseDataKind itself.
    connect(thumbnailBox_, &QCheckBox::clicked, this, &frmMain::ApplyReleaseDataKind);
    connect(fullSizeBox_, &QCheckBox::clicked, this, &frmMain::ApplyReleaseDataKind);

    makeLabel(releaseFrame_, "Label3", QStringLiteral("Interval (secs)"),
              twips(480, 960, 1575, 375), designFont(12, false), Qt::AlignLeft);
    intervalText_ = new QLineEdit(releaseFrame_);
    intervalText_->setObjectName(QStringLiteral("Text1"));
    intervalText_->setReadOnly(true);
    intervalText_->setAlignment(Qt::AlignRight);
    intervalText_->setFont(designFont(12, true));
    intervalText_->setGeometry(twips(2160, 960, 495, 375));
    intervalSlider_ = new QSlider(Qt::Horizontal, releaseFrame_);
    intervalSlider_->setObjectName(QStringLiteral("Slider1"));
    // The lower end keeps intervalSeconds() from returning 0, and startUp passes both ends along
    // as the limits for the remembered value.
    intervalSlider_->setRange(1, 15);
    intervalSlider_->setToolTip(QStringLiteral("Number of seconds between images"));
    intervalSlider_->setGeometry(twips(120, 1320, 2655, 375));
    connect(intervalSlider_, &QSlider::valueChanged, this,
            [this](int value) { intervalText_->setText(QString::number(value)); });
    timerButton_ =
        makeButton(releaseFrame_, "cmdRelease", QStringLiteral("Start Timer"),
                   QStringLiteral("Start taking exposures based on the interval setting"),
                   twips(3480, 1080, 1215, 495));

    // The save-path controls sit in the frame's free space (their design place lies below the
    // frame's edge, out of reach): the path beside the release kinds, "Browse..." under
    // "Start Timer".
    makeLabel(releaseFrame_, "Label2", QStringLiteral("file save path:"),
              twips(1890, 315, 1335, 255), plain, Qt::AlignLeft);
    savePathEdit_ = new QLineEdit(releaseFrame_);
    savePathEdit_->setObjectName(QStringLiteral("txtSavePath"));
    savePathEdit_->setGeometry(twips(1890, 570, 1530, 270));
    savePathEdit_->setFont(plain);
    // Only a click gives it the focus: never a box closing or a disabled "Release".
    savePathEdit_->setFocusPolicy(Qt::ClickFocus);
    // The field is narrow, so its tool tip carries the whole path.
    connect(savePathEdit_, &QLineEdit::textChanged, savePathEdit_, &QWidget::setToolTip);
    auto* browse = makeButton(releaseFrame_, "cmdBrowse", QStringLiteral("Browse..."), QString(),
                              twips(3480, 1620, 855, 255));
    connect(browse, &QPushButton::clicked, this, [this] { release_.browse(); });

    intervalTimer_ = new QTimer(this);
    intervalTimer_->setObjectName(QStringLiteral("Timer2"));
    // The timer is only prepared here; setIntervalTimer gives it a real interval and starts it.
    intervalTimer_->setInterval(0);
    connect(intervalTimer_, &QTimer::timeout, this, [this] { release_.intervalTick(); });
}

// With "Full Size" ticked and no camera, this passes false and false; once connected, the same
// tick passes false and true. Disconnecting therefore switches the kinds off without losing the
// user's ticks.
void frmMain::ApplyReleaseDataKind() {
    release_.ApplyReleaseDataKind(thumbnailBox_->isChecked() && thumbnailBox_->isEnabled(),
                                  fullSizeBox_->isChecked() && fullSizeBox_->isEnabled());
}

// Installed on the application, so it sees events for objects in all of the program's windows and
// has to check the target itself. Returning true ends the event here; otherwise the control
// handles it as usual, which is how a pressed button still gets drawn as pressed.
bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        const int boxes = boxes_.shownCount();
        bool acted = false;
        // The enabled test is needed because an application-wide filter also sees presses on
        // disabled controls.
        if (watched == releaseButton_ && releaseButton_->isEnabled()) {
            release_.releasePressed();
            acted = true;
        } else if (watched == timerButton_ && timerButton_->isEnabled()) {
            release_.intervalPressed();
            acted = true;
        }
        // A box shown meanwhile took the mouse, so the button would never see the release and
        // would stay drawn pressed: it does not get the press at all.
        if (acted && boxes_.shownCount() != boxes) {
            return true;
        }
    } else if (event->type() == QEvent::KeyPress && run_.running() &&
               static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Returning true afterwards keeps the key from the focused control, so the Escape that
        // aborts a run does not also close a dialog.
        run_.abort();  // from any of the program's windows
        return true;
    } else if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        // A key event visits the widget it was sent to and then its parents: act on the first
        // visit only, which is the focus widget, or the window itself when nothing has focus.
        auto* widget = static_cast<QWidget*>(watched);
        QWidget* focus = QApplication::focusWidget();
        if (focus == nullptr || focus->window() != this) {
            focus = this;
        }
        // A key that made a focus step is swallowed, so it does not also move the slider or change
        // a list entry. Other keys go on to the control.
        if (widget == focus && widget->window() == this &&
            focusKey(*static_cast<QKeyEvent*>(event))) {
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// The button itself holds this state. setConnectedControls and setReleaseEnabled both write it,
// the later call wins, and eventFilter reads it before a press counts.
bool frmMain::releaseEnabled() const {
    return releaseButton_->isEnabled();
}

void frmMain::setReleaseEnabled(bool enabled) {
    releaseButton_->setEnabled(enabled);
}

void frmMain::setStartTimerEnabled(bool enabled) {
    timerButton_->setEnabled(enabled);
}

void frmMain::setStartTimerCaption(const QString& caption) {
    timerButton_->setText(caption);
}

// Blocks the user's click only; shutDown calls connectClicked directly and still disconnects while
// the button is disabled.
void frmMain::setConnectEnabled(bool enabled) {
    connectButton_->setEnabled(enabled);
}

int frmMain::intervalSeconds() const {
    return intervalSlider_->value();
}

// An interval of 0 leaves the timer idle even when it is enabled.
void frmMain::setIntervalTimer(int intervalMs, bool enabled) {
    intervalTimer_->setInterval(intervalMs);
    // Qt fires a running timer of 0 ms on every pass of the event loop, so 0 has to stop it
    // instead.
    if (enabled && intervalMs > 0) {
        // Starting a running timer begins its wait anew: a call with 8000 made 3 seconds into a
        // wait puts the next tick 8 seconds from now.
        intervalTimer_->start();
    } else {
        intervalTimer_->stop();
    }
}

void frmMain::setStatusText(const QString& text) {
    view_->setStatusText(text);
}

QString frmMain::savePath() const {
    return savePathEdit_->text();
}

void frmMain::setSavePath(const QString& path) {
    // Goes through textChanged like typing does, so the tool tip and, after startUp, the
    // remembered folder follow.
    savePathEdit_->setText(path);
}

// ---- View and layout ----------------------------------------------------------------------

void frmMain::buildMenu() {
    QMenu* application = menuBar()->addMenu(QStringLiteral("&Application"));
    application->setObjectName(QStringLiteral("mnuApplication"));
    // Pictures deleted from the card after download; unticked the camera library's default
    // stands until the user chooses.
    QAction* deleteFromCard =
        application->addAction(QStringLiteral("&Delete Pictures from Card After Download"));
    deleteFromCard->setObjectName(QStringLiteral("mnuDeleteFromCard"));
    deleteFromCard->setCheckable(true);
    deleteFromCard->setChecked(connection_.deleteAfterFetch().value_or(false));
    // triggered is not emitted by setChecked, so showing the state above does not count as the
    // user's choice.
    connect(deleteFromCard, &QAction::triggered, &connection_,
            &CameraConnection::deleteAfterFetchChosen);
    connect(application, &QMenu::aboutToShow, this, [this, deleteFromCard] {
        // Asked each time the menu opens, because the answer can differ from the one at start-up.
        const bool can = connection_.canDeleteAfterFetch();
        deleteFromCard->setEnabled(can);
        deleteFromCard->setToolTip(
            can ? QString() : QStringLiteral("The camera library cannot delete pictures"));
    });
    QAction* keep = application->addAction(QStringLiteral("&Keep Every Shot"));
    keep->setObjectName(QStringLiteral("mnuKeepEveryShot"));
    keep->setCheckable(true);
    // Only a stored 1 ticks the item; other results leave it off. The handler below writes 1 for
    // on and 0 for off to match.
    keep->setChecked(remembered::entry(kKeepName, 0, 2) == 1);
    // Passed on by hand because toggled is not connected yet, which also keeps loading from
    // writing the entry back.
    release_.setKeepEveryShot(keep->isChecked());
    connect(keep, &QAction::toggled, this, [this](bool on) {
        remembered::setEntry(kKeepName, on ? 1 : 0);
        release_.setKeepEveryShot(on);
    });
    QAction* exit = application->addAction(QStringLiteral("E&xit"));
    exit->setObjectName(QStringLiteral("mnuExit"));
    // Closing goes through closeEvent, so this exit runs shutDown just as the window's close
    // button does.
    connect(exit, &QAction::triggered, this, &QWidget::close);
    resize(twips(0, 0, 11010, 10620).size());
}

// ---- Live view ------------------------------------------------------------------------

void frmMain::buildLiveViewMenu() {
    QMenu* menu = menuBar()->addMenu(QStringLiteral("&Live View"));
    // buildFocusRun looks the menu up by this name, so the two must change together.
    menu->setObjectName(QStringLiteral("mnuLive"));
    mnuLiveView_ = menu->addAction(QStringLiteral("&Live View"));
    mnuLiveView_->setObjectName(QStringLiteral("mnuLiveView"));
    mnuLiveView_->setCheckable(true);
    mnuLiveView_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    mnuFocusPeaking_ = menu->addAction(QStringLiteral("Focus &Peaking"));
    mnuFocusPeaking_->setObjectName(QStringLiteral("mnuFocusPeaking"));
    mnuFocusPeaking_->setCheckable(true);
    mnuFocusPeaking_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    mnuFocusSteps_ = menu->addAction(QStringLiteral("Focus &Steps..."));
    mnuFocusSteps_->setObjectName(QStringLiteral("mnuFocusSteps"));
    connect(menu, &QMenu::aboutToShow, this, &frmMain::refreshLiveViewMenu);
    connect(mnuLiveView_, &QAction::triggered, this, [this](bool on) {
        live_.setRunning(on);
        // Qt has already flipped the tick when triggered arrives; the refresh sets it to what live
        // view really does, so a start that failed leaves it unticked.
        refreshLiveViewMenu();
    });
    connect(mnuFocusPeaking_, &QAction::triggered, this, [this](bool on) {
        // An empty optional means peaking is off. Turning it on begins with default settings, and
        // the refresh takes the tick from whether a value is set.
        view_->setPeaking(on ? std::optional<PeakingSettings>(PeakingSettings{}) : std::nullopt);
        refreshLiveViewMenu();
    });
    connect(mnuFocusSteps_, &QAction::triggered, this, [this] {
        liveViewWindow().show();
        // show() does nothing for a window that is already visible, so raise() brings it out from
        // behind the others.
        liveViewWindow().raise();
    });
    connect(&live_, &LiveViewControl::frameShown, view_, &MainView::showLiveFrame);
    connect(&live_, &LiveViewControl::message, view_, &MainView::setStatusText);
    // Live view can also stop without this menu, through a disconnect for example, so the
    // measuring view and the menu follow the signal instead of the click.
    connect(&live_, &LiveViewControl::runningChanged, this, [this](bool running) {
        if (!running) {
            view_->focus().liveViewEnded();
        }
        refreshLiveViewMenu();
    });
    // A release pauses the frames; the shot is shown as always, then live view comes back.
    connect(&release_, &ReleaseControl::releaseStarted, &live_, &LiveViewControl::releaseStarted);
    // Slots run in the order they were connected, and the constructor connected this signal to
    // showPicture first, so the shot is on view before live view hears of it.
    connect(&release_, &ReleaseControl::pictureFetched, &live_, &LiveViewControl::shotShown);
    connect(&connection_, &CameraConnection::cameraLost, this, [this] {
        live_.setRunning(false);
        // Needed even when live view was not running, since losing the camera can change what the
        // items offer.
        refreshLiveViewMenu();
    });
    refreshLiveViewMenu();
}

// An empty reason means the function is available. A reason such as "no camera" disables the first
// item and makes it read "Live View (no camera)". "Focus Steps..." shows its reason too but stays
// enabled, so its window can still be opened. setChecked emits no triggered, so this can be called
// from the items' own handlers.
void frmMain::refreshLiveViewMenu() {
    const QString live = live_.liveViewUnavailable();
    mnuLiveView_->setEnabled(live.isEmpty());
    mnuLiveView_->setChecked(live_.running());
    mnuLiveView_->setText(live.isEmpty() ? QStringLiteral("&Live View")
                                         : QStringLiteral("&Live View (%1)").arg(live));
    mnuFocusPeaking_->setChecked(view_->peaking().has_value());
    const QString drive = live_.focusDriveUnavailable();
    mnuFocusSteps_->setText(drive.isEmpty() ? QStringLiteral("Focus &Steps...")
                                            : QStringLiteral("Focus &Steps... (%1)").arg(drive));
    // Tests the pointer instead of calling liveViewWindow(), which would create the window merely
    // to refresh it.
    if (liveWindow_ != nullptr) {
        liveWindow_->refresh();
    }
}

// Later calls return the same window, which belongs to this one as its parent. It is handed
// *view_, so it cannot be asked for before the constructor has made the view.
frmLiveView& frmMain::liveViewWindow() {
    if (liveWindow_ == nullptr) {
        liveWindow_ = new frmLiveView(live_, run_, *view_, this);
    }
    return *liveWindow_;
}

bool frmMain::focusKey(const QKeyEvent& key) {
    // With live view off, the step keys keep their ordinary meaning in the focused control.
    if (!live_.running()) {
        return false;
    }
    // The sizes are read at every key press, so changed step sizes apply from the next key on. An
    // empty result means the key is not a step key and is left for the control.
    const std::optional<int32_t> steps = stepsForKey(live_.sizes, key.key(), key.modifiers());
    if (!steps) {
        return false;
    }
    live_.step(*steps);
    return true;
}

}  // namespace sharpline

namespace sharpline {

// ---- Find Focus and focus stacks ------------------------------------------------------------

void frmMain::buildFocusRun() {
    auto* menu = menuBar()->findChild<QMenu*>(QStringLiteral("mnuLive"));
    menu->addSeparator();
    mnuFindFocus_ = menu->addAction(QStringLiteral("Find &Focus"));
    mnuFindFocus_->setObjectName(QStringLiteral("mnuFindFocus"));
    mnuFindFocus_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    connect(mnuFindFocus_, &QAction::triggered, this, [this] {
        // An empty answer means there is nothing to report; otherwise the text says why the run
        // could not go ahead and goes to the status bar.
        const QString problem = run_.findFocus();
        if (!problem.isEmpty()) {
            view_->setStatusText(problem);
        }
    });
    connect(&run_, &FocusRun::started, this, [this] {
        // The trend window is asked for first and fetched afterwards; the pointer test covers the
        // case where there is none. This hangs on the run's own signal, so it also serves runs
        // begun outside this menu.
        view_->focus().showFocusTrend();
        if (frmFocusTrend* trend = view_->focus().trendWindow()) {
            trend->showRun(run_);
        }
    });
    connect(&run_, &FocusRun::ended, view_, &MainView::setStatusText);
}

// run_ calls this through the function given in the constructor, so the target reflects the
// figure, area and folder at the moment of the call.
FocusTarget frmMain::focusTarget() const {
    FocusTarget target;
    target.kind = view_->focus().meter().kind();
    const QSize size = view_->ImageDisp()->picture().size();
    // With no picture the size is empty: the test avoids a division by zero, and the area keeps
    // its default value.
    if (!size.isEmpty()) {
        const QRect area = view_->focus().currentArea(size);
        // The area is stored as fractions of the picture, so it does not depend on the pixel size.
        // On a picture of 6000 by 4000, an area at 1500, 1000 measuring 3000 by 2000 becomes 0.25,
        // 0.25, 0.5, 0.5. Without the casts, integer division would turn these into 0.
        target.area =
            QRectF(double(area.x()) / size.width(), double(area.y()) / size.height(),
                   double(area.width()) / size.width(), double(area.height()) / size.height());
    }
    target.saveFolder = savePath();
    return target;
}

}  // namespace sharpline
