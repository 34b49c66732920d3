#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <optional>

namespace sharpline {

// The two sharpness figures the user chooses between.
enum class FigureKind { Contrast, StarHfr };

QString figureName(FigureKind kind);
// Which way is better: Contrast grows with sharpness, Star HFR shrinks.
bool higherIsSharper(FigureKind kind);

// Both figures of one measuring area of one picture.
struct FocusFigures {
    double contrast = 0;
    std::optional<double> halfFluxRadius;  // none: no stars
    int stars = 0;

    // The chosen figure; none for Star HFR without stars.
    std::optional<double> value(FigureKind kind) const;
};

// Measures `area` of `picture` (clipped to it). Plain computation on the decoded pixels, safe on
// any thread.
FocusFigures measureFocus(const QImage& picture, const QRect& area);

}  // namespace sharpline
