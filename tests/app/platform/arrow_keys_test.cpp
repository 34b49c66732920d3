/*
 * Checks the arrow key state at two levels: the latch alone, through scripted steps, and the
 * window-based reader, through key events sent to a shown widget. A reading carries two bits, down
 * now and pressed since the last reading; taking it clears the second and leaves the first. Reads
 * are therefore steps of the scenario themselves, and moving or adding one changes what the next
 * returns.
 */
#include "platform/key_state.h"

#include <QKeyEvent>
#include <QTest>
#include <QWidget>
#include <QWindow>

using sharpline::ArrowKey;
using sharpline::KeyLatch;

namespace {
constexpr quint16 kDown = sharpline::kKeyDown;
constexpr quint16 kPressed = sharpline::kKeyPressedSince;
}  // namespace

class ArrowKeysTest : public QObject {
    Q_OBJECT
  private slots:
    void latchReadings_data();
    void latchReadings();
    void windowKeysAreRecorded();
    void autoRepeatCountsAsNewPress();
    void otherKeysAreIgnored();

  private:
    // Sends the event the way the window system does: to the window, which hands it on.
    static void send(QWidget& widget, QEvent::Type type, int key, bool autoRepeat = false) {
        QKeyEvent event(type, key, Qt::NoModifier, QString(), autoRepeat);
        // windowHandle() is null until the widget has a native window, so the tests show theirs
        // first. sendEvent delivers before it returns, so a reading right after it needs no turn
        // of the event loop.
        QCoreApplication::sendEvent(widget.windowHandle(), &event);
    }
};

void ArrowKeysTest::latchReadings_data() {
    // Steps: p = press, r = release, R = read (checked against the next expected value).
    QTest::addColumn<QString>("steps");
    // One entry for each R in the steps, in the same order.
    QTest::addColumn<QList<quint16>>("readings");
    QTest::newRow("nothing") << "R" << QList<quint16>{0};
    QTest::newRow("press, then hold") << "pRR" << QList<quint16>{kDown | kPressed, kDown};
    // The press outlives its release: the first reading gives kPressed without kDown, and the
    // second gives 0 because the first used the press up.
    QTest::newRow("press and release between readings") << "prRR" << QList<quint16>{kPressed, 0};
    QTest::newRow("release after reading") << "pRrR" << QList<quint16>{kDown | kPressed, 0};
    QTest::newRow("repeat while held")
        << "pRpR" << QList<quint16>{kDown | kPressed, kDown | kPressed};
}

void ArrowKeysTest::latchReadings() {
    QFETCH(QString, steps);
    QFETCH(QList<quint16>, readings);
    KeyLatch latch;
    int next = 0;
    for (const QChar step : steps) {
        if (step == 'p') {
            latch.press();
        } else if (step == 'r') {
            latch.release();
        } else {
            // Any letter other than p and r takes a reading, and at() needs a valid index, so a
            // row must list a value for each one.
            QCOMPARE(latch.read(), readings.at(next++));
        }
    }
    // Catches a row with more readings than its steps take, which the loop alone would leave
    // unchecked.
    QCOMPARE(next, readings.size());
}

void ArrowKeysTest::windowKeysAreRecorded() {
    auto keys = sharpline::makeWindowArrowKeys();
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    send(window, QEvent::KeyPress, Qt::Key_Down);
    // Or-ing two quint16 values gives an int, so the cast brings both sides of the comparison to
    // one type.
    QCOMPARE(keys->read(ArrowKey::Down), quint16(kDown | kPressed));
    QCOMPARE(keys->read(ArrowKey::Down), kDown);
    QCOMPARE(keys->read(ArrowKey::Up), quint16(0));
    send(window, QEvent::KeyRelease, Qt::Key_Down);
    QCOMPARE(keys->read(ArrowKey::Down), quint16(0));
    // Each key on its own.
    send(window, QEvent::KeyPress, Qt::Key_Left);
    send(window, QEvent::KeyPress, Qt::Key_Right);
    send(window, QEvent::KeyRelease, Qt::Key_Left);
    QCOMPARE(keys->read(ArrowKey::Left), kPressed);
    QCOMPARE(keys->read(ArrowKey::Right), quint16(kDown | kPressed));
    QCOMPARE(keys->read(ArrowKey::Up), quint16(0));
}

void ArrowKeysTest::autoRepeatCountsAsNewPress() {
    auto keys = sharpline::makeWindowArrowKeys();
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    send(window, QEvent::KeyPress, Qt::Key_Up);
    QCOMPARE(keys->read(ArrowKey::Up), quint16(kDown | kPressed));
    // A held key repeats as release and press pairs marked auto-repeat: it stays down.
    send(window, QEvent::KeyRelease, Qt::Key_Up, true);
    send(window, QEvent::KeyPress, Qt::Key_Up, true);
    QCOMPARE(keys->read(ArrowKey::Up), quint16(kDown | kPressed));
    // An auto-repeat release on its own must not clear the down bit; the pressed bit is gone
    // because the reading before used it up.
    send(window, QEvent::KeyRelease, Qt::Key_Up, true);
    QCOMPARE(keys->read(ArrowKey::Up), kDown);
}

void ArrowKeysTest::otherKeysAreIgnored() {
    auto keys = sharpline::makeWindowArrowKeys();
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (int key : {int(Qt::Key_Space), int(Qt::Key_A), int(Qt::Key_PageDown)}) {
        send(window, QEvent::KeyPress, key);
    }
    // The keys above are not released, so one wrongly taken for an arrow would still read as down
    // here.
    for (ArrowKey key : {ArrowKey::Down, ArrowKey::Up, ArrowKey::Left, ArrowKey::Right}) {
        QCOMPARE(keys->read(key), quint16(0));
    }
}

QTEST_MAIN(ArrowKeysTest)
#include "arrow_keys_test.moc"
