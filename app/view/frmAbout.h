#pragma once

#include <QDialog>

namespace sharpline {

// About the program: version, scrolling credits and a button that opens the program's folder.
class frmAbout : public QDialog {
    Q_OBJECT
  public:
    explicit frmAbout(QWidget* parent = nullptr);
};

}  // namespace sharpline
