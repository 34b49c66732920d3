#pragma once

#include <QGroupBox>

class QLabel;
class QPushButton;
class QSpinBox;

namespace sharpline {

class FocusRun;

// "Focus Stack": the near and far marks at the lens position, the number of shots, Start,
// Pause/Resume and Abort, the shot under way and the folder when done. Thin: the series is
// FocusRun's.
class FocusStackPanel : public QGroupBox {
    Q_OBJECT
  public:
    explicit FocusStackPanel(FocusRun& run, QWidget* parent = nullptr);

  private:
    void refresh();

    FocusRun& run_;
    QPushButton* cmdMarkNear_;
    QPushButton* cmdMarkFar_;
    QSpinBox* spnShots_;
    QSpinBox* spnStackStep_;
    QPushButton* cmdStackStart_;
    QPushButton* cmdStackPause_;
    QPushButton* cmdStackAbort_;
    QLabel* lblMarks_;
    QLabel* lblStack_;
};

}  // namespace sharpline
