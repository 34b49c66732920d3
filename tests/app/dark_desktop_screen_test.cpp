// Needs a real X display (Xvfb): a few shots with the simulated camera on a dark desktop, with
// "Focus Zoom", "Focus History" and "Focus Trend" open, and the same at night. What the screen
// shows of the windows Sharpline draws itself (plots, button pictures) is dark, or red on black
// at night. With SHARPLINE_SCREENSHOT_FOLDER set, the screen is saved there for each look.
#include "camera/release_harness.h"
#include "focus/focus_meter.h"
#include "view/desktop_palettes.h"
#include "view/focus_view.h"
#include "view/frmFocusHistory.h"
#include "view/frmFocusTrend.h"
#include "view/frmZoomer.h"
#include "view/main_view.h"
#include "view/night_mode.h"
#include "view/scrolling_image.h"
#include "window_manager.h"

#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

using namespace sharpline;
using namespace sharpline::testing;

namespace {

// `widget` as the screen shows it.
QImage onScreen(const QWidget* widget) {
    const QRect place(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, place.x(), place.y(), place.width(), place.height())
        .toImage();
}

// Share of the pixels that are neither red nor black.
double unlitShare(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    qint64 other = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            const QColor colour = rgb.pixelColor(x, y);
            other += colour.green() > 20 || colour.blue() > 20 ? 1 : 0;
        }
    }
    return double(other) / double(std::max<qint64>(1, qint64(rgb.width()) * rgb.height()));
}

}  // namespace

class DarkDesktopScreenTest : public QObject {
    Q_OBJECT
    // One window manager for every row: one stopped and another started at once can leave the
    // next window unmanaged for a while.
    std::unique_ptr<WindowManager> manager_;

  private slots:
    void initTestCase() { manager_ = std::make_unique<WindowManager>(); }
    void cleanupTestCase() { manager_.reset(); }
    void aShootShowsTheDesktopsLook_data();
    void aShootShowsTheDesktopsLook();
};

void DarkDesktopScreenTest::aShootShowsTheDesktopsLook_data() {
    QTest::addColumn<bool>("night");
    QTest::newRow("dark desktop") << false;
    QTest::newRow("night at a dark desktop") << true;
}

void DarkDesktopScreenTest::aShootShowsTheDesktopsLook() {
    QFETCH(bool, night);
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        QSKIP("needs an X display");
    }
    QStandardPaths::setTestModeEnabled(true);
    QSettings().clear();
    QApplication::setPalette(darkDesktop());
    ReleaseHarness h;
    QVERIFY(h.connectWithFolder());
    h.window->view().nightMode().setOn(night);
    h.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(h.window.get(), 20000));
    h.window->move(0, 0);

    MainView& main = h.window->view();
    main.showFocusHistory();
    main.showFocusZoom();
    main.focus().showFocusTrend();
    frmFocusTrend* trend = main.focus().trendWindow();
    const QRect frame = h.window->frameGeometry();
    main.historyWindow()->move(frame.right() + 10, 0);
    main.zoomWindow()->move(frame.right() + 10 + main.historyWindow()->frameGeometry().width() + 10,
                            0);
    trend->resize(600, 520);
    trend->move(frame.right() + 10 + main.historyWindow()->frameGeometry().width() + 10,
                main.zoomWindow()->frameGeometry().bottom() + 10);
    for (QWidget* shown :
         {static_cast<QWidget*>(main.historyWindow()), static_cast<QWidget*>(main.zoomWindow()),
          static_cast<QWidget*>(trend)}) {
        QVERIFY(QTest::qWaitForWindowExposed(shown, 20000));
    }
    // The magnifier looks at the middle of the picture.
    QCursor::setPos(main.ImageDisp()->mapToGlobal(main.ImageDisp()->rect().center()));
    for (int shot = 0; shot < 3; ++shot) {
        QVERIFY(h.shoot());
        QTRY_COMPARE_WITH_TIMEOUT(main.focus().meter().series().shots().size(),
                                  std::size_t(shot + 1), 10000);
    }
    QTest::qWait(300);  // let the windows finish painting before the screen is read

    // The trend and the button pictures as the screen shows them; the photo itself, its
    // magnified copy and the history's snapshots stay as taken.
    QList<QWidget*> drawn = {trend};
    for (QPushButton* button : h.window->findChildren<QPushButton*>()) {
        if (!button->icon().isNull()) {
            drawn.append(button);
        }
    }
    for (const QWidget* part : drawn) {
        const QImage seen = onScreen(part);
        QVERIFY2(lightShare(seen) < 0.2, qPrintable(part->objectName()));
        if (night) {
            QVERIFY2(unlitShare(seen) < 0.01, qPrintable(part->objectName()));
        }
    }

    const QString folder = qEnvironmentVariable("SHARPLINE_SCREENSHOT_FOLDER");
    if (!folder.isEmpty()) {
        const QString name = night ? QStringLiteral("dark-desktop-night.png")
                                   : QStringLiteral("dark-desktop-windows.png");
        QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(QDir(folder).filePath(name)));
    }
    h.window->view().nightMode().setOn(false);
    QApplication::setPalette(lightDesktop());
    QSettings().clear();
}

QTEST_MAIN(DarkDesktopScreenTest)
#include "dark_desktop_screen_test.moc"
