/*
 * Holds the measured shots in the order they were added and answers questions about them: lookup,
 * the best shot, curve points and CSV export. The free functions at the end turn figures into the
 * texts shown to the user. A shot without stars has no Star HFR value, and each reader here deals
 * with that case itself.
 */
#include "focus/focus_series.h"

#include <QSaveFile>

#include <cmath>

namespace sharpline {
namespace {

QString formatFigure(FigureKind kind, double value) {
    if (kind == FigureKind::StarHfr) {
        return QString::number(value, 'f', 2);
    }
    // Keeps about three digits: 123.4 becomes 123, 12.34 becomes 12.3 and 1.234 becomes 1.23.
    const int decimals = value >= 100 ? 0 : value >= 10 ? 1 : 2;
    return QString::number(value, 'f', decimals);
}

// A CSV field, quoted when it holds a separator, a quote or a line break.
QString csvField(const QString& text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'))) {
        return text;
    }
    QString quoted = text;
    // Quotes inside are doubled, so a"b is written as "a""b".
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

}  // namespace

const FocusShot* FocusSeries::find(int id) const {
    for (const FocusShot& shot : shots_) {
        if (shot.id == id) {
            // Points into the series' own storage, so it must not be held across add() or clear().
            return &shot;
        }
    }
    return nullptr;
}

const FocusShot* FocusSeries::before(int id) const {
    // Starts at the second shot: the first has none before it and gives null, just as an unknown
    // id does.
    for (std::size_t i = 1; i < shots_.size(); ++i) {
        if (shots_[i].id == id) {
            return &shots_[i - 1];
        }
    }
    return nullptr;
}

const FocusShot* FocusSeries::best(FigureKind kind) const {
    const FocusShot* best = nullptr;
    for (const FocusShot& shot : shots_) {
        const std::optional<double> value = shot.figures.value(kind);
        if (!value) {
            continue;
        }
        // Reading the value without a check is sound because only shots that have one become best.
        // The 0 is never compared, as the null test below comes first.
        const double bestValue = best ? *best->figures.value(kind) : 0;
        // The first of equal figures stays best.
        if (best == nullptr || (higherIsSharper(kind) ? *value > bestValue : *value < bestValue)) {
            best = &shot;
        }
    }
    return best;
}

std::vector<CurvePoint> FocusSeries::points(FigureKind kind) const {
    std::vector<CurvePoint> points;
    for (const FocusShot& shot : shots_) {
        if (const std::optional<double> value = shot.figures.value(kind)) {
            // Shots without a value are left out but the numbers stay, so the curve keeps a gap at
            // their place.
            points.push_back({static_cast<double>(shot.number), *value});
        }
    }
    return points;
}

std::optional<HyperbolaFit> FocusSeries::fit(FigureKind kind) const {
    if (kind != FigureKind::StarHfr) {
        return std::nullopt;
    }
    return fitHyperbola(points(kind));
}

QString FocusSeries::csv(FigureKind kind) const {
    QString text = QStringLiteral("time,shot,file,%1,stars\n").arg(csvField(figureName(kind)));
    for (const FocusShot& shot : shots_) {
        const std::optional<double> value = shot.figures.value(kind);
        // A shot without a figure still gets its row, with that field empty. Figures have more
        // digits here than on screen.
        text += QStringLiteral("%1,%2,%3,%4,%5\n")
                    .arg(shot.time.toString(Qt::ISODateWithMs))
                    .arg(shot.number)
                    .arg(csvField(shot.fileName))
                    .arg(value ? QString::number(*value, 'g', 8) : QString())
                    .arg(shot.figures.stars);
    }
    return text;
}

bool FocusSeries::saveCsv(const QString& path, FigureKind kind, QString* error) const {
    QSaveFile file(path);
    const QByteArray bytes = csv(kind).toUtf8();
    // QSaveFile replaces the target only at commit(), so a failed write leaves an earlier file at
    // that path as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error != nullptr) {
            *error = file.errorString();
        }
        return false;
    }
    return true;
}

QString figureText(FigureKind kind, const FocusFigures& figures) {
    const std::optional<double> value = figures.value(kind);
    // Only Star HFR can lack a value, hence the fixed wording.
    if (!value) {
        return QStringLiteral("%1: no stars").arg(figureName(kind));
    }
    if (kind == FigureKind::StarHfr) {
        return QStringLiteral("%1 %2 px, %3 %4")
            .arg(figureName(kind), formatFigure(kind, *value))
            .arg(figures.stars)
            .arg(figures.stars == 1 ? QStringLiteral("star") : QStringLiteral("stars"));
    }
    return QStringLiteral("%1 %2").arg(figureName(kind), formatFigure(kind, *value));
}

QString shotCaption(FigureKind kind, const FocusShot& shot) {
    return QStringLiteral("#%1 %2").arg(shot.number).arg(figureText(kind, shot.figures));
}

QString statusText(FigureKind kind, const FocusFigures& current, const FocusFigures* previous) {
    QString text = figureText(kind, current);
    const std::optional<double> now = current.value(kind);
    const std::optional<double> before = previous ? previous->value(kind) : std::nullopt;
    // No percentage without two figures, nor with an earlier one of 0, which would be divided by.
    if (now && before && *before > 0) {
        // From 4.00 to 3.00 gives -25 %, which for Star HFR means sharper. The sign is written
        // apart from the number so that a rise gets its plus; a change that rounds to nothing
        // reads +0 %.
        const long percent = std::lround(100.0 * (*now / *before - 1.0));
        text += QStringLiteral(" (%1%2 %)")
                    .arg(percent < 0 ? QStringLiteral("-") : QStringLiteral("+"))
                    .arg(std::labs(percent));
    }
    return text;
}

}  // namespace sharpline
