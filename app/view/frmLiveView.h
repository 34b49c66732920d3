#pragma once

#include "camera/focus_steps.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;

namespace sharpline {

class FocusRun;
class LiveViewControl;
class MainView;

// "Live View": the live-view switch, focus peaking, the near and far steps in three sizes, the
// lens position when the camera reports it, the last drive's outcome and the frame rate; Find
// Focus with its settings and Abort, and the focus stack's controls. Thin: the work is
// LiveViewControl's and FocusRun's.
class frmLiveView : public QWidget {
    Q_OBJECT
  public:
    frmLiveView(LiveViewControl& control, FocusRun& run, MainView& view, QWidget* parent = nullptr);

    // The controls as live view and the camera's library allow them now.
    void refresh();

  private:
    QPushButton* stepButton(const char* name, const QString& text, StepSize size, bool nearer);

    void editFindFocusSettings();

    LiveViewControl& control_;
    FocusRun& run_;
    MainView& view_;
    QPushButton* cmdLiveView_;
    QCheckBox* chkPeaking_;
    QLabel* lblPosition_;
    QLabel* lblDrive_;
    QLabel* lblFrameRate_;
    QPushButton* cmdFindFocus_;
    QPushButton* cmdAbortRun_;
    QLabel* lblRun_;
    QList<QPushButton*> steps_;
};

}  // namespace sharpline
