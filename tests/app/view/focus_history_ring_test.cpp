/*
 * Checks the order in which FocusHistoryRing hands out its three boxes and how it tags them. Each
 * row takes a number of snapshots from a new ring, checking every box number on the way, then
 * compares the last box and all the tags.
 */
#include "view/focus_history_ring.h"

#include <QTest>

class FocusHistoryRingTest : public QObject {
    Q_OBJECT
  private slots:
    void snapshotsWalkRound_data();
    void snapshotsWalkRound();
};

void FocusHistoryRingTest::snapshotsWalkRound_data() {
    QTest::addColumn<int>("snapshots");
    QTest::addColumn<int>("lastBox");
    QTest::addColumn<QStringList>("tags");
    QTest::newRow("first") << 1 << 0 << QStringList{"occupied", "free", "free"};
    QTest::newRow("second goes to box 1") << 2 << 1 << QStringList{"occupied", "occupied", "free"};
    // Taking a box also frees the one after it: the third snapshot fills box 2 and marks box 0
    // free, as the next to be overwritten.
    QTest::newRow("third") << 3 << 2 << QStringList{"free", "occupied", "occupied"};
    QTest::newRow("fourth back in box 0") << 4 << 0 << QStringList{"occupied", "free", "occupied"};
    QTest::newRow("seventh") << 7 << 0 << QStringList{"occupied", "free", "occupied"};
}

void FocusHistoryRingTest::snapshotsWalkRound() {
    QFETCH(int, snapshots);
    QFETCH(int, lastBox);
    QFETCH(QStringList, tags);
    sharpline::FocusHistoryRing ring;
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(ring.tag(i), QStringLiteral("free"));
    }
    int box = -1;
    for (int i = 0; i < snapshots; ++i) {
        box = ring.take();
        QCOMPARE(box, i % 3);
    }
    QCOMPARE(box, lastBox);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(ring.tag(i), tags[i]);
    }
}

QTEST_APPLESS_MAIN(FocusHistoryRingTest)
#include "focus_history_ring_test.moc"
