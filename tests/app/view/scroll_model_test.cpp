/*
 * Checks the arithmetic of a scrolling view without opening a window: where the bars lie, how far
 * they run and which picture offset a bar value stands for. Lengths are twips, 15 to a pixel, and
 * one bar unit moves the picture by 4 twips, so a range is the overhang divided by 4. The model is
 * sized first and given its picture second, because the range comes from both. It is then driven
 * by bar value, position or named corner and read back. Functions ending in _data fill a table,
 * and Qt Test runs the matching function once per row.
 */
#include "view/scroll_model.h"
#include "view/rounding.h"

#include <QTest>

#include <map>

using sharpline::ScrollModel;

namespace {

// A control whose viewport (the area left of and above the 255-twip bars) is viewport.
ScrollModel modelWithViewport(QSize viewport) {
    // The bars take 255 twips off each side, so the control is made that much larger: a 9000 x
    // 6000 viewport needs a 9255 x 6255 control.
    ScrollModel model;
    model.resize(viewport + QSize(255, 255));
    return model;
}

// The documented 1536 x 1024 picture in a 9000 x 6000 twip viewport.
ScrollModel documentedModel() {
    // At 15 twips a pixel the picture is 23040 x 15360, which overhangs by 14040 and 9360 twips.
    // Divided by 4, that gives the ranges 0..3510 and 0..2340 which the tests below rely on.
    ScrollModel model = modelWithViewport({9000, 6000});
    model.setPicture({1536 * 15, 1024 * 15});
    return model;
}

}  // namespace

// The slots share no state: those that need a model build their own, so they can run alone or in
// any order.
class ScrollModelTest : public QObject {
    Q_OBJECT
  private slots:
    void roundingHalvesGoToEven_data();
    void roundingHalvesGoToEven();
    void resizeMovesBarsAndCorner_data();
    void resizeMovesBarsAndCorner();
    void pictureSetsRanges_data();
    void pictureSetsRanges();
    void scrollValueMovesPictureByFourTwips();
    void positionMethods_data();
    void positionMethods();
    void middleOfRange_data();
    void middleOfRange();
    void restoredOffsetSurvivesUnchangedBar();
    void restoredPositionStaysWithinTheNewPicture_data();
    void restoredPositionStaysWithinTheNewPicture();
    void newPictureResetsPosition();
    void resizeKeepsRangesAndPicture();
    void pictureThatFitsIgnoresPositionButtons();
    void hugePictureCanBeScrolledToItsFarEdge();
};

void ScrollModelTest::roundingHalvesGoToEven_data() {
    QTest::addColumn<qint64>("numerator");
    QTest::addColumn<qint64>("half");
    QTest::addColumn<qint64>("quarter");
    QTest::newRow("0") << qint64(0) << qint64(0) << qint64(0);
    QTest::newRow("5: 2.5 and 1.25") << qint64(5) << qint64(2) << qint64(1);
    QTest::newRow("7: 3.5 and 1.75") << qint64(7) << qint64(4) << qint64(2);
    QTest::newRow("10: 5 and 2.5") << qint64(10) << qint64(5) << qint64(2);
    QTest::newRow("14: 7 and 3.5") << qint64(14) << qint64(7) << qint64(4);
    QTest::newRow("-5: -2.5 and -1.25") << qint64(-5) << qint64(-2) << qint64(-1);
    QTest::newRow("-7: -3.5 and -1.75") << qint64(-7) << qint64(-4) << qint64(-2);
    QTest::newRow("-10: -5 and -2.5") << qint64(-10) << qint64(-5) << qint64(-2);
    QTest::newRow("-14: -7 and -3.5") << qint64(-14) << qint64(-7) << qint64(-4);
    // Zero counts as even, so -0.5 goes up to 0 and not down to -1.
    QTest::newRow("-1: -0.5 and -0.25") << qint64(-1) << qint64(0) << qint64(0);
}

void ScrollModelTest::roundingHalvesGoToEven() {
    QFETCH(qint64, numerator);
    QFETCH(qint64, half);
    QFETCH(qint64, quarter);
    QCOMPARE(sharpline::halveToEven(numerator), half);
    QCOMPARE(sharpline::quarterToEven(numerator), quarter);
}

