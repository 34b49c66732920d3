#include "view/frmFocusHistory.h"

#include "view/frmZoomer.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>

namespace sharpline {

frmFocusHistory::frmFocusHistory(std::function<frmZoomer*()> zoomWindow, QWidget* parent)
    : QWidget(parent, Qt::Window), zoomWindow_(std::move(zoomWindow)) {
    setObjectName(QStringLiteral("frmFocusHistory"));
    setWindowTitle(QStringLiteral("Focus History"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(3270 / 15, 9690 / 15);
    constexpr int kBoxWidth = 3255 / 15;
    constexpr int kBoxHeight = 3135 / 15;
    constexpr int kBoxPitch = 3240 / 15;
    constexpr int kCaptionHeight = 18;
    for (int i = 0; i < FocusHistoryRing::kBoxes; ++i) {
        auto* box = new QLabel(this);
        box->setObjectName(QStringLiteral("PictureHistory%1").arg(i));
        box->setGeometry(0, i * kBoxPitch, kBoxWidth, kBoxHeight);
        box->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        box->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        boxes_[static_cast<std::size_t>(i)] = box;
        // Along the foot of the box, over the snapshot, so the boxes keep their places.
        auto* caption = new QLabel(this);
        caption->setObjectName(QStringLiteral("FigureHistory%1").arg(i));
        caption->setGeometry(2, i * kBoxPitch + kBoxHeight - kCaptionHeight - 2, kBoxWidth - 4,
                             kCaptionHeight);
        caption->setAlignment(Qt::AlignCenter);
        caption->hide();
        captions_[static_cast<std::size_t>(i)] = caption;
    }
}

void frmFocusHistory::showFigures(const HistoryFigures::Labels& labels) {
    for (int i = 0; i < FocusHistoryRing::kBoxes; ++i) {
        QLabel* caption = captions_[static_cast<std::size_t>(i)];
        const QString& text = labels.texts[static_cast<std::size_t>(i)];
        const bool best = i == labels.best;
        caption->setText(text);
        caption->setProperty("best", best);
        caption->setStyleSheet(
            best ? QStringLiteral("background: rgb(0, 150, 60); color: white; "
                                  "font-weight: bold;")
                 : QStringLiteral("background: rgba(0, 0, 0, 150); color: white;"));
        caption->setVisible(!text.isEmpty());
        caption->raise();
    }
}

void frmFocusHistory::updateHistory() {
    frmZoomer* zoomer = zoomWindow_ ? zoomWindow_() : nullptr;
    if (zoomer == nullptr || !zoomer->isVisible()) {
        return;
    }
    const QImage snapshot = zoomer->snapshot();
    const int box = ring_.take();
    if (box < 0) {
        return;
    }
    pictures_[static_cast<std::size_t>(box)] = snapshot;
    boxes_[static_cast<std::size_t>(box)]->setPixmap(
        QPixmap::fromImage(pictures_[static_cast<std::size_t>(box)]));
    emit snapshotTaken(box);
}

void frmFocusHistory::mouseDoubleClickEvent(QMouseEvent* event) {
    updateHistory();
    event->accept();
}

}  // namespace sharpline
