#include "camera/qxsdk_library.h"
#include "frmMain.h"
#include "platform/message_box.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Settings (the measuring frame) are kept under these names.
    QApplication::setOrganizationName(QStringLiteral("Sharpline"));
    QApplication::setApplicationName(QStringLiteral("Sharpline"));
    sharpline::QtMessageBox boxes;
    sharpline::QxSdkLibrary sdk;
    sharpline::frmMain window(sdk, boxes);
    boxes.setParent(&window);
    if (!window.startUp()) {
        return 1;
    }
    window.show();
    return app.exec();
}
