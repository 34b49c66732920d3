// The "Camera Information" text and the quality/size and shutter-speed lists, driven through the
// main window against the simulated camera.
#include "../sharpline_harness.h"

#include <QtTest>

using namespace sharpline;
using namespace sharpline::testing;

namespace {

// A user's choice of a list entry: the selection changes, then the list reports the choice.
void choose(QComboBox* list, const QString& text) {
    // findText gives -1 for a text the list lacks. The check then leaves this helper before the
    // selection is touched, but it does not end the calling test, which runs on and is reported as
    // failed.
    const int index = list->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    list->setCurrentIndex(index);
    // Qt sends activated only for a user's action, not for setCurrentIndex, so the helper has to
    // emit it itself.
    emit list->activated(index);
}

// The information text ends each line with CR LF, so the split leaves an empty string at the end:
// "a\r\nb\r\n" gives three parts, of which two are kept. Only one empty part is dropped, so a
// stray blank line would still upset the comparisons.
QStringList lines(const QString& text) {
    QStringList result = text.split(QStringLiteral("\r\n"));
    if (!result.isEmpty() && result.last().isEmpty()) {
        result.removeLast();
    }
    return result;
}

// The four calls of one complete refresh, in the order the tests require, because the call logs
// are compared as ordered lists.
QStringList infoReads(const QString& source) {
    return {"QXGetImageFormatAttribute(" + source + ")", "QXGetShootingMode(" + source + ")",
            "QXGetTvValue(" + source + ")", "QXGetNumAvailableShot(" + source + ")"};
}

}  // namespace

// Qt Test runs a function once for each row of the _data function that shares its name. Column
// names and types must match the QFETCH lines, and each run builds its own Harness, so no window
// state carries over between rows.
class CameraInformationTest : public QObject {
    Q_OBJECT
  private slots:
    void formatLinesAndListSelection_data();
    void formatLinesAndListSelection();
    void shootingModeLineAndManualFlag_data();
    void shootingModeLineAndManualFlag();
    void unsupportedItemsHaveNoLine_data();
    void unsupportedItemsHaveNoLine();
    void failedItemsShowTheirStatus_data();
    void failedItemsShowTheirStatus();
    void unknownShutterCodeKeepsTheSelection();

    void qualityChoiceSetsTheCamera_data();
    void qualityChoiceSetsTheCamera();
    void shutterChoiceSetsTheCameraInManualMode();
    void outsideManualModeEveryShutterChoiceIsRefused();
    void settingFailuresShowTheirBoxesAndStillRefresh();
    void listsDoNothingWhileDisconnected();
};

void CameraInformationTest::formatLinesAndListSelection_data() {
    QTest::addColumn<uint>("quality");
    QTest::addColumn<uint>("size");
    QTest::addColumn<QString>("qualityLine");
    QTest::addColumn<QString>("sizeLine");
    QTest::addColumn<QString>("selected");  // the list was on SMALL/NORMAL before
    // Economy has no list entry of its own and selects the NORMAL entry of its size.
    QTest::newRow("economy large") << 1u << 0u << "Economy"
                                   << "Large"
                                   << "LARGE/NORMAL";
    QTest::newRow("normal medium") << 2u << 1u << "Normal"
                                   << "Medium"
                                   << "MEDIUM/NORMAL";
    QTest::newRow("fine small") << 3u << 2u << "Fine"
                                << "Small"
                                << "SMALL/FINE";
    QTest::newRow("fine large") << 3u << 0u << "Fine"
                                << "Large"
                                << "LARGE/FINE";
    QTest::newRow("raw") << 4u << 0u << "Raw"
                         << "Large"
                         << "RAW";
    // A quality the camera reports but the list does not offer still gets its text line; only the
    // selection stays where it was.
    QTest::newRow("superfine large keeps") << 5u << 0u << "SuperFine"
                                           << "Large"
                                           << "SMALL/NORMAL";
    QTest::newRow("fine medium1 keeps") << 3u << 5u << "Fine"
                                        << "Medium1"
                                        << "SMALL/NORMAL";
    QTest::newRow("normal medium2 keeps") << 2u << 6u << "Normal"
                                          << "Medium2"
                                          << "SMALL/NORMAL";
    QTest::newRow("unknown both") << 0u << 9u << "Unknown"
                                  << "Unknown"
                                  << "SMALL/NORMAL";
    // One known half is not enough: size 2 is Small, yet without a known quality the selection
    // stays.
    QTest::newRow("unknown quality small") << 8u << 2u << "Unknown"
                                           << "Small"
                                           << "SMALL/NORMAL";
}

