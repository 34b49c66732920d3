// Night mode: red on black for every window, the trend's plot included, toggled from the "View"
// menu and remembered.
#include "view/night_mode.h"
#include "focus/focus_meter.h"
#include "view/button_pictures.h"
#include "view/desktop_palettes.h"
#include "view/focus_view.h"
#include "view/frmFocusTrend.h"
#include "view/main_view.h"
#include "view/view_fakes.h"

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QLegend>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScatterSeries>
#include <QSettings>
#include <QStandardPaths>
#include <QStyle>
#include <QTest>
#include <QValueAxis>
#include <QXYSeries>

#include <map>
#include <optional>

using namespace sharpline;
using namespace sharpline::testing;

namespace {

// The pictures of the main window's buttons (positions, history, zoom), by button.
std::map<QString, QImage> buttonPictures(const QWidget* window) {
    // Keyed by object name, so pictures taken at different times can be matched. The images are
    // values and keep their pixels when the buttons are redrawn later.
    std::map<QString, QImage> pictures;
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        if (!button->icon().isNull()) {
            pictures[button->objectName()] = button->icon().pixmap(button->iconSize()).toImage();
        }
    }
    return pictures;
}

}  // namespace

// Lets the test table carry an optional palette: addColumn() and QFETCH need the type known to
// Qt's meta-type system. The macro has to stand outside namespaces and before the first use.
Q_DECLARE_METATYPE(std::optional<QPalette>)

class NightModeTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void cleanup();
    void menuItemTurnsEveryWindowRedOnBlack();
    void choiceIsRemembered();
    void plotFollowsADarkDesktop();
    void aDesktopChangeAtNightStaysRedOnBlack_data();
    void aDesktopChangeAtNightStaysRedOnBlack();
    void buttonPicturesAreRedOnBlackAtNight();

  private:
    // The caller owns the window; the view handed out through the pointer is to be used only while
    // that window lives.
    std::unique_ptr<QMainWindow> makeWindow(MainView** view);
};

void NightModeTest::initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    // A default QSettings finds its store by the organisation name, so the name has to be set
    // before clear(), or a different store would be emptied.
    QCoreApplication::setOrganizationName(QStringLiteral("SharplineTests"));
    QSettings().clear();
}

void NightModeTest::cleanup() {
    QSettings().clear();
    // Night mode colours the whole application, so it has to go off between tests, after a failed
    // one too. A temporary object is enough for that.
    NightMode().setOn(false);
}

void NightModeTest::plotFollowsADarkDesktop() {
    NightMode day;  // by day, whatever an earlier test left
    // On first, so that switching off is a real change and not a repeat.
    day.setOn(true);
    day.setOn(false);
    // Set before the trend window is made and copied into desktop below, so the test starts from a
    // light palette and can return to it.
    QApplication::setPalette(QApplication::style()->standardPalette());  // a light desktop
    FocusMeter meter;
    frmFocusTrend trend(meter);
    QCOMPARE(trend.chart()->backgroundBrush().color(), QColor(Qt::white));
    const QPalette desktop = QApplication::palette();
    QPalette dark = desktop;
    dark.setColor(QPalette::Window, QColor(45, 45, 45));
    dark.setColor(QPalette::WindowText, QColor(220, 220, 220));
    QApplication::setPalette(dark);  // the desktop turned dark while Sharpline runs
    // The new palette may reach the plot only through events, so the result is awaited. The
    // lightness of a grey is its value: 45 lies below the middle of 128, 220 above it.
    QTRY_VERIFY(trend.chart()->backgroundBrush().color().lightness() < 128);
    QVERIFY(trend.chart()->legend()->labelColor().lightness() > 128);
    for (QAbstractAxis* axis : trend.chart()->axes()) {
        QVERIFY(axis->labelsColor().lightness() > 128);
    }
    QApplication::setPalette(desktop);
    QTRY_COMPARE(trend.chart()->backgroundBrush().color(), QColor(Qt::white));
}

// The client becomes the central widget before the view is built on it, so the window owns it. The
// window is not shown here; a test that needs it visible calls show() itself.
std::unique_ptr<QMainWindow> NightModeTest::makeWindow(MainView** view) {
    auto window = std::make_unique<QMainWindow>();
    auto* client = new QWidget;
    window->setCentralWidget(client);
    *view = new MainView(client, window->menuBar(),
                         {std::make_unique<FakePointer>(), std::make_unique<FakeGrabber>(),
                          std::make_unique<FakeKeys>()});
    return window;
}

