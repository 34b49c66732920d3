/*
 * Lets the user edit the Find Focus settings in five spin boxes filled from the settings given to
 * the constructor. The boxes hold the edited values until settings() reads them back over a copy
 * of the given ones. Nothing is written back to the caller, who has to call settings() for the
 * result.
 */
#include "view/find_focus_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>

namespace sharpline {
namespace {

QSpinBox* spin(QWidget* parent, const char* name, int low, int high, int value,
               const QString& suffix) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    // The range comes before the value because QSpinBox clamps to the range it has: under its
    // default of 0 to 99, a step of 500 would become 99. A given value outside the range is
    // clamped too, so 2 points would come back as 3.
    box->setRange(low, high);
    box->setValue(value);
    box->setSuffix(suffix);
    return box;
}

}  // namespace

FindFocusDialog::FindFocusDialog(const FindFocusSettings& settings, QWidget* parent)
    : QDialog(parent),
      given_(settings),
      step_(spin(this, "spnStep", 1, 5000, settings.step, tr(" steps"))),
      points_(spin(this, "spnPoints", 3, 30, settings.points, QString())),
      frames_(spin(this, "spnFrames", 1, 30, settings.framesPerPoint, QString())),
      settle_(spin(this, "spnSettle", 0, 10000, int(settings.settle.count()), tr(" ms"))),
      backlash_(spin(this, "spnBacklash", 0, 5000, settings.backlash, tr(" steps"))) {
    setObjectName(QStringLiteral("dlgFindFocus"));
    setWindowTitle(tr("Find Focus Settings"));
    auto* form = new QFormLayout(this);
    form->addRow(tr("First step:"), step_);
    form->addRow(tr("Points across the best:"), points_);
    form->addRow(tr("Frames per point:"), frames_);
    form->addRow(tr("Settle time:"), settle_);
    form->addRow(tr("Backlash:"), backlash_);
    auto* buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::RestoreDefaults, this);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons->button(QDialogButtonBox::RestoreDefaults), &QPushButton::clicked, this,
            [this] {
                // Only the boxes change: the dialog stays open and given_ keeps the caller's
                // values.
                const FindFocusSettings defaults;
                step_->setValue(defaults.step);
                points_->setValue(defaults.points);
                frames_->setValue(defaults.framesPerPoint);
                settle_->setValue(int(defaults.settle.count()));
                backlash_->setValue(defaults.backlash);
            });
}

FindFocusSettings FindFocusDialog::settings() const {
    // Starting from the given settings carries over the fields that have no box here.
    FindFocusSettings chosen = given_;
    chosen.step = step_->value();
    chosen.points = points_->value();
    chosen.framesPerPoint = frames_->value();
    chosen.settle = std::chrono::milliseconds(settle_->value());
    chosen.backlash = backlash_->value();
    return chosen;
}

}  // namespace sharpline
