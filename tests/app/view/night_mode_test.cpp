// Night mode: red on black for every window, the trend's plot included, toggled from the "View"
// menu and remembered.
#include "view/night_mode.h"
#include "focus/focus_meter.h"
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
#include <QSettings>
#include <QStandardPaths>
#include <QStyle>
#include <QTest>
#include <QValueAxis>
#include <QXYSeries>

using namespace sharpline;
using namespace sharpline::testing;

namespace {

// Red only, or black: nothing that spoils a dark-adapted eye.
bool nightColour(const QColor& colour) {
    return colour.green() == 0 && colour.blue() == 0;
}

}  // namespace

class NightModeTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void cleanup();
    void menuItemTurnsEveryWindowRedOnBlack();
    void choiceIsRemembered();
    void plotFollowsADarkDesktop();

  private:
    std::unique_ptr<QMainWindow> makeWindow(MainView** view);
};

void NightModeTest::initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("SharplineTests"));
    QSettings().clear();
}

void NightModeTest::cleanup() {
    QSettings().clear();
    NightMode().setOn(false);
}

void NightModeTest::plotFollowsADarkDesktop() {
    NightMode day;  // by day, whatever an earlier test left
    day.setOn(true);
    day.setOn(false);
    QApplication::setPalette(QApplication::style()->standardPalette());  // a light desktop
    FocusMeter meter;
    frmFocusTrend trend(meter);
    QCOMPARE(trend.chart()->backgroundBrush().color(), QColor(Qt::white));
    const QPalette desktop = QApplication::palette();
    QPalette dark = desktop;
    dark.setColor(QPalette::Window, QColor(45, 45, 45));
    dark.setColor(QPalette::WindowText, QColor(220, 220, 220));
    QApplication::setPalette(dark);  // the desktop turned dark while Sharpline runs
    QTRY_VERIFY(trend.chart()->backgroundBrush().color().lightness() < 128);
    QVERIFY(trend.chart()->legend()->labelColor().lightness() > 128);
    for (QAbstractAxis* axis : trend.chart()->axes()) {
        QVERIFY(axis->labelsColor().lightness() > 128);
    }
    QApplication::setPalette(desktop);
    QTRY_COMPARE(trend.chart()->backgroundBrush().color(), QColor(Qt::white));
}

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
    QVERIFY(item && item->isCheckable() && !item->isChecked());
    view->focus().showFocusTrend();
    frmFocusTrend* trend = view->focus().trendWindow();
    const QColor dayGround = trend->chart()->backgroundBrush().color();

    item->trigger();
    QVERIFY(NightMode::active());
    for (QWidget* shown : {static_cast<QWidget*>(window.get()), static_cast<QWidget*>(trend),
                           static_cast<QWidget*>(window->menuBar())}) {
        QCOMPARE(shown->palette().color(QPalette::Window), QColor(Qt::black));
        QVERIFY(nightColour(shown->palette().color(QPalette::WindowText)));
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
        QVERIFY2(nightColour(static_cast<QXYSeries*>(series)->color()),
                 qPrintable(series->objectName()));
    }

    item->trigger();
    QVERIFY(!NightMode::active());
    QVERIFY(window->palette().color(QPalette::Window) != QColor(Qt::black));
    QVERIFY(qApp->styleSheet().isEmpty());
    QCOMPARE(chart->backgroundBrush().color(), dayGround);
}

void NightModeTest::choiceIsRemembered() {
    {
        MainView* view = nullptr;
        auto window = makeWindow(&view);
        window->findChild<QAction*>(QStringLiteral("mnuNightMode"))->trigger();
    }
    MainView* view = nullptr;
    auto window = makeWindow(&view);
    QVERIFY(view->nightMode().isOn());
    QVERIFY(window->findChild<QAction*>(QStringLiteral("mnuNightMode"))->isChecked());
    QCOMPARE(window->palette().color(QPalette::Window), QColor(Qt::black));
}

QTEST_MAIN(NightModeTest)
#include "night_mode_test.moc"
