// Needs Xvfb and openbox: a screen of 800 x 600 of its own, with a window manager that adds a
// title bar, as on a small laptop. The main window and "Focus History" fit the screen whole,
// their frames counted.
#include "sharpline_harness.h"
#include "view/frmFocusHistory.h"
#include "view/main_view.h"
#include "window_manager.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QtTest>

#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

using namespace sharpline;
using namespace sharpline::testing;

namespace {

QString shown(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

}  // namespace

class SmallScreenScreenTest : public QObject {
    Q_OBJECT
  private slots:
    void windowsFitTheScreenWithTheirFrames();
};

void SmallScreenScreenTest::windowsFitTheScreenWithTheirFrames() {
    WindowManager manager;
    if (!manager.started()) {
        QSKIP("needs openbox");
    }
    Harness h;
    QVERIFY(h.window->startUp());
    h.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(h.window.get(), 20000));
    const QRect screen = h.window->screen()->availableGeometry();
    QVERIFY(screen.height() <= 600);
    // The frame (title bar and border) is known once the manager has framed the window.
    QTRY_VERIFY(h.window->frameGeometry().height() > h.window->height());
    QTRY_VERIFY2(screen.contains(h.window->frameGeometry()),
                 qPrintable(shown(h.window->frameGeometry())));
    QWidget* status = h.find<QWidget>("StatusBar1");
    const QRect statusOnScreen(status->mapToGlobal(QPoint(0, 0)), status->size());
    QVERIFY2(screen.contains(statusOnScreen), qPrintable(shown(statusOnScreen)));

    h.window->view().showFocusHistory();
    frmFocusHistory* history = h.window->view().historyWindow();
    QVERIFY(QTest::qWaitForWindowExposed(history, 20000));
    QTRY_VERIFY(history->frameGeometry().height() > history->height());
    QTRY_VERIFY2(screen.contains(history->frameGeometry()),
                 qPrintable(shown(history->frameGeometry())));
    // All three boxes lie whole inside the window.
    for (int box = 0; box < 3; ++box) {
        auto* picture = history->findChild<QLabel*>(QStringLiteral("PictureHistory%1").arg(box));
        QVERIFY2(history->rect().contains(picture->geometry()),
                 qPrintable(shown(picture->geometry())));
    }
}

// A display of its own, numbered after this process so that parallel runs do not meet; ready
// once its socket is there.
int main(int argc, char** argv) {
    const std::string display = std::to_string(600 + getpid() % 300);
    const pid_t server = fork();
    if (server == 0) {
        execlp("Xvfb", "Xvfb", (":" + display).c_str(), "-screen", "0", "800x600x24", "-nolisten",
               "tcp", static_cast<char*>(nullptr));
        _exit(127);
    }
    const std::string socket = "/tmp/.X11-unix/X" + display;
    bool ready = false;
    for (int tries = 0; server > 0 && tries < 200 && !ready; ++tries) {
        ready = access(socket.c_str(), F_OK) == 0 && waitpid(server, nullptr, WNOHANG) == 0;
        if (!ready) {
            usleep(50 * 1000);
        }
    }
    if (!ready) {
        std::printf("SKIP: no Xvfb\n");
        return 0;
    }
    setenv("DISPLAY", (":" + display).c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    int result = 0;
    {
        QApplication app(argc, argv);
        SmallScreenScreenTest test;
        result = QTest::qExec(&test, argc, argv);
    }
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    return result;
}

#include "small_screen_screen_test.moc"
