/*
 * Builds the main window's controls and passes user actions to connection_ and release_, which
 * steer the window in return through the CameraPanel and ReleasePanel overrides. The constructor
 * makes the widgets, startUp then starts the SDK and sets the first values, and shutDown ends the
 * session when the window closes or startUp fails. Setting choices travel by signals, while
 * presses on the two release buttons and the space bar are caught in eventFilter ahead of the
 * widgets. The enabled state of the controls is shared state: both the filter and the release
 * kinds depend on it.
 */
#include "frmMain.h"

#include "camera/camera_session.h"
#include "camera/camera_settings.h"
#include "camera/design_units.h"
#include "frmCamSelect.h"
#include "platform/message_box.h"
#include "view/main_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <algorithm>

namespace sharpline {
namespace {

// Takes a fractional size because the design uses sizes such as 8.25 points, which the
// whole-number setPointSize could not hold.
QFont designFont(qreal points, bool bold) {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QGroupBox* makeFrame(QWidget* parent, const char* name, const QString& caption, QRect place) {
    auto* frame = new QGroupBox(caption, parent);
    frame->setObjectName(QLatin1String(name));
    frame->setGeometry(place);
    frame->setStyleSheet(QStringLiteral("QGroupBox { font: bold 9.75pt \"MS Sans Serif\"; }"));
    return frame;
}

// The font is set before measuring, since the metrics follow the label's current font. A place 25
// pixels wide with text 40 pixels wide becomes 42 wide; a place that is already large enough keeps
// its size. The left and top edges stay put, so growth goes right and down.
QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, QRect place, QFont font,
                  Qt::Alignment alignment) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(font);
    // The design font may be replaced by a wider one: the label grows to its text as drawn.
    const QFontMetrics metrics = label->fontMetrics();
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
    // from showing a setting that the camera has not reported.
    list->setCurrentIndex(-1);
    list->setToolTip(tip);
    list->setGeometry(place);
    return list;
}

}  // namespace

// connection_ and release_ receive this window as their panel while the control pointers are still
// null, so the panel functions that touch controls may be called only after the build functions
// have run. setConnectedControls needs both frames, as it reaches into each of them. The
// application-wide event filter goes in last, when the buttons it compares against exist.
frmMain::frmMain(CameraSession& session, MessageBox& boxes, QWidget* parent)
    : QMainWindow(parent),
      session_(session),
      boxes_(boxes),
      connection_(session, boxes, *this),
      dialogRunner_([](frmCamSelect& dialog) { dialog.exec(); }),
      release_(boxes, connection_, *this) {
    setObjectName(QStringLiteral("frmMain"));
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralWidget"));
    setCentralWidget(central);
    buildMenu();
    buildReleaseFrame();
    buildCameraFrame();
    view_ = new MainView(central, menuBar(), iZoomFactor, cursorStep_);
    view_->quickRelease = [this] { release_.QuickRelease(); };
    connect(&release_, &ReleaseControl::pictureFetched, view_, &MainView::showPicture);
    qApp->installEventFilter(this);
}

// Does not run shutDown; closeEvent and a failed startUp do that.
frmMain::~frmMain() = default;

// ---- Start-up and shut-down ---------------------------------------------------------------

bool frmMain::startUp() {
    cursorStep_ = 1;
    setWindowTitle(QStringLiteral("Kelvo Sharpline v%1.%2.%3")
                       .arg(SHARPLINE_VERSION_MAJOR)
                       .arg(SHARPLINE_VERSION_MINOR)
                       .arg(SHARPLINE_VERSION_PATCH));
    // The slider stands at its minimum of 1 until now, so this is a real change: valueChanged
    // fires and writes "8" into Text1_, which was blank.
    Slider1_->setValue(8);
    iZoomFactor = 5;

    const QXStatus status = connection_.startSdk();
    bool bitmapMade = false;
    if (status == QX_OK) {
        bitmapMade = CreateWorkBitmap();
    }
    if (bitmapMade) {
        setConnectedControls(false);
        // Ticked while disabled, so the click handling is run by hand.
        chkRelFullSize_->setChecked(true);
        ApplyReleaseDataKind();
        txtSavePath_->setText(defaultSaveFolder());
        return true;
    }
    if (status != QX_OK) {
        connection_.showCommunicationError(status);
    }
    // A failed SDK start shows two boxes, the communication error and then this one; a failed
    // bitmap shows this one alone.
    boxes_.show(QStringLiteral("API Error"), MessageIcon::Critical, QStringLiteral("Error"));
    shutDown();
    return false;
}

