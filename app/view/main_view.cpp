/*
 * Builds the main window's picture area with its buttons, slider, status bar, menus and keys, and
 * ties them to the zoom, history, film strip and focus parts. A new picture goes into the
 * scrolling view first, then the peaking marks are drawn for it, and then the focus view is told.
 * A fast timer follows the pointer, so the last place looked at on the picture is known after the
 * pointer leaves it. The zoom window calls back here for its zoom factor, held square and release
 * button.
 */
#include "view/main_view.h"

#include "camera/release_control.h"
#include "focus/focus_meter.h"
#include "focus/focus_series.h"
#include "view/button_pictures.h"
#include "view/cursor_nudge.h"
#include "view/focus_view.h"
#include "view/frmAbout.h"
#include "view/frmFilmStrip.h"
#include "view/frmFocusHistory.h"
#include "view/frmZoomer.h"
#include "view/keyboard_help.h"
#include "view/main_layout.h"
#include "view/night_mode.h"
#include "view/screen_fit.h"
#include "view/scrolling_image.h"
#include "view/window_memory.h"
#include "view/zoom_geometry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>
#include <QWindow>

#include <tuple>

namespace sharpline {
namespace {

void setPicture(QPushButton* button, const QImage& picture) {
    button->setIcon(QIcon(QPixmap::fromImage(picture)));
}

// The name is needed for more than looks: arrange finds the label by it and gives it its place.
QLabel* signLabel(QWidget* parent, const char* name, const QString& text, qreal points) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    QFont font = label->font();
    font.setBold(true);
    font.setPointSizeF(points);
    label->setFont(font);
    return label;
}

}  // namespace

MainView::Platform MainView::systemPlatform() {
    return {makeSystemPointer(), makeScreenGrabber(), makeArrowKeyState()};
}