void CameraInformationTest::formatLinesAndListSelection() {
    QFETCH(uint, quality);
    QFETCH(uint, size);
    QFETCH(QString, qualityLine);
    QFETCH(QString, sizeLine);
    QFETCH(QString, selected);
    Harness h;
    QVERIFY(h.startAndConnect());
    // The camera's format changes behind the application's back, so only the read that follows can
    // bring it into the text and the list.
    qxsimSetImageFormat(quality, size);
    const QStringList text = lines(h.connection().GetCameraInformation());
    QCOMPARE(text.mid(0, 2),
             (QStringList{"ImageQuality = " + qualityLine, "ImageSize = " + sizeLine}));
    // Four reads give five lines, since the format call supplies both quality and size.
    QCOMPARE(text.size(), 5);
    // The widget and the model behind it are checked separately, so that neither can move without
    // the other.
    QCOMPARE(h.find<QComboBox>("lbQualitySize")->currentText(), selected);
    QCOMPARE(h.modelQuality(), selected);
    // Reading never writes, even when it moves the list.
    QCOMPARE(callLog(), infoReads(QString::number(h.connection().source())));
}

void CameraInformationTest::shootingModeLineAndManualFlag_data() {
    QTest::addColumn<uint>("mode");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("manual");
    QTest::newRow("manual") << 4u << "ShootingMode = Manual" << true;
    // Codes 4 and 101 are the two modes qxIsManualMode accepts; the other rows must turn the flag
    // off.
    QTest::newRow("manual2") << 101u << "ShootingMode = Manual2" << true;
    QTest::newRow("program") << 1u << "ShootingMode = Program" << false;
    QTest::newRow("bulb") << 7u << "ShootingMode = Bulb" << false;
    QTest::newRow("invalid") << 200u << "ShootingMode = Invalid" << false;
}

void CameraInformationTest::shootingModeLineAndManualFlag() {
    QFETCH(uint, mode);
    QFETCH(QString, line);
    QFETCH(bool, manual);
    Harness h;
    QVERIFY(h.startAndConnect());
    qxsimSetShootingMode(mode);
    // Index 2 is the mode line, after quality and size. value() gives an empty string when the
    // line is absent, so the comparison fails instead of the program stopping.
    QCOMPARE(lines(h.connection().GetCameraInformation()).value(2), line);
    QCOMPARE(h.connection().settings().manualMode(), manual);
}

void CameraInformationTest::unsupportedItemsHaveNoLine_data() {
    QTest::addColumn<QString>("function");
    QTest::addColumn<QStringList>("expected");
    // Losing the format call costs two lines, quality and size; each of the other rows loses one.
    QTest::newRow("format") << "QXGetImageFormatAttribute"
                            << QStringList{"ShootingMode = Manual", "Shutter Speed = 3",
                                           "NumAvailableShot = 999"};
    QTest::newRow("mode") << "QXGetShootingMode"
                          << QStringList{"ImageQuality = Normal", "ImageSize = Small",
                                         "Shutter Speed = 3", "NumAvailableShot = 999"};
    QTest::newRow("shutter") << "QXGetTvValue"
                             << QStringList{"ImageQuality = Normal", "ImageSize = Small",
                                            "ShootingMode = Manual", "NumAvailableShot = 999"};
    QTest::newRow("shots") << "QXGetNumAvailableShot"
                           << QStringList{"ImageQuality = Normal", "ImageSize = Small",
                                          "ShootingMode = Manual", "Shutter Speed = 3"};
}

void CameraInformationTest::unsupportedItemsHaveNoLine() {
    QFETCH(QString, function);
    QFETCH(QStringList, expected);
    Harness h;
    QVERIFY(h.startAndConnect());
    // Error kind 7 in the low word, whatever the high word holds.
    qxsimFailFunction(function.toLatin1().constData(), 0x00030007, 0, 1);
    QCOMPARE(lines(h.connection().GetCameraInformation()), expected);
    QVERIFY(h.boxes.shown.isEmpty());
}

// These statuses have a low word other than 7, so they count as real failures and not as
// unsupported items. The status column is int because QXStatus is signed.
void CameraInformationTest::failedItemsShowTheirStatus_data() {
    QTest::addColumn<QString>("function");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("expected");
    // A single error line replaces both the quality and the size line, which leaves four lines.
    QTest::newRow("format") << "QXGetImageFormatAttribute" << 0x8001
                            << QStringList{"<err>QXGetImageFormatAttribute =0x8001",
                                           "ShootingMode = Manual", "Shutter Speed = 3",
                                           "NumAvailableShot = 999"};
    // The status is printed as an unsigned 32-bit number: -3 is 2^32 - 3, or 0xFFFFFFFD.
    QTest::newRow("mode") << "QXGetShootingMode" << -3
                          << QStringList{"ImageQuality = Normal", "ImageSize = Small",
                                         "<err>QXGetShootingMode =0xFFFFFFFD", "Shutter Speed = 3",
                                         "NumAvailableShot = 999"};
    // The shutter read is the exception: its failure leaves no error line, so the text is the same
    // as for an unsupported item.
    QTest::newRow("shutter failure adds nothing")
        << "QXGetTvValue" << 0x8001
        << QStringList{"ImageQuality = Normal", "ImageSize = Small", "ShootingMode = Manual",
                       "NumAvailableShot = 999"};
    // The hexadecimal digits are not padded, so 0x17 stays two digits long.
    QTest::newRow("shots") << "QXGetNumAvailableShot" << 0x17
                           << QStringList{"ImageQuality = Normal", "ImageSize = Small",
                                          "ShootingMode = Manual", "Shutter Speed = 3",
                                          "<err>QXGetNumAvailableShot =0x17"};
}

