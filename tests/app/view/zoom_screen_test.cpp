// Needs a real X display (Xvfb): the magnifier copies what is on the screen.
#include "platform/pointer.h"
#include "platform/screen_grab.h"
#include "view/frmZoomer.h"
#include "view/view_fakes.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTest>

using sharpline::frmZoomer;
using sharpline::testing::FakeHost;

namespace {

// Each pixel's colour tells its place: red = x, green = y, blue 128.
QRgb patternAt(int x, int y) {
    // The mask repeats the colours every 256 pixels, so a place is unique only within a 256 x 256
    // area, the size init() gives the window.
    return qRgb(x & 255, y & 255, 128);
}

class PatternWindow : public QWidget {
  protected:
    void paintEvent(QPaintEvent*) override {
        QImage image(size(), QImage::Format_RGB32);
        for (int y = 0; y < height(); ++y) {
            for (int x = 0; x < width(); ++x) {
                image.setPixel(x, y, patternAt(x, y));
            }
        }
        QPainter(this).drawImage(0, 0, image);
    }
};

}  // namespace

// The pointer, grabber and host last for the whole run, so a factor set in one test stays set for
// the next; the pattern window is made anew for each test.
class ZoomScreenTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void cleanup();
    void magnifiesPatternUnderPointer();
    void squareBeyondScreenEdgeIsBlack();
    void pointerMovesAndReadsBack();
    void refreshLeavesTheFocusWhereItWas();

  private:
    std::unique_ptr<sharpline::Pointer> pointer_;
    std::unique_ptr<sharpline::ScreenGrabber> grabber_;
    FakeHost host_;
    std::unique_ptr<PatternWindow> pattern_;
    QPointer<frmZoomer> zoomer_;
};

void ZoomScreenTest::initTestCase() {
    // A skip here skips every test, so none of them runs with a null pointer_ or grabber_.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        QSKIP("needs an X display");
    }
    pointer_ = sharpline::makeSystemPointer();
    grabber_ = sharpline::makeScreenGrabber();
}

void ZoomScreenTest::init() {
    pattern_ = std::make_unique<PatternWindow>();
    pattern_->setWindowFlags(Qt::FramelessWindowHint);
    // At the screen's origin and without a frame, pattern coordinates equal screen coordinates,
    // which squareBeyondScreenEdgeIsBlack() relies on.
    pattern_->setGeometry(0, 0, 256, 256);
    pattern_->show();
    QVERIFY(QTest::qWaitForWindowExposed(pattern_.get()));
}

void ZoomScreenTest::cleanup() {
    // Null in tests that open no zoomer, where delete does nothing; the QPointer clears itself
    // once the widget is gone.
    delete zoomer_.data();
    pattern_.reset();
}

void ZoomScreenTest::magnifiesPatternUnderPointer() {
    host_.factor = 9;  // a 10-pixel square
    zoomer_ = new frmZoomer(host_, *pointer_, *grabber_);
    // Clear of the pattern's 256 columns, so the zoomer doesn't cover what it is to magnify.
    zoomer_->move(600, 100);
    zoomer_->resize(200, 200);
    zoomer_->show();
    QVERIFY(QTest::qWaitForWindowExposed(zoomer_.data()));
    QTRY_COMPARE(zoomer_->width(), 200);

    const QPoint target = pattern_->mapToGlobal(QPoint(100, 100));
    pointer_->moveTo(target);
    QTRY_COMPARE(pointer_->position(), target);
    // Wait until the pattern is really on the screen.
    QTRY_COMPARE(grabber_->grab(QRect(target, QSize(1, 1))).pixel(0, 0), patternAt(100, 100));

    zoomer_->UpdateZoom();
    const QImage view = zoomer_->view();
    // The square runs from pattern pixel 95 to 104 each way; every one becomes 20 x 20 pixels.
    struct Sample {
        QPoint at;
        QPoint source;
    };
    // Dividing a view coordinate by 20 and adding 95 gives its source: 139 / 20 is 6, so column
    // 101, and 60 / 20 is 3, so row 98. Columns 19 and 20 lie on either side of a block's edge.
    const Sample samples[] = {
        {{0, 0}, {95, 95}},       {{19, 19}, {95, 95}},     {{20, 0}, {96, 95}},
        {{0, 39}, {95, 96}},      {{100, 100}, {100, 100}}, {{139, 60}, {101, 98}},
        {{198, 198}, {104, 104}},
    };
    for (const Sample& s : samples) {
        QCOMPARE(view.pixel(s.at), patternAt(s.source.x(), s.source.y()));
    }
}

void ZoomScreenTest::squareBeyondScreenEdgeIsBlack() {
    // Shot pixel (x, y) shows screen pixel (x - 32, y - 32): (31, 63) is column -1, just off the
    // screen, and (63, 40) is (31, 8).
    const QImage shot = grabber_->grab(QRect(-32, -32, 64, 64));
    QCOMPARE(shot.size(), QSize(64, 64));
    QCOMPARE(shot.pixel(0, 0), qRgb(0, 0, 0));
    QCOMPARE(shot.pixel(31, 63), qRgb(0, 0, 0));
    QCOMPARE(shot.pixel(32, 32), patternAt(0, 0));
    QCOMPARE(shot.pixel(63, 40), patternAt(31, 8));
}

void ZoomScreenTest::pointerMovesAndReadsBack() {
    for (const QPoint p : {QPoint(10, 10), QPoint(11, 10), QPoint(11, 9), QPoint(300, 400)}) {
        pointer_->moveTo(p);
        QTRY_COMPARE(pointer_->position(), p);
    }
}

void ZoomScreenTest::refreshLeavesTheFocusWhereItWas() {
    QWidget main;
    main.setGeometry(300, 300, 200, 100);
    main.show();
    main.activateWindow();
    // The main window must be active before the zoomer appears, or the last comparison would prove
    // nothing.
    QVERIFY(QTest::qWaitForWindowActive(&main));
    zoomer_ = new frmZoomer(host_, *pointer_, *grabber_);
    zoomer_->move(600, 300);
    zoomer_->show();
    QVERIFY(QTest::qWaitForWindowExposed(zoomer_.data()));
    for (int i = 0; i < 3; ++i) {
        zoomer_->UpdateZoom();  // brings the window to the front
        // Runs the event loop, so a change of focus caused by the refresh arrives before the
        // check.
        QTest::qWait(20);
    }
    QCOMPARE(QApplication::activeWindow(), &main);
    QVERIFY(zoomer_->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

QTEST_MAIN(ZoomScreenTest)
#include "zoom_screen_test.moc"