void NightModeTest::menuItemTurnsEveryWindowRedOnBlack() {
    MainView* view = nullptr;
    auto window = makeWindow(&view);
    window->show();
    auto* item = window->findChild<QAction*>(QStringLiteral("mnuNightMode"));
    // Unchecked at the start because the settings are cleared before the first test and after each
    // one.
    QVERIFY(item && item->isCheckable() && !item->isChecked());
    view->focus().showFocusTrend();
    frmFocusTrend* trend = view->focus().trendWindow();
    // Day colours are noted before the switch, to be compared after the return to day.
    const QColor dayGround = trend->chart()->backgroundBrush().color();
    // Keyed by the series object: the switch has to recolour the series in place, since at() below
    // throws for one that was replaced.
    std::map<QScatterSeries*, QColor> dayRings;
    for (QAbstractSeries* series : trend->chart()->series()) {
        if (auto* scatter = qobject_cast<QScatterSeries*>(series)) {
            dayRings[scatter] = scatter->borderColor();
        }
    }

    item->trigger();
    QVERIFY(NightMode::active());
    // The casts give the list a single element type, without which the loop could not deduce it.
    for (QWidget* shown : {static_cast<QWidget*>(window.get()), static_cast<QWidget*>(trend),
                           static_cast<QWidget*>(window->menuBar())}) {
        QCOMPARE(shown->palette().color(QPalette::Window), QColor(Qt::black));
        QVERIFY(nightColour(shown->palette().color(QPalette::WindowText)));
        // A floor for the red, since lettering in a nearly black red would be lost on the black
        // ground.
        QVERIFY(shown->palette().color(QPalette::WindowText).red() > 100);
    }
    // A box opened now, and the menus, are red on black too.
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), QStringLiteral("text"));
    QCOMPARE(box.palette().color(QPalette::Window), QColor(Qt::black));
    QVERIFY(qApp->styleSheet().contains(QStringLiteral("QMenu")));
    // The plot: its ground, axes, legend and every series.
    QChart* chart = trend->chart();
    QCOMPARE(chart->backgroundBrush().color(), QColor(Qt::black));
    QVERIFY(nightColour(chart->legend()->labelColor()));
    for (QAbstractAxis* axis : chart->axes()) {
        QVERIFY(nightColour(axis->labelsColor()));
        QVERIFY(nightColour(axis->gridLineColor()));
    }
    for (QAbstractSeries* series : chart->series()) {
        // The cast is unchecked and holds only while the plot's series derive from QXYSeries, as
        // scatter series do.
        QVERIFY2(nightColour(static_cast<QXYSeries*>(series)->color()),
                 qPrintable(series->objectName()));
        if (auto* scatter = qobject_cast<QScatterSeries*>(series)) {
            // Scatter points have a border colour of their own beside the fill, so both are
            // checked.
            QVERIFY2(nightColour(scatter->borderColor()), qPrintable(series->objectName()));
        }
    }

    item->trigger();
    QVERIFY(!NightMode::active());
    QVERIFY(window->palette().color(QPalette::Window) != QColor(Qt::black));
    // The menus get their night colours from the application's style sheet, which has to be empty
    // again by day.
    QVERIFY(qApp->styleSheet().isEmpty());
    QCOMPARE(chart->backgroundBrush().color(), dayGround);
    for (QAbstractSeries* series : chart->series()) {
        if (auto* scatter = qobject_cast<QScatterSeries*>(series)) {
            QCOMPARE(scatter->borderColor(), dayRings.at(scatter));
        }
    }
}

void NightModeTest::choiceIsRemembered() {
    {
        // This window is destroyed at the end of the block, so the second view cannot take the
        // choice from it.
        MainView* view = nullptr;
        auto window = makeWindow(&view);
        window->findChild<QAction*>(QStringLiteral("mnuNightMode"))->trigger();
    }
    MainView* view = nullptr;
    auto window = makeWindow(&view);
    // The item was not triggered on this window: the choice is in force as soon as the view is
    // constructed.
    QVERIFY(view->nightMode().isOn());
    QVERIFY(window->findChild<QAction*>(QStringLiteral("mnuNightMode"))->isChecked());
    QCOMPARE(window->palette().color(QPalette::Window), QColor(Qt::black));
}

// The desktop changes its colours while night mode is on: the windows stay red on black, and
// day returns to the desktop as it is then, not as it was when Sharpline started.
void NightModeTest::aDesktopChangeAtNightStaysRedOnBlack_data() {
    QTest::addColumn<QPalette>("before");
    QTest::addColumn<std::optional<QPalette>>("atNight");
    // An empty optional stands for a desktop that does not change during the night.
    QTest::newRow("light, unchanged") << lightDesktop() << std::optional<QPalette>();
    QTest::newRow("dark, unchanged") << darkDesktop() << std::optional<QPalette>();
    QTest::newRow("light turned dark") << lightDesktop() << std::optional(darkDesktop());
    QTest::newRow("dark turned light") << darkDesktop() << std::optional(lightDesktop());
}