// The order matters. The widgets exist before FocusView, which is given two of them; focus view,
// night mode and film strip exist before addMenus, which connects to them; arrange comes after the
// controls it looks up by name. The widgets belong to the client, while timers and night mode
// belong to this object.
MainView::MainView(QWidget* client, QMenuBar* menuBar, Platform platform)
    : QObject(client),
      client_(client),
      platform_(std::move(platform)),
      imageDisp_(new ScrollingImage(client)),
      focusCaption_(new QLineEdit(QStringLiteral("Text2"), client)),
      zoomSlider_(new QSlider(Qt::Vertical, client)),
      statusBar_(new QStatusBar(client)),
      panels_{},
      clockTimer_(new QTimer(this)),
      focus_(nullptr) {
    imageDisp_->setObjectName(QStringLiteral("ImageDisp"));
    focusCaption_->setObjectName(QStringLiteral("txtfocuscap"));

    auto* cmdZoom = pictureButton("cmdZoom", QStringLiteral("Zoom In"), magnifierPicture);
    connect(cmdZoom, &QPushButton::clicked, this, &MainView::showFocusZoom);

    signLabel(client, "lblMinus", QStringLiteral("-"), 13.5);
    signLabel(client, "lblPlus", QStringLiteral("+"), 12);
    zoomSlider_->setObjectName(QStringLiteral("ZoomSlider"));
    zoomSlider_->setToolTip(QStringLiteral("Zoom Scale"));
    zoomSlider_->setRange(1, 9);
    // Set before the connection below, so zoomFactor_ does not hear of this value and has to start
    // in step with it by itself.
    zoomSlider_->setValue(5);
    zoomSlider_->setInvertedAppearance(true);  // 1, the weakest, at the top next to "-"
    zoomSlider_->setTickPosition(QSlider::TicksRight);
    zoomSlider_->setFocusPolicy(Qt::NoFocus);
    connect(zoomSlider_, &QSlider::valueChanged, this, [this](int value) {
        zoomFactor_ = value;
        // A zoom window opened later needs no call from here, as its constructor reads the factor
        // itself.
        if (zoomer_ && zoomer_->isVisible()) {
            zoomer_->InvokeZoom();
        }
    });

    struct Position {
        const char* name;
        const char* tip;
        int row;
        int column;
        void (ScrollingImage::*move)();
    };
    const Position positions[] = {
        {"CCentreImage", "Centre Image", 1, 1, &ScrollingImage::centreImage},
        {"CCentreLeft", "Centre left", 1, 0, &ScrollingImage::CentreLeft},
        {"CCentreRight", "Centre right", 1, 2, &ScrollingImage::CentreRight},
        {"cTopLeft", "Move to top left", 0, 0, &ScrollingImage::TopLeft},
        {"cTopRight", "Move to top right", 0, 2, &ScrollingImage::TopRight},
        {"CBottomLeft", "Move to bottom left", 2, 0, &ScrollingImage::BottomLeft},
        {"CBottomRight", "Move to bottom right", 2, 2, &ScrollingImage::BottomRight},
    };
    // Each entry is captured by copy, because pictures_ keeps the drawing function and calls it
    // again long after this table is gone.
    for (const Position& p : positions) {
        auto* button = pictureButton(p.name, QLatin1String(p.tip), [p](Look look) {
            return positionPicture(p.row, p.column, look);
        });
        // These act on mouse-down.
        connect(button, &QPushButton::pressed, imageDisp_, p.move);
        // Ctrl and the digit at the same place on the number pad (7 top left ... 3 bottom right).
        const int digit = (2 - p.row) * 3 + p.column + 1;
        // The top right button has row 0 and column 2, which gives (2 - 0) * 3 + 2 + 1 = 9 and so
        // Ctrl+9. The window is the parent, so the help list finds the shortcut there.
        auto* shortcut =
            new QShortcut(QKeySequence(Qt::CTRL | (Qt::Key_0 + digit)), client->window());
        // This text is what the keyboard help shows beside the key.
        shortcut->setWhatsThis(QLatin1String(p.tip));
        connect(shortcut, &QShortcut::activated, imageDisp_, p.move);
    }
    auto* history =
        pictureButton("CFocusHistory", QStringLiteral("Zoom History Window"), historyPicture);
    connect(history, &QPushButton::pressed, this, &MainView::showFocusHistory);

    statusBar_->setObjectName(QStringLiteral("StatusBar1"));
    // The panels hold the status text, the time and the date, in this order; setStatusText and
    // refreshClock rely on it.
    for (int i = 0; i < 3; ++i) {
        panels_[i] = new QLabel(statusBar_);
        panels_[i]->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        panels_[i]->setMinimumWidth(1440 / 15);
        statusBar_->addWidget(panels_[i]);
    }
    panels_[0]->setText(QStringLiteral("Waiting"));
    // Filled by hand once, as the timer first fires a second from now.
    refreshClock();
    auto* clock = new QTimer(this);
    connect(clock, &QTimer::timeout, this, &MainView::refreshClock);
    clock->start(1000);
    // The focus view asks for the magnified square through a function, so it always gets the zoom
    // window's present state and needs no pointer to a window that may be gone.
    focus_ = new FocusView(
        statusBar_, imageDisp_, [this] { return magnifierSquare(); }, this);

    // The sink takes the focus from the picture view, so the arrow keys never scroll it. It is
    // drawn fully transparent: shown (a hidden widget takes no focus), yet never seen.
    auto* unseen = new QGraphicsOpacityEffect(focusCaption_);
    unseen->setOpacity(0);
    focusCaption_->setGraphicsEffect(unseen);
    // Lets eventFilter pass the focus on to the sink whenever the picture view receives it.
    imageDisp_->installEventFilter(this);

    nightMode_ = new NightMode(this);
    filmStrip_ = new frmFilmStrip(client_->window());
    keepWindowGeometry(filmStrip_);
    connect(filmStrip_, &frmFilmStrip::shotChosen, this, &MainView::showShotAgain);
    connect(&focus_->meter(), &FocusMeter::measured, this, [this](int id) {
        // Only a shot with a file of its own can be shown again; focus.jpg is the newest.
        std::optional<KeptShot> kept = focus_->meter().kept(id);
        if (kept && kept->shot.fileName != kPictureFileName) {
            filmStrip_->addShot(std::move(*kept));
        }
    });
    // Sets the present kind now; the connection below only brings later changes.
    filmStrip_->setKind(focus_->meter().kind());
    connect(&focus_->meter(), &FocusMeter::changed, filmStrip_,
            [this] { filmStrip_->setKind(focus_->meter().kind()); });
    addMenus(menuBar);
    addPanKeys();
    // Runs redrawPictures at once and again at each change of colours, for as long as this object
    // lives.
    followLook(this, [this] { redrawPictures(); });

    clockTimer_->setObjectName(QStringLiteral("Timer3"));
    connect(clockTimer_, &QTimer::timeout, this, [this] {
        if (zoomer_ && zoomer_->isVisible()) {
            // Called for its effect, not its result: each tick hands the pointer's place to spot_,
            // so heldSquare can still find the last place after the pointer has left.
            lookedAt();
        }
        if (!platform_.pointer || !platform_.keys) {
            return;
        }
        // Null means that no window of this application is active, so the arrow keys must not move
        // the pointer.
        if (QApplication::activeWindow() != nullptr) {
            nudgeCursor(*platform_.pointer, *platform_.keys, cursorStep_);
        } else {
            // The keys belong to another program: read only to forget presses made there.
            for (const ArrowKey key :
                 {ArrowKey::Left, ArrowKey::Up, ArrowKey::Right, ArrowKey::Down}) {
                platform_.keys->read(key);
            }
        }
    });
    clockTimer_->start(10);

    // From here on each resize of the client places the controls again; the call below does it for
    // the present size.
    client_->installEventFilter(this);
    arrange();
    // First shown at its design place with the design inner area below the menu bar, where
    // every control of the right-hand column clears the status bar.
    QWidget* window = client_->window();
    // 60 / 15 and 660 / 15 put the window at (4, 44).
    window->move(60 / 15, 660 / 15);
    if (window != client_) {
        const int menuHeight = menuBar != nullptr ? menuBar->sizeHint().height() : 0;
        // The menu bar takes its height from the window, so it is added to keep the inner area at
        // its design size of 734 x 708.
        window->resize(MainLayout::kDesignInner + QSize(0, menuHeight));
        auto* fitter = new ScreenFitter(window);
        fitter->fitNow();
    }
}

