#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace sharpline {

// The space bar as the release key. While the main window or one of its tool windows (the
// magnifier, the history, the trend) is active, a space releases and does nothing else: no list
// opens, no button is pressed, no field gets a blank. The one exception is a text field the user
// is typing in (given the focus by a click); a field that got the focus any other way (a
// box closing, the focus sink) does not count. Dialogs and popups keep their own space bar.
class ReleaseKeyFilter : public QObject {
    Q_OBJECT
  public:
    // `release` fires the shutter; it may refuse (when "Release" is disabled).
    ReleaseKeyFilter(QWidget* mainWindow, std::function<void()> release);

    bool eventFilter(QObject* watched, QEvent* event) override;

    // A window whose keys follow this filter.
    bool ownWindow(const QWidget* window) const;

  private:
    QWidget* mainWindow_;
    std::function<void()> release_;
    // The text field the user is typing in, if any.
    QPointer<QWidget> typingIn_;
};

}  // namespace sharpline