void NightModeTest::aDesktopChangeAtNightStaysRedOnBlack() {
    QFETCH(QPalette, before);
    QFETCH(std::optional<QPalette>, atNight);
    // Comes before the window is made, so that it starts out in this desktop's colours.
    QApplication::setPalette(before);
    MainView* view = nullptr;
    auto window = makeWindow(&view);
    window->show();
    view->focus().showFocusTrend();
    const QChart* chart = view->focus().trendWindow()->chart();
    view->nightMode().setOn(true);
    if (atNight) {
        QApplication::setPalette(*atNight);
        // Delivers pending palette events, so that the checks below see the windows after they
        // have answered the change and not before.
        QApplication::processEvents();
        // The application's palette too: windows opened now and plots read it.
        QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(Qt::black));
        for (const QWidget* shown : {static_cast<const QWidget*>(window.get()),
                                     static_cast<const QWidget*>(view->focus().trendWindow())}) {
            QCOMPARE(shown->palette().color(QPalette::Window), QColor(Qt::black));
            QVERIFY(nightColour(shown->palette().color(QPalette::WindowText)));
        }
        QCOMPARE(chart->backgroundBrush().color(), QColor(Qt::black));
        for (const auto& [name, picture] : buttonPictures(window.get())) {
            // The middle pixel is enough here; buttonPicturesAreRedOnBlackAtNight goes through the
            // whole pictures.
            QVERIFY2(nightColour(picture.pixelColor(picture.width() / 2, picture.height() / 2)),
                     qPrintable(name));
        }
    }

    view->nightMode().setOn(false);
    // Day must show the palette set last: the one that came at night, or else the one from before.
    const QPalette desktop = atNight.value_or(before);
    for (const QPalette::ColorRole role :
         {QPalette::Window, QPalette::WindowText, QPalette::Base, QPalette::Button}) {
        QCOMPARE(window->palette().color(role), desktop.color(role));
    }
    // The plot's ground need not equal the window colour, so just the side of the middle is
    // compared. It may follow a little later, hence the retries.
    QTRY_COMPARE(chart->backgroundBrush().color().lightness() < 128,
                 desktop.color(QPalette::Window).lightness() < 128);
}

// The position, history and zoom pictures are drawn red on black at night like everything
// else, and as before once day returns.
void NightModeTest::buttonPicturesAreRedOnBlackAtNight() {
    QApplication::setPalette(lightDesktop());
    MainView* view = nullptr;
    auto window = makeWindow(&view);
    // Kept as the reference for the exact comparison at the end.
    const std::map<QString, QImage> day = buttonPictures(window.get());
    QVERIFY(day.size() >= 9);  // seven positions, the history and the zoom

    view->nightMode().setOn(true);
    for (const auto& [name, picture] : buttonPictures(window.get())) {
        int lit = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                // As it shows on the button: a faint edge pixel lights only by its share.
                const QColor colour = picture.pixelColor(x, y);
                // A pixel of red 200 at a quarter of full opacity shows as 50: it passes the limit
                // of 205 but does not count as lit, which takes more than 60.
                const double shown = colour.red() * colour.alphaF();
                // No brighter than the night's lettering, give or take rounding in scaling.
                QVERIFY2(nightColour(colour) && shown <= 205,
                         qPrintable(QStringLiteral("%1 at %2, %3: %4")
                                        .arg(name)
                                        .arg(x)
                                        .arg(y)
                                        .arg(colour.name())));
                lit += shown > 60 ? 1 : 0;
            }
        }
        QVERIFY2(lit > 0, qPrintable(name));  // still a picture, not a black square
    }
    // A position picture still tells its cell from the others.
    const QImage topLeft = buttonPictures(window.get()).at(QStringLiteral("cTopLeft"));
    // The button's own cell has to outshine the centre cell by more than 60, since at night blue
    // and white no longer tell them apart.
    QVERIFY(topLeft.pixelColor(positionCell(0, 0).center()).red() >
            topLeft.pixelColor(positionCell(1, 1).center()).red() + 60);

    view->nightMode().setOn(false);
    // Compares names and pixels, so day has to bring back exactly the same pictures and not just
    // similar ones.
    QVERIFY(buttonPictures(window.get()) == day);
}

QTEST_MAIN(NightModeTest)
#include "night_mode_test.moc"
