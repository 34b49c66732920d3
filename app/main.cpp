#include "camera/camera_session.h"
#include "camera/sdk_choice.h"
#include "view/frmMain.h"
#include "platform/message_box.h"

#include <QApplication>
#include <QSettings>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Every setting (the camera library, the measuring frame) is kept under these names.
    QApplication::setOrganizationName(QStringLiteral("Kelvo"));
    QApplication::setApplicationName(QStringLiteral("Sharpline"));
    QSettings settings;
    QString error;
    const auto choice = sharpline::chooseSdk(QApplication::arguments(), settings,
                                             QApplication::applicationDirPath(), error);
    if (!choice) {
        std::fprintf(stderr, "Sharpline: %s\n", qPrintable(error));
        return 2;
    }
    sharpline::setActiveSdk(choice->choice);
    sharpline::QtMessageBox boxes;
    sharpline::CameraSession session(choice->library);
    sharpline::frmMain window(session, boxes);
    boxes.setParent(&window);
    if (!window.startUp()) {
        return 1;
    }
    window.show();
    return app.exec();
}
