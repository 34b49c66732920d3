#pragma once

#include "focus/focus_series.h"
#include "focus/history_figures.h"
#include "focus/kept_shot.h"

#include <QImage>
#include <QObject>
#include <QThreadPool>

#include <deque>
#include <mutex>
#include <utility>

namespace sharpline {

// A camera's thumbnail of a shot (160 x 120 and thereabouts): no size setting delivers a picture
// this small, and a preview says nothing about the focus.
bool isThumbnail(QSize picture);

// Measures every shown picture on a worker thread, one after the other in shot order, and
// keeps the series, the chosen figure and the history boxes' shots. Windows read it when it
// announces a change; it never waits for a measurement on the caller's thread.
class FocusMeter : public QObject {
    Q_OBJECT
  public:
    explicit FocusMeter(QObject* parent = nullptr);
    ~FocusMeter() override;

    // Queues `area` of a newly shown picture; returns the shot's id. A picture of another size
    // than the series' starts a new series: its figures do not compare with the old ones.
    int measure(const QImage& picture, const QRect& area, const QString& filePath);

    FigureKind kind() const { return kind_; }
    void setKind(FigureKind kind);
    const FocusSeries& series() const { return series_; }
    // Starts a new series; measurements still running for the old one are dropped.
    void clear();
    // Why the series started anew, when a change of picture size did it; else empty.
    const QString& seriesNote() const { return seriesNote_; }

    // The figure of the shot on screen against the one before it, as the status bar shows it:
    // the newest measured shot's; a shot shown again is named by its number. Empty before the
    // first.
    QString statusText() const;

    // Shot `id` of the series with its figures, to be shown again later; none when the series
    // has no such shot.
    std::optional<KeptShot> kept(int id) const;
    // A kept shot is on screen again: its figures are the ones told until showNewest().
    void showAgain(KeptShot shot);
    // The newest picture or a live frame is on screen.
    void showNewest();
    const std::optional<KeptShot>& shownAgain() const { return shownAgain_; }

    // The history window took a snapshot of the newest shown picture into `box`.
    void snapshotTaken(int box);
    // The history window went away with its snapshots.
    void historyClosed();
    HistoryFigures::Labels historyLabels() const;
    // Blocks until every queued measurement has finished (for shut-down and benchmarks); the
    // results still arrive through the event loop.
    void waitForIdle();

  signals:
    // A shot's figures were added to the series.
    void measured(int id);
    // Anything a window shows changed: a new figure, the figure chosen, the series cleared, a
    // history snapshot.
    void changed();

  private slots:
    // Takes the measurements the worker finished, in shot order.
    void takeFinished();

  private:
    void finished(int generation, FocusShot shot);

    QThreadPool pool_;
    // Measured shots with their generation, from the worker to this thread. They pass through a
    // lock of our own, so ThreadSanitizer sees the hand-over (the one in Qt's event queue it does
    // not); only a wake-up without data goes through Qt's queue.
    std::mutex finishedLock_;
    std::deque<std::pair<int, FocusShot>> finished_;
    FocusSeries series_;
    HistoryFigures history_;
    FigureKind kind_ = FigureKind::Contrast;
    int generation_ = 0;
    int nextNumber_ = 1;
    int lastShownId_ = 0;
    int lastFinishedId_ = 0;
    QSize seriesSize_;
    QString seriesNote_;
    std::optional<KeptShot> shownAgain_;
};

}  // namespace sharpline
