// What the user reads about a failing camera status: a message of its own per status, the code
// at the end, and which failures interval shooting lives through.
#include "camera/status_messages.h"
#include "camera/qxsdk_library.h"

#include <QSet>
#include <QtTest>

using namespace sharpline;

// Checks the texts and the classification made from a status number. Most tests treat
// statusMessage as a sentence followed by the code in hexadecimal, and look at the two parts
// separately. The data rows pair a status with a phrase and the expected digits, while
// isTransientStatus gets a table of its own. Several statuses appear with extra high bits, which
// must not change their meaning but must stay visible in the code.
class StatusMessagesTest : public QObject {
    Q_OBJECT
  private slots:
    void eachStatusSaysWhatHappened_data();
    void eachStatusSaysWhatHappened();
    void everyStatusHasItsOwnMessage();
    void missingLibraryNamesItAndThePlacesLooked();
    void onlyBusyAndNoAnswerAreTransient_data();
    void onlyBusyAndNoAnswerAreTransient();
};

void StatusMessagesTest::eachStatusSaysWhatHappened_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("says");
    QTest::addColumn<QString>("code");
    QTest::newRow("busy") << 0x8 << "busy"
                          << "8";
    QTest::newRow("busy with a class") << 0x20008 << "busy"
                                       << "20008";
    QTest::newRow("card full") << 0xF << "memory card is full"
                               << "F";
    // The literal does not fit a signed int, so it is unsigned; the cast gives it the type the
    // "status" column was declared with.
    QTest::newRow("save folder full") << int(0x8000000D) << "save folder"
                                      << "8000000D";
    QTest::newRow("no answer") << 0xE << "did not answer in time"
                               << "E";
    QTest::newRow("camera gone") << 0x9 << "no longer connected"
                                 << "9";
    QTest::newRow("wrong mode") << 0xC << "Manual (M)"
                                << "C";
    QTest::newRow("unknown") << 0x1234 << "unexpected error"
                             << "1234";
    // The code is printed as an unsigned 32-bit number, so -2 reads FFFFFFFE and not as a minus
    // sign with a 2.
    QTest::newRow("negative") << -2 << "unexpected error"
                              << "FFFFFFFE";
}

void StatusMessagesTest::eachStatusSaysWhatHappened() {
    QFETCH(int, status);
    QFETCH(QString, says);
    QFETCH(QString, code);
    const QString text = statusMessage(status);
    QVERIFY2(text.contains(says), qPrintable(text));
    // Matching from the full stop onwards pins the whole number: for status 0x8 a text ending in
    // "0x20008" or "0x08" would fail, though both end in 8.
    QVERIFY2(text.endsWith(QStringLiteral(". ErrorCode = 0x") + code), qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("Unable to communicate")));
    // A step goes first, as a sentence of its own.
    QCOMPARE(statusMessage(QStringLiteral("The shot was not taken."), status),
             QStringLiteral("The shot was not taken. ") + text);
}

void StatusMessagesTest::everyStatusHasItsOwnMessage() {
    QSet<QString> plain;
    const QList<QXStatus> statuses = {
        QX_ERR_INTERNAL,    QX_ERR_INVALID_PARAMETER, QX_ERR_INVALID_HANDLE,
        QX_ERR_NO_DATA,     QX_ERR_NOT_SUPPORTED,     QX_ERR_BUSY,
        QX_ERR_DEVICE_GONE, QX_ERR_NOT_STARTED,       QX_ERR_WRONG_MODE,
        QX_ERR_FILE,        QX_ERR_TIMEOUT,           QX_ERR_CARD_FULL,
        kLibraryNotFound,   kFunctionNotFound,        0x1234};
    for (QXStatus status : statuses) {
        // Cuts the text before the code. With the code left in, each text would differ by its
        // number alone and the comparison of sizes would prove nothing.
        plain.insert(statusMessage(status).section(QStringLiteral(" ErrorCode"), 0, 0));
    }
    // Two statuses sharing a sentence would fall together in the set and make it smaller than the
    // list.
    QCOMPARE(plain.size(), statuses.size());
}

void StatusMessagesTest::missingLibraryNamesItAndThePlacesLooked() {
    const QString text =
        missingLibraryMessage(QStringLiteral("sdk-gphoto2/libQXSDK.so"),
                              {QStringLiteral("/opt/sharpline/sdk-gphoto2/libQXSDK.so"),
                               QStringLiteral("sdk-gphoto2/libQXSDK.so")});
    QVERIFY(text.contains(QStringLiteral("\"sdk-gphoto2/libQXSDK.so\"")));
    // The line breaks on both sides show that the place stands on a line of its own.
    QVERIFY(text.contains(QStringLiteral("\n/opt/sharpline/sdk-gphoto2/libQXSDK.so\n")));
    QVERIFY(text.endsWith(QStringLiteral(" ErrorCode = 0x7E")));
}

void StatusMessagesTest::onlyBusyAndNoAnswerAreTransient_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("transient");
    QTest::newRow("busy") << 0x8 << true;
    // The low part is still 8, so the status counts as busy in spite of the higher bits.
    QTest::newRow("busy with a class") << 0x20008 << true;
    QTest::newRow("no answer") << 0xE << true;
    QTest::newRow("camera gone") << 0x9 << false;
    QTest::newRow("card full") << 0xF << false;
    QTest::newRow("save folder") << 0xD << false;
    QTest::newRow("library missing") << int(kLibraryNotFound) << false;
    QTest::newRow("unknown") << 0x1234 << false;
}

void StatusMessagesTest::onlyBusyAndNoAnswerAreTransient() {
    QFETCH(int, status);
    QFETCH(bool, transient);
    QCOMPARE(isTransientStatus(status), transient);
}

QTEST_MAIN(StatusMessagesTest)
#include "status_messages_test.moc"
