/*
 * Checks nudgeCursor against a fake pointer and fake key states: where the pointer ends and how
 * many moves it took to get there. A table feeds single ticks through one shared body, and a
 * separate test runs several ticks on the same fakes to see what a press is worth after the first.
 * No window or display is involved, hence a main without an application object.
 */
#include "view/cursor_nudge.h"
#include "view/view_fakes.h"

#include <QTest>

using sharpline::ArrowKey;
using sharpline::testing::FakeKeys;
using sharpline::testing::FakePointer;

namespace {
// A key moves the pointer only with both bits set; each of the two states below lacks one of them,
// and the table expects no move from either.
constexpr quint16 kNew = sharpline::kKeyDown | sharpline::kKeyPressedSince;  // 0x8001
constexpr quint16 kHeld = sharpline::kKeyDown;                               // down, no new press
constexpr quint16 kGone = sharpline::kKeyPressedSince;  // pressed and released since
}  // namespace

class CursorNudgeTest : public QObject {
    Q_OBJECT
  private slots:
    void oneTick_data();
    void oneTick();
    void heldKeyMovesOnlyOnFreshPresses();
};

void CursorNudgeTest::oneTick_data() {
    QTest::addColumn<quint16>("down");
    QTest::addColumn<quint16>("up");
    QTest::addColumn<quint16>("left");
    QTest::addColumn<quint16>("right");
    QTest::addColumn<int>("step");
    QTest::addColumn<QPoint>("end");
    QTest::addColumn<int>("moves");
    // Has to be the place where a new FakePointer stands, since oneTick never sets it.
    const QPoint start(400, 300);
    QTest::newRow("no key") << quint16(0) << quint16(0) << quint16(0) << quint16(0) << 1 << start
                            << 0;
    QTest::newRow("down") << kNew << quint16(0) << quint16(0) << quint16(0) << 1 << QPoint(400, 301)
                          << 1;
    QTest::newRow("up") << quint16(0) << kNew << quint16(0) << quint16(0) << 1 << QPoint(400, 299)
                        << 1;
    QTest::newRow("left") << quint16(0) << quint16(0) << kNew << quint16(0) << 1 << QPoint(399, 300)
                          << 1;
    QTest::newRow("right") << quint16(0) << quint16(0) << quint16(0) << kNew << 1
                           << QPoint(401, 300) << 1;
    // Two moves for one step: each pressed key sets the pointer from the same starting place, in
    // the order down, up, left, right, so the last one wins. Here (400, 301) is followed by (401,
    // 300), not by (401, 301).
    QTest::newRow("down and right: right only")
        << kNew << quint16(0) << quint16(0) << kNew << 1 << QPoint(401, 300) << 2;
    QTest::newRow("up and left: left only")
        << quint16(0) << kNew << kNew << quint16(0) << 1 << QPoint(399, 300) << 2;
    QTest::newRow("all four: right only")
        << kNew << kNew << kNew << kNew << 1 << QPoint(401, 300) << 4;
    QTest::newRow("held without a new press")
        << kHeld << quint16(0) << quint16(0) << quint16(0) << 1 << start << 0;
    QTest::newRow("pressed and let go")
        << quint16(0) << quint16(0) << kGone << quint16(0) << 1 << start << 0;
    QTest::newRow("step of 3") << quint16(0) << kNew << quint16(0) << quint16(0) << 3
                               << QPoint(400, 297) << 1;
}

void CursorNudgeTest::oneTick() {
    QFETCH(quint16, down);
    QFETCH(quint16, up);
    QFETCH(quint16, left);
    QFETCH(quint16, right);
    QFETCH(int, step);
    QFETCH(QPoint, end);
    QFETCH(int, moves);
    FakePointer pointer;
    FakeKeys keys;
    keys.states = {down, up, left, right};
    sharpline::nudgeCursor(pointer, keys, step);
    QCOMPARE(pointer.at, end);
    QCOMPARE(static_cast<int>(pointer.moves.size()), moves);
}

void CursorNudgeTest::heldKeyMovesOnlyOnFreshPresses() {
    FakePointer pointer;
    FakeKeys keys;
    keys.states[static_cast<std::size_t>(ArrowKey::Right)] = kNew;
    sharpline::nudgeCursor(pointer, keys, 1);
    // The test leaves the key state alone between these two ticks, so the single step shows that
    // one press counts once.
    sharpline::nudgeCursor(pointer, keys, 1);  // still down, no repeat yet
    QCOMPARE(pointer.at, QPoint(401, 300));
    keys.states[static_cast<std::size_t>(ArrowKey::Right)] = kNew;  // auto-repeat
    sharpline::nudgeCursor(pointer, keys, 1);
    QCOMPARE(pointer.at, QPoint(402, 300));
}

QTEST_APPLESS_MAIN(CursorNudgeTest)
#include "cursor_nudge_test.moc"
