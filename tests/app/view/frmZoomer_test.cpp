/*
 * Checks how the zoom window turns a factor and a pointer position into a square screen area, and
 * how it stretches the grabbed image onto its picture box. The window reads its fakes while it
 * runs, so a test can move the pointer or swap the release button afterwards, whereas a new factor
 * counts only after InvokeZoom or a double click. Each test builds the window itself, because the
 * factor is also read during construction.
 */
#include "view/frmZoomer.h"
#include "view/view_fakes.h"

#include <QPointer>
#include <QPushButton>
#include <QTest>

using sharpline::frmZoomer;
using namespace sharpline::testing;

class FrmZoomerTest : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void cleanup();
    void factorPicksSquareAroundPointer();
    void refreshFollowsTimer();
    void doubleClickRereadsFactor();
    void resizeKeepsWindowSquare();
    void refreshStretchesGrabOntoPicture();
    void spaceReleasesOnlyWhenReleaseIsEnabled();

  private:
    FakeHost host_;
    FakePointer pointer_;
    FakeGrabber grabber_;
    QPointer<frmZoomer> zoomer_;
};

void FrmZoomerTest::init() {
    // Fresh fakes undo the factor, paint function and button set by an earlier test. They are
    // replaced while no zoom window exists that could be using them.
    host_ = FakeHost();
    pointer_ = FakePointer();
    grabber_ = FakeGrabber();
}

void FrmZoomerTest::cleanup() {
    delete zoomer_.data();
}

void FrmZoomerTest::factorPicksSquareAroundPointer() {
    host_.factor = 4;
    zoomer_ = new frmZoomer(host_, pointer_, grabber_);
    QCOMPARE(zoomer_->windowTitle(), QStringLiteral("Focus Zoom"));
    QCOMPARE(zoomer_->sourceSize(), 150);
    pointer_.at = {400, 300};
    zoomer_->UpdateZoom();
    // The square is centred on the pointer: 400 - 150 / 2 = 325 and 300 - 75 = 225.
    QCOMPARE(grabber_.areas.back(), QRect(325, 225, 150, 150));
    QCOMPARE(zoomer_->pointer(), QPoint(400, 300));
    host_.factor = 7;  // not read until asked
    zoomer_->UpdateZoom();
    QCOMPARE(grabber_.areas.back().size(), QSize(150, 150));
    zoomer_->InvokeZoom();
    pointer_.at = {100, 100};
    zoomer_->UpdateZoom();
    // Half of an odd side is not whole: 100 - 17.5 = 82.5, which must end up as 82. Halving 35 in
    // whole numbers would give 17 and so 83.
    QCOMPARE(grabber_.areas.back(), QRect(82, 82, 35, 35));
    host_.factor = 12;  // out of range: the side stays
    zoomer_->InvokeZoom();
    QCOMPARE(zoomer_->sourceSize(), 35);
}

void FrmZoomerTest::refreshFollowsTimer() {
    zoomer_ = new frmZoomer(host_, pointer_, grabber_);
    zoomer_->show();
    // The test never calls UpdateZoom, so repeated grabs can only come from the window itself.
    QTRY_VERIFY(grabber_.areas.size() >= 2);
    pointer_.at = {10, 20};
    QTRY_COMPARE(grabber_.areas.back(), QRect(10 - 32, 20 - 32, 64, 64));
}

void FrmZoomerTest::doubleClickRereadsFactor() {
    host_.factor = 5;
    zoomer_ = new frmZoomer(host_, pointer_, grabber_);
    zoomer_->show();
    QVERIFY(QTest::qWaitForWindowExposed(zoomer_.data()));
    host_.factor = 9;
    QCOMPARE(zoomer_->sourceSize(), 64);
    // The picture box covers nearly all of the window; a double click on it counts as on the
    // window.
    QTest::mouseDClick(zoomer_->findChild<QWidget*>("Picture1"), Qt::LeftButton);
    QCOMPARE(zoomer_->sourceSize(), 10);
    host_.factor = 3;
    // The picture box ends one pixel short of the window, so this point in the last column lies on
    // the window's own surface.
    QTest::mouseDClick(zoomer_.data(), Qt::LeftButton, {}, QPoint(zoomer_->width() - 1, 5));
    QCOMPARE(zoomer_->sourceSize(), 300);
}

