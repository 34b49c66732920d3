/*
 * Shows kept shots as one row of captioned thumbnails and tells listeners which one is asked for.
 * The list widget and kept_ are filled and emptied together, so a row number serves as the index
 * into both. A click and step() both end in shotChosen with the kept record; addShot moves the
 * mark without emitting it.
 */
#include "view/frmFilmStrip.h"

#include <QImageReader>
#include <QListWidget>
#include <QVBoxLayout>

namespace sharpline {
namespace {

constexpr QSize kIconSize(160, 107);

}  // namespace

frmFilmStrip::frmFilmStrip(QWidget* parent)
    : QWidget(parent, Qt::Tool), shots_(new QListWidget(this)) {
    setObjectName(QStringLiteral("frmFilmStrip"));
    setWindowTitle(QStringLiteral("Film Strip"));
    shots_->setObjectName(QStringLiteral("lstShots"));
    shots_->setViewMode(QListView::IconMode);
    shots_->setFlow(QListView::LeftToRight);
    shots_->setWrapping(false);
    shots_->setIconSize(kIconSize);
    shots_->setMovement(QListView::Static);
    shots_->setFocusPolicy(Qt::NoFocus);  // the space bar stays the release key
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(shots_);
    resize(720, kIconSize.height() + 80);
    connect(shots_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        emit shotChosen(kept_.at(static_cast<std::size_t>(shots_->row(item))));
    });
}

void frmFilmStrip::addShot(KeptShot shot) {
    const QString path = shot.path;
    // Only a small copy is decoded: a night's strip holds hundreds of shots.
    QImageReader reader(path);
    const QSize full = reader.size();
    // Scaling keeps the proportions, so a 3000 x 4000 portrait is decoded at 80 x 107. Without a
    // known size the picture is read as it is.
    if (full.isValid()) {
        reader.setScaledSize(full.scaled(kIconSize, Qt::KeepAspectRatio));
    }
    // An unreadable file still gets an entry, without a picture, which keeps the rows level with
    // kept_.
    auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(reader.read())),
                                     shotCaption(kind_, shot.shot));
    item->setToolTip(path);
    kept_.push_back(std::move(shot));
    shots_->addItem(item);
    shots_->setCurrentItem(item);  // the newest is on screen
    shots_->scrollToItem(item);
}

void frmFilmStrip::step(int by) {
    const int row = shots_->currentRow() + by;
    // With nothing marked currentRow() is -1 and a step of 1 would reach row 0, so the marked row
    // is tested too.
    if (shots_->currentRow() < 0 || row < 0 || row >= shots_->count()) {
        return;
    }
    shots_->setCurrentRow(row);
    shots_->scrollToItem(shots_->item(row));
    emit shotChosen(kept_.at(static_cast<std::size_t>(row)));
}

void frmFilmStrip::setKind(FigureKind kind) {
    if (kind == kind_) {
        return;
    }
    kind_ = kind;
    for (int row = 0; row < shots_->count(); ++row) {
        shots_->item(row)->setText(
            shotCaption(kind_, kept_.at(static_cast<std::size_t>(row)).shot));
    }
}

void frmFilmStrip::clear() {
    shots_->clear();
    kept_.clear();
}

int frmFilmStrip::count() const {
    return shots_->count();
}

}  // namespace sharpline
