#pragma once

#include <QObject>
#include <QPalette>

class QChart;

namespace sharpline {

// Night mode for astrophotography: every window red on black (menus, dialogs and boxes, the
// trend's plot too), so the eye stays dark-adapted. Applied to the whole application and
// remembered across sessions.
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
    // A plot's ground, axes and legend in the application's colours: red on black at night, black
    // on white by day.
    static void styleChart(QChart* chart);
    // A colour for a plot's series: `day` by day, a red of the same lightness at night.
    static QColor seriesColour(const QColor& day);

  signals:
    void toggled(bool on);

  private:
    void apply();

    bool on_ = false;
    QPalette day_;
};

}  // namespace sharpline
