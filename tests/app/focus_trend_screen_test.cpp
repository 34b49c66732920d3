// Needs a real X display (Xvfb): a focus sweep of fifteen shots with the simulated camera,
// measured with Star HFR in a frame dragged over the star field, and the "Focus Trend" window
// that plots it. Saves a screenshot of that window to $SHARPLINE_TREND_SCREENSHOT (default:
// focus_trend.png in the working folder).
#include "focus/focus_meter.h"
#include "sharpline_harness.h"
#include "view/focus_view.h"
#include "view/frmFocusTrend.h"
#include "view/main_view.h"
#include "view/scrolling_image.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace sharpline;
using namespace sharpline::testing;

class FocusTrendScreenTest : public QObject {
    Q_OBJECT
  private slots:
    void sweepIsPlottedWithItsBestShot();
};

void FocusTrendScreenTest::sweepIsPlottedWithItsBestShot() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        QSKIP("needs an X display");
    }
    QStandardPaths::setTestModeEnabled(true);
    QSettings().clear();
    constexpr int kShots = 15;
    Harness h;
    qxsimSetFocusSeed(7);
    QTemporaryDir folder;
    h.window->releaseControl().setProgressFactory(makeTransferProgressWindow);
    QVERIFY(h.startAndConnect());
    h.find<QLineEdit>("txtSavePath")->setText(folder.path() + QLatin1Char('/'));
    h.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(h.window.get()));
    h.window->move(0, 0);

    MainView& main = h.window->view();
    FocusMeter& meter = main.focus().meter();
    auto* chooser = h.find<QComboBox>("cboFigure");
    chooser->setCurrentIndex(chooser->findText(QStringLiteral("Star HFR")));
    // A frame over the star field, as far as the view shows it.
    QWidget* picture = main.ImageDisp()->findChild<QWidget*>(QStringLiteral("Image1"));
    const QSize shown = main.ImageDisp()->size();
    const QPoint end(shown.width() - 30, std::min(shown.height() - 30, 880));
    QTest::mousePress(picture, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseMove(picture, end);
    QTest::mouseRelease(picture, Qt::LeftButton, {}, end);
    const QRect frame(QPoint(20, 20), end - QPoint(1, 1));
    // Dragged before the first shot: measured from the first picture on (below).

    main.focus().showFocusTrend();
    frmFocusTrend* trend = main.focus().trendWindow();
    QVERIFY(QTest::qWaitForWindowExposed(trend));
    trend->move(h.window->frameGeometry().right() + 10, 0);

    auto* release = h.find<QPushButton>("cmdQuickRelease");
    for (int shot = 1; shot <= kShots; ++shot) {
        QTRY_VERIFY_WITH_TIMEOUT(release->isEnabled(), 10000);
        QTest::mousePress(release, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(meter.series().shots().size() == std::size_t(shot), 20000);
    }
    QVERIFY(h.boxes.shown.isEmpty());

    int sharpest = 1;
    for (int shot = 2; shot <= kShots; ++shot) {
        if (qxsimFocusBlurRadius(uint32_t(shot)) < qxsimFocusBlurRadius(uint32_t(sharpest))) {
            sharpest = shot;
        }
    }
    for (const FocusShot& shot : meter.series().shots()) {
        QCOMPARE(shot.area, frame);
        QVERIFY(shot.figures.stars > 0);
    }
    QCOMPARE(meter.series().best(FigureKind::StarHfr)->number, sharpest);

    QTest::qWait(300);  // let the chart finish painting
    const QString file = qEnvironmentVariableIsSet("SHARPLINE_TREND_SCREENSHOT")
                             ? qEnvironmentVariable("SHARPLINE_TREND_SCREENSHOT")
                             : QStringLiteral("focus_trend.png");
    QVERIFY(QGuiApplication::primaryScreen()->grabWindow(trend->winId()).save(file));
    QSettings().clear();
}

QTEST_MAIN(FocusTrendScreenTest)
#include "focus_trend_screen_test.moc"