void frmMain::shutDown() {
    if (shutDown_) {
        return;
    }
    // Set before any of the work, so a second call returns at once, even one that arrives while
    // the disconnect below is still running.
    shutDown_ = true;
    // The same click handler serves both captions of the button, so it is run only while
    // connected. Disconnecting comes before finishSdk because the camera connection depends on the
    // SDK.
    if (connection_.connected()) {
        cmdCamera_Click();
    }
    connection_.finishSdk();
    workBitmap_.reset();
    view_->closeWindows();
}

void frmMain::closeEvent(QCloseEvent* event) {
    shutDown();
    event->accept();
}

// The start-up bitmap is never drawn into; making it checks the image library works.
bool frmMain::CreateWorkBitmap() {
    QImage bitmap(320, 240, QImage::Format_RGB888);
    if (bitmap.isNull()) {
        return false;
    }
    workBitmap_ = std::move(bitmap);
    return true;
}

// ---- Camera connection and settings -------------------------------------------------------

void frmMain::buildCameraFrame() {
    Frame3_ = makeFrame(centralWidget(), "Frame3", QStringLiteral("Camera Information"),
                        twips(5160, 0, 5775, 1935));
    cmdCamera_ = makeButton(Frame3_, "cmdCamera", QStringLiteral("Connect"),
                            QStringLiteral("Connect to your Camera"), twips(240, 360, 1335, 300));
    connect(cmdCamera_, &QPushButton::clicked, this, &frmMain::cmdCamera_Click);

    txtInformation_ = new QPlainTextEdit(Frame3_);
    txtInformation_->setObjectName(QStringLiteral("txtInformation"));
    txtInformation_->setGeometry(twips(2400, 240, 3135, 1575));
    txtInformation_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtInformation_->setFont(designFont(8.25, false));

    const QFont labelFont = designFont(8.25, true);
    makeLabel(Frame3_, "Label4", QStringLiteral("Quality/Size:"), twips(120, 720, 1215, 255),
              labelFont, Qt::AlignRight);
    lbQualitySize_ =
        makeList(Frame3_, "lbQualitySize", qualitySizeEntries(),
                 QStringLiteral("Set Image Quality & Size"), twips(240, 960, 1815, 315));
    // A choice goes to the connection, which shows what the camera then has.
    connect(lbQualitySize_, &QComboBox::activated, &connection_,
            &CameraConnection::qualitySizeChosen);
    // The activated signal is emitted for a user's choice only, so the index set here by the
    // settings model is not sent back to the connection as a new choice. The shutter list below
    // relies on the same rule.
    connect(&connection_.settings(), &SettingsModel::qualityEntryChanged, lbQualitySize_,
            &QComboBox::setCurrentIndex);
    makeLabel(Frame3_, "Label1", QStringLiteral("Tv:"), twips(120, 1305, 375, 255), labelFont,
              Qt::AlignRight);
    lbShutterSpeed_ =
        makeList(Frame3_, "lbShutterSpeed", shutterSpeedEntries(),
                 QStringLiteral("Set Camera Shutter Speed"), twips(240, 1500, 1935, 315));
    connect(lbShutterSpeed_, &QComboBox::activated, &connection_,
            &CameraConnection::shutterSpeedChosen);
    connect(&connection_.settings(), &SettingsModel::shutterEntryChanged, lbShutterSpeed_,
            &QComboBox::setCurrentIndex);
}

void frmMain::cmdCamera_Click() {
    connection_.connectClicked();
}

// The result of the dialog run is not looked at: the outcome reaches the caller through selected
// alone. When load fails, its error box has been shown and selected is left untouched.
void frmMain::runCameraSelection(QXDeviceRecord& selected) {
    frmCamSelect dialog(session_, boxes_, selected, this);
    if (dialog.load()) {
        dialogRunner_(dialog);
    }
}

// information_ keeps the text exactly as given, for informationText, while the text box gets a
// copy without carriage returns: "A\r\nB" is shown as "A\nB".
void frmMain::setInformation(const QString& text) {
    information_ = text;
    QString shown = text;
    txtInformation_->setPlainText(shown.remove(QLatin1Char('\r')));
}

// Disconnecting also clears the information text; connecting leaves it for others to fill. The
// release kinds are reapplied last because they depend on the enabled states set just above. The
// "Start Timer" button is not handled here but through setStartTimerEnabled.
void frmMain::setConnectedControls(bool enabled) {
    cmdCamera_->setText(enabled ? QStringLiteral("Disconnect") : QStringLiteral("Connect"));
    if (!enabled) {
        setInformation(QString());
    }
    chkRelThumbnail_->setEnabled(enabled);
    chkRelFullSize_->setEnabled(enabled);
    cmdQuickRelease_->setEnabled(enabled);
    ApplyReleaseDataKind();
}

