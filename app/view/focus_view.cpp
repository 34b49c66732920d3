/*
 * Connects the picture on screen with the focus meter and shows the resulting figures in the
 * status bar, the history window and the trend window. A new picture goes from pictureShown()
 * through currentArea() to the meter, whose changed signal brings the text back by way of
 * refresh(). Live frames take a shorter path: they are measured here, smoothed in live_ and
 * written straight to the panel. The measuring frame is kept in area_, saved whenever it changes
 * and drawn again for each picture.
 */
#include "view/focus_view.h"

#include "camera/remembered.h"
#include "focus/focus_figures.h"
#include "focus/focus_meter.h"
#include "view/area_frame.h"
#include "view/frmFocusHistory.h"
#include "view/frmFocusTrend.h"
#include "view/live_strip.h"
#include "view/scrolling_image.h"
#include "view/window_memory.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QStatusBar>

namespace sharpline {
namespace {

const QString kFigureName = QStringLiteral("Figure");

}  // namespace

FocusView::FocusView(QStatusBar* statusBar, ScrollingImage* imageDisp,
                     std::function<std::optional<QRect>()> magnifierSquare, QObject* parent)
    : QObject(parent),
      imageDisp_(imageDisp),
      magnifierSquare_(std::move(magnifierSquare)),
      meter_(new FocusMeter(this)),
      frame_(new AreaFrame(imageDisp->findChild<QWidget*>(QStringLiteral("Image1")))),
      figureList_(new QComboBox(statusBar)),
      panelFigure_(new QLabel(statusBar)) {
    figureList_->setObjectName(QStringLiteral("cboFigure"));
    figureList_->setToolTip(QStringLiteral("Focus figure"));
    figureList_->setFocusPolicy(Qt::NoFocus);
    // The row number is what gets remembered, so inserting or reordering rows would change the
    // meaning of a stored choice. The kind itself travels as item data.
    figureList_->addItem(figureName(FigureKind::Contrast), int(FigureKind::Contrast));
    figureList_->addItem(figureName(FigureKind::StarHfr), int(FigureKind::StarHfr));
    panelFigure_->setObjectName(QStringLiteral("PanelFigure"));
    panelFigure_->setMinimumWidth(180);
    statusBar->addPermanentWidget(panelFigure_);
    statusBar->addPermanentWidget(figureList_);
    // Restored before the signal is connected, so loading does not write the setting back; the
    // meter therefore has to be told its kind directly below.
    figureList_->setCurrentIndex(
        remembered::entry(kFigureName, figureList_->currentIndex(), figureList_->count()));
    meter_->setKind(static_cast<FigureKind>(figureList_->currentData().toInt()));
    connect(figureList_, &QComboBox::currentIndexChanged, this, [this](int index) {
        remembered::setEntry(kFigureName, index);
        meter_->setKind(static_cast<FigureKind>(figureList_->itemData(index).toInt()));
    });
    connect(frame_, &AreaFrame::dragged, this, [this](const QRect& rect) {
        const QSize picture = imageDisp_->picture().size();
        if (picture.isEmpty()) {
            pendingFrame_ = rect;  // the first picture shown takes it
        } else if (area_.setFrame(rect, picture)) {
            frameChanged();
        }
    });
    connect(meter_, &FocusMeter::changed, this, &FocusView::refresh);

    const QSettings settings;
    area_.load(settings);
    showFrame();
}

FocusView::~FocusView() {
    // The trend window refers to the meter but belongs to the main window, so it must go before
    // the meter is deleted as a child of this object.
    closeWindows();
}

void FocusView::addMenuItems(QMenu* view) {
    QAction* trend = view->addAction(QStringLiteral("Focus &Trend"));
    trend->setObjectName(QStringLiteral("mnuFocusTrend"));
    trend->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    connect(trend, &QAction::triggered, this, &FocusView::showFocusTrend);
    QAction* figure = view->addAction(QStringLiteral("Next Focus Fi&gure"));
    figure->setObjectName(QStringLiteral("mnuNextFigure"));
    figure->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    connect(figure, &QAction::triggered, this, [this] {
        // Wraps from the last row to the first. Changing the row also runs the handler that
        // remembers it and tells the meter.
        figureList_->setCurrentIndex((figureList_->currentIndex() + 1) % figureList_->count());
    });
    QAction* reset = view->addAction(QStringLiteral("&Reset Measuring Area"));
    reset->setObjectName(QStringLiteral("mnuResetArea"));
    connect(reset, &QAction::triggered, this, [this] {
        area_.reset();
        frameChanged();
    });
}

void FocusView::frameChanged() {
    showFrame();
    QSettings settings;
    area_.save(settings);
}

void FocusView::showFrame() {
    // Drawn on the picture shown, at its size; nothing on an empty view.
    frame_->setFrame(area_.frameOn(imageDisp_->picture().size()));
}

QRect FocusView::currentArea(QSize pictureSize) const {
    std::optional<QRect> magnifier = magnifierSquare_ ? magnifierSquare_() : std::nullopt;
    // The magnifier reports a square on the screen, while the area rules work in picture pixels.
    if (magnifier) {
        magnifier = imageDisp_->pictureRectOf(*magnifier);
    }
    return area_.areaFor(pictureSize, magnifier);
}

void FocusView::pictureShown(const QString& path) {
    const QImage& picture = imageDisp_->picture();
    // Settled before drawing and measuring, so the first shot is already measured in the frame
    // dragged on the empty view. It is dropped even if setFrame() refuses it, so it is not tried
    // again on later pictures.
    if (pendingFrame_) {
        if (area_.setFrame(*pendingFrame_, picture.size())) {
            frameChanged();
        }
        pendingFrame_.reset();
    }
    showFrame();
    meter_->showNewest();
    if (isThumbnail(picture.size())) {
        return;  // a camera's preview of the shot says nothing about its focus
    }
    meter_->measure(picture, currentArea(picture.size()), path);
}

void FocusView::shotShownAgain(const KeptShot& shot) {
    showFrame();
    meter_->showAgain(shot);
}

void FocusView::liveFrameShown(const QImage& frame) {
    meter_->showNewest();
    const FocusFigures figures = measureFocus(frame, currentArea(frame.size()));
    // A frame that yields no value for the chosen figure adds nothing, and the panel goes on
    // showing the text of the earlier ones.
    if (const std::optional<double> value = figures.value(meter_->kind())) {
        live_.add(*value);
        if (trend_) {
            trend_->liveStrip().add(*value);
        }
    }
    panelFigure_->setText(tr("Live %1: %2").arg(figureName(meter_->kind()), live_.text()));
}

void FocusView::liveViewEnded() {
    live_.clear();
    if (trend_) {
        trend_->liveStrip().clear();
    }
    refresh();
}

void FocusView::attachHistory(frmFocusHistory* history) {
    history_ = history;
    // Puts the meter in the state it has after a history window closes before the new window's
    // snapshots arrive.
    meter_->historyClosed();
    connect(history, &frmFocusHistory::snapshotTaken, meter_, &FocusMeter::snapshotTaken);
    connect(history, &QObject::destroyed, meter_, &FocusMeter::historyClosed);
    refresh();
}

void FocusView::showFocusTrend() {
    // The pointer clears itself when the window is deleted, so the next call builds a new one; a
    // window merely hidden is shown again.
    if (!trend_) {
        trend_ = new frmFocusTrend(*meter_, imageDisp_->window());
        keepWindowGeometry(trend_);
    }
    trend_->show();
    trend_->raise();
}

frmFocusTrend* FocusView::trendWindow() const {
    return trend_.data();
}

void FocusView::closeWindows() {
    // Deleting null does nothing and the pointer clears itself, so the destructor may call this
    // again after an earlier call.
    delete trend_.data();
}

void FocusView::refresh() {
    panelFigure_->setText(meter_->statusText());
    if (history_) {
        history_->showFigures(meter_->historyLabels());
    }
}

}  // namespace sharpline
