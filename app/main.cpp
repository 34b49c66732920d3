/*
 * Starts the program: answers the options that only print, sets up Qt and the settings, settles on
 * a camera library and opens the main window on a session with it. The exit code is 0 after --help
 * or --version, 2 when no camera library could be chosen, 1 when the window's start-up fails, and
 * otherwise whatever the event loop returns.
 */
#include "camera/camera_session.h"
#include "camera/sdk_choice.h"
#include "platform/message_box.h"
#include "view/frmMain.h"

#include <QApplication>
#include <QSettings>

#include <cstdio>
#include <cstring>

namespace {

void printUsage() {
    std::printf(
        "usage: Sharpline [--sdk sim|gphoto2|LIBRARY] [Qt options]\n"
        "  a focus aid for a tethered camera: test shots shown pixel for pixel, a magnifier\n"
        "  and a focus figure per shot\n\n"
        "  --sdk CHOICE  the camera library: sim (the simulated camera, the default), gphoto2\n"
        "                (USB and PTP/IP cameras through libgphoto2) or a library's path;\n"
        "                remembered for later starts\n"
        "  --help        this text\n"
        "  --version     the version\n"
        "  Qt's own options work too, e.g. -platform offscreen.\n");
}

}  // namespace

int main(int argc, char** argv) {
    // Answered before any window system is opened, so they work without a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            printUsage();
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Sharpline %d.%d.%d\n", SHARPLINE_VERSION_MAJOR, SHARPLINE_VERSION_MINOR,
                        SHARPLINE_VERSION_PATCH);
            return 0;
        }
    }
    QApplication app(argc, argv);
    // Every setting (the camera library, the measuring frame) is kept under these names.
    QApplication::setOrganizationName(QStringLiteral("Kelvo"));
    QApplication::setApplicationName(QStringLiteral("Sharpline"));
    // A default-constructed QSettings finds its store by the organization and application names,
    // so it must come after both are set.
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
    // The window needs the boxes at construction and the boxes need the window as parent, so the
    // parent is filled in afterwards, before startUp() can show a box.
    boxes.setParent(&window);
    if (!window.startUp()) {
        return 1;
    }
    window.show();
    return app.exec();
}