// Adds the keys that page the picture and those that change the zoom factor. They are QShortcut
// objects on the window, so they work whichever of its widgets has the focus.
void MainView::addPanKeys() {
    struct PanKey {
        Qt::Key key;
        int across;
        int down;
        const char* does;
    };
    // The two numbers are steps across and down: -1 is left or up, 1 is right or down.
    const PanKey keys[] = {{Qt::Key_PageUp, 0, -1, "Picture up by a screen"},
                           {Qt::Key_PageDown, 0, 1, "Picture down by a screen"},
                           {Qt::Key_Home, -1, 0, "Picture left by a screen"},
                           {Qt::Key_End, 1, 0, "Picture right by a screen"}};
    for (const PanKey& pan : keys) {
        auto* shortcut = new QShortcut(QKeySequence(pan.key), client_->window());
        shortcut->setWhatsThis(QLatin1String(pan.does));
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, imageDisp_,
                [this, pan] { imageDisp_->pageBy(pan.across, pan.down); });
    }
    // A line edit claims Home and End for its text cursor; the filter stops that, so the shortcuts
    // above receive them.
    focusCaption_->installEventFilter(this);

    // The magnifier's zoom, one step stronger or weaker.
    for (const auto& [key, step, does] : {std::tuple{Qt::Key_Plus, 1, "Magnifier stronger"},
                                          std::tuple{Qt::Key_Minus, -1, "Magnifier weaker"}}) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | key), client_->window());
        shortcut->setWhatsThis(QLatin1String(does));
        // The slider itself limits the value to 1 to 9, so a step past either end changes nothing.
        // A real change reaches zoomFactor_ through valueChanged, the same way as a drag.
        connect(shortcut, &QShortcut::activated, zoomSlider_,
                [this, step = step] { zoomSlider_->setValue(zoomSlider_->value() + step); });
    }
}

