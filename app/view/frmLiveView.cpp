/*
 * Builds the live view tool window and turns its buttons into calls on the live view control, the
 * focus run and the main view. The window keeps no camera state of its own: refresh reads it back
 * from those three objects and sets the buttons to match. Signals from the control and the run
 * trigger that refresh, while messages, lens position and frame rate go straight to their labels.
 */
#include "view/frmLiveView.h"

#include "camera/focus_run.h"
#include "camera/live_view_control.h"
#include "view/find_focus_dialog.h"
#include "view/focus_stack_panel.h"
#include "view/main_view.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace sharpline {

frmLiveView::frmLiveView(LiveViewControl& control, FocusRun& run, MainView& view, QWidget* parent)
    : QWidget(parent, Qt::Tool), control_(control), run_(run), view_(view) {
    setObjectName(QStringLiteral("frmLiveView"));
    setWindowTitle(tr("Live View"));
    auto* grid = new QGridLayout(this);
    cmdLiveView_ = new QPushButton(tr("Live View"), this);
    cmdLiveView_->setObjectName(QStringLiteral("cmdLiveView"));
    cmdLiveView_->setCheckable(true);
    chkPeaking_ = new QCheckBox(tr("Focus peaking"), this);
    chkPeaking_->setObjectName(QStringLiteral("chkPeaking"));
    // The grid has six columns, one for each step button in the second row; the other controls
    // span two, three or all six.
    grid->addWidget(cmdLiveView_, 0, 0, 1, 3);
    grid->addWidget(chkPeaking_, 0, 3, 1, 3);
    grid->addWidget(stepButton("cmdNearLargest", tr("<<<"), StepSize::Largest, true), 1, 0);
    grid->addWidget(stepButton("cmdNearCoarse", tr("<<"), StepSize::Coarse, true), 1, 1);
    grid->addWidget(stepButton("cmdNearFine", tr("<"), StepSize::Fine, true), 1, 2);
    grid->addWidget(stepButton("cmdFarFine", tr(">"), StepSize::Fine, false), 1, 3);
    grid->addWidget(stepButton("cmdFarCoarse", tr(">>"), StepSize::Coarse, false), 1, 4);
    grid->addWidget(stepButton("cmdFarLargest", tr(">>>"), StepSize::Largest, false), 1, 5);
    lblPosition_ = new QLabel(this);
    lblPosition_->setObjectName(QStringLiteral("lblPosition"));
    lblDrive_ = new QLabel(this);
    lblDrive_->setObjectName(QStringLiteral("lblDrive"));
    lblFrameRate_ = new QLabel(this);
    lblFrameRate_->setObjectName(QStringLiteral("lblFrameRate"));
    grid->addWidget(lblPosition_, 2, 0, 1, 3);
    grid->addWidget(lblFrameRate_, 2, 3, 1, 3);
    grid->addWidget(lblDrive_, 3, 0, 1, 6);

    cmdFindFocus_ = new QPushButton(tr("Find Focus"), this);
    cmdFindFocus_->setObjectName(QStringLiteral("cmdFindFocus"));
    cmdFindFocus_->setToolTip(
        tr("Turn the lens to the sharpest position (Ctrl+Shift+F; Esc aborts)"));
    auto* settings = new QPushButton(tr("Settings..."), this);
    settings->setObjectName(QStringLiteral("cmdFindFocusSettings"));
    cmdAbortRun_ = new QPushButton(tr("Abort"), this);
    cmdAbortRun_->setObjectName(QStringLiteral("cmdAbortRun"));
    lblRun_ = new QLabel(this);
    lblRun_->setObjectName(QStringLiteral("lblRun"));
    lblRun_->setWordWrap(true);
    grid->addWidget(cmdFindFocus_, 4, 0, 1, 2);
    grid->addWidget(settings, 4, 2, 1, 2);
    grid->addWidget(cmdAbortRun_, 4, 4, 1, 2);
    grid->addWidget(lblRun_, 5, 0, 1, 6);
    // The panel is given the same run_, which is why the handler of ended below has to tell the
    // kinds of run apart.
    grid->addWidget(new FocusStackPanel(run_, this), 6, 0, 1, 6);
    connect(cmdFindFocus_, &QPushButton::clicked, this, [this] {
        // A problem comes back as a sentence to show; an empty answer leaves the label as it was.
        const QString problem = run_.findFocus();
        if (!problem.isEmpty()) {
            lblRun_->setText(problem);
        }
    });
    connect(settings, &QPushButton::clicked, this, &frmLiveView::editFindFocusSettings);
    connect(cmdAbortRun_, &QPushButton::clicked, &run_, &FocusRun::abort);
    connect(&run_, &FocusRun::started, this, &frmLiveView::refresh);
    connect(&run_, &FocusRun::ended, this, [this](const QString& sentence) {
        if (run_.record().kind == FocusRunRecord::Kind::FindFocus) {
            lblRun_->setText(sentence);  // a stack's end is the stack panel's to say
        }
        // Stands outside the test because the Find Focus and Abort buttons follow run_.running()
        // for either kind of run.
        refresh();
    });

    // clicked is emitted for the user's clicks but not for setChecked, so refresh can set the
    // button without starting or stopping live view again. The button has already toggled itself
    // when this runs; the refresh puts it back if the control did not follow.
    connect(cmdLiveView_, &QPushButton::clicked, this, [this](bool on) {
        control_.setRunning(on);
        refresh();
    });
    connect(chkPeaking_, &QCheckBox::clicked, this, [this](bool on) {
        // Peaking is on when the view holds settings and off when it holds none, so a tick hands
        // over a default set.
        view_.setPeaking(on ? std::optional<PeakingSettings>(PeakingSettings{}) : std::nullopt);
    });
    connect(&control_, &LiveViewControl::runningChanged, this, &frmLiveView::refresh);
    connect(&control_, &LiveViewControl::message, lblDrive_, &QLabel::setText);
    // The position is a meaningful number only when positionKnown is set, so the flag is tested
    // before it is shown.
    connect(&control_, &LiveViewControl::driveInfo, this, [this](const QXFocusDriveInfo& info) {
        lblPosition_->setText(info.positionKnown != 0 ? tr("Position %1").arg(info.position)
                                                      : tr("Position not reported"));
    });
    auto* rate = new QTimer(this);
    // The frame rate is polled twice a second rather than updated with each frame. The text is
    // emptied once live view stops, so no old rate is left standing.
    connect(rate, &QTimer::timeout, this, [this] {
        lblFrameRate_->setText(
            control_.running() ? tr("%1 frames/s").arg(control_.counts().framesPerSecond, 0, 'f', 1)
                               : QString());
    });
    rate->start(500);
    refresh();
}