void CameraInformationTest::failedItemsShowTheirStatus() {
    QFETCH(QString, function);
    QFETCH(int, status);
    QFETCH(QStringList, expected);
    Harness h;
    QVERIFY(h.startAndConnect());
    qxsimFailFunction(function.toLatin1().constData(), status, 0, 1);
    QCOMPARE(lines(h.connection().GetCameraInformation()), expected);
    QVERIFY(h.boxes.shown.isEmpty());
    // A mode that cannot be read is not manual.
    QCOMPARE(h.connection().settings().manualMode(), function != "QXGetShootingMode");
}

void CameraInformationTest::unknownShutterCodeKeepsTheSelection() {
    Harness h;
    QVERIFY(h.startAndConnect());
    // Codes start at 16 and go up in steps of 4. 18 leaves a remainder of 2 and is no shutter
    // code, so the text and the list must both stay at 3.
    qxsimSetTvValue(18);
    QCOMPARE(lines(h.connection().GetCameraInformation()).value(3),
             QStringLiteral("Shutter Speed = 3"));
    QCOMPARE(h.find<QComboBox>("lbShutterSpeed")->currentText(), QStringLiteral("3"));
    // (104 - 16) / 4 = 22, and place 22 of the shutter table is 1/60.
    qxsimSetTvValue(104);
    QCOMPARE(lines(h.connection().GetCameraInformation()).value(3),
             QStringLiteral("Shutter Speed = 1/60"));
    QCOMPARE(h.modelShutterSpeed(), QStringLiteral("1/60"));
}

// The expected arguments are the quality code and then the size code, so MEDIUM/FINE becomes 3,1.
void CameraInformationTest::qualityChoiceSetsTheCamera_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("set");  // the arguments after the source, empty for no call
    QTest::newRow("RAW") << "RAW"
                         << "4,0";
    QTest::newRow("LARGE/FINE") << "LARGE/FINE"
                                << "3,0";
    QTest::newRow("LARGE/NORMAL") << "LARGE/NORMAL"
                                  << "2,0";
    QTest::newRow("MEDIUM/FINE") << "MEDIUM/FINE"
                                 << "3,1";
    QTest::newRow("MEDIUM/NORMAL") << "MEDIUM/NORMAL"
                                   << "2,1";
    QTest::newRow("SMALL/FINE") << "SMALL/FINE"
                                << "3,2";
    // The list stands on SMALL/NORMAL after connecting, so choosing it again is no change and must
    // not reach the camera.
    QTest::newRow("current entry calls nothing") << "SMALL/NORMAL"
                                                 << "";
}

void CameraInformationTest::qualityChoiceSetsTheCamera() {
    QFETCH(QString, entry);
    QFETCH(QString, set);
    Harness h;
    QVERIFY(h.startAndConnect());
    choose(h.find<QComboBox>("lbQualitySize"), entry);
    const QString s = QString::number(h.connection().source());
    if (set.isEmpty()) {
        QCOMPARE(callLog(), QStringList());
    } else {
        // The write comes first and a full refresh follows. The list must still show the entry
        // afterwards, which proves that the format read back maps to the same entry.
        QCOMPARE(callLog(),
                 QStringList{"QXSetImageFormatAttribute(" + s + "," + set + ")"} + infoReads(s));
        QCOMPARE(h.find<QComboBox>("lbQualitySize")->currentText(), entry);
        QCOMPARE(h.modelQuality(), entry);
    }
    QVERIFY(h.boxes.shown.isEmpty());
}