void MainView::addMenus(QMenuBar* menuBar) {
    // The menu bar is optional; without one, the buttons and the QShortcut keys still work.
    if (menuBar == nullptr) {
        return;
    }
    // "About" goes first in the window's "&Application" menu, above "E&xit".
    auto* application = menuBar->findChild<QMenu*>(QStringLiteral("mnuApplication"));
    // The menu is shared with whoever made it first; it is created here only when the bar has none
    // by that name.
    if (application == nullptr) {
        application = menuBar->addMenu(QStringLiteral("&Application"));
        application->setObjectName(QStringLiteral("mnuApplication"));
    }
    auto* about = new QAction(QStringLiteral("About"), application);
    about->setObjectName(QStringLiteral("mnuAbout"));
    const QList<QAction*> existing = application->actions();
    // Inserting before a null action appends, which covers an empty menu.
    application->insertAction(existing.isEmpty() ? nullptr : existing.first(), about);
    connect(about, &QAction::triggered, this, &MainView::showAbout);

    QMenu* view = menuBar->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("mnuView"));
    QAction* historyItem = view->addAction(QStringLiteral("&Focus History"));
    historyItem->setObjectName(QStringLiteral("mnuFocusHistory"));
    historyItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    connect(historyItem, &QAction::triggered, this, &MainView::showFocusHistory);
    QAction* zoom = view->addAction(QStringLiteral("Focus &Zoom"));
    zoom->setObjectName(QStringLiteral("mnuFocusZoom"));
    zoom->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    connect(zoom, &QAction::triggered, this, &MainView::showFocusZoom);
    QAction* strip = view->addAction(QStringLiteral("Film &Strip"));
    strip->setObjectName(QStringLiteral("mnuFilmStrip"));
    connect(strip, &QAction::triggered, this, [this] {
        filmStrip_->show();
        filmStrip_->raise();
    });
    // Page keys move the picture; with Ctrl they page through the shots, also from the strip.
    for (const auto& [name, text, key, by] :
         {std::tuple{"mnuOlderShot", "&Older Kept Shot", Qt::Key_PageUp, -1},
          std::tuple{"mnuNewerShot", "Ne&wer Kept Shot", Qt::Key_PageDown, 1}}) {
        QAction* stepItem = view->addAction(QLatin1String(text));
        stepItem->setObjectName(QLatin1String(name));
        stepItem->setShortcut(QKeySequence(Qt::CTRL | key));
        // The film strip is a window of its own, where a shortcut limited to the main window would
        // not fire.
        stepItem->setShortcutContext(Qt::ApplicationShortcut);
        connect(stepItem, &QAction::triggered, filmStrip_,
                [this, by = by] { filmStrip_->step(by); });
    }
    focus_->addMenuItems(view);
    view->addSeparator();
    QAction* night = view->addAction(QStringLiteral("&Night Mode"));
    night->setObjectName(QStringLiteral("mnuNightMode"));
    night->setCheckable(true);
    // Set before the connection below, so taking over the present state does not call setOn.
    night->setChecked(nightMode_->isOn());
    night->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    connect(night, &QAction::toggled, nightMode_, &NightMode::setOn);

    QMenu* help = menuBar->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    QAction* keys = help->addAction(QStringLiteral("&Keyboard Shortcuts"));
    keys->setObjectName(QStringLiteral("mnuKeyboardShortcuts"));
    keys->setShortcut(QKeySequence(Qt::Key_F1));
    connect(keys, &QAction::triggered, this, [this] { showKeyboardShortcuts(client_->window()); });
}

// Makes a button whose picture depends on the look. The drawing function is called once for the
// present look and then stored, so redrawPictures can call it again when the look changes.
QPushButton* MainView::pictureButton(const char* name, const QString& tip,
                                     std::function<QImage(Look)> draw) {
    auto* button = new QPushButton(client_);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(tip);
    const QImage picture = draw(currentLook());
    setPicture(button, picture);
    button->setIconSize(picture.size());
    // Keeps a click from taking the focus away from the sink.
    button->setFocusPolicy(Qt::NoFocus);
    pictures_.push_back({button, std::move(draw)});
    return button;
}

void MainView::redrawPictures() {
    const Look look = currentLook();
    // The icon size is left alone, so a button that arrange has made smaller keeps its size
    // through a change of look.
    for (const auto& [button, draw] : pictures_) {
        setPicture(button, draw(look));
    }
}

// The zoom and history windows are children of the main window, not of this object, and the zoom
// window holds references to this object and its platform parts. They are deleted here, while
// those still exist.
MainView::~MainView() {
    closeWindows();
}

