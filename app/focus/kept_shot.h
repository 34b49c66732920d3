#pragma once

#include "focus/focus_series.h"

#include <QString>

#include <optional>

namespace sharpline {

// A shot kept in a file of its own, with the figures measured when it came in: shown again
// later, it tells its own figures, also once a new series has left it out.
struct KeptShot {
    QString path;
    FocusShot shot;
    std::optional<FocusFigures> previous;  // of the shot before it in its series
};

}  // namespace sharpline
