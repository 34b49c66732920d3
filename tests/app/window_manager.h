#pragma once

// A window manager for the screen tests whose faults only show with one (focus handed back by a
// closing box, frames counted in a window's size): openbox on the test's X display, stopped when
// the test ends. Under a display that already has a window manager openbox leaves at once.
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace sharpline::testing {

class WindowManager {
  public:
    WindowManager() {
        const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (!openbox.isEmpty()) {
            process_.start(openbox, {QStringLiteral("--sm-disable")});
            process_.waitForStarted();
            // Windows shown before it took the display would stay unmanaged a while.
            running_ = QTest::qWaitFor([] { return managed(); }, 5000);
        }
    }
    ~WindowManager() {
        process_.terminate();
        process_.waitForFinished(5000);
    }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // openbox runs and manages the display.
    bool started() const { return running_ && process_.state() != QProcess::NotRunning; }

    // A window manager has announced itself on the display's root window.
    static bool managed() {
        QProcess xprop;
        xprop.start(QStringLiteral("xprop"),
                    {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
        return xprop.waitForFinished(2000) && xprop.readAllStandardOutput().contains("window id");
    }

  private:
    QProcess process_;
    bool running_ = false;
};

}  // namespace sharpline::testing
