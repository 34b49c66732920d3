#pragma once

#include <QColor>

#include <functional>

class QChart;
class QObject;
class QPalette;

namespace sharpline {

// The colours Sharpline draws in itself beside the palette (plots, button pictures, frames):
// a light desktop's, a dark desktop's, or night mode's red on black.
enum class Look { Light, Dark, Night };

// Qt 6.4 names no colour scheme: a desktop is dark when its windows are darker than their text.
bool isDark(const QPalette& palette);
// Night mode first, else the application's palette, which carries the desktop's colours.
Look currentLook();

// Night mode's colours: dim reds only, as a bright or any non-red light spoils the dark-adapted
// eye.
namespace night {
inline const QColor kBlack(0, 0, 0);
inline const QColor kRed(200, 0, 0);
inline const QColor kDimRed(110, 0, 0);
inline const QColor kDarkRed(45, 0, 0);
}  // namespace night

// Calls `apply` now and whenever the application's colours change (the desktop's or night
// mode's), for as long as `owner` lives. Hidden widgets are told too: a window opened or a
// strip shown later must not come up in the old colours.
void followLook(QObject* owner, std::function<void()> apply);

// A plot's ground, axes, grid and legend in the current look's colours.
void styleChart(QChart* chart);
// A colour for a plot's series: `day` by day, a red of the same lightness at night.
QColor seriesColour(const QColor& day);

}  // namespace sharpline
