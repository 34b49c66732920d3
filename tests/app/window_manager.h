#pragma once

// A window manager for the screen tests whose faults only show with one (focus handed back by a
// closing box, frames counted in a window's size): openbox on the test's X display, stopped when
// the test ends. Under a display that already has a window manager openbox leaves at once.
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QWindow>

#include <memory>

namespace sharpline::testing {

class WindowManager {
  public:
    WindowManager() {
        const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (!openbox.isEmpty()) {
            process_.start(openbox, {QStringLiteral("--sm-disable")});
            process_.waitForStarted();
            // A manager stopped before (an earlier test's) may still be named on the display.
            running_ = QTest::qWaitFor([this] { return announced(); }, 5000) && mapsWindows();
        }
    }
    ~WindowManager() {
        process_.terminate();
        process_.waitForFinished(5000);
    }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // openbox runs and manages the windows shown from now on.
    bool started() const { return running_ && process_.state() != QProcess::NotRunning; }

  private:
    // This openbox has taken the display: it names its process there once it has.
    bool announced() const {
        QProcess xprop;
        xprop.start(QStringLiteral("xprop"),
                    {QStringLiteral("-root"), QStringLiteral("_OPENBOX_PID")});
        return xprop.waitForFinished(2000) && xprop.readAllStandardOutput().trimmed().endsWith(
                                                  " " + QByteArray::number(process_.processId()));
    }

    // openbox announces itself early in its start-up, before it handles windows: one shown in
    // that gap can be dropped for good (openbox finds an unmap of it still queued and gives up on
    // it), never to be exposed. A probe window on screen shows it is past that; a dropped probe
    // is shown anew as a new window, waiting longer each time on a busy machine.
    static bool mapsWindows() {
        for (int wait = 500; wait <= 8000; wait *= 2) {
            auto probe = std::make_unique<QWindow>();
            probe->setGeometry(0, 0, 16, 16);
            probe->show();
            if (QTest::qWaitFor([&probe] { return probe->isExposed(); }, wait)) {
                return true;
            }
        }
        return false;
    }

    QProcess process_;
    bool running_ = false;
};

}  // namespace sharpline::testing
