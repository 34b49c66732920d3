/*
 * Checks the main window's geometry as plain rectangles, without creating a widget. The helper
 * turns the list from arrange() into a map by control name, and the tests compare those places
 * with fixed numbers or with the design rectangles. Two cases are told apart: a window high enough
 * for the button column, where the tops stay put, and a lower one, where the column is drawn
 * together above the status bar. The last test covers the separate step of fitting the window
 * itself to the screen.
 */
#include "view/main_layout.h"

#include <QTest>

#include <map>

using sharpline::MainLayout;

namespace {

// Looking places up by name frees the tests from the order of the list. A name that came twice
// would keep its last rectangle, and at() throws for a name that is absent.
std::map<QString, QRect> arranged(QSize inner) {
    std::map<QString, QRect> out;
    for (const auto& [name, rect] : MainLayout::arrange(inner)) {
        out[name] = rect;
    }
    return out;
}

// Listed from top to bottom, an order that lowWindowDrawsTheColumnTogether depends on. lblPlus and
// lblMinus are left out because they stand 16 pixels further right than the column.
const QStringList kColumn = {"cmdZoom",      "ZoomSlider",   "CCentreImage", "CCentreLeft",
                             "CCentreRight", "cTopLeft",     "cTopRight",    "CBottomLeft",
                             "CBottomRight", "CFocusHistory"};

}  // namespace

class MainLayoutTest : public QObject {
    Q_OBJECT
  private slots:
    void followsWindowSize_data();
    void followsWindowSize();
    void topsKeepTheirDesignPlaces();
    void tinyWindowClampsSizesToZero();
    void lowWindowDrawsTheColumnTogether_data();
    void lowWindowDrawsTheColumnTogether();
    void windowIsFittedToTheScreen_data();
    void windowIsFittedToTheScreen();
};

void MainLayoutTest::followsWindowSize_data() {
    QTest::addColumn<QSize>("inner");
    QTest::addColumn<int>("viewWidth");
    QTest::addColumn<int>("viewHeight");
    QTest::addColumn<int>("columnLeft");
    QTest::addColumn<int>("labelLeft");
    // The view is 60 narrower and 155 lower than the inner area, the column starts 46 from the
    // right edge and the labels 30: 800 - 60 = 740, 600 - 155 = 445, 800 - 46 = 754, 800 - 30 =
    // 770.
    QTest::newRow("800 wide") << QSize(800, 600) << 740 << 445 << 754 << 770;
    QTest::newRow("design size") << QSize(734, 708) << 674 << 553 << 688 << 704;
    QTest::newRow("large") << QSize(1600, 1150) << 1540 << 995 << 1554 << 1570;
}

void MainLayoutTest::followsWindowSize() {
    QFETCH(QSize, inner);
    QFETCH(int, viewWidth);
    QFETCH(int, viewHeight);
    QFETCH(int, columnLeft);
    QFETCH(int, labelLeft);
    const auto places = arranged(inner);
    QCOMPARE(places.at("ImageDisp"), QRect(0, 136, viewWidth, viewHeight));
    for (const QString& name : kColumn) {
        QCOMPARE(places.at(name).left(), columnLeft);
    }
    QCOMPARE(places.at("lblPlus").left(), labelLeft);
    QCOMPARE(places.at("lblMinus").left(), labelLeft);
    QCOMPARE(places.at("StatusBar1"), QRect(0, inner.height() - 17, inner.width(), 17));
    QCOMPARE(places.at("txtfocuscap"), MainLayout::design("txtfocuscap"));
}

void MainLayoutTest::topsKeepTheirDesignPlaces() {
    const auto small = arranged({500, 710});  // just high enough for the column
    const auto large = arranged({1500, 1100});
    for (const QString& name : kColumn + QStringList{"lblPlus", "lblMinus", "ImageDisp"}) {
        QCOMPARE(small.at(name).top(), MainLayout::design(name).top());
        QCOMPARE(large.at(name).top(), MainLayout::design(name).top());
        if (name != "ImageDisp") {
            QCOMPARE(small.at(name).size(), MainLayout::design(name).size());
        }
    }
    QCOMPARE(MainLayout::design("CCentreRight"), QRect(688, 424, 41, 37));
    // The column's lowest button ends at 664 + 25 = 689. A window 710 high has its status bar at
    // 693, so nothing has to move up.
    QCOMPARE(MainLayout::design("CFocusHistory"), QRect(688, 664, 41, 25));
    QCOMPARE(MainLayout::design("Frame1"), QRect());
}

