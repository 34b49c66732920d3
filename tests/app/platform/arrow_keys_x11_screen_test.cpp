// Needs a real X display (Xvfb): keys are pressed through the X test extension, as a keyboard
// would, while no window of this program has the focus.
#include "platform/key_state.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTest>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using sharpline::ArrowKey;

namespace {
constexpr quint16 kDown = sharpline::kKeyDown;
constexpr quint16 kPressed = sharpline::kKeyPressedSince;
}  // namespace

class ArrowKeysX11Test : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void cleanupTestCase();
    void keysAnywhereOnTheDisplayAreSeen_data();
    void keysAnywhereOnTheDisplayAreSeen();
    void heldKeyRepeatsAtKeyboardRate();
    void platformStateReadsTheDisplay();

  private:
    void key(KeySym sym, bool press) {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, sym), press ? True : False, 0);
        XSync(display_, False);
    }
    // Raw events travel through the server asynchronously: read until the wanted bits show.
    static bool readsAs(sharpline::ArrowKeyState& keys, ArrowKey which, quint16 wanted) {
        quint16 seen = 0;
        const bool ok = QTest::qWaitFor([&] {
            seen |= keys.read(which);
            return seen == wanted;
        });
        return ok;
    }

    Display* display_ = nullptr;
};

void ArrowKeysX11Test::initTestCase() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        QSKIP("needs an X display");
    }
    display_ = XOpenDisplay(nullptr);
    QVERIFY(display_);
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) {
        QSKIP("the display has no X test extension");
    }
}

void ArrowKeysX11Test::cleanupTestCase() {
    if (display_ != nullptr) {
        XCloseDisplay(display_);
    }
}

void ArrowKeysX11Test::keysAnywhereOnTheDisplayAreSeen_data() {
    QTest::addColumn<int>("which");
    QTest::addColumn<int>("sym");
    QTest::newRow("down") << int(ArrowKey::Down) << int(XK_Down);
    QTest::newRow("up") << int(ArrowKey::Up) << int(XK_Up);
    QTest::newRow("left") << int(ArrowKey::Left) << int(XK_Left);
    QTest::newRow("right") << int(ArrowKey::Right) << int(XK_Right);
}

void ArrowKeysX11Test::keysAnywhereOnTheDisplayAreSeen() {
    QFETCH(int, which);
    QFETCH(int, sym);
    const auto arrow = static_cast<ArrowKey>(which);
    auto keys = sharpline::makeX11ArrowKeys();
    QVERIFY(keys);
    QCOMPARE(keys->read(arrow), quint16(0));
    key(static_cast<KeySym>(sym), true);
    QVERIFY(readsAs(*keys, arrow, kDown | kPressed));
    QCOMPARE(keys->read(arrow), kDown);  // held, no new press
    // Another arrow does not count for this one.
    const KeySym other = sym == XK_Down ? XK_Up : XK_Down;
    key(other, true);
    key(other, false);
    key(static_cast<KeySym>(sym), false);
    QTRY_COMPARE(keys->read(arrow), quint16(0));
    // Pressed and let go between two readings.
    key(static_cast<KeySym>(sym), true);
    key(static_cast<KeySym>(sym), false);
    QVERIFY(readsAs(*keys, arrow, kPressed));
}

void ArrowKeysX11Test::heldKeyRepeatsAtKeyboardRate() {
    unsigned int delay = 0;
    unsigned int interval = 0;
    QVERIFY(XkbGetAutoRepeatRate(display_, XkbUseCoreKbd, &delay, &interval));
    auto keys = sharpline::makeX11ArrowKeys();
    key(XK_Left, true);
    QVERIFY(readsAs(*keys, ArrowKey::Left, kDown | kPressed));
    // Held past the delay and for six intervals more: new presses keep coming, one per reading
    // at most.
    QElapsedTimer held;
    held.start();
    int fresh = 0;
    int readings = 0;
    // Read as the nudge timer does, between turns of the event loop, until the time is up.
    const int span = int(delay + 6 * interval);
    QVERIFY(QTest::qWaitFor(
        [&] {
            ++readings;
            if (keys->read(ArrowKey::Left) == (kDown | kPressed)) {
                ++fresh;
            }
            return held.elapsed() >= span;
        },
        span + 5000));
    key(XK_Left, false);
    QVERIFY2(fresh >= 3, qPrintable(QString::number(fresh)));
    QVERIFY(fresh < readings);
    QTRY_COMPARE(keys->read(ArrowKey::Left), quint16(0));
    // Once let go, no more presses for as long as a repeat would take.
    QVERIFY(
        !QTest::qWaitFor([&] { return keys->read(ArrowKey::Left) != 0; }, int(delay + interval)));
}

void ArrowKeysX11Test::platformStateReadsTheDisplay() {
    auto keys = sharpline::makeArrowKeyState();
    key(XK_Right, true);
    QVERIFY(readsAs(*keys, ArrowKey::Right, kDown | kPressed));
    key(XK_Right, false);
    QTRY_COMPARE(keys->read(ArrowKey::Right), quint16(0));
}

QTEST_MAIN(ArrowKeysX11Test)
#include "arrow_keys_x11_screen_test.moc"