void ScrollModelTest::resizeMovesBarsAndCorner_data() {
    QTest::addColumn<QSize>("control");
    QTest::addColumn<QRect>("vs");
    QTest::addColumn<QRect>("hs");
    QTest::addColumn<QRect>("corner");
    QTest::newRow("design") << QSize(5520, 4305) << QRect(5265, 0, 255, 4050)
                            << QRect(0, 4050, 5265, 255) << QRect(5265, 4050, 255, 255);
    QTest::newRow("picture view of the main window")
        << QSize(10215, 8295) << QRect(9960, 0, 255, 8040) << QRect(0, 8040, 9960, 255)
        << QRect(9960, 8040, 255, 255);
    // Positions are still control size minus 255 and may turn negative (150 - 255 = -105, 120 -
    // 255 = -135). Only the bar lengths are held at 0, so a rectangle never gets a negative width
    // or height.
    QTest::newRow("smaller than a bar: lengths stop at 0")
        << QSize(150, 120) << QRect(-105, 0, 255, 0) << QRect(0, -135, 0, 255)
        << QRect(-105, -135, 255, 255);
}

void ScrollModelTest::resizeMovesBarsAndCorner() {
    QFETCH(QSize, control);
    QFETCH(QRect, vs);
    QFETCH(QRect, hs);
    QFETCH(QRect, corner);
    ScrollModel model;
    model.resize(control);
    QCOMPARE(model.vsRect(), vs);
    QCOMPARE(model.hsRect(), hs);
    QCOMPARE(model.cornerRect(), corner);
}

void ScrollModelTest::pictureSetsRanges_data() {
    QTest::addColumn<QSize>("viewport");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<bool>("hEnabled");
    QTest::addColumn<int>("hMaximum");
    QTest::addColumn<bool>("vEnabled");
    QTest::addColumn<int>("vMaximum");
    // Across: (23040 - 9000) / 4 = 3510. Down: (15360 - 6000) / 4 = 2340.
    QTest::newRow("1536 x 1024 pixels in 9000 x 6000 twips")
        << QSize(9000, 6000) << QSize(23040, 15360) << true << 3510 << true << 2340;
    QTest::newRow("smaller than the view both ways")
        << QSize(9000, 6000) << QSize(1500, 1500) << false << 0 << false << 0;
    // A bar needs an overhang of at least one twip; an exact fit leaves both disabled.
    QTest::newRow("exactly the view's size")
        << QSize(9000, 6000) << QSize(9000, 6000) << false << 0 << false << 0;
    // 15 twips over is 3.75 units, which rounds to 4.
    QTest::newRow("wider only") << QSize(9000, 6000) << QSize(9015, 15) << true << 4 << false << 0;
    // The height shows the other half case: 30 twips over is 7.5 units, which goes up to the even
    // 8.
    QTest::newRow("overhang 2.5 units rounds down to 2")
        << QSize(9000, 6000) << QSize(9010, 6030) << true << 2 << true << 8;
    // One twip of height over is 0.25 units and rounds to 0, yet the bar is enabled. The enabled
    // state follows the overhang itself, not the rounded maximum.
    QTest::newRow("overhang 0.75 units rounds up to 1")
        << QSize(9000, 6000) << QSize(9003, 6001) << true << 1 << true << 0;
    // Taller than the viewport but not than the whole control: the part under the bar must
    // still be reachable.
    QTest::newRow("taller than the viewport by less than a bar")
        << QSize(9000, 6000) << QSize(600, 6120) << false << 0 << true << 30;
}

void ScrollModelTest::pictureSetsRanges() {
    QFETCH(QSize, viewport);
    QFETCH(QSize, picture);
    QFETCH(bool, hEnabled);
    QFETCH(int, hMaximum);
    QFETCH(bool, vEnabled);
    QFETCH(int, vMaximum);
    ScrollModel model = modelWithViewport(viewport);
    model.setVValue(7);  // a stale position must not survive
    model.setPicture(picture);
    QCOMPARE(model.hs().enabled, hEnabled);
    QCOMPARE(model.hs().maximum, hMaximum);
    QCOMPARE(model.vs().enabled, vEnabled);
    QCOMPARE(model.vs().maximum, vMaximum);
    QCOMPARE(model.hs().minimum, 0);
    QCOMPARE(model.vs().minimum, 0);
    QCOMPARE(model.hs().value, 0);
    QCOMPARE(model.vs().value, 0);
    // The element has the picture's own size at the origin; the viewport never shrinks or
    // stretches it.
    QCOMPARE(model.element(), QRect(QPoint(0, 0), picture));
}

