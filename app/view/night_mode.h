#pragma once

#include <QObject>
#include <QPalette>

#include <optional>

namespace sharpline {

// Night mode for astrophotography: every window red on black (menus, dialogs and boxes, plots
// and button pictures too), so the eye stays dark-adapted. Applied to the whole application
// and remembered across sessions. A desktop that changes its colours meanwhile leaves the night
// as it is; day then returns to the desktop's colours of that moment.
class NightMode : public QObject {
    Q_OBJECT
  public:
    // Applies the remembered choice.
    explicit NightMode(QObject* parent = nullptr);

    bool isOn() const { return on_; }
    void setOn(bool on);

    static QPalette palette();
    // Whether the application is in night mode now (for windows that draw colours of their own).
    static bool active();

  signals:
    void toggled(bool on);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void apply();
    // Takes the application's palette, just set by someone else, as the desktop's.
    void desktopChanged();

    bool on_ = false;
    bool applying_ = false;
    // The palette a desktop set on the application; none while the application shows the
    // platform theme's own, which follows the desktop by itself.
    std::optional<QPalette> desktop_;
};

}  // namespace sharpline
