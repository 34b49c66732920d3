// A dark desktop turns every window dark, those open when it changes and those opened after;
// a light desktop keeps the windows' colours as they are.
#include "sharpline_harness.h"
#include "view/desktop_palettes.h"
#include "view/find_focus_dialog.h"
#include "view/focus_view.h"
#include "view/frmAbout.h"
#include "view/frmFilmStrip.h"
#include "view/frmFocusHistory.h"
#include "view/frmFocusTrend.h"
#include "view/frmLiveView.h"
#include "view/frmZoomer.h"
#include "view/keyboard_help.h"
#include "view/live_strip.h"
#include "view/main_view.h"

#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include <functional>
#include <map>

using namespace sharpline;
using namespace sharpline::testing;

namespace {

// More than this share of light pixels is a light area left on a dark desktop: text alone
// stays far below it.
constexpr double kMostLightInAWindow = 0.10;
constexpr double kMostLightInAPart = 0.20;

using Opener = std::function<QWidget*(Harness&)>;

// Every window Sharpline opens, opened as the user opens it (the trend with its live strip and
// a run chart drawn).
const std::map<QString, Opener>& windows() {
    static const std::map<QString, Opener> all = {
        {"main window", [](Harness& h) -> QWidget* { return h.window.get(); }},
        {"Focus Zoom",
         [](Harness& h) -> QWidget* {
             h.window->view().showFocusZoom();
             return h.window->view().zoomWindow();
         }},
        {"Focus History",
         [](Harness& h) -> QWidget* {
             h.window->view().showFocusHistory();
             return h.window->view().historyWindow();
         }},
        {"Focus Trend",
         [](Harness& h) -> QWidget* {
             FocusView& focus = h.window->view().focus();
             focus.showFocusTrend();
             frmFocusTrend* trend = focus.trendWindow();
             for (const double figure : {40.0, 55.0, 47.0}) {
                 trend->liveStrip().add(figure);
             }
             trend->showRun(h.window->focusRun());
             return trend;
         }},
        {"Live View", [](Harness& h) -> QWidget* { return &h.window->liveViewWindow(); }},
        {"Film Strip", [](Harness& h) -> QWidget* { return &h.window->view().filmStrip(); }},
        {"About", [](Harness& h) -> QWidget* { return new frmAbout(h.window.get()); }},
        {"Keyboard Shortcuts",
         [](Harness& h) -> QWidget* { return showKeyboardShortcuts(h.window.get()); }},
        {"Find Focus Settings",
         [](Harness& h) -> QWidget* {
             auto* dialog = new FindFocusDialog(FindFocusSettings{}, h.window.get());
             dialog->setAttribute(Qt::WA_DeleteOnClose);
             return dialog;
         }},
        {"camera selection",
         [](Harness& h) -> QWidget* {
             static QXDeviceRecord chosen{};
             auto* dialog = new frmCamSelect(h.session, h.boxes, chosen, h.window.get());
             dialog->setAttribute(Qt::WA_DeleteOnClose);
             return dialog;
         }},
        {"message box",
         [](Harness& h) -> QWidget* {
             auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Error"),
                                         QStringLiteral("Unable to connect to Camera."),
                                         QMessageBox::Ok, h.window.get());
             box->setAttribute(Qt::WA_DeleteOnClose);
             return box;
         }},
    };
    return all;
}

QWidget* open(Harness& harness, const QString& name) {
    QWidget* window = windows().at(name)(harness);
    window->show();
    return window;
}

// What of `window` stays light: the whole window, or a part of it (a picture, a plot) that
// is mostly light. Empty when nothing does.
QString lightAreas(QWidget* window) {
    QApplication::processEvents();  // palette changes reach charts and pictures as events
    QString found;
    const double whole = lightShare(window->grab().toImage());
    if (whole > kMostLightInAWindow) {
        found += QStringLiteral("the window %1% light; ").arg(qRound(whole * 100));
    }
    for (QWidget* part : window->findChildren<QWidget*>()) {
        if (!part->isVisible() || part->isWindow() || part->width() < 16 || part->height() < 16) {
            continue;
        }
        const double share = lightShare(part->grab().toImage());
        if (share > kMostLightInAPart) {
            found += QStringLiteral("%1 (%2) %3% light; ")
                         .arg(part->objectName(), QLatin1String(part->metaObject()->className()))
                         .arg(qRound(share * 100));
        }
    }
    return found;
}

}  // namespace

class DarkDesktopTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void cleanup();
    void everyWindowOpenedOnADarkDesktopIsDark_data();
    void everyWindowOpenedOnADarkDesktopIsDark();
    void openWindowsFollowTheDesktopBothWays();
};

void DarkDesktopTest::initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("SharplineTests"));
    QSettings().clear();
}

void DarkDesktopTest::cleanup() {
    QApplication::setPalette(lightDesktop());
}

void DarkDesktopTest::everyWindowOpenedOnADarkDesktopIsDark_data() {
    QTest::addColumn<QString>("window");
    for (const auto& [name, opener] : windows()) {
        QTest::newRow(qPrintable(name)) << name;
    }
}

void DarkDesktopTest::everyWindowOpenedOnADarkDesktopIsDark() {
    QFETCH(QString, window);
    QApplication::setPalette(darkDesktop());
    Harness harness;
    QWidget* shown = open(harness, window);
    const QString light = lightAreas(shown);
    QVERIFY2(light.isEmpty(), qPrintable(light));
}

// The desktop switches while the windows are open: dark, then light again, when every window
// looks exactly as it did before.
void DarkDesktopTest::openWindowsFollowTheDesktopBothWays() {
    QApplication::setPalette(lightDesktop());
    Harness harness;
    // Those that draw colours of their own. The zoom shows a copy of the screen, the About roll
    // moves and the main window has a clock: two grabs of them differ whatever the colours.
    const QStringList names = {"Focus History", "Focus Trend", "Live View"};
    std::map<QString, QImage> before;
    for (const QString& name : names) {
        QWidget* shown = open(harness, name);
        QApplication::processEvents();  // laid out and drawn as the user sees it
        before[name] = shown->grab().toImage();
    }
    QWidget* zoom = open(harness, QStringLiteral("Focus Zoom"));
    QWidget* main = harness.window.get();
    std::map<QString, QImage> buttonsBefore;
    for (QPushButton* button : main->findChildren<QPushButton*>()) {
        if (!button->icon().isNull()) {
            buttonsBefore[button->objectName()] = button->grab().toImage();
        }
    }
    QVERIFY(buttonsBefore.size() >= 9);  // seven positions, the history and the zoom

    QApplication::setPalette(darkDesktop());
    const QList<QWidget*> shownNow = {harness.window->view().historyWindow(),
                                      harness.window->view().focus().trendWindow(),
                                      &harness.window->liveViewWindow(), main, zoom};
    for (QWidget* shown : shownNow) {
        const QString light = lightAreas(shown);
        QVERIFY2(light.isEmpty(), qPrintable(shown->objectName() + QLatin1String(": ") + light));
    }

    QApplication::setPalette(lightDesktop());
    QApplication::processEvents();
    for (int i = 0; i < names.size(); ++i) {
        QVERIFY2(shownNow[i]->grab().toImage() == before.at(names[i]), qPrintable(names[i]));
    }
    for (const auto& [name, picture] : buttonsBefore) {
        QVERIFY2(main->findChild<QPushButton*>(name)->grab().toImage() == picture,
                 qPrintable(name));
    }
}

QTEST_MAIN(DarkDesktopTest)
#include "dark_desktop_test.moc"