// Handles three cases: a resized client is laid out again, focus given to the picture goes to the
// sink, and the sink's claim on Home and End is stopped. Apart from that last case the events go
// on to their widgets.
bool MainView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == client_ && event->type() == QEvent::Resize) {
        arrange();
    } else if (watched == imageDisp_ && event->type() == QEvent::FocusIn) {
        focusCaption_->setFocus(Qt::OtherFocusReason);
    } else if (watched == focusCaption_ && event->type() == QEvent::ShortcutOverride) {
        // The focus sink is no text anyone edits: Home and End move the picture.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Home || key == Qt::Key_End) {
            return true;  // left unaccepted, so the window's shortcut runs
        }
    }
    return QObject::eventFilter(watched, event);
}

void MainView::arrange() {
    for (const auto& [name, rect] : MainLayout::arrange(client_->size())) {
        // Only direct children are searched, so a widget of the same name deeper down is not
        // moved. A name without a widget is skipped.
        if (auto* widget = client_->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly)) {
            widget->setGeometry(rect);
            // A column drawn together for a low window keeps its pictures whole.
            if (auto* button = qobject_cast<QPushButton*>(widget);
                button && !button->icon().isNull()) {
                // actualSize never returns more than the icon's own size, so pictures shrink with
                // the button but are not blown up.
                button->setIconSize(button->icon().actualSize(rect.size()));
            }
        }
    }
}

void MainView::refreshClock() {
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale;
    panels_[1]->setText(locale.toString(now.time(), QLocale::ShortFormat));
    panels_[2]->setText(locale.toString(now.date(), QLocale::ShortFormat));
}

void MainView::setStatusText(const QString& text) {
    panels_[0]->setText(text);
}

// Shows a new picture file at the scroll position of the one before, so the same detail stays in
// sight from shot to shot. When the file can't be shown it returns false before the marks, the
// focus view or the history are touched.
bool MainView::showPicture(const QString& path) {
    // Read before SetImage, since the position must be the one the old picture was left at.
    const int h = imageDisp_->getHPosition();
    const int v = imageDisp_->getVPosition();
    if (!imageDisp_->SetImage(path)) {
        return false;  // nothing new to show or to keep
    }
    imageDisp_->restorePosition(h, v);
    // The marks are computed from the picture now in the view, so this has to follow SetImage.
    applyPeaking();
    focus_->pictureShown(path);
    // The history grows only while both windows are visible, as its snapshot is taken from the
    // zoom window.
    if (zoomer_ && zoomer_->isVisible() && history_ && history_->isVisible()) {
        history_->raise();
        // The snapshot copies the screen: the new picture must be painted there first, not
        // merely scheduled.
        imageDisp_->repaint();
        history_->updateHistory();
    }
    return true;
}

// Works like showPicture, but tells the focus view that this is an earlier shot and adds nothing
// to the history. Success and failure are both reported in the status panel.
bool MainView::showShotAgain(const KeptShot& shot) {
    const int h = imageDisp_->getHPosition();
    const int v = imageDisp_->getVPosition();
    const QString name = QFileInfo(shot.path).fileName();
    if (!imageDisp_->SetImage(shot.path)) {
        setStatusText(QStringLiteral("%1 can no longer be read").arg(name));
        return false;
    }
    imageDisp_->restorePosition(h, v);
    applyPeaking();
    focus_->shotShownAgain(shot);
    setStatusText(QStringLiteral("Showing %1").arg(name));
    return true;
}

// Keeps the scroll position like showPicture. Neither the history nor the status text changes, as
// frames may follow one another quickly.
void MainView::showLiveFrame(const QImage& frame) {
    const int h = imageDisp_->getHPosition();
    const int v = imageDisp_->getVPosition();
    if (!imageDisp_->showPicture(frame)) {
        return;
    }
    imageDisp_->restorePosition(h, v);
    applyPeaking();
    focus_->liveFrameShown(frame);
}

void MainView::setPeaking(std::optional<PeakingSettings> peaking) {
    // An empty value turns the marks off: applyPeaking then sets a null overlay. The settings are
    // kept and used again for each later picture.
    peaking_ = std::move(peaking);
    applyPeaking();
}

// The marks are drawn over the view only: the picture and its file stay as they are.
void MainView::applyPeaking() {
    imageDisp_->setOverlay(peaking_ ? FocusPeaking::overlay(imageDisp_->picture(), *peaking_)
                                    : QImage());
}