// A disabled widget does not take the focus, so the button has to be enabled before this call.
void frmMain::focusReleaseButton() {
    cmdQuickRelease_->setFocus();
}

// ---- Release controls ---------------------------------------------------------------------

void frmMain::buildReleaseFrame() {
    Frame1_ =
        makeFrame(centralWidget(), "Frame1", QStringLiteral("Release"), twips(120, 0, 4815, 1935));
    // "Release" and "Start Timer" act on mouse-down (see eventFilter).
    cmdQuickRelease_ =
        makeButton(Frame1_, "cmdQuickRelease", QStringLiteral("Release"),
                   QStringLiteral("Press to activate shutter. (space bar is shortcut key)"),
                   twips(3480, 360, 1215, 495));
    const QFont plain = designFont(8.25, false);
    chkRelThumbnail_ = new QCheckBox(QStringLiteral("Thumnail"), Frame1_);
    chkRelThumbnail_->setObjectName(QStringLiteral("chkRel0"));
    chkRelThumbnail_->setGeometry(twips(240, 360, 1575, 255));
    chkRelThumbnail_->setFont(plain);
    chkRelFullSize_ = new QCheckBox(QStringLiteral("Full Size"), Frame1_);
    chkRelFullSize_->setObjectName(QStringLiteral("chkRel1"));
    chkRelFullSize_->setGeometry(twips(240, 600, 1575, 255));
    chkRelFullSize_->setFont(plain);
    connect(chkRelThumbnail_, &QCheckBox::clicked, this, &frmMain::ApplyReleaseDataKind);
    connect(chkRelFullSize_, &QCheckBox::clicked, this, &frmMain::ApplyReleaseDataKind);

    makeLabel(Frame1_, "Label3", QStringLiteral("Interval (secs)"), twips(480, 960, 1575, 375),
              designFont(12, false), Qt::AlignLeft);
    Text1_ = new QLineEdit(Frame1_);
    Text1_->setObjectName(QStringLiteral("Text1"));
    Text1_->setReadOnly(true);
    Text1_->setAlignment(Qt::AlignRight);
    Text1_->setFont(designFont(12, true));
    Text1_->setGeometry(twips(2160, 960, 495, 375));
    Slider1_ = new QSlider(Qt::Horizontal, Frame1_);
    Slider1_->setObjectName(QStringLiteral("Slider1"));
    // The range is set before valueChanged is connected, so it leaves the number field blank until
    // startUp moves the slider.
    Slider1_->setRange(1, 15);
    Slider1_->setToolTip(QStringLiteral("Number of seconds between images"));
    Slider1_->setGeometry(twips(120, 1320, 2655, 375));
    connect(Slider1_, &QSlider::valueChanged, this,
            [this](int value) { Text1_->setText(QString::number(value)); });
    cmdRelease_ = makeButton(Frame1_, "cmdRelease", QStringLiteral("Start Timer"),
                             QStringLiteral("Start taking exposures based on the interval setting"),
                             twips(3480, 1080, 1215, 495));

    // The save-path controls sit in the frame's free space (their design place lies below the
    // frame's edge, out of reach): the path beside the release kinds, "Browse..." under
    // "Start Timer".
    makeLabel(Frame1_, "Label2", QStringLiteral("file save path:"), twips(1890, 315, 1335, 255),
              plain, Qt::AlignLeft);
    txtSavePath_ = new QLineEdit(Frame1_);
    txtSavePath_->setObjectName(QStringLiteral("txtSavePath"));
    txtSavePath_->setGeometry(twips(1890, 570, 1530, 270));
    txtSavePath_->setFont(plain);
    connect(txtSavePath_, &QLineEdit::textChanged, txtSavePath_, &QWidget::setToolTip);
    auto* browse = makeButton(Frame1_, "cmdBrowse", QStringLiteral("Browse..."), QString(),
                              twips(3480, 1620, 855, 255));
    connect(browse, &QPushButton::clicked, this, [this] { release_.browse(); });

    Timer2_ = new QTimer(this);
    Timer2_->setObjectName(QStringLiteral("Timer2"));
    // The timer is only prepared here; it does not run until setIntervalTimer starts it.
    Timer2_->setInterval(0);
    connect(Timer2_, &QTimer::timeout, this, [this] { release_.intervalTick(); });
}