void MainLayoutTest::tinyWindowClampsSizesToZero() {
    // 40 - 60 and 100 - 155 are negative, so the view's size stops at zero. Left edges are not
    // clamped: 40 - 46 = -6 stays.
    const auto places = arranged({40, 100});
    QCOMPARE(places.at("ImageDisp").size(), QSize(0, 0));
    QCOMPARE(places.at("cmdZoom").left(), -6);
    QCOMPARE(places.at("StatusBar1").width(), 40);
    const auto zero = arranged({0, 0});
    QCOMPARE(zero.at("ImageDisp").size(), QSize(0, 0));
    QCOMPARE(zero.at("StatusBar1").width(), 0);
}

void MainLayoutTest::lowWindowDrawsTheColumnTogether_data() {
    QTest::addColumn<QSize>("inner");
    // The status bar starts at 578 - 17 = 561 while the design column reaches down to 689, so tops
    // have to move up.
    QTest::newRow("800 x 600 screen, no frame") << QSize(800, 578);
    QTest::newRow("790 x 550") << QSize(790, 550);
    QTest::newRow("design size") << QSize(734, 708);
}

void MainLayoutTest::lowWindowDrawsTheColumnTogether() {
    QFETCH(QSize, inner);
    const auto places = arranged(inner);
    const int statusTop = places.at("StatusBar1").top();
    QCOMPARE(statusTop, inner.height() - 17);
    // In design order, each below the last, all above the status bar, none collapsed.
    int below = MainLayout::design("cmdZoom").top();
    for (const QString& name : kColumn) {
        const QRect place = places.at(name);
        QVERIFY2(place.top() >= below, qPrintable(name));
        QVERIFY2(place.height() > 0, qPrintable(name));
        QCOMPARE(place.left(), inner.width() - 46);
        QCOMPARE(place.width(), MainLayout::design(name).width());
        // QRect::bottom() is the last row inside the rectangle, so the next control may start one
        // row later: touching is allowed, overlapping is not.
        below = place.bottom() + 1;
    }
    QVERIFY(places.at("CFocusHistory").bottom() < statusTop);
    QVERIFY(places.at("lblPlus").top() >= places.at("ZoomSlider").top());
    QCOMPARE(places.at("ImageDisp"), QRect(0, 136, inner.width() - 60, inner.height() - 155));
}

void MainLayoutTest::windowIsFittedToTheScreen_data() {
    QTest::addColumn<QRect>("wanted");
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("fitted");
    QTest::newRow("fits as designed") << QRect(4, 44, 734, 730) << QMargins()
                                      << QRect(0, 0, 1600, 1200) << QRect(4, 44, 734, 730);
    QTest::newRow("too high") << QRect(4, 44, 734, 730) << QMargins() << QRect(0, 0, 800, 600)
                              << QRect(4, 0, 734, 600);
    // Frame and panel both take space: 570 - 24 - 2 = 544 rows remain, starting at 30 + 24 = 54.
    QTest::newRow("too high, with a frame and a panel")
        << QRect(4, 44, 734, 730) << QMargins(2, 24, 2, 2) << QRect(0, 30, 800, 570)
        << QRect(4, 54, 734, 544);
    QTest::newRow("too wide and off to the right")
        << QRect(300, 10, 734, 500) << QMargins() << QRect(0, 0, 640, 480) << QRect(0, 0, 640, 480);
}

void MainLayoutTest::windowIsFittedToTheScreen() {
    QFETCH(QRect, wanted);
    QFETCH(QMargins, frame);
    QFETCH(QRect, available);
    QFETCH(QRect, fitted);
    QCOMPARE(MainLayout::fitToScreen(wanted, frame, available), fitted);
}

QTEST_APPLESS_MAIN(MainLayoutTest)
#include "main_layout_test.moc"