void FrmZoomerTest::resizeKeepsWindowSquare() {
    zoomer_ = new frmZoomer(host_, pointer_, grabber_);
    zoomer_->show();
    QVERIFY(QTest::qWaitForWindowExposed(zoomer_.data()));
    QTRY_COMPARE(zoomer_->width(), zoomer_->height());
    zoomer_->resize(300, 200);
    // The window corrects its shape in answer to the resize, which may take another pass of the
    // event loop, so the sizes are awaited.
    QTRY_COMPARE(zoomer_->size(), QSize(200, 200));
    QTRY_COMPARE(zoomer_->findChild<QWidget*>("Picture1")->geometry(), QRect(0, 0, 199, 199));
}

void FrmZoomerTest::refreshStretchesGrabOntoPicture() {
    host_.factor = 5;  // 64 pixels
    grabber_.paint = [](QImage& image, const QRect&) {
        // Left half red, right half blue, a green top row.
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                image.setPixel(x, y,
                               y == 0
                                   ? qRgb(0, 255, 0)
                                   : (x < image.width() / 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255)));
            }
        }
    };
    zoomer_ = new frmZoomer(host_, pointer_, grabber_);
    zoomer_->show();
    zoomer_->resize(200, 200);
    QTRY_COMPARE(zoomer_->size(), QSize(200, 200));
    // Refreshes at once, so that the view is drawn at the new size and not left over from an
    // earlier timer tick.
    zoomer_->UpdateZoom();
    const QImage view = zoomer_->view();
    QCOMPARE(view.size(), QSize(199, 199));
    // 200 / 64 = 3.125: the source's top row covers target rows 0 to 3.
    QCOMPARE(view.pixel(0, 0), qRgb(0, 255, 0));
    // Row 3 maps to 3 / 3.125 = 0.96, still source row 0, while row 4 maps to 1.28, which is row
    // 1. Likewise column 99 maps to 31.68 and is red, and column 100 maps to 32, the first blue
    // one. The exact colours also show that neighbouring source pixels are not blended.
    QCOMPARE(view.pixel(198, 3), qRgb(0, 255, 0));
    QCOMPARE(view.pixel(0, 4), qRgb(255, 0, 0));
    QCOMPARE(view.pixel(99, 100), qRgb(255, 0, 0));
    QCOMPARE(view.pixel(100, 100), qRgb(0, 0, 255));
    QCOMPARE(view.pixel(198, 198), qRgb(0, 0, 255));
}

void FrmZoomerTest::spaceReleasesOnlyWhenReleaseIsEnabled() {
    QWidget main;
    auto* release = new QPushButton(QStringLiteral("Release"), &main);
    release->setObjectName(QStringLiteral("cmdQuickRelease"));
    host_.release = release;
    main.show();
    zoomer_ = new frmZoomer(host_, pointer_, grabber_);
    zoomer_->show();
    QVERIFY(QTest::qWaitForWindowExposed(zoomer_.data()));

    release->setEnabled(false);  // disconnected
    QTest::keyClick(zoomer_.data(), Qt::Key_Space, {}, 0);
    QCOMPARE(host_.releases, 0);

    release->setEnabled(true);
    QTest::keyClick(zoomer_.data(), Qt::Key_A);
    QCOMPARE(host_.releases, 0);
    QTest::keyClick(zoomer_.data(), Qt::Key_Space);
    QCOMPARE(host_.releases, 1);
    // Space also hands the keyboard focus to the release button. That needs a change of active
    // window, which the window system may deliver late.
    QTRY_VERIFY(release->hasFocus());

    host_.release = nullptr;  // no main window button at all
    QTest::keyClick(zoomer_.data(), Qt::Key_Space);
    QCOMPARE(host_.releases, 1);
}

QTEST_MAIN(FrmZoomerTest)
#include "frmZoomer_test.moc"