void ScrollModelTest::scrollValueMovesPictureByFourTwips() {
    ScrollModel model = modelWithViewport({9000, 6000});
    // An overhang of 36000 twips gives both bars the range 0..9000, wide enough for the value used
    // next.
    model.setPicture({9000 + 4 * 9000, 6000 + 4 * 9000});
    // 8192 units are 32768 twips, one more than a signed 16-bit number holds, so the product has
    // to be formed in a wider type.
    model.setHValue(8192);
    QCOMPARE(model.getHPosition(), -32768);
    QCOMPARE(model.getVPosition(), 0);
    model.setVValue(1);
    QCOMPARE(model.getVPosition(), -4);
    // Values beyond the range stop at its ends.
    model.setHValue(-5);
    QCOMPARE(model.getHPosition(), 0);
    model.setVValue(100000);
    QCOMPARE(model.getVPosition(), -4 * 9000);
}

void ScrollModelTest::positionMethods_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("v");
    QTest::addColumn<int>("h");
    // Ranges 0..2340 vertical, 0..3510 horizontal.
    QTest::newRow("centreImage") << "centreImage" << 1170 << 1755;
    QTest::newRow("BottomRight") << "BottomRight" << 2340 << 3510;
    QTest::newRow("TopLeft") << "TopLeft" << 0 << 0;
    QTest::newRow("TopRight") << "TopRight" << 0 << 3510;
    QTest::newRow("BottomLeft") << "BottomLeft" << 2340 << 0;
    QTest::newRow("CentreLeft") << "CentreLeft" << 1170 << 0;
    QTest::newRow("CentreRight") << "CentreRight" << 1170 << 3510;
}

void ScrollModelTest::positionMethods() {
    QFETCH(QString, method);
    QFETCH(int, v);
    QFETCH(int, h);
    // Rows name the method as text, so this table turns the name into a member pointer. A row
    // whose name is missing here makes at() throw instead of passing unnoticed.
    const std::map<QString, void (ScrollModel::*)()> methods = {
        {"centreImage", &ScrollModel::centreImage}, {"BottomRight", &ScrollModel::BottomRight},
        {"TopLeft", &ScrollModel::TopLeft},         {"TopRight", &ScrollModel::TopRight},
        {"BottomLeft", &ScrollModel::BottomLeft},   {"CentreLeft", &ScrollModel::CentreLeft},
        {"CentreRight", &ScrollModel::CentreRight},
    };
    ScrollModel model = documentedModel();
    model.setVValue(3);  // start away from every target
    model.setHValue(3);
    (model.*methods.at(method))();
    QCOMPARE(model.vs().value, v);
    QCOMPARE(model.hs().value, h);
    // Checking the position as well as the value shows that the picture moved along with the bar.
    // For centreImage the offsets are -4680 down and -7020 across.
    QCOMPARE(model.getVPosition(), -4 * v);
    QCOMPARE(model.getHPosition(), -4 * h);
}

// The middle is half the maximum with halves to even, so neighbouring odd ranges round different
// ways: 5 gives 2.5 and then 2, 7 gives 3.5 and then 4.
void ScrollModelTest::middleOfRange_data() {
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("middle");
    QTest::newRow("0..5") << 5 << 2;
    QTest::newRow("0..7") << 7 << 4;
    QTest::newRow("0..0") << 0 << 0;
    QTest::newRow("0..1") << 1 << 0;
    QTest::newRow("0..3") << 3 << 2;
    QTest::newRow("0..2340") << 2340 << 1170;
}

void ScrollModelTest::middleOfRange() {
    QFETCH(int, maximum);
    QFETCH(int, middle);
    // The minimum is left at its default, as middle() is given a bare bar state and needs no
    // model.
    sharpline::ScrollBarState bar;
    bar.maximum = maximum;
    QCOMPARE(ScrollModel::middle(bar), middle);
}

// Position and bar value are separate state here: setHPosition moves the picture alone, and a bar
// moves the picture only when its value changes.
void ScrollModelTest::restoredOffsetSurvivesUnchangedBar() {
    ScrollModel model = documentedModel();
    model.setHPosition(-600);
    QCOMPARE(model.getHPosition(), -600);
    QCOMPARE(model.hs().value, 0);
    model.TopLeft();  // the bar is already at 0: no change, no move
    QCOMPARE(model.getHPosition(), -600);
    // Going from 0 to 1 is a real change, so the offset is taken from the bar again (-4 x 1) and
    // the -600 is dropped.
    model.setHValue(1);  // the next scroll action moves the picture to the bar
    QCOMPARE(model.getHPosition(), -4);
}

