#pragma once

#include <QString>

#include <cstddef>
#include <deque>
#include <optional>

namespace sharpline {

// The focus figure of live frames, smoothed over the last few frames, with its noise (the
// spread of those frames' figures), so a step that changes the figure less than the noise is
// seen for what it is.
class LiveFigure {
  public:
    explicit LiveFigure(std::size_t frames = 5) : frames_(frames == 0 ? 1 : frames) {}

    void add(double figure);
    void clear() { values_.clear(); }
    std::optional<double> mean() const;
    // The standard deviation of the frames' figures; 0 for fewer than two.
    double noise() const;
    // "12.3 ± 0.4" for the status bar; empty before the first frame.
    QString text() const;

  private:
    std::size_t frames_;
    std::deque<double> values_;
};

}  // namespace sharpline
