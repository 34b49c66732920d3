#pragma once

#include "platform/transfer_progress.h"
#include "view/frmCamSelect.h"
#include "view/frmMain.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

namespace sharpline::bench {

// Starts the window, connects it to the first camera listed and sends its pictures into `folder`,
// ready for shots. Returns why it could not, or nullptr.
inline const char* connectForShots(frmMain& window, const QTemporaryDir& folder) {
    window.setDialogRunner([](frmCamSelect& dialog) {
        dialog.findChild<QComboBox*>(QStringLiteral("cboCamList"))->setCurrentIndex(0);
        dialog.findChild<QPushButton*>(QStringLiteral("OKButton"))->click();
    });
    if (!window.startUp()) {
        return "start-up failed";
    }
    window.findChild<QPushButton*>(QStringLiteral("cmdCamera"))->click();
    if (!window.connection().connected()) {
        window.shutDown();
        return "not connected";
    }
    window.findChild<QLineEdit*>(QStringLiteral("txtSavePath"))
        ->setText(folder.path() + QLatin1Char('/'));
    window.releaseControl().setProgressFactory(makeTransferProgressWindow);
    window.show();
    QApplication::processEvents();
    return nullptr;
}

}  // namespace sharpline::bench
