#pragma once

// Shared set-up of the Sharpline window tests: the simulated SDK reset to its defaults, the
// window with a recording message box, and a scripted camera selection dialog.
#include "camera/camera_session.h"
#include "camera/camera_settings.h"
#include "camera/remembered.h"
#include "camera/status_messages.h"
#include "platform/message_box.h"
#include "view/frmCamSelect.h"
#include "view/frmMain.h"

#include <qxsim/qxsim_control.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <functional>
#include <memory>
#include <string>

namespace sharpline::testing {

inline QStringList callLog() {
    std::string text(qxsimCallLog(nullptr, 0), '\0');
    qxsimCallLog(text.data(), text.size() + 1);
    return QString::fromStdString(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The function names of the calls, without their arguments.
inline QStringList callNames() {
    QStringList names;
    for (const QString& line : callLog()) {
        names.append(line.section(QLatin1Char('('), 0, 0));
    }
    return names;
}

// The box text of a failing status given in hexadecimal.
inline QString communicationError(const QString& hex) {
    return statusMessage(static_cast<QXStatus>(hex.toUInt(nullptr, 16)));
}

inline const QString kUnableToConnect =
    QStringLiteral("Unable to connect to Camera. Switch Camera off then on and try again.");
inline const QString kManualModeHint =
    QStringLiteral("Please set your Camera Mode to Manual (M) mode and try again");

using Shown = RecordingMessageBox::Shown;

inline Shown criticalError(const QString& text) {
    return {text, MessageIcon::Critical, QStringLiteral("Error"), MessageButtons::Ok};
}
inline Shown plainBox(const QString& text) {
    return {text, MessageIcon::None, QStringLiteral("Sharpline"), MessageButtons::Ok};
}

// What the scripted selection dialog does when it runs.
struct DialogScript {
    int choose = 0;     // list entry to select before pressing a button; -1 leaves it
    bool ok = true;     // press "OK", else "Cancel"
    int runs = 0;       // how often the dialog was shown
    QStringList names;  // the list's entries when it was shown
    QList<uint> indices;
    QString editText;
    QString title;
    QSize size;
    int nameRoom = 0;       // the width the list's field has for a name
    QList<int> nameWidths;  // each entry's width in the list's font
    int cursorAt = -1;      // where the field's cursor stands (0: the name shown from its start)
    bool modal = false;
};

// Records boxes together with the SDK calls made before each one appeared.
class SnapshotBoxes : public RecordingMessageBox {
  public:
    QList<QStringList> callsAtShow;
    // Runs while a box is "open", e.g. the event loop a modal box keeps turning.
    std::function<void()> whileShown;

  protected:
    MessageAnswer present(const QString& text, MessageIcon icon, const QString& title,
                          MessageButtons buttons) override {
        callsAtShow.append(callNames());
        const MessageAnswer answer = RecordingMessageBox::present(text, icon, title, buttons);
        if (whileShown) {
            whileShown();
        }
        return answer;
    }
};

struct Harness {
    SnapshotBoxes boxes;
    CameraSession session;
    std::unique_ptr<frmMain> window;
    DialogScript dialog;

    // Each test starts as on first use, unless it asks for what an earlier window remembered.
    explicit Harness(std::string library = "libQXSDK.so", bool firstUse = true)
        : session(std::move(library)) {
        qxsimReset();
        qxsimSetTiming(0, 1);
        if (firstUse) {
            remembered::forgetAll();
        }
        window = std::make_unique<frmMain>(session, boxes);
        window->setDialogRunner([this](frmCamSelect& shown) {
            ++dialog.runs;
            auto* list = shown.findChild<QComboBox*>(QStringLiteral("cboCamList"));
            dialog.names.clear();
            dialog.indices.clear();
            for (int i = 0; i < list->count(); ++i) {
                dialog.names.append(list->itemText(i));
                dialog.indices.append(list->itemData(i).toUInt());
            }
            dialog.editText = list->currentText();
            dialog.title = shown.windowTitle();
            dialog.size = shown.size();
            dialog.modal = shown.isModal();
            QStyleOptionComboBox option;
            option.initFrom(list);
            option.editable = list->isEditable();
            dialog.nameRoom = list->style()
                                  ->subControlRect(QStyle::CC_ComboBox, &option,
                                                   QStyle::SC_ComboBoxEditField, list)
                                  .width();
            dialog.nameWidths.clear();
            for (int i = 0; i < list->count(); ++i) {
                dialog.nameWidths.append(list->fontMetrics().horizontalAdvance(list->itemText(i)));
            }
            dialog.cursorAt = list->lineEdit() ? list->lineEdit()->cursorPosition() : -1;
            if (dialog.choose >= 0) {
                list->setCurrentIndex(dialog.choose);
            }
            shown
                .findChild<QPushButton*>(dialog.ok ? QStringLiteral("OKButton")
                                                   : QStringLiteral("CancelButton"))
                ->click();
        });
    }
    ~Harness() {
        window->shutDown();
        window.reset();
        qxsimReset();
    }

    template <typename T>
    T* find(const char* name) const {
        return window->findChild<T*>(QLatin1String(name));
    }
    QPushButton* connectButton() const { return find<QPushButton>("cmdCamera"); }
    CameraConnection& connection() const { return window->connection(); }
    // The entries the settings model holds, as the lists name them.
    QString modelQuality() const {
        return qualitySizeEntries().value(connection().settings().qualityEntry());
    }
    QString modelShutterSpeed() const {
        return shutterSpeedEntries().value(connection().settings().shutterEntry());
    }
    ReleaseControl& release() const { return window->releaseControl(); }

    // Starts the window and connects to the first camera; the log and boxes start empty after.
    bool startAndConnect() {
        if (!window->startUp()) {
            return false;
        }
        connectButton()->click();
        const bool connected = connection().connected();
        qxsimClearCallLog();
        boxes.shown.clear();
        boxes.callsAtShow.clear();
        return connected;
    }
};

}  // namespace sharpline::testing
