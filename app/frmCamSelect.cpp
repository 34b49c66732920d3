/*
 * Lists the cameras the SDK enumerates in a combo box and copies the chosen one into selected_.
 * load has to run before the dialog is shown: it keeps the records in devices_ and stores each
 * one's 1-based number as item data, which okClicked turns back into a record. Cancel marks its
 * outcome with a deviceType of zero.
 */
#include "frmCamSelect.h"

#include "camera/camera_settings.h"
#include "camera/design_units.h"
#include "camera/qxsdk_library.h"
#include "camera/status_messages.h"
#include "platform/message_box.h"

#include <QComboBox>
#include <QPushButton>

#include <cstring>

namespace sharpline {
frmCamSelect::frmCamSelect(QxSdkLibrary& sdk, MessageBox& boxes, QXDeviceRecord& selected,
                           QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      sdk_(sdk),
      boxes_(boxes),
      selected_(selected) {
    setObjectName(QStringLiteral("frmCamSelect"));
    setWindowTitle(QStringLiteral("Communication Settings"));
    setModal(true);
    setFixedSize(twips(0, 0, 3765, 1155).size());

    cboCamList_ = new QComboBox(this);
    cboCamList_->setObjectName(QStringLiteral("cboCamList"));
    // setEditText, which load uses to show "(None)", does nothing on a combo box that is not
    // editable.
    cboCamList_->setEditable(true);
    cboCamList_->setGeometry(twips(240, 120, 3255, 300));

    okButton_ = new QPushButton(QStringLiteral("OK"), this);
    okButton_->setObjectName(QStringLiteral("OKButton"));
    okButton_->setGeometry(twips(600, 600, 1215, 375));
    okButton_->setDefault(true);
    connect(okButton_, &QPushButton::clicked, this, &frmCamSelect::okClicked);

    cancelButton_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton_->setObjectName(QStringLiteral("CancelButton"));
    cancelButton_->setGeometry(twips(1920, 600, 1215, 375));
    connect(cancelButton_, &QPushButton::clicked, this, &frmCamSelect::cancelClicked);
}

// An empty list still returns true; false means the error box has already been shown. While
// holding is true the enumeration is open and must be released before leaving.
bool frmCamSelect::load() {
    QXHandle enumeration = 0;
    bool holding = false;
    uint32_t count = 0;
    QXStatus status = sdk_.EnumDeviceReset(1, &enumeration);
    if (status == QX_OK) {
        holding = true;
        status = sdk_.GetDeviceCount(enumeration, &count);
    }
    if (status == QX_OK && count == 0) {
        sdk_.EnumDeviceRelease(enumeration);
        cboCamList_->setEditText(QStringLiteral("(None)"));
        return true;
    }
    if (status == QX_OK) {
        // A device that cannot be read leaves a blank slot, so numbers and slots stay aligned.
        // With 3 devices and the second failing, entries 0 and 1 carry the numbers 1 and 3, and
        // entry 1 leads to devices_[2].
        devices_.assign(count, QXDeviceRecord{});
        for (uint32_t i = 1; i <= count; ++i) {
            QXDeviceRecord& device = devices_[i - 1];
            if (sdk_.EnumDeviceNext(enumeration, &device) != QX_OK) {
                continue;
            }
            // The name field need not be terminated within its 64 bytes.
            const size_t length = strnlen(device.name, sizeof(device.name));
            cboCamList_->addItem(
                QString::fromLocal8Bit(device.name, static_cast<qsizetype>(length)),
                static_cast<uint>(i));
        }
        if (cboCamList_->count() > 0) {
            cboCamList_->setCurrentIndex(0);
        }
        // Cleared first, so a failing release is reported below but not attempted again.
        holding = false;
        status = sdk_.EnumDeviceRelease(enumeration);
        if (status == QX_OK) {
            return true;
        }
    }
    if (holding) {
        sdk_.EnumDeviceRelease(enumeration);
    }
    boxes_.show(statusMessage(QStringLiteral("The cameras could not be listed."), status),
                MessageIcon::Critical, QStringLiteral("Error"));
    return false;
}

// With no current entry, or one without item data (toUInt then gives 0), selected_ keeps its
// earlier value and the dialog is still accepted.
void frmCamSelect::okClicked() {
    const int entry = cboCamList_->currentIndex();
    if (entry >= 0) {
        const uint index = cboCamList_->itemData(entry).toUInt();
        if (index >= 1 && index <= devices_.size()) {
            selected_ = devices_[index - 1];
        }
    }
    accept();
}

void frmCamSelect::cancelClicked() {
    selected_.deviceType = 0;
    reject();
}

}  // namespace sharpline
