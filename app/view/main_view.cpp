#include "view/main_view.h"

#include "view/button_pictures.h"
#include "view/cursor_nudge.h"
#include "view/focus_view.h"
#include "view/frmAbout.h"
#include "view/frmFocusHistory.h"
#include "view/frmZoomer.h"
#include "view/main_layout.h"
#include "view/scrolling_image.h"
#include "view/zoom_geometry.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>
#include <QWindow>

namespace sharpline {
namespace {

QPushButton* pictureButton(QWidget* parent, const char* name, const QString& tip,
                           const QImage& picture) {
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(tip);
    button->setIcon(QIcon(QPixmap::fromImage(picture)));
    button->setIconSize(picture.size());
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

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

    auto* cmdZoom = pictureButton(client, "cmdZoom", QStringLiteral("Zoom In"), magnifierPicture());
    connect(cmdZoom, &QPushButton::clicked, this, &MainView::showFocusZoom);

    signLabel(client, "lblMinus", QStringLiteral("-"), 13.5);
    signLabel(client, "lblPlus", QStringLiteral("+"), 12);
    zoomSlider_->setObjectName(QStringLiteral("ZoomSlider"));
    zoomSlider_->setToolTip(QStringLiteral("Zoom Scale"));
    zoomSlider_->setRange(1, 9);
    zoomSlider_->setValue(5);
    zoomSlider_->setInvertedAppearance(true);  // 1, the weakest, at the top next to "-"
    zoomSlider_->setTickPosition(QSlider::TicksRight);
    zoomSlider_->setFocusPolicy(Qt::NoFocus);
    connect(zoomSlider_, &QSlider::valueChanged, this, [this](int value) {
        zoomFactor_ = value;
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
    for (const Position& p : positions) {
        auto* button =
            pictureButton(client, p.name, QLatin1String(p.tip), positionPicture(p.row, p.column));
        // These act on mouse-down.
        connect(button, &QPushButton::pressed, imageDisp_, p.move);
    }
    auto* history = pictureButton(client, "CFocusHistory", QStringLiteral("Zoom History Window"),
                                  historyPicture());
    connect(history, &QPushButton::pressed, this, &MainView::showFocusHistory);

    statusBar_->setObjectName(QStringLiteral("StatusBar1"));
    for (int i = 0; i < 3; ++i) {
        panels_[i] = new QLabel(statusBar_);
        panels_[i]->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        panels_[i]->setMinimumWidth(1440 / 15);
        statusBar_->addWidget(panels_[i]);
    }
    panels_[0]->setText(QStringLiteral("Waiting"));
    refreshClock();
    auto* clock = new QTimer(this);
    connect(clock, &QTimer::timeout, this, &MainView::refreshClock);
    clock->start(1000);
    focus_ = new FocusView(
        statusBar_, imageDisp_, [this] { return magnifierSquare(); }, this);

    // The sink lies on top of the release frame and takes the focus from the picture view, so the
    // arrow keys never scroll it.
    focusCaption_->raise();
    imageDisp_->installEventFilter(this);

    addMenus(menuBar);

    clockTimer_->setObjectName(QStringLiteral("Timer3"));
    connect(clockTimer_, &QTimer::timeout, this, [this] {
        if (platform_.pointer && platform_.keys) {
            nudgeCursor(*platform_.pointer, *platform_.keys, cursorStep_);
        }
    });
    clockTimer_->start(10);

    client_->installEventFilter(this);
    arrange();
    // First shown at its design place with the design inner area below the menu bar, where
    // every control of the right-hand column clears the status bar.
    QWidget* window = client_->window();
    window->move(60 / 15, 660 / 15);
    if (window != client_) {
        const int menuHeight = menuBar != nullptr ? menuBar->sizeHint().height() : 0;
        window->resize(MainLayout::kDesignInner + QSize(0, menuHeight));
        fitToScreen();
        // The frame is known once the window is shown: fit again then.
        window->installEventFilter(this);
    }
}

void MainView::fitToScreen() {
    QWidget* window = client_->window();
    QScreen* screen = window->screen();
    if (screen == nullptr) {
        return;
    }
    const QMargins frame =
        window->windowHandle() != nullptr ? window->windowHandle()->frameMargins() : QMargins();
    const QRect fitted =
        MainLayout::fitToScreen(window->geometry(), frame, screen->availableGeometry());
    window->resize(fitted.size());
    window->move(fitted.topLeft() - QPoint(frame.left(), frame.top()));
}

void MainView::addMenus(QMenuBar* menuBar) {
    if (menuBar == nullptr) {
        return;
    }
    // "About" goes first in the window's "&Application" menu, above "E&xit".
    auto* application = menuBar->findChild<QMenu*>(QStringLiteral("mnuApplication"));
    if (application == nullptr) {
        application = menuBar->addMenu(QStringLiteral("&Application"));
        application->setObjectName(QStringLiteral("mnuApplication"));
    }
    auto* about = new QAction(QStringLiteral("About"), application);
    about->setObjectName(QStringLiteral("mnuAbout"));
    const QList<QAction*> existing = application->actions();
    application->insertAction(existing.isEmpty() ? nullptr : existing.first(), about);
    connect(about, &QAction::triggered, this, &MainView::showAbout);

    QMenu* view = menuBar->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("mnuView"));
    QAction* historyItem = view->addAction(QStringLiteral("&Focus History"));
    historyItem->setObjectName(QStringLiteral("mnuFocusHistory"));
    connect(historyItem, &QAction::triggered, this, &MainView::showFocusHistory);
    QAction* zoom = view->addAction(QStringLiteral("Focus &Zoom"));
    zoom->setObjectName(QStringLiteral("mnuFocusZoom"));
    connect(zoom, &QAction::triggered, this, &MainView::showFocusZoom);
    focus_->addMenuItems(view);
}

MainView::~MainView() {
    closeWindows();
}

bool MainView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == client_ && event->type() == QEvent::Resize) {
        arrange();
    } else if (watched == client_->window() && event->type() == QEvent::Show) {
        watched->removeEventFilter(this);
        fitToScreen();
    } else if (watched == imageDisp_ && event->type() == QEvent::FocusIn) {
        focusCaption_->setFocus(Qt::OtherFocusReason);
    }
    return QObject::eventFilter(watched, event);
}

void MainView::arrange() {
    for (const auto& [name, rect] : MainLayout::arrange(client_->size())) {
        if (auto* widget = client_->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly)) {
            widget->setGeometry(rect);
            // A column drawn together for a low window keeps its pictures whole.
            if (auto* button = qobject_cast<QPushButton*>(widget);
                button && !button->icon().isNull()) {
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

bool MainView::showPicture(const QString& path) {
    const int h = imageDisp_->getHPosition();
    const int v = imageDisp_->getVPosition();
    if (!imageDisp_->SetImage(path)) {
        return false;  // nothing new to show or to keep
    }
    imageDisp_->restorePosition(h, v);
    applyPeaking();
    focus_->pictureShown(path);
    if (zoomer_ && zoomer_->isVisible() && history_ && history_->isVisible()) {
        history_->raise();
        // The snapshot copies the screen: the new picture must be painted there first, not
        // merely scheduled.
        imageDisp_->repaint();
        history_->updateHistory();
    }
    return true;
}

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
        history_ = new frmFocusHistory([this] { return zoomer_.data(); }, client_->window());
        focus_->attachHistory(history_);
    }
    history_->show();
    history_->raise();
}

void MainView::showFocusZoom() {
    if (history_ && history_->isVisible()) {
        history_->raise();
    }
    if (!zoomer_) {
        zoomer_ = new frmZoomer(*this, *platform_.pointer, *platform_.grabber, client_->window());
    }
    zoomer_->show();
}

void MainView::showAbout() {
    auto* about = new frmAbout(client_->window());
    about->show();
}

std::optional<QRect> MainView::magnifierSquare() const {
    if (!zoomer_ || !zoomer_->isVisible() || !platform_.pointer) {
        return std::nullopt;
    }
    const int side = zoomer_->sourceSize();
    return QRect(sourceCorner(platform_.pointer->position(), side), QSize(side, side));
}

void MainView::closeWindows() {
    focus_->closeWindows();
    delete zoomer_.data();
    delete history_.data();
}

QWidget* MainView::releaseButton() const {
    return client_->window()->findChild<QWidget*>(QStringLiteral("cmdQuickRelease"));
}

void MainView::QuickRelease() {
    if (quickRelease) {
        quickRelease();
    }
}

}  // namespace sharpline
