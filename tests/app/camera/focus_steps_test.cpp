/*
 * Checks two free functions that need no camera: stepsForKey, which turns a key with its modifiers
 * into a signed step count, and driveMessage, which turns a drive's status, step count and drive
 * info into text for the user. Both tests look only at return values, so they need no window and
 * run under the guiless main.
 */
#include "camera/focus_steps.h"

#include <QTest>

using namespace sharpline;

class FocusStepsTest : public QObject {
    Q_OBJECT
  private slots:
    void keysMapToTheThreeSizes();
    void messagesSayWhatHappened();
};

void FocusStepsTest::keysMapToTheThreeSizes() {
    const FocusStepSizes sizes{3, 30, 300};
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        std::optional<int32_t> steps;
    };
    // Ctrl wins over Shift: '>' with both gives 300, not 30. A key with no meaning here gives
    // nullopt rather than 0.
    const Case cases[] = {
        {Qt::Key_Comma, Qt::NoModifier, -3},
        {Qt::Key_Period, Qt::NoModifier, 3},
        {Qt::Key_Less, Qt::ShiftModifier, -30},
        {Qt::Key_Greater, Qt::ShiftModifier, 30},
        {Qt::Key_Comma, Qt::ControlModifier, -300},
        {Qt::Key_Greater, Qt::ControlModifier | Qt::ShiftModifier, 300},
        {Qt::Key_A, Qt::NoModifier, std::nullopt},
        {Qt::Key_Minus, Qt::ControlModifier, std::nullopt},
    };
    for (const Case& c : cases) {
        QCOMPARE(stepsForKey(sizes, c.key, c.modifiers), c.steps);
    }
}

void FocusStepsTest::messagesSayWhatHappened() {
    QXFocusDriveInfo known{5, 2000, 1, 640};
    QXFocusDriveInfo unknown{1, 32767, 0, 0};
    QCOMPARE(driveMessage(QX_OK, 60, known), QStringLiteral("Focus moved 60 steps (position 640)"));
    QCOMPARE(driveMessage(QX_OK, -10, unknown), QStringLiteral("Focus moved -10 steps"));
    QVERIFY(driveMessage(QX_ERR_AT_LIMIT, 12, known).startsWith("End of travel"));
    QVERIFY(driveMessage(QX_ERR_STEP_TOO_SMALL, 0, known).contains("less than 5 steps"));
    QVERIFY(driveMessage(QX_ERR_INVALID_PARAMETER, 0, known).contains("at most 2000 steps"));
    QVERIFY(driveMessage(QX_ERR_NOT_IN_LIVE_VIEW, 0, unknown).contains("live view"));
    QVERIFY(driveMessage(QX_ERR_DEVICE_GONE, 0, unknown).contains("gone"));
    // A status without wording of its own still shows its code, in hex with the leading zero kept.
    QVERIFY(driveMessage(0x0123, 0, unknown).contains("0x0123"));
}

QTEST_GUILESS_MAIN(FocusStepsTest)
#include "focus_steps_test.moc"
