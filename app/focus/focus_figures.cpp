/*
 * Computes both sharpness figures of a picture area from one shared luma plane, and picks out the
 * one the user chose. As both are measured each time, switching the kind needs no new measurement.
 */
#include "focus/focus_figures.h"

#include "focus/contrast_figure.h"
#include "focus/luma_plane.h"
#include "focus/star_hfr.h"

namespace sharpline {

QString figureName(FigureKind kind) {
    return kind == FigureKind::Contrast ? QStringLiteral("Contrast") : QStringLiteral("Star HFR");
}

bool higherIsSharper(FigureKind kind) {
    return kind == FigureKind::Contrast;
}

std::optional<double> FocusFigures::value(FigureKind kind) const {
    if (kind == FigureKind::Contrast) {
        return contrast;
    }
    return halfFluxRadius;
}

FocusFigures measureFocus(const QImage& picture, const QRect& area) {
    const LumaPlane plane = lumaOf(picture, area);
    const StarFigure stars = starHalfFluxRadius(plane);
    return {contrastFigure(plane), stars.halfFluxRadius, stars.stars};
}

}  // namespace sharpline
