#pragma once

#include "focus/find_focus.h"

#include <QDialog>

class QSpinBox;

namespace sharpline {

// "Find Focus Settings": step size, points, frames per point, settle time and backlash.
class FindFocusDialog : public QDialog {
    Q_OBJECT
  public:
    FindFocusDialog(const FindFocusSettings& settings, QWidget* parent = nullptr);
    // The settings as the dialog has them now (the drive's limits kept from the given ones).
    FindFocusSettings settings() const;

  private:
    FindFocusSettings given_;
    QSpinBox* step_;
    QSpinBox* points_;
    QSpinBox* frames_;
    QSpinBox* settle_;
    QSpinBox* backlash_;
};

}  // namespace sharpline
