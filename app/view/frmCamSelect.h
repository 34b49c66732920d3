#pragma once

#include <qxsdk/qxsdk.h>

#include <QDialog>
#include <vector>

class QComboBox;
class QPushButton;

namespace sharpline {

class MessageBox;
class CameraSession;

// The camera selection dialog: lists the enumerated cameras; "OK" copies the chosen record into
// the caller's record, "Cancel" clears its device type.
class frmCamSelect : public QDialog {
    Q_OBJECT
  public:
    frmCamSelect(CameraSession& session, MessageBox& boxes, QXDeviceRecord& selected,
                 QWidget* owner = nullptr);

    // Enumerates the cameras. False when enumeration failed: the error was shown and the dialog
    // must not be shown.
    bool load();

  private:
    void okClicked();
    void cancelClicked();
    void fitListToNames();

    CameraSession& session_;
    MessageBox& boxes_;
    QXDeviceRecord& selected_;
    // Index i of a list entry's item value refers to devices_[i - 1].
    std::vector<QXDeviceRecord> devices_;
    // The entries of devices_ that were enumerated (the others failed and are not listed).
    std::vector<uint32_t> listed_;
    QComboBox* cameraList_;
    QPushButton* okButton_;
    QPushButton* cancelButton_;
};

}  // namespace sharpline