frmZoomer* MainView::zoomWindow() const {
    return zoomer_.data();
}
frmFocusHistory* MainView::historyWindow() const {
    return history_.data();
}

void MainView::showFocusHistory() {
    if (!history_) {
        // The zoom window is handed over as a function because it is deleted when closed and a new
        // one may take its place while the history stays open.
        history_ = new frmFocusHistory([this] { return zoomer_.data(); }, client_->window());
        keepWindowGeometry(history_);
        focus_->attachHistory(history_);
    }
    history_->show();
    history_->raise();
}

// Opens the zoom window, or shows the one that exists. A new one takes its size from the zoom
// factor in its constructor, so no InvokeZoom is needed here.
void MainView::showFocusZoom() {
    if (history_ && history_->isVisible()) {
        history_->raise();
    }
    if (!zoomer_) {
        zoomer_ = new frmZoomer(*this, *platform_.pointer, *platform_.grabber, client_->window());
        keepWindowGeometry(zoomer_);
    }
    zoomer_->show();
}

void MainView::showAbout() {
    auto* about = new frmAbout(client_->window());
    about->show();
}

// Turns the pointer's screen position into a picture position and tests it against the part now in
// view, so a place scrolled out of sight does not count.
bool MainView::pointerOnPicture() const {
    return platform_.pointer &&
           imageDisp_->shownPart().contains(imageDisp_->pictureAt(platform_.pointer->position()));
}

// Returns the picture place last looked at and updates it on the way, so a call also changes
// spot_. Without a pointer device the stored place is returned as it is.
std::optional<QPoint> MainView::lookedAt() {
    if (!platform_.pointer) {
        return spot_.spot();
    }
    // Comes before follow, so the new place is judged with the size of the picture now shown.
    spot_.pictureSized(imageDisp_->picture().size());
    return spot_.follow(imageDisp_->pictureAt(platform_.pointer->position()),
                        imageDisp_->shownPart());
}

// Gives the square under the zoom window in screen coordinates, or nothing while that window is
// closed or hidden, or before any place is known.
std::optional<QRect> MainView::magnifierSquare() {
    if (!zoomer_ || !zoomer_->isVisible()) {
        return std::nullopt;
    }
    const std::optional<QPoint> spot = lookedAt();
    if (!spot) {
        return std::nullopt;
    }
    // The magnifier's side is in picture pixels; on a scaled screen fewer screen pixels.
    const int side = zoomer_->sourceSize();
    // A side of 64 at a pixel ratio of 2 covers 32 screen pixels; the limit of 1 keeps the square
    // from being empty.
    const int onScreen = std::max(1, qRound(side / imageDisp_->pixelRatio()));
    return QRect(sourceCorner(imageDisp_->globalOf(*spot), onScreen), QSize(onScreen, onScreen));
}

// Supplies the picture for a snapshot taken while the pointer is elsewhere, for example on the
// release button. With the pointer on the picture, or with no picture loaded, it returns nothing
// and frmZoomer::snapshot uses its own view.
std::optional<QImage> MainView::heldSquare(int side) {
    const std::optional<QPoint> spot = lookedAt();
    const QImage& picture = imageDisp_->picture();
    if (pointerOnPicture() || picture.isNull()) {
        return std::nullopt;
    }
    // Never looked at the picture yet: the middle of what is measured.
    const QPoint centre = spot ? *spot : focus_->currentArea(picture.size()).center();
    // Here the side stays in picture pixels, as the copy is made from the picture and not from the
    // screen. Where the square reaches past the picture's edge, QImage::copy fills the rest with
    // zero pixels.
    return picture.copy(QRect(sourceCorner(centre, side), QSize(side, side)));
}

// Can be called with any of the windows already closed, since deleting a null pointer does
// nothing.
void MainView::closeWindows() {
    focus_->closeWindows();
    delete zoomer_.data();
    delete history_.data();
}

QWidget* MainView::releaseButton() const {
    // Looked up by name at each call; the result is null when the window has no such button, and
    // frmZoomer checks for that.
    return client_->window()->findChild<QWidget*>(QStringLiteral("cmdQuickRelease"));
}

void MainView::QuickRelease() {
    // The action is set from outside and may be empty; the call then does nothing.
    if (quickRelease) {
        quickRelease();
    }
}

}  // namespace sharpline