// Unlike setHPosition, restorePosition limits the offset to what the picture allows and sets the
// bars to match, so values is restored divided by -4.
void ScrollModelTest::restoredPositionStaysWithinTheNewPicture_data() {
    QTest::addColumn<QSize>("picture");  // pixels, in a 9000 x 6000 twip viewport
    QTest::addColumn<QPoint>("kept");
    QTest::addColumn<QPoint>("restored");
    QTest::addColumn<QPoint>("values");
    QTest::newRow("within reach") << QSize(1536, 1024) << QPoint(-4000, -2000)
                                  << QPoint(-4000, -2000) << QPoint(1000, 500);
    // The limit is viewport minus picture: 9000 - 23040 = -14040 and 6000 - 15360 = -9360, which
    // are the ends of both bars.
    QTest::newRow("past the far edge") << QSize(1536, 1024) << QPoint(-20000, -12000)
                                       << QPoint(-14040, -9360) << QPoint(3510, 2340);
    QTest::newRow("before the origin")
        << QSize(1536, 1024) << QPoint(600, 300) << QPoint(0, 0) << QPoint(0, 0);
    // 160 x 106 pixels are 2400 x 1590 twips, smaller than the viewport, so 0 is the only offset
    // left.
    QTest::newRow("picture smaller than the view")
        << QSize(160, 106) << QPoint(-4000, -2000) << QPoint(0, 0) << QPoint(0, 0);
    // Each axis is limited on its own: the width still has room for -4000 while the height has
    // none.
    QTest::newRow("only wider than the view")
        << QSize(1536, 106) << QPoint(-4000, -2000) << QPoint(-4000, 0) << QPoint(1000, 0);
}

void ScrollModelTest::restoredPositionStaysWithinTheNewPicture() {
    QFETCH(QSize, picture);
    QFETCH(QPoint, kept);
    QFETCH(QPoint, restored);
    QFETCH(QPoint, values);
    ScrollModel model = modelWithViewport({9000, 6000});
    // The table gives pixels and the model takes twips, hence the factor 15. The picture must be
    // set before restoring, since its ranges limit the offset.
    model.setPicture(picture * 15);
    model.restorePosition(kept.x(), kept.y());
    QCOMPARE(QPoint(model.getHPosition(), model.getVPosition()), restored);
    QCOMPARE(QPoint(model.hs().value, model.vs().value), values);
    // The position buttons work from there: the bars say where the picture is.
    model.TopLeft();
    QCOMPARE(QPoint(model.getHPosition(), model.getVPosition()), QPoint(0, 0));
}

void ScrollModelTest::newPictureResetsPosition() {
    ScrollModel model = documentedModel();
    model.BottomRight();
    // Puts the vertical offset out of step with its bar, so the reset has to clear both the offset
    // and the bar value.
    model.setVPosition(-123);
    // The same size as before: even an equal picture counts as new and starts at the origin.
    model.setPicture({23040, 15360});
    QCOMPARE(model.getHPosition(), 0);
    QCOMPARE(model.getVPosition(), 0);
    QCOMPARE(model.hs().value, 0);
    QCOMPARE(model.vs().value, 0);
}

// Ranges are worked out when a picture is set, not when the control is resized. The maximum stays
// 3510 although the smaller viewport now leaves a larger overhang.
void ScrollModelTest::resizeKeepsRangesAndPicture() {
    ScrollModel model = documentedModel();
    model.centreImage();
    const QRect element = model.element();
    model.resize({3000, 2000});
    QCOMPARE(model.element(), element);
    QCOMPARE(model.hs().maximum, 3510);
    QCOMPARE(model.vs().maximum, 2340);
    QCOMPARE(model.hs().value, 1755);
    QCOMPARE(model.viewport(), QSize(2745, 1745));
}

void ScrollModelTest::pictureThatFitsIgnoresPositionButtons() {
    ScrollModel model = documentedModel();
    model.BottomRight();
    model.setPicture({1500, 1500});
    // With both ranges at 0..0, the far end and the middle are 0 too, so these methods have
    // nowhere to go.
    for (auto method : {&ScrollModel::BottomRight, &ScrollModel::centreImage,
                        &ScrollModel::CentreRight, &ScrollModel::BottomLeft}) {
        (model.*method)();
        QCOMPARE(model.element().topLeft(), QPoint(0, 0));
    }
}

void ScrollModelTest::hugePictureCanBeScrolledToItsFarEdge() {
    // 300000 twips of overhang is 75000 units, beyond a 16-bit bar.
    ScrollModel model = modelWithViewport({9000, 6000});
    model.setPicture({9000 + 300000, 6000});
    QCOMPARE(model.hs().maximum, 75000);
    model.TopRight();
    // At the far end the offset is -300000 and the width 309000, so the picture's right edge lies
    // at 9000, exactly on the viewport's.
    QCOMPARE(model.getHPosition() + model.element().width(), 9000);
}

// The model is plain arithmetic, so no application object or display is needed.
QTEST_APPLESS_MAIN(ScrollModelTest)
#include "scroll_model_test.moc"
