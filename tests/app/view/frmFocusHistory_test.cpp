/*
 * Checks that the form copies the zoom window's view into three boxes used as a ring and tags the
 * boxes accordingly. The fake grabber gives snapshots of one solid colour, so the colour in a box
 * tells which grab it holds. For each test and data row, init builds a shown zoom window and a
 * history form that reaches it through a callback, and cleanup deletes both, so the ring starts
 * empty again.
 */
#include "view/frmFocusHistory.h"
#include "view/frmZoomer.h"
#include "view/view_fakes.h"

#include <QPointer>
#include <QTest>

using sharpline::frmFocusHistory;
using sharpline::frmZoomer;
using namespace sharpline::testing;

class FrmFocusHistoryTest : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void cleanup();
    void snapshotsFillBoxesInARing_data();
    void snapshotsFillBoxesInARing();
    void nothingWithoutShownZoomWindow_data();
    void nothingWithoutShownZoomWindow();
    void doubleClickTakesSnapshot();

  private:
    // The colour of the snapshot currently in a box (all snapshots are solid).
    QColor colourIn(int box) const { return history_->picture(box).pixelColor(5, 5); }

    FakeHost host_;
    FakePointer pointer_;
    FakeGrabber grabber_;
    // A guarded pointer, because closing the zoom window deletes it: the pointer then turns null,
    // the history form's callback returns null, and the delete in cleanup does nothing.
    QPointer<frmZoomer> zoomer_;
    QPointer<frmFocusHistory> history_;
};

void FrmFocusHistoryTest::init() {
    // Replaced before the zoom window exists, so that grabs from an earlier test do not count in
    // this one.
    grabber_ = FakeGrabber();
    zoomer_ = new frmZoomer(host_, pointer_, grabber_);
    zoomer_->show();
    QVERIFY(QTest::qWaitForWindowExposed(zoomer_.data()));
    history_ = new frmFocusHistory([this] { return zoomer_.data(); });
    history_->show();
    QCOMPARE(history_->windowTitle(), QStringLiteral("Focus History"));
}

void FrmFocusHistoryTest::cleanup() {
    delete history_.data();
    delete zoomer_.data();
}

void FrmFocusHistoryTest::snapshotsFillBoxesInARing_data() {
    QTest::addColumn<int>("snapshots");
    QTest::addColumn<QList<int>>("snapshotInBox");  // 1-based snapshot number, 0 = empty
    QTest::addColumn<QStringList>("tags");
    QTest::newRow("one") << 1 << QList<int>{1, 0, 0} << QStringList{"occupied", "free", "free"};
    QTest::newRow("two: the second in box 1")
        << 2 << QList<int>{1, 2, 0} << QStringList{"occupied", "occupied", "free"};
    // Snapshot s lands in box (s - 1) % 3, and the box after it is tagged free even if it still
    // holds a picture. After three, box 0 is next to be overwritten: it is free but still shows
    // snapshot 1.
    QTest::newRow("three") << 3 << QList<int>{1, 2, 3}
                           << QStringList{"free", "occupied", "occupied"};
    QTest::newRow("four: the fourth on top")
        << 4 << QList<int>{4, 2, 3} << QStringList{"occupied", "free", "occupied"};
    QTest::newRow("five") << 5 << QList<int>{4, 5, 3}
                          << QStringList{"occupied", "occupied", "free"};
}

void FrmFocusHistoryTest::snapshotsFillBoxesInARing() {
    QFETCH(int, snapshots);
    QFETCH(QList<int>, snapshotInBox);
    QFETCH(QStringList, tags);
    std::vector<QColor> taken;
    for (int i = 0; i < snapshots; ++i) {
        // The zoom window also grabs on its own timer, so the colour is looked up by the total
        // number of grabs, not by i.
        history_->updateHistory();
        // The snapshot is the zoom window's view right after a fresh refresh.
        taken.push_back(FakeGrabber::colourOfCall(static_cast<int>(grabber_.areas.size())));
        QCOMPARE(zoomer_->view().pixelColor(5, 5), taken.back());
    }
    for (int box = 0; box < 3; ++box) {
        QCOMPARE(history_->tag(box), tags[box]);
        const int n = snapshotInBox[box];
        if (n == 0) {
            QVERIFY(history_->picture(box).isNull());
        } else {
            QCOMPARE(colourIn(box), taken[static_cast<std::size_t>(n - 1)]);
            QCOMPARE(history_->picture(box).size(), zoomer_->view().size());
        }
    }
}

void FrmFocusHistoryTest::nothingWithoutShownZoomWindow_data() {
    QTest::addColumn<bool>("closeZoom");
    QTest::newRow("zoom window hidden") << false;
    QTest::newRow("zoom window closed") << true;
}

void FrmFocusHistoryTest::nothingWithoutShownZoomWindow() {
    QFETCH(bool, closeZoom);
    history_->updateHistory();
    const QColor first = colourIn(0);
    if (closeZoom) {
        zoomer_->close();
        // The window is deleted from the event loop some time after close() returns, so wait for
        // the pointer to turn null.
        QTRY_VERIFY(zoomer_.isNull());
    } else {
        zoomer_->hide();
    }
    const size_t grabs = grabber_.areas.size();
    // Box 0 is taken, so a new snapshot would land in box 1. Neither the double click nor the
    // direct call may put one there.
    QTest::mouseDClick(history_->findChild<QWidget*>("PictureHistory1"), Qt::LeftButton);
    history_->updateHistory();
    QCOMPARE(history_->tag(0), QStringLiteral("occupied"));
    QCOMPARE(history_->tag(1), QStringLiteral("free"));
    QVERIFY(history_->picture(1).isNull());
    QCOMPARE(colourIn(0), first);
    if (!closeZoom) {
        QCOMPARE(grabber_.areas.size(), grabs);
    }
}

void FrmFocusHistoryTest::doubleClickTakesSnapshot() {
    QVERIFY(QTest::qWaitForWindowExposed(history_.data()));
    QTest::mouseDClick(history_->findChild<QWidget*>("PictureHistory0"), Qt::LeftButton);
    QCOMPARE(history_->tag(0), QStringLiteral("occupied"));
    QVERIFY(!history_->picture(0).isNull());
    // Sent to the form itself, near its bottom edge, rather than to a picture box; it must take
    // the second snapshot, which goes to box 1.
    QTest::mouseDClick(history_.data(), Qt::LeftButton, {}, QPoint(5, history_->height() - 2));
    QCOMPARE(history_->tag(1), QStringLiteral("occupied"));
}

QTEST_MAIN(FrmFocusHistoryTest)
#include "frmFocusHistory_test.moc"
