/*
 * Measures shown pictures on a single worker thread and collects the figures into a series on the
 * meter's own thread. measure() numbers the shot and queues the work; the worker puts its result
 * in finished_ and posts a wake-up; takeFinished() then adds it to the series. A generation number
 * travels with each job, so results from before a clear() are recognised and kept out.
 */
#include "focus/focus_meter.h"

#include <QDir>
#include <QFileInfo>

namespace sharpline {

bool isThumbnail(QSize picture) {
    constexpr int kLargestThumbnailSide = 240;
    return picture.isValid() &&
           std::max(picture.width(), picture.height()) <= kLargestThumbnailSide;
}

FocusMeter::FocusMeter(QObject* parent) : QObject(parent) {
    // One worker keeps the results in shot order.
    pool_.setMaxThreadCount(1);
}

FocusMeter::~FocusMeter() {
    // Drops the jobs not yet started, then waits for the running one, which still uses this
    // object's members.
    pool_.clear();
    pool_.waitForDone();
}

int FocusMeter::measure(const QImage& picture, const QRect& area, const QString& filePath) {
    // The size is invalid before the first picture and after clear(), so neither case counts as a
    // change.
    if (seriesSize_.isValid() && picture.size() != seriesSize_) {
        clear();
        // Must follow clear(), which empties the note.
        seriesNote_ = QStringLiteral("New series: the pictures are now %1 x %2")
                          .arg(picture.width())
                          .arg(picture.height());
    }
    seriesSize_ = picture.size();
    FocusShot shot;
    shot.time = QDateTime::currentDateTime();
    // Ids run on across series while numbers restart at 1, so an id never means two shots.
    shot.id = ++lastShownId_;
    shot.number = nextNumber_++;
    const QFileInfo file(filePath);
    shot.fileName = file.fileName();
    shot.folder = file.absolutePath();
    shot.area = area.intersected(picture.rect());
    const int generation = generation_;
    // The image is shared, not copied: the view never writes into its picture.
    pool_.start([this, generation, picture, area, shot]() mutable {
        shot.figures = measureFocus(picture, area);
        {
            std::lock_guard lock(finishedLock_);
            finished_.emplace_back(generation, std::move(shot));
        }
        QMetaObject::invokeMethod(this, "takeFinished", Qt::QueuedConnection);
    });
    return shot.id;
}

void FocusMeter::takeFinished() {
    std::deque<std::pair<int, FocusShot>> taken;
    {
        std::lock_guard lock(finishedLock_);
        // Takes everything at once and lets go of the lock before signals go out. A later wake-up
        // may therefore find the queue empty, which does no harm.
        taken.swap(finished_);
    }
    for (auto& [generation, shot] : taken) {
        finished(generation, std::move(shot));
    }
}

void FocusMeter::finished(int generation, FocusShot shot) {
    // Counted for dropped results too, so the history labels can tell a shot that is finished from
    // one still being measured.
    lastFinishedId_ = std::max(lastFinishedId_, shot.id);
    if (generation != generation_) {
        emit changed();  // a history box may wait on it
        return;
    }
    const int id = shot.id;
    series_.add(std::move(shot));
    emit measured(id);
    emit changed();
}

void FocusMeter::setKind(FigureKind kind) {
    if (kind != kind_) {
        kind_ = kind;
        emit changed();
    }
}

void FocusMeter::clear() {
    // Jobs already queued carry the old number, and finished() discards their figures.
    ++generation_;
    series_.clear();
    nextNumber_ = 1;
    seriesSize_ = QSize();
    seriesNote_.clear();
    emit changed();
}

QString FocusMeter::statusText() const {
    if (shownAgain_) {
        const FocusFigures* previous = shownAgain_->previous ? &*shownAgain_->previous : nullptr;
        return QStringLiteral("#%1 %2")
            .arg(shownAgain_->shot.number)
            .arg(sharpline::statusText(kind_, shownAgain_->shot.figures, previous));
    }
    const std::vector<FocusShot>& shots = series_.shots();
    if (shots.empty()) {
        return {};
    }
    const FocusShot* previous = shots.size() > 1 ? &shots[shots.size() - 2] : nullptr;
    return sharpline::statusText(kind_, shots.back().figures,
                                 previous ? &previous->figures : nullptr);
}

std::optional<KeptShot> FocusMeter::kept(int id) const {
    const FocusShot* shot = series_.find(id);
    if (shot == nullptr) {
        return std::nullopt;
    }
    // The shot and the figures before it are copied, so a kept shot can still be shown after the
    // series is cleared.
    KeptShot kept{QDir(shot->folder).filePath(shot->fileName), *shot, std::nullopt};
    if (const FocusShot* previous = series_.before(id)) {
        kept.previous = previous->figures;
    }
    return kept;
}

void FocusMeter::showAgain(KeptShot shot) {
    shownAgain_ = std::move(shot);
    emit changed();
}

void FocusMeter::showNewest() {
    if (shownAgain_) {
        shownAgain_.reset();
        emit changed();
    }
}

void FocusMeter::snapshotTaken(int box) {
    if (lastShownId_ > 0) {
        // Only the id is stored, as the shot's measurement may still be running.
        history_.place(box, lastShownId_);
        emit changed();
    }
}

void FocusMeter::historyClosed() {
    history_.clear();
}

HistoryFigures::Labels FocusMeter::historyLabels() const {
    return history_.labels(series_, kind_, lastFinishedId_);
}

void FocusMeter::waitForIdle() {
    pool_.waitForDone();
}

}  // namespace sharpline
