#include "view/frmCamSelect.h"

#include "camera/camera_session.h"
#include "camera/camera_settings.h"
#include "camera/design_units.h"
#include "camera/status_messages.h"
#include "platform/message_box.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <algorithm>
#include <cstring>

namespace sharpline {
frmCamSelect::frmCamSelect(CameraSession& session, MessageBox& boxes, QXDeviceRecord& selected,
                           QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      session_(session),
      boxes_(boxes),
      selected_(selected) {
    setObjectName(QStringLiteral("frmCamSelect"));
    setWindowTitle(QStringLiteral("Communication Settings"));
    setModal(true);
    // Wide enough for its title beside the window manager's buttons; the design width cut it.
    const QSize design = twips(0, 0, 3765, 1155).size();
    constexpr int kTitleButtons = 160;
    setFixedSize(
        std::max(design.width(), fontMetrics().horizontalAdvance(windowTitle()) + kTitleButtons),
        design.height());

    cameraList_ = new QComboBox(this);
    cameraList_->setObjectName(QStringLiteral("cboCamList"));
    cameraList_->setEditable(true);
    cameraList_->setGeometry(twips(240, 120, 3255, 300));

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

bool frmCamSelect::load() {
    // The whole walk is one job of the camera session; the list is filled from its records.
    uint32_t count = 0;
    const QXStatus status = session_.run([this, &count](QxSdkLibrary& sdk) {
        QXHandle enumeration = 0;
        QXStatus walk = sdk.EnumDeviceReset(1, &enumeration);
        if (walk != QX_OK) {
            return walk;
        }
        walk = sdk.GetDeviceCount(enumeration, &count);
        if (walk == QX_OK && count > 0) {
            devices_.assign(count, QXDeviceRecord{});
            for (uint32_t i = 1; i <= count; ++i) {
                if (sdk.EnumDeviceNext(enumeration, &devices_[i - 1]) == QX_OK) {
                    listed_.push_back(i);
                }
            }
        }
        const QXStatus release = sdk.EnumDeviceRelease(enumeration);
        // An empty list is shown whatever its release says.
        return walk != QX_OK || count == 0 ? walk : release;
    });
    if (status != QX_OK) {
        boxes_.show(statusMessage(QStringLiteral("The cameras could not be listed."), status),
                    MessageIcon::Critical, QStringLiteral("Error"));
        return false;
    }
    if (count == 0) {
        cameraList_->setEditText(QStringLiteral("(None)"));
        return true;
    }
    for (const uint32_t i : listed_) {
        const QXDeviceRecord& device = devices_[i - 1];
        // The name field need not be terminated within its 64 bytes.
        const size_t length = strnlen(device.name, sizeof(device.name));
        cameraList_->addItem(QString::fromLocal8Bit(device.name, static_cast<qsizetype>(length)),
                             static_cast<uint>(i));
    }
    if (cameraList_->count() > 0) {
        cameraList_->setCurrentIndex(0);
    }
    fitListToNames();
    return true;
}

// A camera's name with its port ("Model (ptpip:host:port:port)") can be longer than the design's
// list, which scrolled the model out of sight: the list and the box grow to show the longest
// entry whole, up to the screen's width, and the field shows a name from its start.
void frmCamSelect::fitListToNames() {
    QStyleOptionComboBox option;
    option.initFrom(cameraList_);
    option.editable = true;
    const QRect place = cameraList_->geometry();
    const int frame =
        place.width() - style()
                            ->subControlRect(QStyle::CC_ComboBox, &option,
                                             QStyle::SC_ComboBoxEditField, cameraList_)
                            .width();
    int longest = 0;
    for (int i = 0; i < cameraList_->count(); ++i) {
        longest = std::max(longest,
                           cameraList_->fontMetrics().horizontalAdvance(cameraList_->itemText(i)));
    }
    constexpr int kTextMargins = 8;  // the field's own margins around its text
    const int margin = width() - place.x() - place.width();
    int wanted = longest + kTextMargins + frame;
    if (const QScreen* shown = screen()) {
        wanted = std::min(wanted, shown->availableGeometry().width() - place.x() - margin - 40);
    }
    if (wanted > place.width()) {
        cameraList_->resize(wanted, place.height());
        setFixedSize(place.x() + wanted + margin, height());
    }
    if (QLineEdit* field = cameraList_->lineEdit()) {
        field->setCursorPosition(0);
    }
}

void frmCamSelect::okClicked() {
    const int entry = cameraList_->currentIndex();
    if (entry >= 0) {
        const uint index = cameraList_->itemData(entry).toUInt();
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
