#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace sharpline {

// Shrinks and moves a window, its frame counted, into its screen's free area.
void fitWindowToScreen(QWidget* window);

// Fits a window to its screen when it is shown, and again as it moves or resizes until the
// window manager's frame (title bar, border) is known: it is added only after the window shows.
class ScreenFitter : public QObject {
  public:
    // `fit` does the fitting; fitWindowToScreen when none is given.
    explicit ScreenFitter(QWidget* window, std::function<void()> fit = {});

    bool eventFilter(QObject* watched, QEvent* event) override;
    void fitNow();

  private:
    QWidget* window_;
    std::function<void()> fit_;
    bool fitting_ = false;
};

}  // namespace sharpline