void CameraInformationTest::shutterChoiceSetsTheCameraInManualMode() {
    Harness h;
    QVERIFY(h.startAndConnect());
    auto* list = h.find<QComboBox>("lbShutterSpeed");
    const QString s = QString::number(h.connection().source());
    choose(list, "1/60");
    QCOMPARE(callLog(), QStringList{"QXSetTvValue(" + s + ",104)"} + infoReads(s));
    // The line end in the expected text makes sure the value stops at 1/60.
    QVERIFY(h.window->informationText().contains(QStringLiteral("Shutter Speed = 1/60\r\n")));
    // With the log emptied, the next check sees only the repeated choice, which must make no call
    // because 1/60 is already set.
    qxsimClearCallLog();
    choose(list, "1/60");
    QCOMPARE(callLog(), QStringList());
    // 30 s is place 0 of the table, hence code 16.
    choose(list, "30");
    QCOMPARE(callLog().value(0), "QXSetTvValue(" + s + ",16)");
    QVERIFY(h.boxes.shown.isEmpty());
}

void CameraInformationTest::outsideManualModeEveryShutterChoiceIsRefused() {
    Harness h;
    // The mode is set before connecting, so the automatic shutter selection already meets a camera
    // that is not in manual mode.
    qxsimSetShootingMode(1);
    QVERIFY(h.window->startUp());
    h.connectButton()->click();
    QVERIFY(h.connection().connected());
    // The automatic "3" selection on connecting is refused once.
    QCOMPARE(h.boxes.shown, QList<Shown>{plainBox(kManualModeHint)});
    QVERIFY(!h.connection().settings().manualMode());
    QVERIFY(!callNames().contains(QStringLiteral("QXSetTvValue")));
    qxsimClearCallLog();
    h.boxes.shown.clear();
    auto* list = h.find<QComboBox>("lbShutterSpeed");
    // 1/60 is chosen twice on purpose. In manual mode a repeated choice is silently skipped, but
    // here each one must bring up the hint again.
    for (const char* entry : {"1/60", "1/60", "3"}) {
        choose(list, entry);
        QCOMPARE(h.boxes.shown.size(), 1);
        // takeFirst empties the list of boxes, so the count of 1 holds for each choice by itself.
        QCOMPARE(h.boxes.shown.takeFirst(), plainBox(kManualModeHint));
        QCOMPARE(list->currentText(), QString::fromLatin1(entry));  // left as the user set it
    }
    QCOMPARE(callLog(), QStringList());
}

void CameraInformationTest::settingFailuresShowTheirBoxesAndStillRefresh() {
    Harness h;
    QVERIFY(h.startAndConnect());
    const QString s = QString::number(h.connection().source());
    qxsimFailFunction("QXSetImageFormatAttribute", 0x2C, 0, 1);
    choose(h.find<QComboBox>("lbQualitySize"), "LARGE/FINE");
    QCOMPARE(h.boxes.shown, QList<Shown>{criticalError(communicationError("2C"))});
    // The simulator logs a call before it applies the injected failure, so entry 0 is the failed
    // write. mid(1) skips it and leaves the refresh.
    QCOMPARE(callLog().mid(1), infoReads(s));
    // The camera kept its format, and the refresh moved the list back to it.
    QCOMPARE(h.find<QComboBox>("lbQualitySize")->currentText(), QStringLiteral("SMALL/NORMAL"));

    // Boxes and log are emptied so that the second half checks the shutter failure alone.
    h.boxes.shown.clear();
    qxsimClearCallLog();
    qxsimFailFunction("QXSetTvValue", 0x8000000C, 0, 1);
    choose(h.find<QComboBox>("lbShutterSpeed"), "1/125");
    // The box must carry the whole status, high bit included, and not just the error kind 0x0C in
    // its low word.
    QCOMPARE(h.boxes.shown, QList<Shown>{criticalError(statusMessage(
                                QStringLiteral("The shutter speed was not set."), 0x8000000C))});
    QCOMPARE(callLog().mid(1), infoReads(s));
    // The refused 1/125 does not stay selected: the camera still reports 3 and the refresh puts
    // the list back. Outside manual mode, by contrast, the refused choice stays.
    QCOMPARE(h.find<QComboBox>("lbShutterSpeed")->currentText(), QStringLiteral("3"));
}

void CameraInformationTest::listsDoNothingWhileDisconnected() {
    Harness h;
    QVERIFY(h.window->startUp());
    // Removes whatever starting up has logged, so that an empty log at the end speaks for the two
    // choices alone.
    qxsimClearCallLog();
    choose(h.find<QComboBox>("lbQualitySize"), "RAW");
    choose(h.find<QComboBox>("lbShutterSpeed"), "1/60");
    QCOMPARE(callLog(), QStringList());
    // Without a connection a choice is ignored silently, with neither an SDK call nor a message
    // box.
    QVERIFY(h.boxes.shown.isEmpty());
}

// The tests use real widgets, which need the application object this macro creates;
// QTEST_APPLESS_MAIN would not provide one.
QTEST_MAIN(CameraInformationTest)
#include "camera_information_test.moc"
