/*
 * Offers the controls of a focus stack and passes them on to FocusRun, which does the work. Button
 * clicks call the run; its signals come back and lead to refresh(), which derives what is enabled
 * and the marks text from the run's state. The status text in lblStack_ is left out of refresh()
 * and is written only by the Start and changed handlers. The run is held by reference and must
 * outlive the panel.
 */
#include "view/focus_stack_panel.h"

#include "camera/focus_run.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

namespace sharpline {
namespace {

QPushButton* button(QWidget* parent, const char* name, const QString& text) {
    auto* made = new QPushButton(text, parent);
    made->setObjectName(QLatin1String(name));
    return made;
}

QString markText(const std::optional<int32_t>& mark) {
    return mark ? QString::number(*mark) : QStringLiteral("-");
}

}  // namespace

FocusStackPanel::FocusStackPanel(FocusRun& run, QWidget* parent)
    : QGroupBox(tr("Focus Stack"), parent),
      run_(run),
      cmdMarkNear_(button(this, "cmdMarkNear", tr("Mark Near"))),
      cmdMarkFar_(button(this, "cmdMarkFar", tr("Mark Far"))),
      spnShots_(new QSpinBox(this)),
      spnStackStep_(new QSpinBox(this)),
      cmdStackStart_(button(this, "cmdStackStart", tr("Start"))),
      cmdStackPause_(button(this, "cmdStackPause", tr("Pause"))),
      cmdStackAbort_(button(this, "cmdStackAbort", tr("Abort"))),
      lblMarks_(new QLabel(this)),
      lblStack_(new QLabel(this)) {
    setObjectName(QStringLiteral("grpFocusStack"));
    spnShots_->setObjectName(QStringLiteral("spnShots"));
    spnShots_->setRange(2, 999);
    spnShots_->setValue(10);
    spnShots_->setSuffix(tr(" shots"));
    spnStackStep_->setObjectName(QStringLiteral("spnStackStep"));
    spnStackStep_->setRange(0, 5000);
    spnStackStep_->setPrefix(tr("every "));
    spnStackStep_->setSuffix(tr(" steps"));
    // QSpinBox shows this text in place of the number at its minimum, so 0 reads as no step given
    // and the number of shots applies. Raising the minimum would take that choice away.
    spnStackStep_->setSpecialValueText(tr("by number of shots"));
    spnStackStep_->setToolTip(tr("A step between shots in place of their number"));
    lblMarks_->setObjectName(QStringLiteral("lblMarks"));
    lblStack_->setObjectName(QStringLiteral("lblStack"));
    lblStack_->setWordWrap(true);
    // Room for the closing sentence with its folder, so the window need not grow to show it.
    lblStack_->setMinimumHeight(3 * lblStack_->fontMetrics().lineSpacing());
    lblStack_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* grid = new QGridLayout(this);
    grid->addWidget(cmdMarkNear_, 0, 0);
    grid->addWidget(cmdMarkFar_, 0, 1);
    grid->addWidget(spnShots_, 0, 2);
    grid->addWidget(spnStackStep_, 1, 2);
    grid->addWidget(lblMarks_, 1, 0, 1, 2);
    grid->addWidget(cmdStackStart_, 2, 0);
    grid->addWidget(cmdStackPause_, 2, 1);
    grid->addWidget(cmdStackAbort_, 2, 2);
    grid->addWidget(lblStack_, 3, 0, 1, 3);

    connect(cmdMarkNear_, &QPushButton::clicked, this, [this] {
        run_.markNear();
        refresh();
    });
    connect(cmdMarkFar_, &QPushButton::clicked, this, [this] {
        run_.markFar();
        refresh();
    });
    connect(cmdStackStart_, &QPushButton::clicked, this, [this] {
        // An empty text means there is no problem to show. The refresh that follows does not touch
        // lblStack_, so a message put there stays readable.
        const QString problem = run_.bracket(spnShots_->value(), spnStackStep_->value());
        if (!problem.isEmpty()) {
            lblStack_->setText(problem);
        }
        refresh();
    });
    connect(cmdStackPause_, &QPushButton::clicked, this, [this] {
        if (run_.paused()) {
            run_.resume();
        } else {
            run_.pause();
            // Pausing is a request that takes effect later, so the button is turned off against a
            // second click. The refresh on pausedChanged sets its state and text anew.
            cmdStackPause_->setEnabled(false);  // until the series says it waits
        }
    });
    connect(cmdStackAbort_, &QPushButton::clicked, &run_, &FocusRun::abort);
    connect(&run_, &FocusRun::changed, this, [this] {
        const FocusRunRecord& record = run_.record();
        // A Find Focus run reports through the same signal; skipping it leaves the last stack's
        // text in place.
        if (record.kind == FocusRunRecord::Kind::Bracket) {
            lblStack_->setText(!record.summary.isEmpty()
                                   ? record.summary
                                   : tr("Shot %1 of %2").arg(record.taken).arg(record.planned));
        }
    });
    connect(spnStackStep_, &QSpinBox::valueChanged, this, &FocusStackPanel::refresh);
    connect(&run_, &FocusRun::positionChanged, this, &FocusStackPanel::refresh);
    connect(&run_, &FocusRun::pausedChanged, this, &FocusStackPanel::refresh);
    connect(&run_, &FocusRun::started, this, &FocusStackPanel::refresh);
    connect(&run_, &FocusRun::ended, this, &FocusStackPanel::refresh);
    refresh();
}

// Can be called at any time, as it only reads the run and sets the widgets. During a Find Focus
// run nothing here can be used: the run counts as running, which locks the marks, the boxes and
// Start, but not as stacking, which Pause and Abort need.
void FocusStackPanel::refresh() {
    const bool running = run_.running();
    const bool stacking = running && run_.record().kind == FocusRunRecord::Kind::Bracket;
    lblMarks_->setText(tr("Near %1, far %2; lens at %3")
                           .arg(markText(run_.nearMark()), markText(run_.farMark()))
                           .arg(run_.position()));
    cmdMarkNear_->setEnabled(!running);
    cmdMarkFar_->setEnabled(!running);
    // The number of shots has no say once a step is given, so its box is open only at step 0. This
    // is why a change of the step box also calls refresh().
    spnShots_->setEnabled(!running && spnStackStep_->value() == 0);
    spnStackStep_->setEnabled(!running);
    cmdStackStart_->setEnabled(!running);
    cmdStackPause_->setEnabled(stacking);
    cmdStackPause_->setText(run_.paused() ? tr("Resume") : tr("Pause"));
    cmdStackAbort_->setEnabled(stacking);
}

}  // namespace sharpline