// Makes one focus button and adds it to steps_, through which refresh enables or disables all of
// them together. The size and direction are captured by value, but control_.sizes is read at the
// click, so the step uses the sizes in force at that moment.
QPushButton* frmLiveView::stepButton(const char* name, const QString& text, StepSize size,
                                     bool nearer) {
    auto* button = new QPushButton(text, this);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(nearer ? tr("Focus nearer") : tr("Focus farther"));
    connect(button, &QPushButton::clicked, this,
            [this, size, nearer] { control_.step(stepsFor(control_.sizes, size, nearer)); });
    steps_.append(button);
    return button;
}

// Both "unavailable" calls answer with a reason, or with an empty string when the function can be
// used. One string therefore decides whether the buttons are enabled and also tells the user why
// not.
void frmLiveView::refresh() {
    const QString live = control_.liveViewUnavailable();
    cmdLiveView_->setEnabled(live.isEmpty());
    cmdLiveView_->setChecked(control_.running());
    cmdLiveView_->setToolTip(live.isEmpty() ? tr("Live view on or off") : live);
    chkPeaking_->setChecked(view_.peaking().has_value());
    const QString drive = control_.focusDriveUnavailable();
    for (QPushButton* button : steps_) {
        button->setEnabled(drive.isEmpty());
    }
    // lblDrive_ also shows the control's messages, so it is written only when there is a reason to
    // give; otherwise the last message stays.
    if (!drive.isEmpty()) {
        lblDrive_->setText(tr("Focus steps unavailable: %1").arg(drive));
    }
    // The two buttons are opposites: a run can be started only while none is going, and aborted
    // only while one is.
    cmdFindFocus_->setEnabled(!run_.running());
    cmdAbortRun_->setEnabled(run_.running());
}

void frmLiveView::editFindFocusSettings() {
    FindFocusDialog dialog(run_.settings, this);
    // The dialog starts from the present settings, and its result is taken over only on
    // acceptance. Cancelling leaves both run_.settings and the saved ones untouched.
    if (dialog.exec() == QDialog::Accepted) {
        run_.settings = dialog.settings();
        saveFindFocusSettings(run_.settings);
    }
}

}  // namespace sharpline
