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

#include <poll.h>
#include <sys/prctl.h>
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

namespace {

// A display of its own: Xvfb takes the first free number (so parallel runs, other servers and
// stale locks never meet it) and writes it to `fd` once it accepts clients. Dies with this
// process, so a crashed test leaves no server behind. The number, or empty without Xvfb.
std::string startServer(pid_t& server) {
    int channel[2];
    if (pipe(channel) != 0) {
        return {};
    }
    const pid_t test = getpid();
    server = fork();
    if (server == 0) {
        close(channel[0]);
        if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != test) {
            _exit(127);  // the test is gone already
        }
        const std::string fd = std::to_string(channel[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten",
               "tcp", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(channel[1]);
    std::string display;
    pollfd ready{channel[0], POLLIN, 0};
    char c = 0;
    // Up to the line's end; an end of file means Xvfb gave up (or never started).
    while (server > 0 && poll(&ready, 1, 20000) == 1 && read(channel[0], &c, 1) == 1 && c != '\n') {
        display += c;
    }
    close(channel[0]);
    if (c != '\n') {
        display.clear();
    }
    return display;
}

}  // namespace

int main(int argc, char** argv) {
    pid_t server = -1;
    const std::string display = startServer(server);
    if (display.empty()) {
        if (server > 0) {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
        }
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
