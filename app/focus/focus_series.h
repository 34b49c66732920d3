#pragma once

#include "focus/focus_figures.h"
#include "focus/hyperbola_fit.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace sharpline {

struct FocusShot {
    QDateTime time;  // when the picture was shown
    int id = 0;      // unique for the session, also across cleared series
    int number = 0;  // 1 for the first shot of the series
    QString fileName;
    QString folder;  // where the file lies, absolute
    QRect area;      // measured, in picture pixels
    FocusFigures figures;
};

// The shots measured since the series began, in shot order.
class FocusSeries {
  public:
    void add(FocusShot shot) { shots_.push_back(std::move(shot)); }
    void clear() { shots_.clear(); }

    const std::vector<FocusShot>& shots() const { return shots_; }
    const FocusShot* find(int id) const;
    // The shot before the one with `id`; null for the first or an unknown one.
    const FocusShot* before(int id) const;
    // The shot with the best figure of `kind`; null when no shot has one.
    const FocusShot* best(FigureKind kind) const;
    // The shots that have a figure of `kind`, as (shot number, figure).
    std::vector<CurvePoint> points(FigureKind kind) const;
    // For Star HFR, the hyperbola through the V round the smallest radius, once it has enough
    // shots on both sides; never for Contrast.
    std::optional<HyperbolaFit> fit(FigureKind kind) const;

    // One line per shot under a header: time (ISO 8601, ms), shot number, file name, the figure
    // (empty without stars) and the star count.
    QString csv(FigureKind kind) const;
    // Writes csv() to `path` through a temporary file, so a failed save leaves any earlier file
    // whole. False with `error` set on failure.
    bool saveCsv(const QString& path, FigureKind kind, QString* error) const;

  private:
    std::vector<FocusShot> shots_;
};

// "Contrast 812", "Star HFR 2.41 px, 37 stars" or "Star HFR: no stars".
QString figureText(FigureKind kind, const FocusFigures& figures);
// A shot by its number with its figure of `kind`, as in "#3 Contrast 812".
QString shotCaption(FigureKind kind, const FocusShot& shot);
// figureText with the change against the previous shot's figure, as in "Contrast 812 (+6 %)";
// no change shown without a previous figure.
QString statusText(FigureKind kind, const FocusFigures& current, const FocusFigures* previous);

}  // namespace sharpline