// A box counts only when it is both ticked and enabled. After startUp "Full Size" is ticked but
// disabled, so false and false are passed; once setConnectedControls(true) has run, the same tick
// gives false and true. Code that changes a tick with setChecked must call this itself, because
// that does not emit clicked.
void frmMain::ApplyReleaseDataKind() {
    release_.ApplyReleaseDataKind(chkRelThumbnail_->isChecked() && chkRelThumbnail_->isEnabled(),
                                  chkRelFullSize_->isChecked() && chkRelFullSize_->isEnabled());
}

// Installed on the application, so it also sees events of other windows and dialogs, and has to
// pick out its own. The action runs before the widget handles the event; returning true then
// withholds the event from the widget, while the call at the end lets it through so that a button
// still draws itself pressed.
bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        const int boxes = boxes_.shownCount();
        bool acted = false;
        // The filter runs before Qt drops mouse events for disabled widgets, so the enabled state
        // must be tested here.
        if (watched == cmdQuickRelease_ && cmdQuickRelease_->isEnabled()) {
            release_.releasePressed();
            acted = true;
        } else if (watched == cmdRelease_ && cmdRelease_->isEnabled()) {
            release_.intervalPressed();
            acted = true;
        }
        // A box shown meanwhile took the mouse, so the button would never see the release and
        // would stay drawn pressed: it does not get the press at all.
        if (acted && boxes_.shownCount() != boxes) {
            return true;
        }
    } else if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        // A key event visits the widget it was sent to and then its parents: act on the first
        // visit only, which is the focus widget, or the window itself when nothing has focus.
        auto* widget = static_cast<QWidget*>(watched);
        QWidget* focus = QApplication::focusWidget();
        if (focus == nullptr || focus->window() != this) {
            focus = this;
        }
        // The order of the tests matters: spaceTyped acts on the key, so it is reached only for a
        // space on its first visit within this window. Keys typed in a dialog fail the window
        // test, even though focus was replaced by this window above.
        if (widget == focus && widget->window() == this &&
            static_cast<QKeyEvent*>(event)->text() == QLatin1String(" ") && release_.spaceTyped()) {
            // The focus has moved to "Release": a button that got the press now would never get
            // the key's release and would stay drawn pressed. Text fields still take the space.
            if (qobject_cast<QAbstractButton*>(widget) != nullptr) {
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// The button itself holds this state; there is no separate flag that could disagree with what the
// user sees or with the test in eventFilter.
bool frmMain::releaseEnabled() const {
    return cmdQuickRelease_->isEnabled();
}

void frmMain::setReleaseEnabled(bool enabled) {
    cmdQuickRelease_->setEnabled(enabled);
}

void frmMain::setStartTimerEnabled(bool enabled) {
    cmdRelease_->setEnabled(enabled);
}

void frmMain::setStartTimerCaption(const QString& caption) {
    cmdRelease_->setText(caption);
}

void frmMain::setConnectEnabled(bool enabled) {
    cmdCamera_->setEnabled(enabled);
}

// Whole seconds from 1 to 15, whereas setIntervalTimer takes milliseconds, so an interval of 8
// must come back as 8000.
int frmMain::intervalSeconds() const {
    return Slider1_->value();
}

// An interval of 0 leaves the timer idle even when it is enabled.
void frmMain::setIntervalTimer(int intervalMs, bool enabled) {
    Timer2_->setInterval(intervalMs);
    // A QTimer with an interval of 0 would fire on every pass of the event loop and call
    // intervalTick without pause, hence the test for a positive value.
    if (enabled && intervalMs > 0) {
        // Starting a timer that already runs restarts its countdown: a call with 8000 made 3
        // seconds into a wait puts the next tick 8 seconds after the call.
        Timer2_->start();
    } else {
        Timer2_->stop();
    }
}

void frmMain::setStatusText(const QString& text) {
    view_->setStatusText(text);
}

QString frmMain::savePath() const {
    return txtSavePath_->text();
}

// The change also updates the field's tool tip through textChanged, so a path too long for the
// narrow field can still be read in full.
void frmMain::setSavePath(const QString& path) {
    txtSavePath_->setText(path);
}

// ---- View and layout ----------------------------------------------------------------------

void frmMain::buildMenu() {
    QMenu* application = menuBar()->addMenu(QStringLiteral("&Application"));
    application->setObjectName(QStringLiteral("mnuApplication"));
    QAction* exit = application->addAction(QStringLiteral("E&xit"));
    exit->setObjectName(QStringLiteral("mnuExit"));
    // Leaving by the menu goes through close and so through closeEvent, which gives it the same
    // shutDown as the window's own close button.
    connect(exit, &QAction::triggered, this, &QWidget::close);
    resize(twips(0, 0, 11010, 10620).size());
}

}  // namespace sharpline
