/*
 * Keeps snapshots of the zoom window in a column of boxes, each with a caption over its foot.
 * updateHistory fetches the view, asks ring_ which box takes it, stores the whole image in
 * pictures_ and has showSnapshot draw it. Because the unscaled image is kept, arrange can redraw
 * the boxes whenever the screen fit changes scale_. Captions are filled by showFigures and
 * coloured by styleCaptions, which also runs on a change of look.
 */
#include "view/frmFocusHistory.h"

#include "view/frmZoomer.h"
#include "view/look.h"
#include "view/screen_fit.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace sharpline {

frmFocusHistory::frmFocusHistory(std::function<frmZoomer*()> zoomWindow, QWidget* parent)
    : QWidget(parent, Qt::Window), zoomWindow_(std::move(zoomWindow)) {
    setObjectName(QStringLiteral("frmFocusHistory"));
    setWindowTitle(QStringLiteral("Focus History"));
    setAttribute(Qt::WA_DeleteOnClose);
    for (int i = 0; i < FocusHistoryRing::kBoxes; ++i) {
        auto* box = new QLabel(this);
        box->setObjectName(QStringLiteral("PictureHistory%1").arg(i));
        box->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        box->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        boxes_[static_cast<std::size_t>(i)] = box;
        // Along the foot of the box, over the snapshot, so the boxes keep their places.
        auto* caption = new QLabel(this);
        caption->setObjectName(QStringLiteral("FigureHistory%1").arg(i));
        caption->setAlignment(Qt::AlignCenter);
        caption->hide();
        captions_[static_cast<std::size_t>(i)] = caption;
    }
    // arrange dereferences each box and caption, so it has to come after the loop that makes them.
    arrange(1.0);
    followLook(this, [this] { styleCaptions(); });
    // A screen lower than the design height (646 pixels and the title bar) gets smaller boxes.
    auto* fitter = new ScreenFitter(this, [this] {
        const QScreen* shownOn = screen();
        // Before the native window exists there is no handle to ask, and the frame counts as zero.
        const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
        if (shownOn != nullptr) {
            const int room = shownOn->availableGeometry().height() - frame.top() - frame.bottom();
            // The cast avoids an integer division, which would give 0 for a room below 646. With
            // 500 pixels of room the scale is about 0.77 and a box shrinks from 209 to 161 pixels;
            // a taller screen stops at 1.
            arrange(std::min(1.0, room / double(kDesignHeight)));
        }
        fitWindowToScreen(this);
    });
    static_cast<void>(fitter);
}

void frmFocusHistory::arrange(double scale) {
    scale_ = scale;
    const auto scaled = [scale](int pixels) { return static_cast<int>(pixels * scale); };
    resize(kDesignWidth, scaled(kDesignHeight));
    constexpr int kCaptionHeight = 18;
    for (int i = 0; i < FocusHistoryRing::kBoxes; ++i) {
        // Each top is scaled from its full offset, so rounding down does not add up from box to
        // box. The width is not scaled.
        const QRect place(0, scaled(i * kBoxPitch), kBoxWidth, scaled(kBoxHeight));
        boxes_[static_cast<std::size_t>(i)]->setGeometry(place);
        // QRect::bottom() is the last row inside the box, hence the + 1. At full size the first
        // box ends at row 208, and its caption starts at 208 + 1 - 18 - 2 = 189, leaving two rows
        // free below it.
        captions_[static_cast<std::size_t>(i)]->setGeometry(
            2, place.bottom() + 1 - kCaptionHeight - 2, kBoxWidth - 4, kCaptionHeight);
        showSnapshot(i);
    }
}

void frmFocusHistory::showSnapshot(int box) {
    const QImage& picture = pictures_[static_cast<std::size_t>(box)];
    QLabel* label = boxes_[static_cast<std::size_t>(box)];
    if (picture.isNull()) {
        label->clear();
    } else if (scale_ >= 1.0) {
        label->setPixmap(QPixmap::fromImage(picture));
    } else {
        // The part a full-size box shows, made smaller: the same view, only less of the screen.
        label->setPixmap(QPixmap::fromImage(
            picture.copy(0, 0, kBoxWidth, kBoxHeight)
                .scaled(label->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    }
}

void frmFocusHistory::showFigures(const HistoryFigures::Labels& labels) {
    for (int i = 0; i < FocusHistoryRing::kBoxes; ++i) {
        QLabel* caption = captions_[static_cast<std::size_t>(i)];
        const QString& text = labels.texts[static_cast<std::size_t>(i)];
        const bool best = i == labels.best;
        caption->setText(text);
        // Kept on the label because styleCaptions also runs on a change of look, when no Labels
        // are at hand.
        caption->setProperty("best", best);
        caption->setVisible(!text.isEmpty());
        caption->raise();
    }
    styleCaptions();
}

// Light lettering on a dark band over the snapshot on any desktop; at night red, the best on a
// dark red band instead of a green one.
void frmFocusHistory::styleCaptions() {
    const bool night = currentLook() == Look::Night;
    const QString bestSheet =
        night ? QStringLiteral(
                    "background: rgb(70, 0, 0); color: rgb(200, 0, 0); "
                    "font-weight: bold;")
              : QStringLiteral("background: rgb(0, 150, 60); color: white; font-weight: bold;");
    const QString otherSheet =
        night ? QStringLiteral("background: rgba(0, 0, 0, 150); color: rgb(200, 0, 0);")
              : QStringLiteral("background: rgba(0, 0, 0, 150); color: white;");
    for (QLabel* caption : captions_) {
        const QString& sheet = caption->property("best").toBool() ? bestSheet : otherSheet;
        // Setting a style sheet makes Qt work out the widget's style again, so an unchanged one is
        // left alone.
        if (caption->styleSheet() != sheet) {
            caption->setStyleSheet(sheet);
        }
    }
}

void frmFocusHistory::updateHistory() {
    frmZoomer* zoomer = zoomWindow_ ? zoomWindow_() : nullptr;
    if (zoomer == nullptr || !zoomer->isVisible()) {
        return;
    }
    const QImage snapshot = zoomer->snapshot();
    // Reached only with a visible zoom window, so a call without one does not touch the ring. A
    // negative answer drops the snapshot.
    const int box = ring_.take();
    if (box < 0) {
        return;
    }
    pictures_[static_cast<std::size_t>(box)] = snapshot;
    showSnapshot(box);
    // Emitted once the picture is stored, so a slot can already read it through picture(box).
    emit snapshotTaken(box);
}

void frmFocusHistory::mouseDoubleClickEvent(QMouseEvent* event) {
    updateHistory();
    event->accept();
}

}  // namespace sharpline
